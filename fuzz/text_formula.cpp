// Formula sources: the first byte chooses the form of the rest (even: one unit per byte, the
// way typed formulas arrive; odd: 16-bit little-endian units) and, from its upper bits, the
// character size. The source is laid out and drawn into a context that keeps nothing.
#include <cstdint>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "text/formula.h"

namespace {

class NullDC : public DeviceCONTEXT {
 public:
  void DrawChar(int, int, uint16_t) override { ++count; }
  void StrokePath(POINT*, uint8_t*, int, int, uint32_t, int, uint32_t, int) override { ++count; }
  void FillEllipse(int, int, int, int, int, uint32_t) override { ++count; }
  long count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint16_t> units;
  if (mode & 1) {
    for (size_t i = 1; i + 1 < size; i += 2) units.push_back(uint16_t(data[i] | data[i + 1] << 8));
  } else {
    for (size_t i = 1; i < size; ++i) units.push_back(data[i]);
  }
  FormulaSTYLE style;
  style.w = style.h = 1 + (mode >> 1) * 3;
  const FormulaLAYOUT layout = LayoutFormula(units.data(), units.size(), style);
  NullDC dc;
  DrawFormulaLayout(&dc, layout, style, 10, 10, 0);
  return 0;
}
