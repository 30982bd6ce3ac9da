/*
 * Mixes the listed buffers into 16-bit frames for one sink, which pulls them through MixAudio. A
 * virtual sink is moved on by AdvanceAudioClock or AdvanceAudioFrames in the caller's thread; the
 * real-time clock pulls from its own thread and queues the frames for a recording, whose writer
 * thread does the file output. Creating the first buffer chooses a sink if none was selected.
 * g_sinkMutex guards the sink choice and the virtual clock, g_mixerMutex the buffers and their
 * list; where both are held, the sink's is taken first.
 */
#include "platform/audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/backends/backend.h"
#include "platform/backends/wave_recorder.h"

namespace platform {

struct AudioEVENT::State {
  std::mutex mutex;
  std::condition_variable signal;
  bool set = false;
};

AudioEVENT::AudioEVENT() : state_(new State) {}
AudioEVENT::~AudioEVENT() { delete state_; }

void AudioEVENT::Set() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->set = true;
  }
  // The flag stays set when nobody waits, so a Set that comes before the Wait is not lost.
  state_->signal.notify_one();
}

void AudioEVENT::Reset() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->set = false;
}

bool AudioEVENT::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (!state_->signal.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state_->set; }))
    return false;
  // Cleared under the same lock that saw it set, so one Set lets just one waiter through.
  state_->set = false;
  return true;
}

namespace {

// One lock for the buffers' state and the list the mixer walks.
std::mutex g_mixerMutex;

class MixedBUFFER;
std::vector<MixedBUFFER*> g_buffers;

constexpr int kMaxEvents = 8;

class MixedBUFFER final : public AudioBUFFER {
 public:
  // frameBytes_ is declared before stopFrame_ and so is initialized first; the division relies on
  // that member order.
  MixedBUFFER(const AudioFORMAT& format, uint32_t bytes, bool clip)
      : format_(format), frameBytes_(uint32_t(format.channels) * 2), data_(bytes, 0), clip_(clip),
        stopFrame_(bytes / frameBytes_) {}

