// The "avivideo" and "mpegvideo" devices: AVI, MOV and MPEG movies decoded by FFmpeg (on a
// thread of their own, a few pictures ahead of the one on show), drawn into a child window of
// the parent the movie was opened on (or into a device context on MCI_UPDATE), scaled by
// libswscale, timed in frames. The sound track is decoded whole at open and plays as a clip of
// the one audio mixer, started and stopped with the pictures.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_object.h"
#include "platform/mci/decode_ahead.h"
#include "platform/mci/picture_convert.h"
#include "platform/mci/mci_devices.h"
#include "platform/mci/pcm_decode.h"
#include "platform/win/winclock.h"
#include "platform/win/wininput.h"
#include "platform/win/winpaint.h"
#include "platform/win/winwindow.h"

namespace platform {

namespace {

constexpr const char* kVideoClass = "cvMciVideo";
// Movies larger than this are refused: a frame is held as 32-bit pixels several times over.
constexpr int kMaxVideoSide = 8192;
constexpr DWORD MCI_DGV_WINDOW_HWND = 0x10000;
constexpr DWORD MCI_DGV_WINDOW_STATE = 0x40000;

class VideoDEVICE;


LRESULT VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Looked up on every open: the window classes may have been cleared since the last one (a
// platform set up afresh).
bool RegisterVideoClass() {
  WNDCLASS wc{};
  if (GetClassInfo(nullptr, kVideoClass, &wc)) return true;
  wc.lpfnWndProc = VideoWindowProc;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kVideoClass;
  return RegisterClass(&wc) != 0;
}

class VideoDEVICE final : public MciDEVICE {
 public:
  ~VideoDEVICE() override {
    ahead_.reset();  // the decoding thread stops before the contexts go
    DestroyAudioBuffer(sound_);
    if (window_ && IsWindow(window_)) {
      SetWindowLongPtr(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    sws_freeContext(resizer_);
    for (PICTURE* p : {&picture_, &scaled_}) p->Free();
    av_frame_free(&shown_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  uint32_t Open(DWORD flags, MciPARMS& parms) override {
    if (!(flags & MCI_OPEN_ELEMENT) || parms.element.empty()) return MCIERR_FILENAME_REQUIRED;
    if (const uint32_t error = OpenVideo(parms.element)) return error;
    CountFrames();
    ahead_ = std::make_unique<DecodeAHEAD>(format_, codec_, stream_);
    PcmSOUND pcm;
    if (DecodeSoundFile(parms.element, &pcm) == 0 && pcm.Frames() > 0) LoadSound(std::move(pcm));
    if (!RegisterVideoClass()) return MCIERR_OUT_OF_MEMORY;
    const DWORD style = (flags & MCI_ANIM_OPEN_WS) ? parms.style : (parms.parent ? WS_CHILD : WS_POPUP);
    HWND parent = (flags & MCI_ANIM_OPEN_PARENT) ? parms.parent : nullptr;
    window_ = CreateWindowEx(0, kVideoClass, "", style & ~WS_VISIBLE, 0, 0, width_, height_, parent, nullptr, nullptr,
                             nullptr);
    if (!window_) return MCIERR_OUT_OF_MEMORY;
    SetWindowLongPtr(window_, GWLP_USERDATA, LONG_PTR(this));
    destination_ = RECT{0, 0, width_, height_};
    if (!DecodeUpTo(0)) return MCIERR_INVALID_FILE;
    return 0;
  }

  bool Takes(UINT message, DWORD flags) const override {
    switch (message) {
      case MCI_CUE:
      case MCI_WHERE:
      case MCI_PUT:
      case MCI_UPDATE:
      case MCI_WINDOW:
        return true;
      default:
        return MciDEVICE::Takes(message, flags);
    }
  }

  uint32_t Play(DWORD flags, const MciPARMS& parms) override {
    const int64_t last = frames_ - 1;
    const int64_t from = (flags & MCI_FROM) ? int64_t(parms.from) : current_ >= last ? 0 : current_;
    const int64_t to = (flags & MCI_TO) ? int64_t(parms.to) : last;
    if (from > last || to > last || to < from) return MCIERR_OUTOFRANGE;
    if (from != current_ && !SeekTo(from)) return MCIERR_INVALID_FILE;
    playFrom_ = from;
    playTo_ = to;
    startTick_ = GetTickCount();
    running_ = true;
    paused_ = false;
    ended_ = false;
    StartSound(from, to);
    if (window_ && GetParent(window_)) ShowWindow(window_, SW_SHOWNA);
    Present();
    return 0;
  }

  uint32_t Stop() override {
    if (sound_) sound_->Stop();
    running_ = false;
    paused_ = false;
    return 0;
  }
  uint32_t Pause() override {
    if (running_ && !paused_) {
      paused_ = true;
      pausedAt_ = GetTickCount();
      if (sound_) sound_->Stop();
    }
    return 0;
  }
  uint32_t Resume() override {
    if (running_ && paused_) {
      paused_ = false;
      startTick_ += GetTickCount() - pausedAt_;
      if (sound_ && !ended_) sound_->Play();
    }
    return 0;
  }
  uint32_t Seek(DWORD flags, const MciPARMS& parms) override {
    int64_t target;
    if (flags & MCI_SEEK_TO_START) target = 0;
    else if (flags & MCI_SEEK_TO_END) target = frames_ - 1;
    else if (flags & MCI_TO) target = int64_t(parms.to);
    else return MCIERR_UNSUPPORTED_FUNCTION;
    if (target < 0 || target >= frames_) return MCIERR_OUTOFRANGE;
    Stop();
    if (!SeekTo(target)) return MCIERR_INVALID_FILE;
    Present();
    return 0;
  }
  uint32_t Cue(DWORD flags, const MciPARMS& parms) override {
    if (!(flags & MCI_TO)) return 0;
    return Seek(MCI_TO, parms);
  }
  uint32_t Set(DWORD flags, const MciPARMS& parms) override {
    if (flags & MCI_SET_TIME_FORMAT) {
      if (parms.timeFormat != MCI_FORMAT_FRAMES) return MCIERR_BAD_TIME_FORMAT;
    }
    if (flags & MCI_DGV_SET_SPEED) {
      if (parms.speed == 0) return MCIERR_OUTOFRANGE;
      // The clock restarts at the frame on show so the new speed counts from there.
      if (running_ && !paused_) {
        playFrom_ = current_;
        startTick_ = GetTickCount();
      }
      speed_ = parms.speed;
    }
    return 0;
  }
  uint32_t Status(DWORD flags, MciPARMS& parms) override {
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNSUPPORTED_FUNCTION;
    switch (parms.item) {
      case MCI_STATUS_LENGTH: parms.returned = uintptr_t(frames_); return 0;
      case MCI_STATUS_POSITION: parms.returned = uintptr_t(std::max<int64_t>(current_, 0)); return 0;
      case MCI_STATUS_MODE:
        parms.returned = paused_ ? MCI_MODE_PAUSE : running_ && !ended_ ? MCI_MODE_PLAY : MCI_MODE_STOP;
        return 0;
      case MCI_ANIM_STATUS_HWND: parms.returned = uintptr_t(window_); return 0;
      default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }
  uint32_t Where(DWORD flags, MciPARMS& parms) override {
    // {left, top, width, height}
    if (flags & MCI_ANIM_WHERE_DESTINATION) {
      parms.rect = destination_;
      parms.rect.right -= parms.rect.left;
      parms.rect.bottom -= parms.rect.top;
    } else {
      parms.rect = RECT{0, 0, width_, height_};
    }
    return 0;
  }
  uint32_t Put(DWORD flags, const MciPARMS& parms) override {
    if ((flags & MCI_ANIM_RECT) && (flags & MCI_ANIM_PUT_DESTINATION)) {
      if (parms.rect.right <= 0 || parms.rect.bottom <= 0) return MCIERR_OUTOFRANGE;
      destination_ = RECT{parms.rect.left, parms.rect.top, parms.rect.left + parms.rect.right, parms.rect.top + parms.rect.bottom};
      Present();
    }
    return 0;
  }
  uint32_t Update(DWORD flags, const MciPARMS& parms) override {
    if (!(flags & MCI_DGV_UPDATE_HDC) || !parms.dc) return MCIERR_UNSUPPORTED_FUNCTION;
    RECT r = (flags & MCI_DGV_RECT) ? RECT{parms.rect.left, parms.rect.top, parms.rect.left + parms.rect.right,
                                           parms.rect.top + parms.rect.bottom}
                                    : destination_;
    DrawInto(parms.dc, r);
    return 0;
  }
  uint32_t Window(DWORD flags, const MciPARMS& parms) override {
    if (flags & MCI_DGV_WINDOW_HWND) {
      if (!parms.window) return 0;  // the default window
      if (!IsWindow(parms.window)) return MCIERR_OUTOFRANGE;
      shownIn_ = parms.window;
    }
    if ((flags & MCI_DGV_WINDOW_STATE) && window_) ShowWindow(window_, parms.show);
    return 0;
  }
  bool PlayEnded() override { return running_ && ended_ && !paused_; }

  void Idle() override {
    if (!running_ || paused_ || ended_) return;
    const DWORD elapsed = GetTickCount() - startTick_;
    const int64_t due = playFrom_ + int64_t(double(elapsed) * fps_ * double(speed_) / 1e6);
    if (due >= playTo_ + 1) {
      // Every frame up to the last one is shown; the last one stays on show.
      DecodeUpTo(playTo_);
      ended_ = true;
      Present();
      return;
    }
    if (due > current_ && DecodeUpTo(due)) Present();
  }

  void Paint(HDC dc) { DrawInto(dc, destination_); }

 private:
  uint32_t OpenVideo(const std::string& path) {
    if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0) {
      FILE* probe = std::fopen(path.c_str(), "rb");
      if (!probe) return MCIERR_FILE_NOT_FOUND;
      std::fclose(probe);
      return MCIERR_INVALID_FILE;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) return MCIERR_INVALID_FILE;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return MCIERR_INVALID_FILE;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0) return MCIERR_INVALID_FILE;
    // One decoding thread: the player runs beside other work, and waking threads for the
    // slices of a small picture costs more than it saves on a busy machine.
    codec_->thread_count = 1;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return MCIERR_INVALID_FILE;
    width_ = codec_->width;
    height_ = codec_->height;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxVideoSide || height_ > kMaxVideoSide) return MCIERR_INVALID_FILE;
    AVStream* st = format_->streams[stream_];
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 25.0;
    frame_ = av_frame_alloc();
    shown_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    return frame_ && shown_ && packet_ ? 0u : uint32_t(MCIERR_OUT_OF_MEMORY);
  }

  // The length in frames: the video stream's packets, each one picture in the formats played.
  void CountFrames() {
    int64_t n = 0;
    while (av_read_frame(format_, packet_) >= 0) {
      if (packet_->stream_index == stream_) ++n;
      av_packet_unref(packet_);
    }
    frames_ = std::max<int64_t>(n, 1);
    // Read once here: the decoding thread's reading may fill in the stream's fields later.
    const AVStream* st = format_->streams[stream_];
    streamStart_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    timeBase_ = av_q2d(st->time_base);
    Rewind();
  }

  void Rewind() {
    if (ahead_) ahead_->Halt();
    const int64_t start = streamStart_;
    // MPEG program and transport streams find a time from the packs around it and may land
    // past the first picture: they go back to their first byte. Others by time where the
    // container can, else by byte.
    const bool mpeg = std::strncmp(format_->iformat->name, "mpeg", 4) == 0;
    if (!(mpeg && av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE) >= 0) &&
        avformat_seek_file(format_, stream_, std::numeric_limits<int64_t>::min(), start, start, 0) < 0)
      av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(codec_);
    current_ = -1;
    eof_ = false;
  }

  void LoadSound(PcmSOUND&& pcm) {
    sampleRate_ = pcm.sampleRate;
    soundChannels_ = pcm.channels;
    soundFrames_ = pcm.Frames();
    const uint64_t bytes = uint64_t(pcm.samples.size()) * 2;
    if (bytes > (1u << 30)) return;
    sound_ = CreateAudioClip(AudioFORMAT{pcm.channels, pcm.sampleRate}, uint32_t(bytes));
    if (sound_) sound_->Write(0, pcm.samples.data(), uint32_t(bytes));
  }

  void StartSound(int64_t from, int64_t to) {
    if (!sound_) return;
    const uint32_t frameBytes = uint32_t(soundChannels_) * 2;
    auto at = [&](int64_t frame) {
      return std::min<uint64_t>(uint64_t(double(frame) / fps_ * sampleRate_), soundFrames_) * frameBytes;
    };
    sound_->Stop();
    sound_->SetCurrentPosition(uint32_t(at(from)));
    sound_->SetStopPosition(uint32_t(to >= frames_ - 1 ? soundFrames_ * frameBytes : at(to + 1)));
    if (speed_ == 1000) sound_->Play();  // sound plays at the normal speed only
  }

  // The frame number of a decoded picture by its time.
  int64_t FrameOf(const AVFrame& f) const {
    const int64_t pts = f.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) return current_ + 1;
    return int64_t(std::llround(double(pts - streamStart_) * timeBase_ * fps_));
  }

  // Decodes on until the frame shown is at least `target`; false when nothing could be decoded.
  bool DecodeUpTo(int64_t target) {
    if (!ahead_) return false;
    bool got = false;
    while (current_ < target && !eof_) {
      const DecodeAHEAD::GOT next = ahead_->Next(frame_);
      if (next == DecodeAHEAD::GOT::Picture) {
        current_ = std::max(current_ + 1, FrameOf(*frame_));
        KeepPicture();
        got = true;
        continue;
      }
      if (next == DecodeAHEAD::GOT::End) {
        eof_ = true;
        break;
      }
      return got;
    }
    if (eof_ && current_ < target) current_ = std::min<int64_t>(target, frames_ - 1);
    return got || current_ >= target;
  }

  bool SeekTo(int64_t target) {
    if (target < current_ || target > current_ + int64_t(fps_ * 2)) {
      if (ahead_) ahead_->Halt();
      const int64_t ts = streamStart_ + int64_t(double(target) / fps_ / timeBase_);
      if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0) Rewind();
      avcodec_flush_buffers(codec_);
      current_ = -1;
      eof_ = false;
    }
    // Decoding from a key frame before the target: the frames before it are not shown. A seek
    // by time that landed past the target decodes from the start instead.
    const bool decoded = DecodeUpTo(target);
    if (current_ <= target) return decoded;
    Rewind();
    return DecodeUpTo(target);
  }

  // A 32-bit top-down DIB section selected into a memory context: frames are written straight
  // into its bits and blitted from there.
  struct PICTURE {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int width = 0, height = 0;
    bool Make(int w, int h) {
      Free();
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      info.bmiHeader.biHeight = -h;  // top-down
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void* b = nullptr;
      bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &b, nullptr, 0);
      dc = bitmap ? CreateCompatibleDC(nullptr) : nullptr;
      if (!dc) {
        Free();
        return false;
      }
      old = SelectObject(dc, bitmap);
      bits = static_cast<uint8_t*>(b);
      width = w;
      height = h;
      return true;
    }
    void Free() {
      if (dc) {
        SelectObject(dc, old);
        DeleteDC(dc);
      }
      if (bitmap) DeleteObject(bitmap);
      *this = PICTURE{};
    }
  };

