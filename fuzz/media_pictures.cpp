// Every built-in picture reader over the same bytes, with a band buffer small enough that bands
// end mid-picture.
#include <cstddef>
#include <cstdint>

#include "media/rasterimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedPIXELS out;
  for (int32_t index = 0; index < kRasterReaderCount; ++index)
    DecodePictureBytes({data, size}, index, &out, 97);
  return 0;
}
