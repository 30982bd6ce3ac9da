// Records of both metafile players checked on real pixels: the bitmap records at the positions
// the file formats give their fields, MASKBLT's two operations, POLYTEXTOUT, WIDENPATH, text
// turned by the world transform and placed by its alignment, and the 16-bit device bitmaps and
// pattern brushes of every depth.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "media/emffile.h"
#include "media/wmffile.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "tests/media/emfwriter.h"
#include "tests/media/wmfwriter.h"

namespace {

constexpr uint32_t kWhitePixel = 0xFFFFFF;
constexpr uint32_t kRedPixel = 0xFF0000, kBluePixel = 0x0000FF, kGreenPixel = 0x00FF00;
constexpr uint32_t EMR_MOVETOEX = 27, EMR_LINETO = 54, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
                   EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_FILLPATH = 62, EMR_STROKEPATH = 64, EMR_WIDENPATH = 66, EMR_BITBLT = 76,
                   EMR_STRETCHBLT = 77, EMR_MASKBLT = 78, EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81,
                   EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTW = 84, EMR_POLYTEXTOUTW = 97,
                   EMR_SETTEXTALIGN = 22, EMR_SETWORLDTRANSFORM = 35, EMR_SETBKMODE = 18;
constexpr uint32_t kSrcCopy = 0x00CC0020, kDstCopy = 0x00AA0029;
constexpr uint32_t TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;

platform::Surface PlayInto(CMetaFile& file, int w, int h, RECT rect) {
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  {
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
    file.Play(dc, &rect, false);
  }
  platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  return s;
}

uint32_t At(const platform::Surface& s, int x, int y) { return s.at(x, y) & 0xFFFFFF; }

// The box of the pixels that are not white; empty (right < left) when there are none.
RECT InkBox(const platform::Surface& s) {
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (At(s, x, y) != kWhitePixel)
        box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
               std::max<LONG>(box.bottom, y + 1)};
  return box;
}

void Put32(std::vector<uint8_t>& b, uint32_t v) { EmfWRITER::Put32(b, v); }

// A packed 2 x 2 DIB of 24 bits, bottom-up: its top row red, blue; its bottom row green, red.
std::vector<uint8_t> SourceDib() {
  std::vector<uint8_t> d;
  for (uint32_t v : {40u, 2u, 2u, 1u | 24u << 16, 0u, 0u, 0u, 0u, 0u, 0u}) Put32(d, v);
  const uint8_t rows[2][8] = {{0, 255, 0, 0, 0, 255, 0, 0}, {0, 0, 255, 255, 0, 0, 0, 0}};  // bottom row first, BGR
  for (const auto& row : rows) d.insert(d.end(), row, row + 8);
  return d;
}

// A packed 2 x 2 one-bit DIB, top-down: 1 0 / 0 1.
std::vector<uint8_t> MaskDib() {
  std::vector<uint8_t> d;
  for (uint32_t v : {40u, 2u, uint32_t(-2), 1u | 1u << 16, 0u, 0u, 0u, 0u, 2u, 0u}) Put32(d, v);
  Put32(d, 0), Put32(d, 0xFFFFFF);
  Put32(d, 0x80), Put32(d, 0x40);
  return d;
}

// The identity transform's six floats.
void Identity(std::vector<uint8_t>& b) {
  for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) Put32(b, EmfWRITER::Float(f));
}