  // The decoded picture is kept as it is and converted only when it is drawn: frames decoded
  // on the way to a later one are never converted.
  void KeepPicture() {
    av_frame_unref(shown_);
    av_frame_move_ref(shown_, frame_);
    hasPicture_ = true;
    ++shownSerial_;
  }

  // The picture as 32-bit pixels at the source size, in `picture_`.
  bool PictureAtSourceSize() {
    if (pictureSerial_ == shownSerial_) return true;
    // Rows of whole groups of 16 pixels: libswscale writes whole groups and leaves the last
    // pixels of a row of another width unwritten.
    if (!picture_.bits && !picture_.Make((width_ + 15) / 16 * 16, height_)) return false;
    if (shown_->width != width_ || shown_->height != height_) return false;
    if (!converter_.Convert(*shown_, reinterpret_cast<Pixel32*>(picture_.bits), picture_.width)) return false;
    pictureSerial_ = shownSerial_;
    scaledFrame_ = -1;
    return true;
  }

  // At the source size into a context over 32-bit pixels without a clip, the picture is
  // converted straight into them. libswscale writes whole groups of 8 pixels and may run on past
  // a row's end: its rows are written in place only when they hold a whole number of groups.
  bool DrawInPlace(HDC dc, const RECT& r) {
    if (shown_->width != width_ || shown_->height != height_) return false;
    if (width_ % 16 != 0 && !PictureCONVERTER::KeepsToWidth(shown_->format)) return false;
    DeviceContextObject* d = AsDC(dc);
    if (!d || d->state.clip) return false;
    const Raster target = d->raster();
    if (!target.valid() || target.mono || r.left < 0 || r.top < 0 || r.right > target.width || r.bottom > target.height)
      return false;
    return converter_.Convert(*shown_, target.row(r.top) + r.left, target.step);
  }

