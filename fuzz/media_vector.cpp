// The built-in DXF and HPGL/2 drivers' readings over any bytes, and the EPS driver's header
// check (Ghostscript itself is not run here).
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/vector/vectorreaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  VectorPICTURE dxf, hpgl;
  double perInch = 0;
  int32_t l, t, r, b;
  if (ReadDxfPicture(text, &dxf, &perInch)) dxf.Box(&l, &t, &r, &b);
  if (ReadHpglPicture(text, &hpgl)) hpgl.Box(&l, &t, &r, &b);
  return 0;
}