// A bitmap record with the source DIB placed right after the fixed fields (and the mask's after
// it for MASKBLT). The destination is (10, 10) and 2 x 2 in the picture's units.
void BitmapRecord(EmfWRITER& w, uint32_t type, uint32_t rop) {
  const std::vector<uint8_t> dib = SourceDib(), mask = MaskDib();
  std::vector<uint8_t> b(16, 0);  // bounds
  auto dibAt = [&](size_t fixedBytes) { return uint32_t(8 + fixedBytes); };
  const uint32_t info = 40, bits = uint32_t(dib.size() - 40);
  switch (type) {
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_MASKBLT: {
      const size_t fixed = type == EMR_BITBLT ? 92 : type == EMR_STRETCHBLT ? 100 : 120;
      for (uint32_t v : {10u, 10u, 2u, 2u, rop, 0u, 0u}) Put32(b, v);
      Identity(b);
      for (uint32_t v : {0u, 0u, dibAt(fixed), info, dibAt(fixed) + info, bits}) Put32(b, v);
      if (type == EMR_STRETCHBLT) Put32(b, 2), Put32(b, 2);
      if (type == EMR_MASKBLT)
        for (uint32_t v : {0u, 0u, 0u, dibAt(fixed) + uint32_t(dib.size()), 48u,
                           dibAt(fixed) + uint32_t(dib.size()) + 48, 8u})
          Put32(b, v);
      break;
    }
    case EMR_STRETCHDIBITS:
      for (uint32_t v : {10u, 10u, 0u, 0u, 2u, 2u, dibAt(72), info, dibAt(72) + info, bits, 0u, rop, 2u, 2u}) Put32(b, v);
      break;
    case EMR_PLGBLT:
      // The three corners (top-left, top-right, bottom-left), the source box, its transform,
      // colour, usage and DIB, then no mask.
      for (uint32_t v : {10u, 10u, 12u, 10u, 10u, 12u, 0u, 0u, 2u, 2u}) Put32(b, v);
      Identity(b);
      for (uint32_t v : {0u, 0u, dibAt(132), info, dibAt(132) + info, bits, 0u, 0u, 0u, 0u, 0u, 0u, 0u}) Put32(b, v);
      break;
    case EMR_SETDIBITSTODEVICE:
      for (uint32_t v : {10u, 10u, 0u, 0u, 2u, 2u, dibAt(68), info, dibAt(68) + info, bits, 0u, 0u, 2u}) Put32(b, v);
      break;
    default: break;
  }
  b.insert(b.end(), dib.begin(), dib.end());
  if (type == EMR_MASKBLT) b.insert(b.end(), mask.begin(), mask.end());
  w.Raw(type, b);
}

TEST(MetaRecords, BitmapRecordsReadTheirFieldsWhereTheFormatPutsThem) {
  for (uint32_t type : {EMR_BITBLT, EMR_STRETCHBLT, EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE, EMR_PLGBLT}) {
    EmfWRITER w(0, 0, 50, 50, 1);
    BitmapRecord(w, type, kSrcCopy);
    CEmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Bytes())) << type;
    // Twice the picture's size: each source pixel covers 2 x 2 from (20, 20).
    const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
    EXPECT_EQ(At(s, 20, 20), kRedPixel) << type;
    EXPECT_EQ(At(s, 23, 21), kBluePixel) << type;
    EXPECT_EQ(At(s, 21, 22), kGreenPixel) << type;
    EXPECT_EQ(At(s, 23, 23), kRedPixel) << type;
    const RECT ink = InkBox(s);
    EXPECT_EQ(ink.left, 20) << type;
    EXPECT_EQ(ink.top, 20) << type;
    EXPECT_EQ(ink.right, 24) << type;
    EXPECT_EQ(ink.bottom, 24) << type;
  }
}

TEST(MetaRecords, BitmapRecordsWithFieldsAtTheEndsOfTheirRangeDrawNothingWrong) {
  // Source rows and destination sizes at the ends of 32 bits (the sanitizers judge the
  // arithmetic); nothing may be drawn outside the picture's place.
  const std::vector<uint8_t> dib = SourceDib();
  struct Case {
    int32_t x, y, sy, sh, cx, cy;
  };
  const Case cases[] = {{10, 10, INT32_MIN, 2, 2, 2},         {10, 10, 0, 0x62697A2F, 2, 2},
                        {10, 10, 0, 2, INT32_MIN, 2},         {10, 10, 0, 2, 2, INT32_MIN},
                        {INT32_MIN, INT32_MIN, 0, 2, -2, -2}, {10, 10, INT32_MAX, INT32_MIN, 2, 2}};
  for (const Case& c : cases) {
    EmfWRITER w(0, 0, 50, 50, 1);
    std::vector<uint8_t> b(16, 0);
    for (uint32_t v : {uint32_t(c.x), uint32_t(c.y), 0u, uint32_t(c.sy), 2u, uint32_t(c.sh), 8u + 72u, 40u, 8u + 72u + 40u,
                       uint32_t(dib.size() - 40), 0u, kSrcCopy, uint32_t(c.cx), uint32_t(c.cy)})
      Put32(b, v);
    b.insert(b.end(), dib.begin(), dib.end());
    w.Raw(EMR_STRETCHDIBITS, b);
    CEmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Bytes()));
    PlayInto(file, 100, 100, {0, 0, 100, 100});
  }
}

