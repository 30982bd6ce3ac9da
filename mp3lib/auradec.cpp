// The player table, the decode thread of each sound and the exported functions.
#include "mp3lib/auradec.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mp3lib/audio_output.h"
#include "mp3lib/frame_decoder.h"
#include "mp3lib/input_stream.h"
#include "platform/win/winmessagebox.h"
#include "platform/win/winmessages.h"
#include "platform/win/winqueue.h"

using namespace auradec;

namespace {

constexpr int kSlots = 10;
constexpr WORD kFirstId = 0xC000;
constexpr WORD kNoId = 0xFFFF;
constexpr size_t kFileNameChars = 300;
// The end frame of a play that runs to the end of the data.
constexpr int kToTheEnd = INT_MAX;

// The one lock of all sounds; recursive, so that a locked export may call another.
std::recursive_mutex g_shared_lock;

// The header fields that the name queries give.
struct HeaderNAMES {
  int version = 1;
  int layer = 0;
  int mode = 0;
  int frequency_index = 0;
  int bitrate_index = 0;
};

}  // namespace

struct Mp3PLAYER {
  std::atomic<bool> stop_request{false};
  bool finished = false;
  int target_frame = 0;
  int end_frame = 0;
  bool seek_pending = false;
  std::atomic<bool> seek_signal{false};  // ends the decode thread's wait for room
  HWND window = nullptr;
  std::string file_name;
  std::unique_ptr<InputSTREAM> stream;
  std::unique_ptr<FrameHEADER> header;
  CrcCHECK* crc = nullptr;
  // Milliseconds per frame of the first header. Every conversion between times and frame
  // numbers uses it, so that seek, position and length agree when a stream changes layer.
  float ms_per_frame = 0.0f;
  // While a decode thread runs it alone uses the stream and header; at every frame step it shows
  // the caller's thread, under the shared lock, the stream's frame number and the header last read.
  int shown_frame = -1;
  HeaderNAMES shown_header;
  WORD id = kNoId;
  AudioOUTPUT* output = nullptr;
  std::thread thread;
  std::atomic<bool> paused{false};
  std::mutex wake_mutex;
  std::condition_variable wake;
};

