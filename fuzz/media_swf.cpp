// The Flash movie header reader over any bytes, each compression.
#include <cstddef>
#include <cstdint>

#include "media/shockwaveflash.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SwfHEADER header;
  ReadSwfHeader({data, size}, &header);
  return 0;
}
