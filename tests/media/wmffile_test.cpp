#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/metafile.h"
#include "media/rasterimport.h"
#include "media/wmffile.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "tests/media/wmfwriter.h"

namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;
constexpr uint32_t kWhitePixel = 0xFFFFFF;

// Plays a metafile into a white bitmap of w x h at `rect`, and hands back the pixels.
platform::Surface PlayInto(CMetaFile& file, int w, int h, RECT rect, bool mask = false) {
  HBITMAP bitmap = CreateBitmap(w, h, 1, mask ? 1 : 32, nullptr);
  {
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    file.Play(dc, &rect, mask);
  }
  platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  return s;
}

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("cv_wmf_" + std::to_string(getpid()) + "_" + name)).string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(WmfFile, PlayedPointLandsWhereTheMappingSays) {
  WmfWRITER w;
  w.WindowOrg(0, 0);
  w.WindowExt(1000, 500);
  std::vector<int> pixel;
  w.Colour(pixel, kRed);
  pixel.push_back(250), pixel.push_back(500);
  w.Record(0x041F, pixel);
  CWmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Plain(0)));
  const platform::Surface s = PlayInto(file, 200, 100, {10, 20, 110, 70});
  EXPECT_EQ(s.at(60, 45), 0xFF0000u);  // 0x00RRGGBB
  int drawn = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) drawn += s.at(x, y) != kWhitePixel;
  EXPECT_EQ(drawn, 1);
  EXPECT_EQ(file.MapX(500), 60);
  EXPECT_EQ(file.MapY(250), 45);
}

TEST(WmfFile, BoundsOfPlaceableAndPlainFiles) {
  const MetaSCREEN screen{96, 1024, 768};
  WmfWRITER placeable;
  CWmfFile a;
  ASSERT_TRUE(a.OpenBytes(placeable.Placeable(0, 0, 0, 1440, 720, 1440)));
  RECT box{};
  ASSERT_TRUE(a.GetBoundsOn(screen, &box));
  EXPECT_EQ(box.right, 96);
  EXPECT_EQ(box.bottom, 48);

  struct Case {
    int extX, extY, right, bottom;
  } cases[] = {
      {5760, 2880, 960, 480},    // fits at 576 units per inch
      {9600, 4800, 921, 460},    // too wide at 576, fits at 1000
      {16000, 8000, 1066, 533},  // too wide at 1000 as well: 1440
      {8000, 1000, 768, 96},
      {1000, -1000, 166, 166},   // an upward y extent measures by its length
  };
  for (const Case& c : cases) {
    WmfWRITER w;
    w.WindowOrg(0, 0);
    w.WindowExt(c.extX, c.extY);
    CWmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Plain(0)));
    ASSERT_TRUE(file.GetBoundsOn(screen, &box));
    EXPECT_EQ(box.right, c.right) << c.extX;
    EXPECT_EQ(box.bottom, c.bottom) << c.extX;
  }
}

TEST(WmfFile, GetMetafileBoundsFromAFile) {
  WmfWRITER w;
  const std::string path = TempPath("bounds.wmf");
  WriteFile(path, w.Placeable(0, 100, 200, 1540, 920, 1440));
  RECT box{};
  ASSERT_TRUE(GetMetafileBounds(path, kPictureIndexWmf, &box));
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 96);
  EXPECT_EQ(box.bottom, 48);
  DecodedPIXELS pixels;
  EXPECT_TRUE(RenderMetafileFile(path, kPictureIndexWmf, &pixels));
  EXPECT_EQ(pixels.width, 96);
  std::filesystem::remove(path);
  EXPECT_FALSE(GetMetafileBounds(path, kPictureIndexWmf, &box));
}

// Red text on a blue rectangle, drawn with a created brush, pen and font.
WmfWRITER TextOnRectangle() {
  WmfWRITER w;
  w.WindowOrg(0, 0);
  w.WindowExt(200, 100);
  w.Brush(0, kBlue);
  w.Select(0);
  w.Pen(5, 0, 0);  // no outline
  w.Select(1);
  w.Rect(20, 20, 180, 80);
  w.Record(0x0209, {int(kRed & 0xFFFF), int(kRed >> 16)});
  w.Record(0x0102, {1});  // transparent text background
  std::vector<int> font{-30, 0, 0, 0, 700, 0, 0, 0, 0};
  const std::string face("Liberation Sans\0", 16);
  for (size_t i = 0; i < face.size(); i += 2) font.push_back(uint8_t(face[i]) | uint8_t(face[i + 1]) << 8);
  w.Record(0x02FB, font);
  w.Select(2);
  w.TextOut(40, 30, "Mask");
  return w;
}

TEST(WmfFile, MaskModeDrawsEverythingBlackOverTheSameCoverage) {
  CWmfFile file;
  ASSERT_TRUE(file.OpenBytes(TextOnRectangle().Plain(3)));
  const platform::Surface colour = PlayInto(file, 200, 100, {0, 0, 200, 100});
  const platform::Surface mask = PlayInto(file, 200, 100, {0, 0, 200, 100}, true);
  int red = 0, mismatched = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      red += colour.at(x, y) == 0xFF0000u;
      mismatched += (colour.at(x, y) != kWhitePixel) != (mask.at(x, y) == 0);
    }
  EXPECT_GT(red, 50);  // the text is there in colour
  EXPECT_EQ(mismatched, 0);
}

TEST(WmfFile, PlayLeavesNoObjectsAndTheSameResultTwice) {
  const int before = platform::LiveGdiObjectCount();
  CWmfFile file;
  // One slot too few: the font does not fit, is deleted at once, and selecting slot 2 is beyond
  // the table.
  ASSERT_TRUE(file.OpenBytes(TextOnRectangle().Plain(2)));
  const platform::Surface first = PlayInto(file, 200, 100, {0, 0, 200, 100});
  const platform::Surface second = PlayInto(file, 200, 100, {0, 0, 200, 100});
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
  EXPECT_TRUE(std::equal(first.data(), first.data() + 200 * 100, second.data()));
  EXPECT_EQ(first.at(100, 25), 0x0000FFu);  // the rectangle still drawn
}

TEST(WmfFile, DamagedRecordsEndTheWalkOrAreSkipped) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
  } cases[] = {
      {"record of size 0", {0, 0, 0, 0, 0x1B, 0x04}},
      {"record of size 2", {2, 0, 0, 0, 0x1B, 0x04}},
      {"record past the file", {0xFF, 0xFF, 0, 0, 0x1B, 0x04, 1, 0}},
      {"polygon count past the record", {5, 0, 0, 0, 0x24, 0x03, 0xFF, 0x7F, 1, 0}},
      {"text count past the record", {5, 0, 0, 0, 0x21, 0x05, 0xFF, 0x7F, 1, 0}},
      {"DIB header past the record", {8, 0, 0, 0, 0x40, 0x09, 0x20, 0, 0xCC, 0, 0, 0, 0, 0, 40, 0}},
      {"slot beyond the table", {4, 0, 0, 0, 0x2D, 0x01, 0x40, 0}},
      {"delete beyond the table", {4, 0, 0, 0, 0xF0, 0x01, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    WmfWRITER w;
    w.WindowOrg(0, 0);
    w.WindowExt(100, 100);
    w.RawRecord(c.record);
    CWmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Plain(1))) << c.name;
    PlayInto(file, 100, 100, {0, 0, 100, 100});  // returns, reads nothing outside (ASan)
  }
  // The header's size far beyond the file: the walk stays within the bytes.
  WmfWRITER w;
  w.Rect(0, 0, 10, 10);
  std::vector<uint8_t> bytes = w.Plain(0);
  bytes[6] = bytes[7] = bytes[8] = bytes[9] = 0xFF;
  CWmfFile file;
  ASSERT_TRUE(file.OpenBytes(bytes));
  PlayInto(file, 50, 50, {0, 0, 50, 50});
}

TEST(WmfFile, NotAMetafileIsRefused) {
  const std::vector<std::vector<uint8_t>> bad = {
      {}, {1, 0, 9, 0}, {7, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0xD7, 0xCD, 0xC6, 0x9A, 0, 0}};
  for (const auto& b : bad) {
    CWmfFile file;
    EXPECT_FALSE(file.OpenBytes(b));
  }
}

TEST(WmfFile, ScaleExtentsAndSavedStatesActOnThePlayersMapping) {
  WmfWRITER w;
  w.Record(0x0103, {8});  // MM_ANISOTROPIC: the context is not switched
  w.WindowOrg(0, 0);
  w.WindowExt(1000, 500);
  w.Record(0x001E, {});              // SAVEDC
  w.Record(0x0410, {2, 1, 2, 1});    // SCALEWINDOWEXT by 1/2 both ways
  std::vector<int> pixel;
  w.Colour(pixel, kRed);
  pixel.push_back(125), pixel.push_back(250);
  w.Record(0x041F, pixel);           // the window is 500 x 250 now: the middle
  w.Record(0x0127, {-1});            // RESTOREDC: back to 1000 x 500
  std::vector<int> green;
  w.Colour(green, kGreen);
  green.push_back(125), green.push_back(250);
  w.Record(0x041F, green);           // a quarter of the way
  CWmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Plain(0)));
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  EXPECT_EQ(s.at(50, 50), 0xFF0000u);
  EXPECT_EQ(s.at(25, 25), 0x00FF00u);
}

TEST(WmfFile, ArcsRunCounterClockwiseAndPiesFillTheirQuadrant) {
  WmfWRITER w;
  w.WindowOrg(0, 0);
  w.WindowExt(100, 100);
  w.Brush(0, kBlue);
  w.Select(0);
  // From the ray to the right (100, 50) to the ray up (50, 0), counter-clockwise: the top
  // right quadrant.
  w.ArcLike(0x081A, 0, 0, 100, 100, 100, 50, 50, 0);
  CWmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Plain(1)));
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  EXPECT_EQ(s.at(70, 30), 0x0000FFu);
  EXPECT_EQ(s.at(30, 30), kWhitePixel);
  EXPECT_EQ(s.at(70, 70), kWhitePixel);
  EXPECT_EQ(s.at(30, 70), kWhitePixel);
}

// ---- Against libwmf ----------------------------------------------------------------------------

bool HaveWmf2gd() { return std::system("command -v wmf2gd >/dev/null 2>&1") == 0; }

// Filled shapes of several kinds and colours, without outlines (the pens' widths are device
// pixels here and scaled in libwmf). libwmf maps what a picture draws, not its box, onto the
// image: two corner marks make both the same.
WmfWRITER ShapesPicture() {
  WmfWRITER w;
  w.WindowOrg(0, 0);
  w.WindowExt(1000, 600);
  w.Pen(5, 0, 0);
  w.Select(0);
  w.Brush(0, kBlue);
  w.Select(1);
  w.Rect(0, 0, 20, 20);
  w.Rect(980, 580, 1000, 600);
  w.Rect(50, 50, 450, 250);
  w.Brush(0, kRed);
  w.Select(2);
  // Two squares of one polypolygon (libwmf's gd back end draws no ellipses and squares the
  // corners of rounded rectangles, so those are judged by our own geometry tests).
  w.Record(0x0538, {2, 4, 4, 520, 60, 700, 60, 700, 260, 520, 260, 760, 60, 940, 60, 940, 260, 760, 260});
  w.Brush(0, kGreen);
  w.Select(3);
  w.Poly(0x0324, {{100, 350}, {400, 320}, {300, 550}, {60, 500}});
  w.Brush(0, 0x00C0C0);
  w.Select(4);
  w.ArcLike(0x081A, 500, 330, 800, 580, 800, 455, 650, 330);
  w.Brush(0, 0x808000);
  w.Select(5);
  w.Rect(450, 470, 690, 590);
  return w;
}

TEST(WmfFile, ShapesAgreeWithLibwmf) {
  if (!HaveWmf2gd()) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
  const std::string wmf = TempPath("shapes.wmf"), png = TempPath("shapes.png");
  const std::vector<uint8_t> bytes = ShapesPicture().Placeable(6, 0, 0, 1000, 600, 100);
  WriteFile(wmf, bytes);
  ASSERT_EQ(std::system(("wmf2gd -t png -o " + png + " " + wmf + " >/dev/null 2>&1").c_str()), 0);
  platform::Surface reference;
  ASSERT_TRUE(platform::LoadPng(png, &reference));
  const int w = reference.width(), h = reference.height();
  ASSERT_GT(w, 100);
  CWmfFile file;
  ASSERT_TRUE(file.OpenBytes(bytes));
  const platform::Surface ours = PlayInto(file, w, h, {0, 0, w, h});
  int both = 0, either = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool a = (ours.at(x, y) & 0xFFFFFF) != kWhitePixel, b = (reference.at(x, y) & 0xFFFFFF) != kWhitePixel;
      both += a && b;
      either += a || b;
    }
  ASSERT_GT(either, 0);
  EXPECT_GE(double(both) / either, 0.95);
  // Colours at points well inside each shape.
  const std::pair<double, double> samples[] = {{0.25, 0.25}, {0.6, 0.25}, {0.85, 0.25}, {0.25, 0.75}, {0.7, 0.67}, {0.57, 0.9}};
  for (auto [fx, fy] : samples) {
    const int x = int(fx * w), y = int(fy * h);
    EXPECT_EQ(ours.at(x, y) & 0xFFFFFF, reference.at(x, y) & 0xFFFFFF) << fx << "," << fy;
  }
  std::filesystem::remove(wmf);
  std::filesystem::remove(png);
}

}  // namespace
