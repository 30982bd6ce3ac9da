// mp3play FILE [--seek TENTHS] [--pause MS] [--audio-out OUT.wav]: plays through the library's
// exported functions only. With --audio-out the sound is recorded into a WAVE file by a virtual
// clock (as fast as it decodes); otherwise it plays on the sound card. --seek jumps after one
// second of play, --pause then pauses for that long before resuming.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "mp3lib/auradec.h"
#include "platform/audio.h"

int main(int argc, char** argv) {
  const char* file = nullptr;
  const char* audio_out = nullptr;
  long seek_tenths = -1, pause_ms = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seek") && i + 1 < argc) seek_tenths = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--pause") && i + 1 < argc) pause_ms = std::atol(argv[++i]);
    else if (!std::strcmp(argv[i], "--audio-out") && i + 1 < argc) audio_out = argv[++i];
    else file = argv[i];
  }
  if (!file) {
    std::fprintf(stderr, "usage: mp3play FILE [--seek TENTHS] [--pause MS] [--audio-out OUT.wav]\n");
    return 2;
  }
  bool virtual_clock = audio_out != nullptr;
  if (virtual_clock ? !platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, audio_out)
                    : !platform::SelectAudioSink(platform::AudioSinkKind::kSoundCard)) {
    std::fprintf(stderr, "mp3play: no audio output\n");
    return 1;
  }
  WORD id = 0;
  if (!MP3PlaySound(nullptr, file, 0, 0, 0, &id)) return 1;
  LONG length = 0;
  MP3GetSoundLength(id, &length);
  auto step = [&](int ms) {
    if (virtual_clock)
      platform::AdvanceAudioFrames(uint32_t(44100 * ms / 1000));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  long played_ms = 0;
  bool seeked = false;
  // Until the heard position reaches the end (or stays put for two seconds at its end).
  LONG last = -1;
  int still_ms = 0;
  while (still_ms < 2000) {
    step(10);
    played_ms += 10;
    if (seek_tenths >= 0 && !seeked && played_ms >= 1000) {
      seeked = true;
      MP3SeekSound(id, seek_tenths, 0);
      if (pause_ms > 0) {
        MP3PauseSound(id);
        for (long t = 0; t < pause_ms; t += 10) step(10);
        MP3ResumeSound(id);
      }
    }
    LONG pos = 0;
    MP3GetSoundCurPos(id, &pos);
    still_ms = pos == last ? still_ms + 10 : 0;
    last = pos;
  }
  std::printf("length=%ld tenths, last position=%ld tenths\n", long(length), long(last));
  MP3CloseSound(id);
  platform::CloseAudioSink();
  return 0;
}
