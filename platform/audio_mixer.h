#pragma once
// Inside the audio device: the mixer that every sink pulls from.

#include <cstdint>

namespace platform {

// Mixes `frames` frames of the playing buffers into out (interleaved, `channels` per frame, at
// `sampleRate`). With waitForWriters a buffer that awaits data holds the mix up for a while.
void MixAudio(int16_t* out, uint32_t frames, int sampleRate, int channels, bool waitForWriters);

// The SDL2 sound-card sink (audio_sdl.cpp).
bool OpenSoundCardSink(int sampleRate, int channels);
void CloseSoundCardSink();

}  // namespace platform