TEST(MetaRecords, MaskBltTakesTheForegroundWhereTheMaskIsSetAndTheBackgroundElsewhere) {
  // Foreground: copy the source; background: keep the destination.
  const uint32_t rop = ((kDstCopy << 8) & 0xFF000000) | kSrcCopy;
  EmfWRITER w(0, 0, 50, 50, 1);
  BitmapRecord(w, EMR_MASKBLT, rop);
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  EXPECT_EQ(At(s, 20, 20), kRedPixel);
  EXPECT_EQ(At(s, 21, 21), kRedPixel);
  EXPECT_EQ(At(s, 22, 20), kWhitePixel);
  EXPECT_EQ(At(s, 20, 22), kWhitePixel);
  EXPECT_EQ(At(s, 23, 23), kRedPixel);
  EXPECT_EQ(At(s, 22, 22), kRedPixel);
  // The two operations swapped: the other two pixels.
  EmfWRITER swapped(0, 0, 50, 50, 1);
  BitmapRecord(swapped, EMR_MASKBLT, ((kSrcCopy << 8) & 0xFF000000) | kDstCopy);
  CEmfFile other;
  ASSERT_TRUE(other.OpenBytes(swapped.Bytes()));
  const platform::Surface t = PlayInto(other, 100, 100, {0, 0, 100, 100});
  EXPECT_EQ(At(t, 20, 20), kWhitePixel);
  EXPECT_EQ(At(t, 22, 20), kBluePixel);
  EXPECT_EQ(At(t, 20, 22), kGreenPixel);
  EXPECT_EQ(At(t, 23, 23), kWhitePixel);
}

// EXTCREATEFONTINDIRECTW of a 20-pixel em in slot 1, selected.
void SelectFont(EmfWRITER& w, int height = -20) {
  std::vector<uint8_t> b;
  Put32(b, 1);
  for (uint32_t v : {uint32_t(height), 0u, 0u, 0u, 400u, 0u}) Put32(b, v);
  Put32(b, 0);
  for (char c : std::string("Arial")) EmfWRITER::Put16(b, uint16_t(c));
  while (b.size() < 4 + 28 + 64) b.push_back(0);
  w.Raw(EMR_EXTCREATEFONTINDIRECTW, b);
  w.Record(EMR_SELECTOBJECT, {1});
  w.Record(EMR_SETBKMODE, {1});  // transparent
}

// One text's 40 bytes, its string at `offset` from the record's start.
void TextFields(std::vector<uint8_t>& b, int x, int y, const std::string& text, uint32_t offset) {
  for (uint32_t v : {uint32_t(x), uint32_t(y), uint32_t(text.size()), offset, 0u, 0u, 0u, 0u, 0u, 0u}) Put32(b, v);
}
void Wide(std::vector<uint8_t>& b, const std::string& text) {
  for (char c : text) EmfWRITER::Put16(b, uint16_t(c));
  while (b.size() % 4) b.push_back(0);
}
void PutText(EmfWRITER& w, int x, int y, const std::string& text) {
  std::vector<uint8_t> b(16, 0);
  Put32(b, 1), Put32(b, 0), Put32(b, 0);
  TextFields(b, x, y, text, 8 + 28 + 40);
  Wide(b, text);
  w.Raw(EMR_EXTTEXTOUTW, b);
}