namespace {

Mp3PLAYER* g_players[kSlots] = {};

Mp3PLAYER* PlayerFor(WORD id) {
  if (id < kFirstId || id >= kFirstId + kSlots) return nullptr;
  return g_players[id - kFirstId];
}

void ShowError(HWND owner, const char* text, const char* caption) {
  MessageBox(owner, text, caption, MB_OK | MB_ICONERROR);
}

float MsPerFrame(const Mp3PLAYER* p) { return p->header ? p->ms_per_frame : 0.0f; }

// Called by the stream's user of the moment (the decode thread while it runs), under the shared lock.
void ShowPosition(Mp3PLAYER* p) {
  const FrameHEADER& h = *p->header;
  p->shown_frame = p->stream->current_frame;
  p->shown_header = {h.version, h.layer, h.mode, h.frequency_index, h.bitrate_index};
}

int FrameOfTenths(const Mp3PLAYER* p, double tenths) {
  float m = MsPerFrame(p);
  if (m <= 0.0f || tenths <= 0) return 0;
  double f = tenths * 100.0 / double(m);
  return f >= double(INT_MAX) ? INT_MAX : int(f);
}

LONG TenthsOfFrames(const Mp3PLAYER* p, int frames) { return LONG(int64_t(double(frames) * MsPerFrame(p)) / 100); }

bool OpenPlayerStream(Mp3PLAYER* p, const char* name) {
  p->stop_request = false;
  p->finished = false;
  p->seek_pending = false;
  p->target_frame = 0;
  if (name) p->file_name = name;
  p->stream = std::make_unique<InputSTREAM>();
  p->header = std::make_unique<FrameHEADER>();
  if (!p->stream->OpenFile(p->file_name.c_str())) {
    std::string text = "Error opening file: " + p->file_name;
    if (text.size() > 255) text.resize(255);
    ShowError(nullptr, text.c_str(), "Invalid handle");
  }
  if (!p->header->ReadHeader(*p->stream, &p->crc)) {
    switch (p->stream->error) {
      case StreamError::kUnknownFrequency:
        ShowError(nullptr, "Unknown sample frequency in header", "Stream not supported");
        break;
      case StreamError::kFreeFormat:
        ShowError(p->window, "Free-format streams are not supported", "Stream not supported");
        break;
      case StreamError::kMpeg25:
        ShowError(p->window, "MPEG-2.5 streams are not supported", "Stream not supported");
        break;
      default:
        ShowError(p->window, "No header found!", "File format error");
        break;
    }
    return false;
  }
  p->end_frame = kToTheEnd;
  p->ms_per_frame = p->header->MsPerFrame();
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  ShowPosition(p);
  return true;
}

void FreeStream(Mp3PLAYER* p) {
  p->stream.reset();
  p->header.reset();
  p->crc = nullptr;
}

// Deletes the output under the shared lock (held by the caller).
void FreeDecoders(Mp3PLAYER* p, bool mark_stopping) {
  if (p->output && mark_stopping) p->output->SetStop();
  delete p->output;
  p->output = nullptr;
}

void Post(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (window) PostMessage(window, message, w, l);
}

// The frame being heard: frame n of the stream less the frames still waiting in the output.
int HeardFrame(Mp3PLAYER* p, int n) {
  float m = MsPerFrame(p);
  if (p->output && m > 0.0f) n -= int(float(p->output->BufferedMs()) / m);
  return n;
}

// Made before the thread starts, so that a clock that plays the device in virtual time already
// waits for this sound's first samples.
void MakeOutput(Mp3PLAYER* p) {
  const FrameHEADER& header = *p->header;
  auto* output = new DirectSoundOUTPUT(header.Channels(), header.SampleRate(),
                                       HalfSamplesFor(header.SamplesPerFrame()), &p->stop_request,
                                       &p->seek_signal);
  if (!output->Open()) {
    delete output;
    ShowError(p->window, "malloc buffer failed!", "Fail");
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  p->output = output;
}

void DecodeThread(Mp3PLAYER* p) {
  InputSTREAM& stream = *p->stream;
  FrameHEADER& header = *p->header;
  const HWND window = p->window;
  const int channels = header.Channels();
  FrameDECODER decoder(0);
  std::vector<int16_t> pcm(FrameDECODER::kMaxFrameSamples);
  if (!p->output) return;  // no device: the thread ends without a notice
  for (;;) {
    {
      std::unique_lock<std::mutex> wait_lock(p->wake_mutex);
      p->wake.wait(wait_lock, [&] { return !p->paused || p->stop_request; });
    }
    {
      std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
      if (p->stop_request) {
        FreeDecoders(p, true);
        return;
      }
      if (p->seek_pending) {
        p->output->Clear();
        if (!header.SeekToFrame(stream, p->target_frame, &p->crc)) {
          FreeDecoders(p, false);
          return;
        }
        p->seek_pending = false;
        p->seek_signal = false;
        decoder.Reset();
        Post(window, kMp3SeekNotice, 0, 0);
        Post(window, kMp3FrameNotice, WPARAM(stream.current_frame), 0);
      }
      ShowPosition(p);
      if (stream.current_frame % 16 == 0 && !p->stop_request)
        Post(window, kMp3FrameNotice, WPARAM(stream.current_frame), 0);
    }
    int samples = decoder.Decode(stream, header, p->crc, pcm.data());
    // Frames of another channel count cannot be told apart in the output.
    if (samples > 0 && decoder.OutputChannels(header) == channels && !p->output->WriteBuffer(pcm.data(), samples))
      continue;  // a stop ended the wait for room
    bool more = header.ReadHeader(stream, &p->crc);
    int end_frame;
    {
      std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
      end_frame = p->end_frame;
    }
    int heard = HeardFrame(p, stream.current_frame);
    if (more && end_frame >= heard) continue;
    if (!more && end_frame >= heard) {
      p->output->Drain();
      // A seek during the drain plays on from its target.
      std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
      if (p->seek_pending && !p->stop_request) continue;
    }
    break;
  }
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  ShowPosition(p);
  bool stopped = p->stop_request;
  if (!stopped) Post(window, kMp3FrameNotice, WPARAM(stream.current_frame), 0);
  FreeDecoders(p, false);
  p->finished = true;
  if (!stopped) Post(window, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, LPARAM(p->id));
}

// Ends the decode thread: every wait in it is bounded and watches the stop request.
void StopThread(Mp3PLAYER* p) {
  if (!p->thread.joinable()) return;
  {
    std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
    p->stop_request = true;
  }
  {
    std::lock_guard<std::mutex> wait_lock(p->wake_mutex);
  }
  p->wake.notify_all();
  p->thread.join();
}

// A name of the header last read, as the decode thread showed it.
const char* HeaderName(Mp3PLAYER* p, const char* (FrameHEADER::*name)() const) {
  if (!p || !p->header) return nullptr;
  FrameHEADER fields;
  {
    std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
    const HeaderNAMES& shown = p->shown_header;
    fields.version = shown.version;
    fields.layer = shown.layer;
    fields.mode = shown.mode;
    fields.frequency_index = shown.frequency_index;
    fields.bitrate_index = shown.bitrate_index;
  }
  return (fields.*name)();  // constant strings, not owned by the header
}

}  // namespace

extern "C" {

BOOL file_load(Mp3PLAYER* p, const char* name) {
  if (!p || !name) return FALSE;
  clear_sound(p);
  if (std::strlen(name) >= kFileNameChars) {
    ShowError(nullptr, "File Not Found!", "Error");
    return FALSE;
  }
  std::FILE* probe = std::fopen(name, "rb");
  if (!probe) {
    ShowError(nullptr, "File Not Found!", "Error");
    return FALSE;
  }
  std::fclose(probe);
  if (!OpenPlayerStream(p, name)) {
    clear_sound(p);
    return FALSE;
  }
  return TRUE;
}

BOOL clear_sound(Mp3PLAYER* p) {
  if (!p) return FALSE;
  StopThread(p);
  FreeStream(p);
  return TRUE;
}

BOOL MP3Open(const char* name, WORD* id) {
  int slot = 0;
  while (slot < kSlots && g_players[slot]) ++slot;
  if (slot == kSlots) {
    if (id) *id = kNoId;
    return FALSE;
  }
  auto* p = new Mp3PLAYER;
  if (!file_load(p, name)) {
    delete p;
    if (id) *id = kNoId;
    return FALSE;
  }
  p->id = WORD(kFirstId + slot);
  g_players[slot] = p;
  if (id) *id = p->id;
  return TRUE;
}

BOOL MP3PlaySoundID(HWND window, WORD id, LONG from, LONG to, BOOL) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p || !p->header) return FALSE;
  if (p->thread.joinable()) {
    StopThread(p);
    FreeStream(p);
  }
  // Read by the decode thread when it starts.
  p->window = window;
  if (!p->stream && !OpenPlayerStream(p, nullptr)) {
    clear_sound(p);
    return FALSE;
  }
  int f = FrameOfTenths(p, from);
  int e = to > from ? FrameOfTenths(p, to) : kToTheEnd;
  {
    std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
    p->stop_request = false;
    p->finished = false;
    p->paused = false;
    SetCurrentPos(p, f);
    SetEndPos(p, e);
  }
  MakeOutput(p);
  p->thread = std::thread(DecodeThread, p);
  return TRUE;
}

