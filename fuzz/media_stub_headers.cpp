// Feeds arbitrary bytes, through a temporary file, to the media layer's opening of sounds and
// animations (a WAVE file through the waveaudio device, FLC/FLI and GIF frame sizes).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/medialayer.h"

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/cv_fuzz_stub_media_" + std::to_string(getpid());
  const std::string wav = base + ".wav", flc = base + ".flc", gif = base + ".gif";
  Write(wav, data, size);
  Write(flc, data, size);
  Write(gif, data, size);
  try {
    const int32_t id = MediaOpenSound(wav);
    MediaPlaySound(nullptr, id, 0, 0, kMciFrom | kMciTo);
    MediaCloseSound(id);
  } catch (const MciEXPECTION&) {
  }
  for (auto [path, kind] : {std::pair{flc, 0}, std::pair{gif, 1}}) {
    try {
      const int32_t id = MediaOpenAnim(path, kind, false, false, nullptr, nullptr, 0, -1, false);
      int32_t w = 0, h = 0;
      MediaGetAnimSize(id, kind, &w, &h);
      MediaCloseAnim(id, kind);
    } catch (const MciEXPECTION&) {
    }
  }
  std::remove(wav.c_str());
  std::remove(flc.c_str());
  std::remove(gif.c_str());
  return 0;
}
