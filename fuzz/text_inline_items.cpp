// Inline items inside paragraph text: the input is 16-bit little-endian units; every field
// token 20 and inline object token 18 in them is measured in the line and anchored, drawn in
// both directions, and the objects of the tokens 18 are read, cloned and freed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "text/inline_items.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

class NullDC : public DeviceCONTEXT {
 public:
  void DrawChar(int, int, uint16_t) override {}
  void StrokePath(POINT*, uint8_t*, int, int, uint32_t, int, uint32_t, int) override {}
  void FillEllipse(int, int, int, int, int, uint32_t) override {}
  void DrawRectangle(int, int, int, int, const int32_t*, int, uint32_t, int, uint32_t, int, int, uint32_t) override {}
};

struct SOURCE {
  const uint8_t* data;
  size_t size;
};

// Each object gets the same bytes, the first 44 or fewer of the whole input, so one input serves
// both as text and as object data.
bool ReadObject(void* user, std::vector<uint8_t>& out) {
  auto* s = static_cast<SOURCE*>(user);
  out.assign(s->data, s->data + std::min<size_t>(s->size, 44));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint16_t> units;
  for (size_t i = 0; i + 1 < size; i += 2) units.push_back(uint16_t(data[i] | data[i + 1] << 8));
  if (units.empty()) return 0;
  uint16_t* first = units.data();
  const uint16_t* end = first + units.size();
  SOURCE source{data, size};
  ReadInlineObjects(first, end, ReadObject, &source);
  // The vector copy only repeats the units, including whatever they hold to find their objects.
  // CloneInlineObjects must run before either range is freed, or both would lead to the same
  // objects.
  std::vector<uint16_t> copy = units;
  CloneInlineObjects(copy.data(), copy.data() + copy.size());
  TypesetSTATUS state;
  state.size = state.widthSize = 24;
  state.current.format.FontSize = 24;
  NullDC dc;
  for (uint16_t* p = first; p < end;) {
    // A null end means no whole token starts here, so the walk stops; the frees below still run.
    const uint16_t* next = TextTokenEnd(p, end);
    if (!next) break;
    for (bool vertical : {false, true}) {
      InlineMETRICS m = InlineMetricsOf(state, true);
      m.vertical = vertical;
      InlineGLYPH g;
      AnchoredMEASURE a;
      if (*p == kGroupField) {
        MeasureInlineField(p, next, &g, m, &state);
        DrawInlineField(&dc, p, next, m, &state, 5, 5, 3, 0, vertical);
        // Runs for any field token, so the formula code also meets fields that hold no formula.
        MeasureFormulaToken(p, next, &a, m, &state);
      } else if (*p == kTokenInlineObject) {
        MeasureInlineObject(p, next, &g, m);
        DrawInlineGraphic(&dc, p, next, m, 5, 5, 3);
        MeasureInlineGraphic(p, next, &a, m);
      }
      // Stands outside the choice above, so tokens of other kinds are put to the test as well.
      if (IsInlineObjectToken(p, next)) DrawAnchoredItem(&dc, p, next, m, &state, 7, 7, 3, 0, false);
    }
    p = const_cast<uint16_t*>(next);
  }
  // Both ranges are freed over their full length, because reading and cloning covered the units
  // beyond the point where the walk may have stopped.
  FreeInlineObjects(first, end);
  FreeInlineObjects(copy.data(), copy.data() + copy.size());
  return 0;
}