BOOL MP3PlaySound(HWND window, const char* name, LONG from, LONG to, BOOL flag, WORD* id) {
  WORD opened = kNoId;
  if (!MP3Open(name, &opened)) {
    if (id) *id = kNoId;
    return FALSE;
  }
  if (id) *id = opened;
  return MP3PlaySoundID(window, opened, from, to, flag) ? TRUE : FALSE;
}

BOOL MP3SeekSound(WORD id, LONG position, LONG) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p || !p->header) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  // The decode thread moves the stream at its next frame step; with no thread, the stream is
  // ours to move now.
  SetCurrentPos(p, FrameOfTenths(p, double(float(position * 100.0f)) / 100.0));
  if (!p->thread.joinable() || p->finished) {
    bool ok = p->header->SeekToFrame(*p->stream, p->target_frame, &p->crc);
    ShowPosition(p);
    return ok ? TRUE : FALSE;
  }
  p->seek_signal = true;
  if (p->output) p->output->Interrupt();
  return TRUE;
}

BOOL MP3PauseSound(WORD id) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p) return FALSE;
  audio_pause(p);
  return TRUE;
}

BOOL MP3ResumeSound(WORD id) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p || !p->thread.joinable()) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
    if (p->output) p->output->Resume();
    p->paused = false;
  }
  {
    std::lock_guard<std::mutex> wait_lock(p->wake_mutex);
  }
  p->wake.notify_all();
  return TRUE;
}

