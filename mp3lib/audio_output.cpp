#include "mp3lib/audio_output.h"

#include <algorithm>
#include <cstring>

namespace auradec {

namespace {
constexpr uint32_t kWaitSliceMs = 20;
}

int HalfSamplesFor(int samples_per_frame) { return 32 * samples_per_frame; }

DirectSoundOUTPUT::DirectSoundOUTPUT(int channels, int sample_rate, int half_samples, const std::atomic<bool>* stop,
                                     const std::atomic<bool>* interrupt)
    : channels_(channels == 1 ? 1 : 2),
      sample_rate_(sample_rate),
      half_bytes_(uint32_t(half_samples) * uint32_t(channels == 1 ? 1 : 2) * 2),
      stop_(stop),
      interrupt_(interrupt),
      staging_(size_t(half_samples) * size_t(channels == 1 ? 1 : 2), 0) {}

DirectSoundOUTPUT::~DirectSoundOUTPUT() {
  if (buffer_) {
    buffer_->Stop();
    platform::DestroyAudioBuffer(buffer_);
  }
}

bool DirectSoundOUTPUT::Open() {
  buffer_ = platform::CreateAudioBuffer({channels_, sample_rate_}, half_bytes_ * 2);
  if (!buffer_) return false;
  const uint32_t offsets[2] = {0, half_bytes_};
  platform::AudioEVENT* events[2] = {&events_[0], &events_[1]};
  buffer_->SetNotificationPositions(2, offsets, events);
  buffer_->SetAwaitingData(true);
  return true;
}

bool DirectSoundOUTPUT::WriteBuffer(const int16_t* pcm, int samples_per_channel) {
  const uint8_t* src = reinterpret_cast<const uint8_t*>(pcm);
  uint32_t bytes = uint32_t(samples_per_channel) * uint32_t(channels_) * 2;
  // Only this thread changes the staged count, so it may read it without the lock.
  uint32_t staged = staged_bytes_;
  // Frames of another length than the first (a layer change) split across halves.
  while (bytes > 0) {
    uint32_t n = std::min(bytes, half_bytes_ - staged);
    std::memcpy(reinterpret_cast<uint8_t*>(staging_.data()) + staged, src, n);
    staged += n;
    src += n;
    bytes -= n;
    {
      std::lock_guard<std::mutex> guard(lock_);
      staged_bytes_ = staged;
    }
    if (staged == half_bytes_) {
      if (!CopyToRing()) return false;
      staged = 0;
    }
  }
  return true;
}

bool DirectSoundOUTPUT::CopyToRing() {
  bool restart;
  int half;
  bool free_now;
  {
    std::lock_guard<std::mutex> guard(lock_);
    restart = restart_;
    half = next_half_;
    // Right after a restart half 1 holds nothing yet and is written at once.
    free_now = restart || (written_bytes_ == half_bytes_ && half == 1);
  }
  if (!free_now) {
    // Half h is free once the cursor has entered the other half.
    platform::AudioEVENT& wanted = events_[half == 0 ? 1 : 0];
    while (!wanted.Wait(kWaitSliceMs))
      if (Interrupted()) return false;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A seek that came during the wait: the block is of the old position.
    if (interrupted_) return false;
    buffer_->Write(uint32_t(half) * half_bytes_, staging_.data(), half_bytes_);
    written_bytes_ += staged_bytes_;
    next_half_ = 1 - half;
    if (restart_) {
      restart_ = false;
      if (!paused_) buffer_->Play();
      buffer_->SetAwaitingData(false);
    }
    staged_bytes_ = 0;
  }
  std::fill(staging_.begin(), staging_.end(), int16_t(0));
  return true;
}

int DirectSoundOUTPUT::QueuedBytes() {
  uint64_t played = buffer_->PlayedBytes();
  int64_t queued = int64_t(written_bytes_) - int64_t(played);
  return int(std::max<int64_t>(queued, 0));
}

int DirectSoundOUTPUT::BufferedMs() {
  if (!buffer_) return 0;
  std::lock_guard<std::mutex> guard(lock_);
  int64_t bytes = int64_t(QueuedBytes()) + staged_bytes_;
  return int(bytes * 1000 / (int64_t(sample_rate_) * channels_ * 2));
}

void DirectSoundOUTPUT::Pause() {
  std::lock_guard<std::mutex> guard(lock_);
  paused_ = true;
  buffer_->Stop();
  buffer_->SetAwaitingData(false);
}

void DirectSoundOUTPUT::Resume() {
  std::lock_guard<std::mutex> guard(lock_);
  paused_ = false;
  // Play goes on from the stopped cursor with the data already in place: no gap, no repeat.
  // With a seek on its way that data is of the old position: the next hand-over starts play.
  if (!restart_ && !interrupted_)
    buffer_->Play();
  else
    buffer_->SetAwaitingData(true);
}

void DirectSoundOUTPUT::Rewind() { buffer_->SetCurrentPosition(0); }

void DirectSoundOUTPUT::Drain() {
  // The rest of the last half is silence; only the staged bytes count as queued.
  if (staged_bytes_ > 0 && !CopyToRing()) return;
  // Wait until the cursor has played everything, bounded by the time that takes and a stop.
  int64_t budget_ms = int64_t(BufferedMs()) * 4 + 5000;
  while (budget_ms > 0 && !Interrupted()) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (restart_ || QueuedBytes() == 0) break;
    }
    events_[0].Wait(10);
    budget_ms -= 10;
  }
  buffer_->Stop();
}

void DirectSoundOUTPUT::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  buffer_->Stop();
  std::vector<uint8_t> zeros(half_bytes_ * 2, 0);
  buffer_->Write(0, zeros.data(), uint32_t(zeros.size()));
  buffer_->SetCurrentPosition(0);
  events_[0].Reset();
  events_[1].Reset();
  std::fill(staging_.begin(), staging_.end(), int16_t(0));
  staged_bytes_ = 0;
  written_bytes_ = 0;
  next_half_ = 0;
  restart_ = true;
  interrupted_ = false;
  buffer_->SetAwaitingData(!paused_);
}

void DirectSoundOUTPUT::Interrupt() {
  std::lock_guard<std::mutex> guard(lock_);
  interrupted_ = true;
  buffer_->Stop();
  buffer_->SetAwaitingData(!paused_);
}

void DirectSoundOUTPUT::SetStop() {
  std::lock_guard<std::mutex> guard(lock_);
  restart_ = true;
  buffer_->SetAwaitingData(false);
}

}  // namespace auradec