  uint32_t SizeBytes() const override { return uint32_t(data_.size()); }
  AudioFORMAT Format() const override { return format_; }
  void Play() override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    playing_ = true;
  }
  void Stop() override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    playing_ = false;
  }
  bool IsPlaying() const override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    return playing_;
  }
  void GetCurrentPosition(uint32_t* play, uint32_t* write) const override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    // The fraction of a frame is dropped, and both cursors report the same place because the mixer
    // reads samples only under the lock.
    uint32_t p = uint32_t(positionFrames_ >> 32) * frameBytes_;
    if (play) *play = p;
    if (write) *write = p;
  }
  void SetCurrentPosition(uint32_t playBytes) override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    uint32_t frames = uint32_t(data_.size() / frameBytes_);
    positionFrames_ = uint64_t(frames ? (playBytes / frameBytes_) % frames : 0) << 32;
    played_ = 0;
    // Data written before the move no longer counts as ready, so a playing looping buffer holds a
    // virtual sink until its writer delivers again.
    validAhead_ = 0;
  }
  void Write(uint32_t offset, const void* data, uint32_t bytes) override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    uint32_t size = uint32_t(data_.size());
    if (size == 0) return;
    bytes = std::min(bytes, size);
    offset %= size;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // With a size of 100, offset 90 and 30 bytes, 10 go to the end of the buffer and the other 20
    // to its start.
    uint32_t first = std::min(bytes, size - offset);
    std::memcpy(data_.data() + offset, src, first);
    std::memcpy(data_.data(), src + first, bytes - first);
    uint32_t play = uint32_t(positionFrames_ >> 32) * frameBytes_;
    uint32_t end = (offset + bytes) % size;
    // Distance from the play cursor forward to the end of the write: with size 1000, play 900 and
    // end 100 it is 200. A distance of 0 is taken as a full buffer.
    uint32_t ahead = (end + size - play) % size;
    if (ahead == 0) ahead = size;
    // The larger value is kept, so rewriting a part nearer the cursor does not discard data
    // already written further ahead.
    validAhead_ = std::max(validAhead_, ahead);
  }
  void SetVolume(LONG hundredthsDb) override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    hundredthsDb = std::clamp<LONG>(hundredthsDb, -10000, 0);
    // Amplitude falls tenfold for each 2000 hundredths: -2000 gives 0.1. The lowest setting is
    // made exactly zero instead of the 0.00001 the formula would give.
    gain_ = hundredthsDb <= -10000 ? 0.0f : float(std::pow(10.0, hundredthsDb / 2000.0));
  }
  void SetNotificationPositions(int count, const uint32_t* offsets, AudioEVENT* const* events) override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    eventCount_ = std::clamp(count, 0, kMaxEvents);
    for (int i = 0; i < eventCount_; ++i) {
      eventFrames_[i] = offsets[i] / frameBytes_;
      // The events are borrowed: the mixer calls Set on them until they are replaced, so they must
      // outlive their registration.
      events_[i] = events[i];
    }
  }
  uint64_t PlayedBytes() const override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    return played_;
  }
  void SetAwaitingData(bool awaiting) override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    awaiting_ = awaiting;
  }
  void SetStopPosition(uint32_t playBytes) override {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    stopFrame_ = std::min<uint32_t>(playBytes / frameBytes_, uint32_t(data_.size() / frameBytes_));
  }

  // Under g_mixerMutex: true when a virtual sink should wait for this buffer's writer.
  bool Starving(uint32_t framesWanted) const {
    // Holds even while the buffer is stopped, so a writer can fill it and start play before
    // virtual time moves.
    if (awaiting_) return true;
    if (clip_) return false;  // written whole before it plays
    // For 512 stereo frames this asks for 2048 bytes. The cap at the buffer's size matters because
    // validAhead_ cannot exceed it, and a small buffer would otherwise always count as starving.
    return playing_ && validAhead_ < std::min<uint64_t>(uint64_t(framesWanted) * frameBytes_, data_.size());
  }

  // Under g_mixerMutex: adds this buffer into out at the sink's rate.
  void MixInto(float* out, uint32_t frames, int sinkRate, int sinkChannels) {
    if (!playing_) return;
    uint32_t bufferFrames = uint32_t(data_.size() / frameBytes_);
    if (bufferFrames == 0) return;
    // Source frames per sink frame in 32.32 fixed point: 22050 Hz into a 44100 Hz sink gives
    // 0x80000000, half a frame, so each source frame is used twice. Nothing is interpolated.
    uint64_t step = (uint64_t(format_.sampleRate) << 32) / uint64_t(sinkRate);
    const int16_t* samples = reinterpret_cast<const int16_t*>(data_.data());
    for (uint32_t i = 0; i < frames; ++i) {
      uint32_t f = uint32_t(positionFrames_ >> 32);
      // Tested before the sample is read, because a clip's cursor may stand one past the last
      // frame.
      if (clip_ && f >= stopFrame_) {
        playing_ = false;
        return;
      }
      float l, r;
      if (format_.channels == 2) {
        l = samples[2 * f];
        r = samples[2 * f + 1];
      } else {
        l = r = samples[f];
      }
      if (sinkChannels == 2) {
        out[2 * i] += l * gain_;
        out[2 * i + 1] += r * gain_;
      } else {
        out[i] += (l + r) * 0.5f * gain_;
      }
      uint64_t next = positionFrames_ + step;
      uint32_t nf = uint32_t(next >> 32);
      // Every frame the cursor moves onto fires the events placed there.
      for (uint32_t g = f + 1; g <= nf; ++g) {
        // A fast source skips frames: 96000 Hz into 48000 Hz moves by 2, and checking only the
        // landing frame would miss an event on the one between. The modulo makes a step past the
        // end reach offset 0.
        uint32_t at = g % bufferFrames;
        for (int e = 0; e < eventCount_; ++e)
          if (eventFrames_[e] == at) events_[e]->Set();
      }
      uint32_t advanced = nf - f;
      played_ += uint64_t(advanced) * frameBytes_;
      uint32_t consumed = advanced * frameBytes_;
      validAhead_ = validAhead_ > consumed ? validAhead_ - consumed : 0;
      // A clip's cursor may rest on its end, one past its last frame.
      const uint32_t wrapped = clip_ && nf >= bufferFrames ? bufferFrames : nf % bufferFrames;
      // The fraction is carried into the next step, so rates that do not divide evenly keep their
      // pitch over time.
      positionFrames_ = (uint64_t(wrapped) << 32) | (next & 0xFFFFFFFFu);
    }
  }

 private:
  AudioFORMAT format_;
  uint32_t frameBytes_;
  std::vector<uint8_t> data_;
  bool playing_ = false;
  bool awaiting_ = false;
  uint64_t positionFrames_ = 0;  // 32.32 frames
  uint64_t played_ = 0;
  // Bytes written ahead of the play cursor and not yet played; MixInto lowers it and Write raises
  // it.
  uint32_t validAhead_ = 0;
  bool clip_ = false;
  uint32_t stopFrame_ = 0;  // clips only
  float gain_ = 1.0f;
  int eventCount_ = 0;
  uint32_t eventFrames_[kMaxEvents] = {};
  AudioEVENT* events_[kMaxEvents] = {};
};