  // At another size libswscale scales the picture once per frame and size.
  void DrawInto(HDC dc, const RECT& r) {
    if (!hasPicture_ || !dc) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || w > kMaxVideoSide || h > kMaxVideoSide) return;
    if (w == width_ && h == height_) {
      if (pictureSerial_ != shownSerial_ && DrawInPlace(dc, r)) return;
      if (PictureAtSourceSize()) BitBlt(dc, r.left, r.top, w, h, picture_.dc, 0, 0, SRCCOPY);
      return;
    }
    if (!PictureAtSourceSize()) return;
    if (scaled_.width != w || scaled_.height != h) {
      if (!scaled_.Make(w, h)) return;
      scaledFrame_ = -1;
    }
    if (scaledFrame_ != current_) {
      resizer_ = sws_getCachedContext(resizer_, width_, height_, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr);
      if (!resizer_) return;
      const uint8_t* src[4] = {picture_.bits, nullptr, nullptr, nullptr};
      const int srcLines[4] = {picture_.width * 4, 0, 0, 0};
      uint8_t* dst[4] = {scaled_.bits, nullptr, nullptr, nullptr};
      const int dstLines[4] = {w * 4, 0, 0, 0};
      sws_scale(resizer_, src, srcLines, 0, height_, dst, dstLines);
      scaledFrame_ = current_;
    }
    BitBlt(dc, r.left, r.top, w, h, scaled_.dc, 0, 0, SRCCOPY);
  }

