// Moving-piece transitions against the expected frame rebuilt with ImageMagick from the same two
// pictures: each piece's source cut out (-crop), scaled by the nearest pixel (-filter point
// -resize), mirrored (-flop, -flip) where its size is negative, and laid over the leaving picture
// (-composite) at its destination.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/surface.h"
#include "player/transition_paint.h"
#include "player/transitions.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 96, kHeight = 64;
constexpr RECT kArea{0, 0, kWidth, kHeight};

// Constant over 2 x 2 pixels, so that halving picks the same colour whichever pixel of a pair
// the scaler samples.
platform::Pixel32 Picture(int x, int y) {
  // The picture is filled up to x = 96 and y = 64, so the first two channels reach at most 48 * 5
  // = 240 and 32 * 7 = 224, and the third 200. No value wraps in a byte.
  return platform::MakePixel(uint8_t(x / 2 * 5), uint8_t(y / 2 * 7), uint8_t(((x / 2 + y / 2) % 3) * 100));
}
platform::Pixel32 Leaving(int, int) { return platform::MakePixel(10, 20, 30); }

bool HaveMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TEST(TransitionPiecesMagick, FramesMatchTheRebuiltPieces) {
  // A zero exit status of "convert -version" is the condition for running. Without the tool the
  // test is skipped, not failed.
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const fs::path dir = fs::path(::testing::TempDir()) / "transitions_magick";
  fs::create_directories(dir);
  // The picture is one pixel wider and higher than the area, which is why its fill loop runs up to
  // and including kWidth and kHeight.
  platform::Surface picture(kWidth + 1, kHeight + 1, 0), leaving(kWidth, kHeight, 0);
  for (int y = 0; y <= kHeight; ++y)
    for (int x = 0; x <= kWidth; ++x) picture.row(y)[x] = Picture(x, y);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) leaving.row(y)[x] = Leaving(x, y);
  ASSERT_TRUE(platform::SavePng(picture, (dir / "picture.png").string()));
  ASSERT_TRUE(platform::SavePng(leaving, (dir / "leaving.png").string()));
  HBITMAP bitmap = platform::CreateBitmapFromSurface(picture);

  constexpr int32_t D = 1000;
  const struct {
    int32_t id, a;
  } cases[] = {{3, 500}, {5, 250}, {9, 500}, {51, 500}, {65, 300}, {66, 700}, {69, 400}, {70, 600},
               {71, 250}, {72, 750}, {52, 300}, {52, 700}, {53, 400}, {55, 500}, {55, 100}, {56, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE("id " + std::to_string(c.id) + " a " + std::to_string(c.a));
    // Each case paints on a fresh copy of the leaving picture, so nothing of the previous effect
    // remains.
    platform::Surface frame = leaving;
    HDC target = platform::CreateSurfaceDC(&frame);
    HDC source = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(source, bitmap);
    PaintEffectPicture(target, source, kArea, c.a, D, c.id, false, 0);
    // The bitmap is taken out of the DC before the DC is deleted, since the next case selects it
    // again.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteDC(target);

    std::string command = "convert " + Q(dir / "leaving.png");
    DispPiecePTR pieces(FindDispMode(c.id)->pieces(c.a, D, kArea, 0));
    for (const DispPIECE& piece : pieces->pieces) {
      const ResolvedPIECE p = ResolvePiece(piece, kArea);
      // A piece without extent draws nothing, and a crop or resize to zero would not mean an empty
      // picture to ImageMagick.
      if (p.width == 0 || p.height == 0 || p.sourceWidth <= 0 || p.sourceHeight <= 0) continue;
      const int w = std::abs(p.width), h = std::abs(p.height);
      // With a negative size the piece extends left or up from its position. For example, p.x = 96
      // with width -48 covers x from 48 to 95, so it is placed at 48 and flopped.
      const int x = p.width < 0 ? p.x + p.width : p.x, y = p.height < 0 ? p.y + p.height : p.y;
      // After the crop, +repage drops the piece's offset so that only -geometry places it, and "!"
      // forces the exact size without keeping the aspect ratio. Pieces are composited in list
      // order, so later ones cover earlier ones.
      command += " \\( " + Q(dir / "picture.png") + " -crop " + std::to_string(p.sourceWidth) + "x" +
                 std::to_string(p.sourceHeight) + "+" + std::to_string(p.sourceX) + "+" + std::to_string(p.sourceY) +
                 " +repage -filter point -resize " + std::to_string(w) + "x" + std::to_string(h) + "!" +
                 (p.width < 0 ? " -flop" : "") + (p.height < 0 ? " -flip" : "") + " \\) -geometry +" +
                 std::to_string(x) + "+" + std::to_string(y) + " -composite";
    }
    const fs::path expected = dir / ("expected_" + std::to_string(c.id) + "_" + std::to_string(c.a) + ".png");
    command += " -crop " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0 +repage " + Q(expected);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    platform::Surface want;
    ASSERT_TRUE(platform::LoadPng(expected.string(), &want));
    int differing = 0;
    // Only the three colour bytes are compared; the top byte is masked off on both sides.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) differing += (frame.row(y)[x] & 0xFFFFFF) != (want.row(y)[x] & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << command;
  }
  DeleteObject(bitmap);
}
