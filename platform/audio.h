#pragma once
// The audio device: looping sound buffers with play and write cursors, position events and
// volume, mixed into one sink. The sink is the sound card (SDL2) for the real player, or for
// headless runs a null sink or a WAVE file, both played by the virtual clock.

#include <cstdint>

#include "platform/win/wintypes.h"

namespace platform {

// An auto-reset event: Set wakes one wait, or the next one when nobody waits.
class AudioEVENT {
 public:
  AudioEVENT();
  ~AudioEVENT();
  AudioEVENT(const AudioEVENT&) = delete;
  AudioEVENT& operator=(const AudioEVENT&) = delete;
  void Set();
  void Reset();
  // True when the event came within the time.
  bool Wait(uint32_t timeoutMs);

 private:
  struct State;
  State* state_;
};

struct AudioFORMAT {
  int channels;    // 1 or 2, 16-bit samples
  int sampleRate;  // Hz
};

// A looping buffer of 16-bit PCM. Position events fire when the play cursor, while playing,
// reaches their offset from before it; Play, Stop and SetCurrentPosition never fire one.
class AudioBUFFER {
 public:
  virtual ~AudioBUFFER() = default;
  virtual uint32_t SizeBytes() const = 0;
  virtual AudioFORMAT Format() const = 0;
  // Starts looping play from the play cursor.
  virtual void Play() = 0;
  // Stops; the cursor stays where it is.
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
  // The write cursor is where data may be written without racing the device.
  virtual void GetCurrentPosition(uint32_t* playBytes, uint32_t* writeBytes) const = 0;
  virtual void SetCurrentPosition(uint32_t playBytes) = 0;
  // Copies bytes at offset, wrapping at the end of the buffer.
  virtual void Write(uint32_t offsetBytes, const void* data, uint32_t bytes) = 0;
  // Hundredths of a decibel: 0 full volume, -10000 silent.
  virtual void SetVolume(LONG hundredthsDb) = 0;
  // Replaces the position events (offsets within the buffer).
  virtual void SetNotificationPositions(int count, const uint32_t* offsets, AudioEVENT* const* events) = 0;
  // Bytes played since the last SetCurrentPosition.
  virtual uint64_t PlayedBytes() const = 0;
  // While set, a sink played by the virtual clock waits for this buffer's writer before it moves
  // on, so that starting or refilling a buffer takes no virtual time.
  virtual void SetAwaitingData(bool awaiting) = 0;
  // A clip (CreateAudioClip) stops by itself when the play cursor reaches this offset, the frame
  // there unplayed; the end of the clip when never set. Looping buffers ignore it.
  virtual void SetStopPosition(uint32_t playBytes) = 0;
};

// Null when the format or size is unusable.
AudioBUFFER* CreateAudioBuffer(const AudioFORMAT& format, uint32_t sizeBytes);
// A buffer that plays once: its whole sound is written before it plays, and play stops by itself
// at its stop position without wrapping. Up to 1 GiB, so that a whole sound file fits.
AudioBUFFER* CreateAudioClip(const AudioFORMAT& format, uint32_t sizeBytes);
void DestroyAudioBuffer(AudioBUFFER* buffer);

enum class AudioSinkKind {
  kSoundCard,  // SDL2 audio; falls back to the null sink when there is no device
  kNull,       // plays into nothing, moved by AdvanceAudioClock
  kWaveFile,   // records into a RIFF WAVE file, moved by AdvanceAudioClock
  // Plays on the sound card and records what it plays into a RIFF WAVE file, in real time;
  // without a sound card the real clock plays it into the file alone.
  kRecordedSoundCard,
};

// Selects the sink for every buffer (`--audio-out FILE` selects kWaveFile with that file when
// headless, kRecordedSoundCard in a window). The sink records at sampleRate with 2 channels
// unless told otherwise. Headless runs start with the null sink, others with the sound card.
// False when the sink cannot be opened. A recording that reaches the 4 GiB a WAVE file can hold
// stops there with a message on stderr; the sound goes on.
bool SelectAudioSink(AudioSinkKind kind, const char* wavePath = nullptr, int sampleRate = 44100, int channels = 2);
// Ends the sink in use (the WAVE file is completed and closed) and returns to the null sink.
void CloseAudioSink();
AudioSinkKind CurrentAudioSink();

// Moves a null or WAVE sink on to the given time of the headless clock (GetTickCount). The first
// call only sets the start time.
void AdvanceAudioClock(uint32_t nowMs);
// Moves a null or WAVE sink on by a number of sink frames (sample-exact tests).
void AdvanceAudioFrames(uint32_t frames);
// Frames a null or WAVE sink has played so far (a recorded sound card: frames recorded).
uint64_t AudioFramesPlayed();

}  // namespace platform
