/*
 * Plays a fully decoded 16-bit sound as one mixer clip and answers media control commands in
 * milliseconds. LoadClip comes first: it fills the buffer and keeps the frame count, from which
 * the commands convert between milliseconds, frames and bytes. running_ and paused_ record what
 * was asked for, while the buffer tells whether it is still playing; a play that ran out shows as
 * the two disagreeing.
 */
#include "platform/mci/clip_device.h"

#include <algorithm>

namespace platform {

ClipDEVICE::~ClipDEVICE() { DestroyAudioBuffer(buffer_); }

uint32_t ClipDEVICE::LoadClip(PcmSOUND&& pcm) {
  pcm_ = std::move(pcm);
  // Counted before the frame of silence is added, so an empty sound keeps a length of 0.
  frames_ = pcm_.Frames();
  const uint32_t frameBytes = uint32_t(pcm_.channels) * 2;
  // An empty sound still gets a frame of silence: a clip has at least one.
  if (pcm_.samples.empty()) pcm_.samples.assign(size_t(pcm_.channels), 0);
  const uint64_t bytes = uint64_t(pcm_.samples.size()) * 2;
  buffer_ = CreateAudioClip(AudioFORMAT{pcm_.channels, pcm_.sampleRate}, uint32_t(std::min<uint64_t>(bytes, 0xFFFFFFFFu)));
  // A stereo frame is 4 bytes, so 10 bytes leave 2 over and the failure is put down to the file;
  // with whole frames it is put down to memory.
  if (!buffer_) return bytes % frameBytes ? MCIERR_INVALID_FILE : MCIERR_OUT_OF_MEMORY;
  buffer_->Write(0, pcm_.samples.data(), uint32_t(bytes));
  buffer_->SetStopPosition(0);
  // The mixer holds its own copy.
  pcm_.samples.clear();
  // Only the samples go: channels and sampleRate are still needed by every conversion below.
  pcm_.samples.shrink_to_fit();
  return 0;
}

// Rounds down: 1000 frames at 44100 Hz give 22 ms, yet FrameOfMs(22) is only frame 970. Play
// therefore treats an end equal to the length as a case of its own.
uint64_t ClipDEVICE::LengthMs() const { return frames_ * 1000 / uint64_t(pcm_.sampleRate); }

uint64_t ClipDEVICE::PositionMs() const {
  if (!buffer_) return 0;
  uint32_t playBytes = 0;
  buffer_->GetCurrentPosition(&playBytes, nullptr);
  const uint64_t frame = std::min<uint64_t>(playBytes / (uint32_t(pcm_.channels) * 2), frames_);
  return frame * 1000 / uint64_t(pcm_.sampleRate);
}

uint64_t ClipDEVICE::FrameOfMs(uint64_t ms) const {
  return std::min<uint64_t>(ms * uint64_t(pcm_.sampleRate) / 1000, frames_);
}

void ClipDEVICE::PlayFrames(uint64_t from, uint64_t to) {
  const uint32_t frameBytes = uint32_t(pcm_.channels) * 2;
  buffer_->Stop();
  // Frames become byte offsets here: stereo frame 100 is byte 400.
  buffer_->SetCurrentPosition(uint32_t(from * frameBytes));
  buffer_->SetStopPosition(uint32_t(to * frameBytes));
  running_ = true;
  paused_ = false;
  buffer_->Play();
}

uint32_t ClipDEVICE::Play(DWORD flags, const MciPARMS& parms) {
  if (!buffer_) return MCIERR_DEVICE_NOT_READY;
  const uint64_t length = LengthMs();
  // Without MCI_FROM the play goes on from where the clip stands. Equal ends are accepted as a
  // range.
  const uint64_t from = (flags & MCI_FROM) ? parms.from : PositionMs();
  const uint64_t to = (flags & MCI_TO) ? parms.to : length;
  if (from > length || to > length || to < from) return MCIERR_OUTOFRANGE;
  // The end of the sound plays to its last frame, whatever the rounding of its length.
  PlayFrames(FrameOfMs(from), to == length ? frames_ : FrameOfMs(to));
  return 0;
}

uint32_t ClipDEVICE::Stop() {
  if (buffer_) buffer_->Stop();
  running_ = false;
  paused_ = false;
  return 0;
}

uint32_t ClipDEVICE::Pause() {
  // running_ stays true through a pause, which is how Resume tells a paused play from a stopped
  // one. Only PlayFrames sets it, and that needs the buffer, so buffer_ is not tested here.
  if (running_ && !paused_) {
    buffer_->Stop();
    paused_ = true;
  }
  return 0;
}

uint32_t ClipDEVICE::Resume() {
  if (running_ && paused_) {
    paused_ = false;
    buffer_->Play();
  }
  return 0;
}

uint32_t ClipDEVICE::Seek(DWORD flags, const MciPARMS& parms) {
  if (!buffer_) return MCIERR_DEVICE_NOT_READY;
  uint64_t frame;
  // With several flags set, the start wins over the end and the end over a position.
  if (flags & MCI_SEEK_TO_START) frame = 0;
  else if (flags & MCI_SEEK_TO_END) frame = frames_;
  else if (flags & MCI_TO) {
    // Checked before Stop, so a refused position leaves the sound playing.
    if (parms.to > LengthMs()) return MCIERR_OUTOFRANGE;
    frame = FrameOfMs(parms.to);
  } else {
    return MCIERR_UNSUPPORTED_FUNCTION;
  }
  Stop();
  buffer_->SetCurrentPosition(uint32_t(frame * uint32_t(pcm_.channels) * 2));
  return 0;
}

uint32_t ClipDEVICE::Set(DWORD flags, const MciPARMS& parms) {
  if (flags & MCI_SET_TIME_FORMAT) {
    if (parms.timeFormat != MCI_FORMAT_MILLISECONDS) return MCIERR_BAD_TIME_FORMAT;
    timeFormat_ = parms.timeFormat;
  }
  return 0;
}

uint32_t ClipDEVICE::Status(DWORD flags, MciPARMS& parms) {
  if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNSUPPORTED_FUNCTION;
  switch (parms.item) {
    case MCI_STATUS_LENGTH: parms.returned = uintptr_t(LengthMs()); return 0;
    case MCI_STATUS_POSITION: parms.returned = uintptr_t(PositionMs()); return 0;
    case MCI_STATUS_NUMBER_OF_TRACKS: parms.returned = 1; return 0;
    case MCI_STATUS_MODE:
      // A play that ran out still has running_ set, so PlayEnded is asked before the mode is given
      // as playing.
      parms.returned = paused_ ? MCI_MODE_PAUSE : running_ && !PlayEnded() ? MCI_MODE_PLAY : MCI_MODE_STOP;
      return 0;
    default: return MCIERR_UNSUPPORTED_FUNCTION;
  }
}

// Stays true until the next Play or Stop. A paused or stopped clip has not ended, so neither can
// pass for a finished play.
bool ClipDEVICE::PlayEnded() { return running_ && !paused_ && !buffer_->IsPlaying(); }

}  // namespace platform