TEST(MetaRecords, PolyTextOutDrawsEachOfItsTexts) {
  EmfWRITER w(0, 0, 200, 200, 2);
  SelectFont(w);
  std::vector<uint8_t> b(16, 0);
  Put32(b, 1), Put32(b, 0), Put32(b, 0), Put32(b, 2);
  const uint32_t strings = 8 + 32 + 80;
  TextFields(b, 10, 10, "HH", strings);
  TextFields(b, 120, 150, "HHH", strings + 4);
  Wide(b, "HH");
  Wide(b, "HHH");
  w.Raw(EMR_POLYTEXTOUTW, b);
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface s = PlayInto(file, 200, 200, {0, 0, 200, 200});
  platform::Surface top(200, 100), bottom(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) top.row(y)[x] = s.at(x, y), bottom.row(y)[x] = s.at(x, y + 100);
  const RECT a = InkBox(top), c = InkBox(bottom);
  ASSERT_LT(a.left, a.right);
  ASSERT_LT(c.left, c.right);
  EXPECT_GE(a.left, 10);
  EXPECT_LT(a.left, 14);
  EXPECT_GE(c.left, 120);
  EXPECT_LT(c.left, 124);
  // Three letters are wider than two.
  EXPECT_GT(c.right - c.left, (a.right - a.left) * 5 / 4);
}

TEST(MetaRecords, TextAlignmentPlacesTheTextAboutItsReferencePoint) {
  struct Case {
    const char* name;
    uint32_t align;
    // Where the ink may lie about the reference point (100, 100): -1 before it, 1 after it, 0
    // on both sides.
    int horizontal, vertical;
  };
  const Case cases[] = {
      {"top left", 0, 1, 1},          {"right", TA_RIGHT, -1, 1},    {"centre", TA_CENTER, 0, 1},
      {"bottom", TA_BOTTOM, 1, -1},   {"baseline", TA_BASELINE, 1, -1},
  };
  for (const Case& c : cases) {
    EmfWRITER w(0, 0, 200, 200, 2);
    SelectFont(w);
    w.Record(EMR_SETTEXTALIGN, {c.align});
    PutText(w, 100, 100, "HHHH");
    CEmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Bytes()));
    const RECT ink = InkBox(PlayInto(file, 200, 200, {0, 0, 200, 200}));
    ASSERT_LT(ink.left, ink.right) << c.name;
    if (c.horizontal > 0) {
      EXPECT_GE(ink.left, 100) << c.name;
    }
    if (c.horizontal < 0) {
      EXPECT_LE(ink.right, 101) << c.name;
    }
    if (c.horizontal == 0) {
      EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3) << c.name;
    }
    if (c.vertical > 0) {
      EXPECT_GE(ink.top, 100) << c.name;
    }
    if (c.vertical < 0) {
      EXPECT_LE(ink.bottom, 101) << c.name;
    }
    // A capital H sits on the baseline: nothing of it below.
    if (c.align == TA_BASELINE) {
      EXPECT_GE(ink.bottom, 99) << c.name;
    }
  }
}

TEST(MetaRecords, TextTurnsWithTheWorldTransform) {
  auto inkOf = [](bool turned) {
    EmfWRITER w(0, 0, 200, 200, 2);
    SelectFont(w);
    // A quarter turn counter-clockwise on the page: (x, y) goes to (y, 200 - x).
    if (turned)
      w.Record(EMR_SETWORLDTRANSFORM, {EmfWRITER::Float(0), EmfWRITER::Float(-1), EmfWRITER::Float(1),
                                       EmfWRITER::Float(0), EmfWRITER::Float(0), EmfWRITER::Float(200)});
    PutText(w, 20, 100, "HHHHHH");
    CEmfFile file;
    EXPECT_TRUE(file.OpenBytes(w.Bytes()));
    return InkBox(PlayInto(file, 200, 200, {0, 0, 200, 200}));
  };
  const RECT flat = inkOf(false), turned = inkOf(true);
  ASSERT_LT(flat.left, flat.right);
  ASSERT_LT(turned.left, turned.right);
  EXPECT_GT(flat.right - flat.left, 2 * (flat.bottom - flat.top));
  EXPECT_GT(turned.bottom - turned.top, 2 * (turned.right - turned.left));
  // The reference point (20, 100) lands at (100, 180); the text runs up from it, its cell's
  // top to the right of the point turning it, so the ink lies at or right of x = 100.
  EXPECT_LE(turned.bottom, 181);
  EXPECT_GE(turned.left, 100);
  EXPECT_NEAR(turned.bottom - turned.top, flat.right - flat.left, 2);
}