void MP3CloseSound(WORD id) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p) return;
  g_players[id - kFirstId] = nullptr;
  clear_sound(p);
  delete p;
}

BOOL MP3GetSoundLength(WORD id, LONG* length) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p || !p->header || !length) return FALSE;
  *length = LONG(int64_t(GetTotalTime(p)) / 100);
  return TRUE;
}

BOOL MP3GetSoundLength2(const char* name, LONG* length) {
  if (!name || !length) return FALSE;
  InputSTREAM stream;
  FrameHEADER header;
  stream.OpenFile(name);
  if (!header.ReadHeader(stream, nullptr)) {
    ShowError(nullptr, "No header found!", "File format error");
    return FALSE;
  }
  *length = LONG(int64_t(header.MsPerFrame()) * int64_t(header.MaxFrameCount(stream)) / 100);
  return TRUE;
}

BOOL MP3GetSoundCurPos(WORD id, LONG* position) {
  Mp3PLAYER* p = PlayerFor(id);
  if (!p || !p->header || !position) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  *position = std::max<LONG>(0, TenthsOfFrames(p, GetCurrentFrame(p)));
  return TRUE;
}

const char* GetMp3Version(Mp3PLAYER* p) { return HeaderName(p, &FrameHEADER::VersionName); }
const char* GetMode(Mp3PLAYER* p) { return HeaderName(p, &FrameHEADER::ModeName); }
const char* GetLayer(Mp3PLAYER* p) { return HeaderName(p, &FrameHEADER::LayerName); }
const char* GetSampleFrequency(Mp3PLAYER* p) { return HeaderName(p, &FrameHEADER::FrequencyName); }
const char* GetBitrateString(Mp3PLAYER* p) { return HeaderName(p, &FrameHEADER::BitrateName); }
float GetOneFrameTime(Mp3PLAYER* p) { return p ? MsPerFrame(p) : 0.0f; }
float GetTotalTime(Mp3PLAYER* p) {
  return p && p->header ? float(p->header->MaxFrameCount(*p->stream)) * MsPerFrame(p) : 0.0f;
}
LONG MPEG_GetFileSize(Mp3PLAYER* p) { return p && p->stream ? LONG(p->stream->GetFileSize() >> 10) : 0; }
unsigned GetMaxFrameNum(Mp3PLAYER* p) { return p && p->header ? p->header->MaxFrameCount(*p->stream) : 0; }
unsigned GetMinFrameNum(Mp3PLAYER* p) { return p && p->header ? p->header->MinFrameCount(*p->stream) : 0; }

void SetCurrentPos(Mp3PLAYER* p, int frame) {
  if (!p) return;
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  p->target_frame = std::clamp(frame, 0, int(std::min<unsigned>(GetMinFrameNum(p), INT_MAX)));
  p->seek_pending = true;
}

void SetEndPos(Mp3PLAYER* p, int frame) {
  if (!p) return;
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  // An end at or past the estimated count plays to the end of the data: for a variable bit
  // rate the estimate may fall short of the real count.
  int estimate = int(std::min<unsigned>(GetMinFrameNum(p), INT_MAX));
  p->end_frame = frame >= estimate ? kToTheEnd : std::max(frame, 0);
  p->seek_pending = true;
}

int GetCurrentFrame(Mp3PLAYER* p) {
  if (!p || !p->stream) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  return HeardFrame(p, p->shown_frame);
}

BOOL MPEG_play(Mp3PLAYER* p) {
  if (!p || !p->header) return FALSE;
  if (p->thread.joinable()) return MP3ResumeSound(p->id);
  MakeOutput(p);
  p->thread = std::thread(DecodeThread, p);
  return TRUE;
}

void audio_pause(Mp3PLAYER* p) {
  if (!p) return;
  std::lock_guard<std::recursive_mutex> lock(g_shared_lock);
  p->paused = true;
  if (p->output) p->output->Pause();
}

Mp3PLAYER* MP3GetPlayer(WORD id) { return PlayerFor(id); }

}  // extern "C"
