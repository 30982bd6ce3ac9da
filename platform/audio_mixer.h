#pragma once
// Inside the audio device: the mixer that every sink pulls from.

#include <cstdint>

namespace platform {

// Mixes `frames` frames of the playing buffers into out (interleaved, `channels` per frame, at
// `sampleRate`). With waitForWriters a buffer that awaits data holds the mix up for a while.
void MixAudio(int16_t* out, uint32_t frames, int sampleRate, int channels, bool waitForWriters);

// What the sound card has just played, for a recording of it (kRecordedSoundCard); nothing when
// none is made. Called from the sound card's thread.
void TapPlayedAudio(const int16_t* pcm, uint32_t frames);

// The SDL2 sound-card sink (audio_sdl.cpp).
bool OpenSoundCardSink(int sampleRate, int channels);
void CloseSoundCardSink();

}  // namespace platform
