// Underline marks: wavy underlines of damaged sizes, whose waves would leave the 32-bit points
// they are built in, draw nothing (under the sanitizers, no arithmetic overflows); ordinary ones
// draw their waves.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/core/softdevice.h"
#include "text/text_marks.h"

namespace {

int DarkPixels(const platform::Surface& s) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) n += (s.at(x, y) & 0xFFFFFF) != 0xFFFFFF;
  return n;
}

TEST(TextMarks, WavyUnderlinesOfDamagedSizesDrawNothing) {
  struct CASE {
    const char* what;
    int32_t left, top, right, height;
    bool drawn;
  } cases[] = {
      {"an ordinary wave", 4, 4, 190, 40, true},
      {"a height of a quarter of the range", 4, 4, 190, 1 << 30, false},
      {"a span starting far to the left", -(1 << 30), 4, 190, 40, false},
      {"a span reaching far to the right", 4, 4, (1 << 30) + 8, 40, false},
      {"a top far below", 4, 1 << 30, 190, 40, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int bit : {kUnderlineWavyFirst, kUnderlineWavySecond}) {
      platform::Surface surface(200, 60, 0xFFFFFF);
      SoftDC dc(&surface);
      UnderlineSPAN s;
      s.left = c.left;
      s.top = c.top;
      s.right = c.right;
      s.height = c.height;
      s.offset = 0;
      s.bit = bit;
      s.colour = 0;
      DrawUnderline(&dc, s, false);
      EXPECT_EQ(DarkPixels(surface) > 0, c.drawn) << bit;
    }
  }
}

}  // namespace
