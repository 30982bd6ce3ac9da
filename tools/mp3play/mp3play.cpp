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

namespace {

constexpr const char* kUsage =
    "usage: mp3play FILE [--seek TENTHS] [--pause MS] [--audio-out OUT.wav]\n"
    "Plays an MPEG audio file through the library's exported functions.\n"
    "  --seek TENTHS      after one second of play, jump to TENTHS tenths of a second\n"
    "  --pause MS         after the jump, pause for MS milliseconds before resuming\n"
    "  --audio-out FILE   record into a WAVE file by a virtual clock instead of the sound card\n"
    "exit status: 0 played, 1 the file cannot be played or no audio output, 2 bad usage\n";

// A decimal count from 0 to 2^31 - 1, digits only.
bool ParseCount(const char* text, long* out) {
  if (!*text) return false;
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 0x7FFFFFFF) return false;
  }
  *out = v;
  return true;
}

int BadUsage(const std::string& why) {
  std::fprintf(stderr, "mp3play: %s\n%s", why.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  const char* audio_out = nullptr;
  long seek_tenths = -1, pause_ms = 0;
  // The whole command line is checked before the sound card is opened.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--seek" || arg == "--pause") {
      long* target = arg == "--seek" ? &seek_tenths : &pause_ms;
      if (!has_value || !ParseCount(argv[i + 1], target))
        return BadUsage(arg + (has_value ? ": '" + std::string(argv[i + 1]) + "' is not a number from 0 to 2147483647"
                                         : " needs a number"));
      ++i;
    } else if (arg == "--audio-out") {
      if (!has_value || !*argv[i + 1]) return BadUsage("--audio-out needs a file name");
      audio_out = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return BadUsage("unknown option '" + arg + "'");
    } else if (file) {
      return BadUsage("more than one file given: '" + std::string(file) + "' and '" + arg + "'");
    } else {
      file = argv[i];
    }
  }
  if (!file) return BadUsage("no file given");
  bool virtual_clock = audio_out != nullptr;
  if (virtual_clock ? !platform::SelectAudioSink(platform::AudioSinkKind::kWaveFile, audio_out)
                    : !platform::SelectAudioSink(platform::AudioSinkKind::kSoundCard)) {
    std::fprintf(stderr, "mp3play: no audio output\n");
    return 1;
  }
  WORD id = 0;
  if (!MP3PlaySound(nullptr, file, 0, 0, 0, &id)) {
    std::fprintf(stderr, "mp3play: cannot play %s\n", file);
    platform::CloseAudioSink();
    return 1;
  }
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
