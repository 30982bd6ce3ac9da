// Every built-in picture reader and the preview reader over the same bytes, with a band buffer
// small enough that bands end mid-picture, and again band by band into a small drawing context;
// for a preview also its clip path into small arrays.
#include <cstddef>
#include <cstdint>

#include "graphics/core/softdevice.h"
#include "media/previewreader.h"
#include "media/rasterimport.h"
#include "platform/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodedPIXELS out;
  for (int32_t index = kPreviewReaderIndex; index < kRasterReaderCount; ++index)
    DecodePictureBytes({data, size}, index, &out, 97);
  platform::Surface surface(48, 40);
  SoftDC context(&surface);
  for (int32_t index = kPreviewReaderIndex; index < kRasterReaderCount; ++index)
    DecodePictureToDib(&context, RECT{-5, 3, 52, 30}, {data, size}, index, 0);
  PreviewREADER preview;
  if (preview.Open({data, size}) == kReaderOk) {
    ClipPOINT points[4];
    uint8_t types[4];
    preview.GetClipPath(points, types, 3 << 23, -(1 << 24));
  }
  return 0;
}