TEST(MetaRecords, WidenPathFillsTheOutlineOfThePensStroke) {
  for (bool widen : {true, false}) {
    EmfWRITER w(0, 0, 100, 100, 3);
    w.Record(EMR_CREATEPEN, {1, 0, 10, 0, 0x0000FF});
    w.Record(EMR_SELECTOBJECT, {1});
    w.Brush(2, 0, 0xFF0000);
    w.Select(2);
    w.Record(EMR_BEGINPATH, {});
    w.Record(EMR_MOVETOEX, {20, 50});
    w.Record(EMR_LINETO, {80, 50});
    w.Record(EMR_LINETO, {80, 20});
    w.Record(EMR_ENDPATH, {});
    if (widen) w.Record(EMR_WIDENPATH, {});
    w.Record(EMR_FILLPATH, {0, 0, 100, 100});
    CEmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Bytes()));
    const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
    if (!widen) {
      // The open figure's fill is the triangle it closes, drawn in the brush's blue.
      EXPECT_EQ(At(s, 70, 45), kBluePixel);
      continue;
    }
    // A band 10 wide about each segment, filled with the brush; the corner's inside is empty.
    EXPECT_EQ(At(s, 50, 46), kBluePixel);
    EXPECT_EQ(At(s, 50, 53), kBluePixel);
    EXPECT_EQ(At(s, 50, 57), kWhitePixel);
    EXPECT_EQ(At(s, 50, 42), kWhitePixel);
    EXPECT_EQ(At(s, 83, 30), kBluePixel);
    EXPECT_EQ(At(s, 70, 40), kWhitePixel);
    EXPECT_EQ(At(s, 83, 53), kBluePixel);  // the round join at the corner
    EXPECT_EQ(At(s, 16, 50), kBluePixel);  // and at the start
    EXPECT_EQ(At(s, 12, 50), kWhitePixel);
  }
}

TEST(MetaRecords, AWidenedPathIsStrokedAlongTheBorderOfItsUnion) {
  EmfWRITER w(0, 0, 100, 100, 2);
  w.Record(EMR_CREATEPEN, {1, 0, 10, 0, 0x0000FF});
  w.Record(EMR_SELECTOBJECT, {1});
  w.Record(EMR_BEGINPATH, {});
  w.Record(EMR_MOVETOEX, {20, 50});
  w.Record(EMR_LINETO, {80, 50});
  w.Record(EMR_LINETO, {80, 20});
  w.Record(EMR_ENDPATH, {});
  w.Record(EMR_WIDENPATH, {});
  w.Record(EMR_STROKEPATH, {0, 0, 100, 100});
  CEmfFile file;
  ASSERT_TRUE(file.OpenBytes(w.Bytes()));
  const platform::Surface s = PlayInto(file, 100, 100, {0, 0, 100, 100});
  // The band's edges in the pen's red; its inside, where the pieces overlap too, stays white.
  EXPECT_EQ(At(s, 50, 45), kRedPixel);
  EXPECT_EQ(At(s, 50, 54), kRedPixel);
  EXPECT_EQ(At(s, 50, 50), kWhitePixel);
  EXPECT_EQ(At(s, 80, 50), kWhitePixel);  // where the segments and the join meet
  EXPECT_EQ(At(s, 80, 35), kWhitePixel);
  EXPECT_EQ(At(s, 70, 40), kWhitePixel);
}