void ReportStop(const WaveRECORDER& recorder) { std::fprintf(stderr, "cvplayer: %s\n", recorder.stopMessage().c_str()); }

// Recording what a real-time sink plays: the thread that plays queues the mix, and a writer
// thread puts it into the file, so that no disk write holds up the sound card.
class RealTimeRECORDING {
 public:
  // A std::thread destroyed while still joinable ends the program, so the writer is always joined
  // here.
  ~RealTimeRECORDING() { Finish(); }
  bool Start(const char* path, int sampleRate, int channels) {
    if (!file_.Open(path, sampleRate, channels)) return false;
    channels_ = channels;
    ending_ = false;
    writer_ = std::thread([this] { WriteQueued(); });
    // Set last, so Queue lets nothing in until the file, the channel count and the writer are
    // ready.
    active_.store(true);
    return true;
  }
  // From the playing thread.
  void Queue(const int16_t* pcm, uint32_t frames) {
    if (!active_.load(std::memory_order_acquire)) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queued_.insert(queued_.end(), pcm, pcm + size_t(frames) * size_t(channels_));
    }
    wake_.notify_one();
  }
  // After the playing thread has stopped: writes what is queued and closes the file.
  void Finish() {
    if (!writer_.joinable()) return;
    active_.store(false);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Changed under the mutex so that the writer cannot test the condition, miss this wake-up
      // and then sleep for good.
      ending_ = true;
    }
    wake_.notify_one();
    writer_.join();
    file_.Close();
  }
  uint64_t Frames() const { return frames_.load(); }

 private:
  void WriteQueued() {
    std::vector<int16_t> block;
    for (;;) {
      bool last;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return ending_ || !queued_.empty(); });
        // The swap empties the queue without copying, so the file is written with the lock free
        // and the playing thread is hardly held up.
        block.swap(queued_);
        // Read under the same lock as the swap: once it is true, this block holds all that was
        // queued before the end was asked for.
        last = ending_;
      }
      uint32_t frames = uint32_t(block.size() / size_t(channels_));
      // Counts frames taken from the queue, including those that come after the file has stopped.
      frames_ += frames;
      if (frames && !file_.stopped() && !file_.Append(block.data(), frames)) ReportStop(file_);
      block.clear();
      if (last) return;
    }
  }

  WaveRECORDER file_;  // the writer thread's while it runs
  int channels_ = 2;
  std::atomic<bool> active_{false};
  std::atomic<uint64_t> frames_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int16_t> queued_;
  bool ending_ = false;
  std::thread writer_;
};

// Without a sound card, a recorded sink is played at the pace of the real clock.
class RealTimeCLOCK {
 public:
  ~RealTimeCLOCK() { Stop(); }
  void Start(int sampleRate, int channels, RealTimeRECORDING* recording) {
    stop_ = false;
    thread_ = std::thread([=, this] {
      constexpr auto kPeriod = std::chrono::milliseconds(10);
      const auto start = std::chrono::steady_clock::now();
      uint64_t played = 0;
      std::vector<int16_t> pcm;
      std::unique_lock<std::mutex> lock(mutex_);
      while (!wake_.wait_for(lock, kPeriod, [&] { return stop_; })) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        // Computed from the start time, not added up per period, so late wake-ups and rounding do
        // not build up. After 10000 microseconds at 44100 Hz, 441 frames are due.
        const uint64_t due = uint64_t(elapsed.count()) * uint64_t(sampleRate) / 1000000u;
        // At most one second is mixed at a time; since played then jumps to due, the rest of a
        // longer stall is skipped.
        const uint32_t frames = uint32_t(std::min<uint64_t>(due - played, uint64_t(sampleRate)));
        played = due;
        if (frames == 0) continue;
        pcm.resize(size_t(frames) * size_t(channels));
        // Mixing runs without the lock, so Stop can set its flag meanwhile; the wait sees it on
        // the next turn.
        lock.unlock();
        MixAudio(pcm.data(), frames, sampleRate, channels, false);
        recording->Queue(pcm.data(), frames);
        lock.lock();
      }
    });
  }
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The sink in use.
std::mutex g_sinkMutex;
AudioSinkKind g_sink = AudioSinkKind::kNull;
bool g_sinkChosen = false;
int g_sinkRate = 44100;
int g_sinkChannels = 2;
WaveRECORDER g_wave;  // the virtual WAVE sink's file
RealTimeRECORDING g_recording;
RealTimeCLOCK g_realTimeClock;
uint64_t g_framesPlayed = 0;
bool g_clockStarted = false;
uint32_t g_clockMs = 0;
uint64_t g_clockRemainder = 0;  // frames * 1000 not yet played

// Call with g_sinkMutex held. The flag is set before the attempt, so a sound card that fails to
// open is not tried again here.
void EnsureSinkChosen() {
  if (g_sinkChosen) return;
  g_sinkChosen = true;
  g_sink = AudioSinkKind::kNull;
  if (!CurrentBackend().IsHeadless() && OpenSoundCardSink(g_sinkRate, g_sinkChannels)) g_sink = AudioSinkKind::kSoundCard;
}

// Runs with g_sinkMutex held while it joins the clock thread, so that thread must never take this
// mutex.
void CloseSinkLocked() {
  // The players stop first, so that the recording gets all they played.
  CloseSoundCardSink();
  g_realTimeClock.Stop();
  g_recording.Finish();
  g_wave.Close();
  g_sink = AudioSinkKind::kNull;
}

// Plays frames into a null or WAVE sink (called with g_sinkMutex held).
void PlayVirtualFrames(uint32_t frames) {
  // Small chunks keep each wait for writers to 512 frames of data, even when the clock moves a
  // long way at once.
  constexpr uint32_t kChunk = 512;
  std::vector<int16_t> pcm(size_t(kChunk) * size_t(g_sinkChannels));
  while (frames > 0) {
    uint32_t n = std::min(frames, kChunk);
    MixAudio(pcm.data(), n, g_sinkRate, g_sinkChannels, true);
    if (g_wave.open() && !g_wave.stopped() && !g_wave.Append(pcm.data(), n)) ReportStop(g_wave);
    g_framesPlayed += n;
    frames -= n;
  }
}

}  // namespace

void TapPlayedAudio(const int16_t* pcm, uint32_t frames) { g_recording.Queue(pcm, frames); }

void MixAudio(int16_t* out, uint32_t frames, int sampleRate, int channels, bool waitForWriters) {
  std::vector<float> mix(size_t(frames) * size_t(channels), 0.0f);
  std::unique_lock<std::mutex> lock(g_mixerMutex);
  if (waitForWriters) {
    // A writer that is late holds the virtual clock, for two seconds at most.
    for (int waited = 0; waited < 2000; ++waited) {
      bool starving = false;
      for (MixedBUFFER* b : g_buffers) starving |= b->Starving(frames);
      if (!starving) break;
      // The writer needs this lock to deliver its data, so it is let go during each sleep.
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    }
  }
  for (MixedBUFFER* b : g_buffers) b->MixInto(mix.data(), frames, sampleRate, channels);
  lock.unlock();
  // Clamped only after all buffers are summed as floats, so two loud sounds adding up to 40000
  // give 32767 instead of wrapping to a negative sample.
  for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::clamp(std::lrint(mix[i]), -32768L, 32767L));
}

namespace {

AudioBUFFER* CreateMixedBuffer(const AudioFORMAT& format, uint32_t sizeBytes, bool clip) {
  if (format.channels < 1 || format.channels > 2 || format.sampleRate < 1000 || format.sampleRate > 192000) return nullptr;
  uint32_t frameBytes = uint32_t(format.channels) * 2;
  // These limits also keep the cursor sums in Write, up to twice the buffer's size, within 32
  // bits.
  const uint32_t limit = clip ? (1u << 30) : (64u << 20);
  // Whole frames only: a stereo buffer of 1002 bytes is refused, as its last frame would be cut in
  // half.
  if (sizeBytes < frameBytes || sizeBytes > limit || sizeBytes % frameBytes) return nullptr;
  {
    // Not under the sink's lock, which a virtual clock holds while it plays.
    static std::once_flag chosen;
    std::call_once(chosen, [] {
      std::lock_guard<std::mutex> lock(g_sinkMutex);
      EnsureSinkChosen();
    });
  }
  auto* buffer = new MixedBUFFER(format, sizeBytes, clip);
  std::lock_guard<std::mutex> lock(g_mixerMutex);
  g_buffers.push_back(buffer);
  return buffer;
}

}  // namespace

