#pragma once
// A sound device whose whole sound is decoded at open and played as one clip of the audio
// device's mixer (platform/audio.h), timed in milliseconds: positions are exact to the sample in
// the headless WAVE sink, and the end of a play is the clip stopping by itself.

#include "platform/audio.h"
#include "platform/mci/mci.h"
#include "platform/mci/pcm_decode.h"

namespace platform {

class ClipDEVICE : public MciDEVICE {
 public:
  ~ClipDEVICE() override;
  uint32_t Play(DWORD flags, const MciPARMS& parms) override;
  uint32_t Stop() override;
  uint32_t Pause() override;
  uint32_t Resume() override;
  uint32_t Seek(DWORD flags, const MciPARMS& parms) override;
  uint32_t Set(DWORD flags, const MciPARMS& parms) override;
  uint32_t Status(DWORD flags, MciPARMS& parms) override;
  bool PlayEnded() override;

 protected:
  // Takes the decoded sound as the clip; 0 or an error number.
  uint32_t LoadClip(PcmSOUND&& pcm);
  uint64_t LengthMs() const;
  uint64_t PositionMs() const;
  // Milliseconds to a frame of the clip, at most its length.
  uint64_t FrameOfMs(uint64_t ms) const;
  // Plays the frames [from, to) of the clip.
  void PlayFrames(uint64_t from, uint64_t to);

  DWORD timeFormat_ = MCI_FORMAT_MILLISECONDS;

 private:
  PcmSOUND pcm_;
  uint64_t frames_ = 0;
  AudioBUFFER* buffer_ = nullptr;
  bool running_ = false;  // a play was started and not stopped
  bool paused_ = false;
};

}  // namespace platform
