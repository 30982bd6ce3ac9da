// Feeds arbitrary bytes, through a temporary file, to the FLIC reader: open with a mask, play
// every frame (a bounded number), seek back and forth, count the colours.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/flcfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/cv_fuzz_flic_" + std::to_string(getpid()) + ".flc";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (bool mask : {false, true}) {
    flcFILE* flc = flcOpen(path.c_str(), mask ? 4096 : kFlcReadBufferBytes, mask, 0x00FF00);
    if (!flc) break;
    RECT r{};
    if (flcFirstFrame(flc, &r) == kFlcOk)
      for (int i = 0; i < 64 && flcNextFrame(flc, 0, &r) == kFlcOk; ++i) {
      }
    flcSeekToFrame(flc, 3);
    flcSeekFirstFrame(flc);
    flcSeekNextFrame(flc);
    flcSeekToFrame(flc, 1);
    flcSeekPrevFrame(flc);
    flcMostPopulorColor(flc);
    flcClose(flc);
  }
  std::remove(path.c_str());
  return 0;
}