AudioBUFFER* CreateAudioBuffer(const AudioFORMAT& format, uint32_t sizeBytes) {
  return CreateMixedBuffer(format, sizeBytes, false);
}

AudioBUFFER* CreateAudioClip(const AudioFORMAT& format, uint32_t sizeBytes) {
  return CreateMixedBuffer(format, sizeBytes, true);
}

void DestroyAudioBuffer(AudioBUFFER* buffer) {
  if (!buffer) return;
  {
    std::lock_guard<std::mutex> lock(g_mixerMutex);
    // Mixing holds the lock from start to end, so once the buffer is off the list no mix can still
    // be using it.
    g_buffers.erase(std::remove(g_buffers.begin(), g_buffers.end(), buffer), g_buffers.end());
  }
  delete buffer;
}

bool SelectAudioSink(AudioSinkKind kind, const char* wavePath, int sampleRate, int channels) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  // The old sink goes first, so a failed open below leaves the null sink in use, and g_sinkChosen
  // stops a later automatic choice.
  CloseSinkLocked();
  g_sinkChosen = true;
  g_sinkRate = std::clamp(sampleRate, 8000, 192000);
  g_sinkChannels = channels == 1 ? 1 : 2;
  g_framesPlayed = 0;
  g_clockStarted = false;
  g_clockRemainder = 0;
  switch (kind) {
    case AudioSinkKind::kSoundCard:
      if (!OpenSoundCardSink(g_sinkRate, g_sinkChannels)) return false;
      g_sink = kind;
      return true;
    case AudioSinkKind::kWaveFile:
      if (!g_wave.Open(wavePath, g_sinkRate, g_sinkChannels)) return false;
      g_sink = kind;
      return true;
    case AudioSinkKind::kRecordedSoundCard:
      if (!g_recording.Start(wavePath, g_sinkRate, g_sinkChannels)) return false;
      // The recording is already running when a player starts, so the first frames played are not
      // lost.
      if (!OpenSoundCardSink(g_sinkRate, g_sinkChannels)) g_realTimeClock.Start(g_sinkRate, g_sinkChannels, &g_recording);
      g_sink = kind;
      return true;
    case AudioSinkKind::kNull:
      g_sink = kind;
      return true;
  }
  return false;
}

void CloseAudioSink() {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  CloseSinkLocked();
}

AudioSinkKind CurrentAudioSink() {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  EnsureSinkChosen();
  return g_sink;
}

void AdvanceAudioClock(uint32_t nowMs) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink == AudioSinkKind::kSoundCard || g_sink == AudioSinkKind::kRecordedSoundCard) return;
  if (!g_clockStarted) {
    g_clockStarted = true;
    g_clockMs = nowMs;
    return;
  }
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFFB to 5 gives 10.
  uint32_t elapsed = nowMs - g_clockMs;
  if (int32_t(elapsed) < 0) {
    // The headless clock was set back (a new run in the same process): go on from there.
    g_clockMs = nowMs;
    return;
  }
  if (elapsed == 0) return;
  g_clockMs = nowMs;
  // The remainder carries what whole frames leave over. At 44100 Hz, 1 ms gives 44 frames and
  // leaves 100, so ten such steps play 441 frames, not 440.
  uint64_t total = uint64_t(elapsed) * uint64_t(g_sinkRate) + g_clockRemainder;
  g_clockRemainder = total % 1000;
  PlayVirtualFrames(uint32_t(std::min<uint64_t>(total / 1000, 0xFFFFFFFFu)));
}

void AdvanceAudioFrames(uint32_t frames) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink == AudioSinkKind::kSoundCard || g_sink == AudioSinkKind::kRecordedSoundCard) return;
  PlayVirtualFrames(frames);
}

uint64_t AudioFramesPlayed() {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  return g_sink == AudioSinkKind::kRecordedSoundCard ? g_recording.Frames() : g_framesPlayed;
}

}  // namespace platform
