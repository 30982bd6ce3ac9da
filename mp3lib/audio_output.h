#pragma once
// Where a sound's decoded samples go: a looping buffer of the platform's audio device, refilled
// half by half.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace auradec {

class AudioOUTPUT {
 public:
  virtual ~AudioOUTPUT() = default;
  // One decoded frame, interleaved; false when a stop request ended a wait for room.
  virtual bool WriteBuffer(const int16_t* pcm, int samples_per_channel) = 0;
  virtual void Pause() {}
  virtual void Rewind() {}
  virtual void Resume() {}
  virtual void Abort() {}
  // Decoded audio not heard yet.
  virtual int BufferedMs() { return 0; }
  // Plays out what is left, then stops.
  virtual void Drain() {}
  // After a seek: forgets everything queued and starts afresh with the next samples.
  virtual void Clear() = 0;
  virtual void SetStop() = 0;
  // A seek was asked for on another thread: silence now, and the wait for room ends.
  virtual void Interrupt() {}
};

class DirectSoundOUTPUT final : public AudioOUTPUT {
 public:
  // half_samples: samples per channel in each half of the looping buffer. stop: the sound's stop
  // request, which ends every wait of the output.
  // interrupt: raised with a seek, it also ends every wait.
  DirectSoundOUTPUT(int channels, int sample_rate, int half_samples, const std::atomic<bool>* stop,
                    const std::atomic<bool>* interrupt);
  ~DirectSoundOUTPUT() override;
  bool Open();

  bool WriteBuffer(const int16_t* pcm, int samples_per_channel) override;
  void Pause() override;
  void Rewind() override;
  void Resume() override;
  int BufferedMs() override;
  void Drain() override;
  void Clear() override;
  void SetStop() override;
  void Interrupt() override;

 private:
  bool Interrupted() const { return (stop_ && stop_->load()) || (interrupt_ && interrupt_->load()); }
  // Hands the staging buffer (one half, silence after the staged bytes) to the free half.
  bool CopyToRing();
  int QueuedBytes();

  int channels_;
  int sample_rate_;
  uint32_t half_bytes_;
  const std::atomic<bool>* stop_;
  const std::atomic<bool>* interrupt_;
  platform::AudioBUFFER* buffer_ = nullptr;
  platform::AudioEVENT events_[2];  // the cursor reached offset 0, the cursor reached the second half

  std::vector<int16_t> staging_;  // the decode thread's alone

  std::mutex lock_;  // the bookkeeping below, read by the caller's thread through BufferedMs
  uint32_t staged_bytes_ = 0;
  bool restart_ = true;
  bool paused_ = false;
  // A seek is on its way: what the buffer holds is of the old position and must not play, nor
  // may the block being staged reach the buffer; Clear ends it.
  bool interrupted_ = false;
  int next_half_ = 0;
  uint64_t written_bytes_ = 0;  // audio handed to the buffer since the last restart
};

// Samples per channel in a half: 32 frames of the stream's first header.
int HalfSamplesFor(int samples_per_frame);

}  // namespace auradec
