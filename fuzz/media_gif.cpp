// Feeds arbitrary bytes, through a temporary file, to the GIF reader: open with and without a
// mask, decode every image (a bounded number), rewind, count the colours.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/giffile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/cv_fuzz_gif_" + std::to_string(getpid()) + ".gif";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (bool mask : {false, true}) {
    GifFILE gif;
    if (gif.Open(path.c_str(), mask, mask ? 0x000000 : -1) != kGifOk) break;
    RECT r{};
    for (int pass = 0; pass < 2; ++pass) {
      if (gif.Rewind(&r) < 0) break;
      for (int i = 0; i < 64 && gif.DecodeNext(0, &r) == kGifOk; ++i) {
      }
    }
    gif.MostPopulorColor();
  }
  std::remove(path.c_str());
  return 0;
}