// ---- 16-bit device bitmaps in Windows metafiles ------------------------------------------------

// Parameter words of a 16-bit bitmap: type, width, height, row bytes, planes and bits, then rows.
std::vector<int> Bitmap16(int width, int height, int bitsPixel, const std::vector<uint8_t>& rows) {
  const int rowBytes = int(rows.size()) / height;
  std::vector<int> w{0, width, height, rowBytes, 1 | bitsPixel << 8};
  for (size_t i = 0; i < rows.size(); i += 2) w.push_back(rows[i] | (i + 1 < rows.size() ? rows[i + 1] << 8 : 0));
  return w;
}

struct DeviceBitmapCASE {
  const char* name;
  int bitsPixel;
  std::vector<uint8_t> rows;  // 2 x 2, top-down, rows of even length
  uint32_t topLeft, topRight, bottomLeft;
};

TEST(MetaRecords, DeviceBitmapsOfEveryDepthBlitAndMakePatterns) {
  PALETTEENTRY system[256]{};
  {
    MemoryDC dc(nullptr);
    GetSystemPaletteEntries(dc, 0, 256, system);
  }
  auto pixelOf = [&](int i) { return uint32_t(system[i].peRed) << 16 | uint32_t(system[i].peGreen) << 8 | system[i].peBlue; };
  const DeviceBitmapCASE cases[] = {
      // The sixteen standard colours: 9 red, 12 blue, 10 green.
      {"4 bits", 4, {0x9C, 0, 0xA0, 0}, kRedPixel, kBluePixel, kGreenPixel},
      {"8 bits", 8, {249, 252, 250, 0}, pixelOf(249), pixelOf(252), pixelOf(250)},
      {"24 bits", 24, {0, 0, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0}, kRedPixel, kBluePixel, kGreenPixel},
      {"32 bits", 32, {0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0}, kRedPixel, kBluePixel, kGreenPixel},
  };
  for (const DeviceBitmapCASE& c : cases) {
    // BITBLT of the bitmap to (10, 10), 2 x 2, in a picture of 100 x 100 played at twice that.
    WmfWRITER w;
    w.WindowOrg(0, 0);
    w.WindowExt(100, 100);
    std::vector<int> words{int(kSrcCopy & 0xFFFF), int(kSrcCopy >> 16), 0, 0, 2, 2, 10, 10};
    const std::vector<int> bitmap = Bitmap16(2, 2, c.bitsPixel, c.rows);
    words.insert(words.end(), bitmap.begin(), bitmap.end());
    w.Record(0x0922, words);
    // A pattern brush of the same bitmap fills a box at (50, 50).
    std::vector<int> pattern(bitmap.begin(), bitmap.begin() + 5);
    pattern.insert(pattern.end(), 9, 0);
    pattern.insert(pattern.end(), bitmap.begin() + 5, bitmap.end());
    w.Record(0x01F9, pattern);
    w.Pen(5, 0, 0);
    w.Select(1);
    w.Select(0);
    w.Rect(50, 50, 60, 60);
    CWmfFile file;
    ASSERT_TRUE(file.OpenBytes(w.Plain(2))) << c.name;
    const platform::Surface s = PlayInto(file, 200, 200, {0, 0, 200, 200});
    EXPECT_EQ(At(s, 20, 20), c.topLeft) << c.name;
    EXPECT_EQ(At(s, 23, 20), c.topRight) << c.name;
    EXPECT_EQ(At(s, 20, 23), c.bottomLeft) << c.name;
    EXPECT_EQ(At(s, 24, 20), kWhitePixel) << c.name;
    // The pattern repeats every two device pixels from the brush origin.
    EXPECT_EQ(At(s, 102, 102), c.topLeft) << c.name;
    EXPECT_EQ(At(s, 103, 102), c.topRight) << c.name;
    EXPECT_EQ(At(s, 102, 103), c.bottomLeft) << c.name;
  }
}

}  // namespace
