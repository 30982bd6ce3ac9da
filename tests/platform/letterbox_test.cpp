// Showing a window's pixels in a real window of another size: the letterbox rectangle, and the
// mapping of pointer positions back onto the pixels drawn under them.

#include "platform/backends/sdl/letterbox.h"

#include <gtest/gtest.h>

namespace {

struct BoxCase {
  SIZE content;
  SIZE output;
  RECT shown;
};

constexpr BoxCase kBoxes[] = {
    {{640, 480}, {640, 480}, {0, 0, 640, 480}},       // as it is
    {{640, 480}, {1280, 960}, {0, 0, 1280, 960}},     // a whole-number scale fills exactly
    {{640, 480}, {1920, 1080}, {240, 0, 1680, 1080}},  // wider: bars left and right
    {{640, 480}, {640, 1000}, {0, 260, 640, 740}},     // taller: bars above and below
    {{640, 480}, {1001, 480}, {180, 0, 820, 480}},     // an odd leftover: the extra pixel to the right
    {{640, 480}, {320, 240}, {0, 0, 320, 240}},        // smaller than the content
    {{800, 560}, {1024, 768}, {0, 26, 1024, 742}},
    {{3, 1000}, {1, 1}, {0, 0, 1, 1}},                 // never less than one pixel
    {{0, 0}, {100, 50}, {0, 0, 100, 50}},              // nothing to show: the whole output
};

TEST(Letterbox, RectangleKeepsTheAspectAndIsCentred) {
  for (const BoxCase& c : kBoxes) {
    RECT r = platform::LetterboxRect(c.content, c.output);
    EXPECT_EQ(r.left, c.shown.left) << c.output.cx << "x" << c.output.cy;
    EXPECT_EQ(r.top, c.shown.top) << c.output.cx << "x" << c.output.cy;
    EXPECT_EQ(r.right, c.shown.right) << c.output.cx << "x" << c.output.cy;
    EXPECT_EQ(r.bottom, c.shown.bottom) << c.output.cx << "x" << c.output.cy;
  }
}

struct MapCase {
  SIZE output;
  POINT at;        // in the output
  POINT content;   // the content pixel under it
};

// A 640 x 480 window shown in outputs of several sizes.
constexpr MapCase kMaps[] = {
    {{640, 480}, {10, 20}, {10, 20}},
    {{1280, 960}, {0, 0}, {0, 0}},
    {{1280, 960}, {1, 1}, {0, 0}},
    {{1280, 960}, {1279, 959}, {639, 479}},
    {{1920, 1080}, {240, 0}, {0, 0}},        // the first column after the left bar
    {{1920, 1080}, {1679, 1079}, {639, 479}},
    {{1920, 1080}, {239, 500}, {-1, 222}},   // on the left bar: left of the content
    {{1920, 1080}, {1680, 500}, {640, 222}},  // on the right bar: past it
    {{1920, 1080}, {0, 0}, {-107, 0}},
    {{640, 1000}, {320, 259}, {320, -1}},
    {{320, 240}, {100, 100}, {200, 200}},
};

TEST(Letterbox, PointerPositionsMapBackOntoTheContent) {
  const SIZE content{640, 480};
  for (const MapCase& c : kMaps) {
    RECT shown = platform::LetterboxRect(content, c.output);
    POINT p = platform::OutputToContent(shown, content, c.at);
    EXPECT_EQ(p.x, c.content.x) << c.output.cx << "x" << c.output.cy << " at " << c.at.x << "," << c.at.y;
    EXPECT_EQ(p.y, c.content.y) << c.output.cx << "x" << c.output.cy << " at " << c.at.x << "," << c.at.y;
  }
}

TEST(Letterbox, EveryContentPixelComesBackFromItsShownCentre) {
  const SIZE content{64, 48};
  for (SIZE output : {SIZE{64, 48}, SIZE{128, 96}, SIZE{200, 97}, SIZE{1000, 123}, SIZE{77, 900}}) {
    RECT shown = platform::LetterboxRect(content, output);
    for (LONG y = 0; y < content.cy; ++y)
      for (LONG x = 0; x < content.cx; ++x) {
        POINT o = platform::ContentToOutput(shown, content, POINT{x, y});
        ASSERT_TRUE(o.x >= shown.left && o.x < shown.right && o.y >= shown.top && o.y < shown.bottom);
        POINT back = platform::OutputToContent(shown, content, o);
        ASSERT_EQ(back.x, x) << output.cx << "x" << output.cy;
        ASSERT_EQ(back.y, y) << output.cx << "x" << output.cy;
      }
  }
}

}  // namespace