  // Into the window while it is on show; a hidden one is drawn by its WM_PAINT when shown.
  void Present() {
    HWND target = shownIn_ ? shownIn_ : window_;
    if (!target || !IsWindow(target) || !IsWindowVisible(target)) return;
    HDC dc = GetDC(target);
    if (!dc) return;
    DrawInto(dc, destination_);
    ReleaseDC(target, dc);
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* shown_ = nullptr;  // the decoded picture on show
  std::unique_ptr<DecodeAHEAD> ahead_;
  int64_t streamStart_ = 0;  // the video stream's start time, in its time base
  double timeBase_ = 1.0;    // seconds
  PictureCONVERTER converter_;
  uint64_t shownSerial_ = 0, pictureSerial_ = 0;  // which picture is on show, which `picture_` holds
  int stream_ = -1;
  int width_ = 0, height_ = 0;
  double fps_ = 25.0;
  int64_t frames_ = 1;
  int64_t current_ = -1;  // the frame on show
  bool eof_ = false;
  PICTURE picture_, scaled_;
  SwsContext* resizer_ = nullptr;
  bool hasPicture_ = false;
  int64_t scaledFrame_ = -1;  // the frame `scaled_` holds
  HWND window_ = nullptr;
  HWND shownIn_ = nullptr;
  RECT destination_{};
  // Playing.
  bool running_ = false, paused_ = false, ended_ = false;
  int64_t playFrom_ = 0, playTo_ = 0;
  DWORD startTick_ = 0, pausedAt_ = 0;
  DWORD speed_ = 1000;  // thousandths
  // The sound track.
  AudioBUFFER* sound_ = nullptr;
  int sampleRate_ = 44100, soundChannels_ = 2;
  uint64_t soundFrames_ = 0;
};

LRESULT VideoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* device = reinterpret_cast<VideoDEVICE*>(GetWindowLongPtr(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      if (device && dc) device->Paint(dc);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

std::unique_ptr<MciDEVICE> MakeVideoDevice() { return std::make_unique<VideoDEVICE>(); }

}  // namespace platform
