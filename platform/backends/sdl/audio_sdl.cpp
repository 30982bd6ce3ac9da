// The sound-card sink: SDL2 pulls the mix from its own thread.
#include <SDL.h>

#include "platform/audio_mixer.h"

namespace platform {

namespace {

SDL_AudioDeviceID g_device = 0;
int g_rate = 44100;
int g_channels = 2;

// Runs on SDL's audio thread. A stereo frame is 4 bytes, so a request of 4096 bytes is 1024
// frames.
void SDLCALL Pull(void*, Uint8* stream, int bytes) {
  uint32_t frames = uint32_t(bytes) / uint32_t(g_channels * 2);
  MixAudio(reinterpret_cast<int16_t*>(stream), frames, g_rate, g_channels, false);
  TapPlayedAudio(reinterpret_cast<const int16_t*>(stream), frames);
}

}  // namespace

bool OpenSoundCardSink(int sampleRate, int channels) {
  // A second call keeps the open device and its format, whatever it asks for.
  if (g_device) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want = {}, have = {};
  want.freq = sampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(channels);
  want.samples = 1024;
  want.callback = Pull;
  // The final 0 allows no format changes, so SDL converts if the hardware differs and the
  // requested rate and channels hold for Pull.
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Set before unpausing: a device opens paused, and Pull reads both.
  g_rate = sampleRate;
  g_channels = channels;
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseSoundCardSink() {
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform
