// The memory-bitmap device: raster modes, clipping of its callbacks, a drawn scene written to
// a PNG and read back, and the unit scan mode of the wrap bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/core/clippath.h"
#include "graphics/core/lines.h"
#include "graphics/core/scanconv.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"

namespace {

TEST(CoreSoftDevice, RasterModesTable) {
  struct Case {
    int mode;
    uint32_t want;
  } cases[] = {{kModeNotXor, ~(0xF0F0F0u ^ 0x3C3C3Cu) & 0xFFFFFF}, {kModeAnd, 0x303030}, {kModeOr, 0xFCFCFC},
               {kModeCopy, 0x3C3C3C},    {kModeNotCopy, 0xC3C3C3},  {kModeXor, 0xCCCCCC},
               {kModeAndNot, 0xC0C0C0},  {kModeOrNot, 0xF3F3F3}};
  for (const Case& c : cases) {
    platform::Surface s(4, 4, 0xF0F0F0);
    SoftDC dc(&s);
    dc.PutSpan(&dc, 0, 3, 1, c.mode, 0x3C3C3C);
    EXPECT_EQ(s.at(2, 1), c.want) << c.mode;
    EXPECT_EQ(s.at(2, 0), 0xF0F0F0u);
  }
}

TEST(CoreSoftDevice, CallbacksStayInsideSurfaceAndClip) {
  platform::Surface s(20, 10, 0);
  SoftDC dc(&s);
  dc.SetClipRect(5, 2, 12, 7);
  dc.PutRect(&dc, -100, -100, 100, 100, kModeCopy, 0xFFFFFF);
  int lit = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool in = x >= 5 && x <= 12 && y >= 2 && y <= 7;
      EXPECT_EQ(s.at(x, y) != 0, in) << x << "," << y;
      lit += s.at(x, y) != 0;
    }
  EXPECT_EQ(lit, 8 * 6);
  dc.SetClipRect(-50, -50, 500, 500);  // bounded by the surface
  dc.PutSpan(&dc, -10, 30, 9, kModeCopy, 0x00FF00);
  EXPECT_EQ(s.at(19, 9), 0x00FF00u);
}

// Copy spans are written in wide stores with an overlapping last one: every length and start
// column must set exactly its pixels, on the last row as on any other.
TEST(CoreSoftDevice, CopySpansSetExactlyTheirColumns) {
  constexpr int kW = 100, kH = 3;
  platform::Surface s(kW, kH, 0);
  SoftDC dc(&s);
  for (int y : {1, kH - 1})
    for (int start = 0; start < 20; ++start)
      for (int length = 1; start + length <= kW; ++length) {
        s.Fill(0x0A0B0C);
        dc.PutSpan(&dc, start, start + length - 1, y, kModeCopy, 0xFF00FF);
        for (int yy = 0; yy < kH; ++yy)
          for (int x = 0; x < kW; ++x) {
            const bool in = yy == y && x >= start && x < start + length;
            ASSERT_EQ(s.at(x, yy), in ? 0xFF00FFu : 0x0A0B0Cu)
                << "start " << start << " length " << length << " row " << y << " at " << x << "," << yy;
          }
      }
}

TEST(CoreSoftDevice, SceneRoundTripsThroughPng) {
  platform::Surface s(120, 90, 0xFFFFFF);
  SoftDC dc(&s);
  POINT tri[] = {{10, 80}, {60, 5}, {110, 80}};
  dc.FillPath(tri, nullptr, 3, kModeCopy, 0x3060C0, 0);
  dc.DrawEllipse(20, 20, 100, 70, nullptr, 0, kFullTurn, 4, nullptr, 0, kModeCopy, 0xC03020, 1, kModeXor, 0x00FF00);
  POINT line[] = {{5, 5}, {115, 85}};
  uint8_t types[] = {6, 2};
  dc.StrokePath(line, types, 2, 3, 0x32000, kModeCopy, 0x000000, 0);
  const std::string path = std::string(CV_BINARY_DIR) + "/core_softdevice_scene.png";
  std::string error;
  ASSERT_TRUE(platform::SavePng(s, path, &error)) << error;
  platform::Surface back;
  ASSERT_TRUE(platform::LoadPng(path, &back, &error)) << error;
  ASSERT_EQ(back.width(), 120);
  ASSERT_EQ(back.height(), 90);
  int differ = 0;
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 120; ++x) differ += back.at(x, y) != s.at(x, y);
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(WorkBuffersInUse(), 0);
}

TEST(CoreSoftDevice, UnitScanModeSamplesRowCentres) {
  // x in whole columns, y in 24.8: a vertical edge pair 3 .. 9 over rows 2 .. 6.
  const POINT p[] = {{3, 2 * 256}, {9, 2 * 256}, {9, 6 * 256}, {3, 6 * 256}};
  std::vector<uint32_t> buffer(4096);
  SetScanBuffer(buffer.data(), uint32_t(buffer.size() * 4));
  SelectScanMode(0);
  const int end = ScanPathBand(0, 8, p, nullptr, 4, 0);
  FinishScanBand();
  SelectScanMode(1);
  EXPECT_EQ(end, 9);
  for (int row = 2; row <= 6; ++row) {
    EXPECT_EQ(ScanBandRow(row)[0], 3) << row;
    EXPECT_EQ(ScanBandRow(row)[1], 9) << row;
  }
  EXPECT_EQ(ScanBandRow(7)[0], kSpanEnd);
}

}  // namespace

namespace {

// An image band through a clip path equals the same pixels written one by one through the
// device's own pixel callback, for each band format and for a raster mode as well as copy.
TEST(CoreSoftDevice, ImageBandsFollowTheClipPathPixelForPixel) {
  const POINT star[] = {{4, 30}, {60, 2}, {40, 58}, {20, 2}, {75, 40}};
  const uint8_t types[] = {6, 2, 2, 2, 2};
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i * 0x010305) | 0xFF000000u;  // top byte ignored
  constexpr int kW = 70, kH = 50, kX = 3, kY = 5;
  for (int format : {0, 1, 2, 3, 4}) {
    for (int mode : {kModeCopy, kModeXor}) {
      const int stride = format == 0 ? (kW + 7) / 8 : format == 1 ? (kW + 1) / 2 : format == 2 ? kW : format * kW;
      std::vector<uint8_t> storage(sizeof(ImageBandHEAD) + size_t(stride) * kH);
      auto* band = reinterpret_cast<ImageBandHEAD*>(storage.data());
      *band = {kW, kH, format, stride, format == 1 || format == 2 ? palette : nullptr};
      for (size_t i = sizeof(ImageBandHEAD); i < storage.size(); ++i) storage[i] = uint8_t(i * 37 + (i >> 5));
      platform::Surface banded(80, 64, 0x204060), single(80, 64, 0x204060);
      SoftDC a(&banded), b(&single);
      ASSERT_EQ(a.PushClipPath(star, types, 5, 0, nullptr), 1);
      ASSERT_EQ(b.PushClipPath(star, types, 5, 0, nullptr), 1);
      ASSERT_EQ(a.clip->rowRoutine, kClipRowMask);
      a.PutImageBand(&a, kX, kY, band, mode, 0);
      // The reference: each pixel's colour from a one-pixel band of the same row.
      for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) {
          platform::Surface one(1, 1, 0);
          SoftDC probe(&one);
          std::vector<uint8_t> cell(sizeof(ImageBandHEAD) + size_t(stride));
          auto* head = reinterpret_cast<ImageBandHEAD*>(cell.data());
          *head = *band;
          head->rows = 1;
          std::copy_n(band->Rows() + size_t(r) * stride, stride, head->Rows());
          // Shift the row so that column c lands on the probe's only pixel.
          probe.PutImageBand(&probe, -c, 0, head, kModeCopy, 0);
          b.PutPixel(&b, kX + c, kY + r, mode, one.at(0, 0));
        }
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x)
          ASSERT_EQ(banded.at(x, y), single.at(x, y)) << "format " << format << " mode " << mode << " at " << x << "," << y;
    }
  }
}

}  // namespace
