// Every built-in picture reader and the preview reader over the same bytes, with a band buffer
// small enough that bands end mid-picture; for a preview also its clip path into small arrays.
#include <cstddef>
#include <cstdint>

#include "media/previewreader.h"
#include "media/rasterimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedPIXELS out;
  for (int32_t index = kPreviewReaderIndex; index < kRasterReaderCount; ++index)
    DecodePictureBytes({data, size}, index, &out, 97);
  PreviewREADER preview;
  if (preview.Open({data, size}) == kReaderOk) {
    ClipPOINT points[4];
    uint8_t types[4];
    preview.GetClipPath(points, types, 3 << 23, -(1 << 24));
  }
  return 0;
}
