/*
 * Checks CDIB against an outside decoder and against hand-built bytes. ImageMagick writes a BMP at
 * each of five pixel depths, and its own RGB dump of that file becomes the reference that the
 * loaded image, a top-down copy of the file and a re-saved file must equal. The other tests build
 * small images or headers in memory to pin row padding, bottom-up addressing, keyed copying,
 * palette widening and refusals. A fresh CDIB is 16 pixels wide, so a width of 16 after a failed
 * load shows that the old image was kept.
 */
#include "graphics/gdi/dib.h"
#include "tests/graphics_ext/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The result is 0 only when the shell found convert and it exited with success, so a missing
// program and a broken one both lead to a skip.
bool HaveConvert() { return std::system("convert -version > /dev/null 2>&1") == 0; }

// ImageMagick's decode of a picture as packed 8-bit RGB, top row first.
std::vector<uint8_t> MagickRgb(const fs::path& p) {
  // The rgb: format has no header, so the output is just 3 bytes per pixel and compares directly
  // with what DibRgb returns. The quotes keep a path with spaces in one argument.
  std::string cmd = "convert '" + p.string() + "' -depth 8 rgb:-";
  FILE* f = popen(cmd.c_str(), "r");
  std::vector<uint8_t> out;
  // A failed popen gives an empty vector, and convert's exit status is not looked at. The caller
  // must therefore reject an empty reference, since two empty decodes would compare equal.
  if (!f) return out;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(f);
  return out;
}

// Our decode of a loaded CDIB as packed RGB, top row first.
std::vector<uint8_t> DibRgb(const CDIB& dib) {
  const DibInfoHeader* h = dib.Header();
  // The height must be positive, as it is for an image held bottom-up; with a negative one the
  // loop would not run and the result would be empty.
  int w = h->width, rows = h->height, bits = h->bitCount;
  int64_t stride = DibRowBytes(w, bits);
  std::vector<uint8_t> out;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = dib.Bits() + (rows - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      uint8_t r, g, b;
      if (bits <= 8) {
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 takes the low nibble of
        // row[1]; at 1 bit, x = 10 takes row[1] shifted right by 5.
        int idx = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (row[x / 8] >> (7 - x % 8)) & 1;
        const uint8_t* e = dib.ColourTable() + 4 * idx;
        b = e[0], g = e[1], r = e[2];
      } else {
        // Fits 24 and 32 bits, where the first three bytes are blue, green and red and a fourth is
        // skipped. A 16-bit pixel packs its channels and cannot be read this way.
        const uint8_t* p = row + x * (bits / 8);
        b = p[0], g = p[1], r = p[2];
      }
      out.insert(out.end(), {r, g, b});
    }
  }
  return out;
}

// Turns a bottom-up BMP file into the top-down form of the same picture.
std::vector<uint8_t> ToTopDown(std::vector<uint8_t> bmp) {
  uint32_t off, w, h;
  uint16_t bits;
  // These offsets hold for a 40-byte info header behind the 14-byte file header. The fields are
  // not 4-byte aligned in the file, hence memcpy.
  std::memcpy(&off, &bmp[10], 4);
  std::memcpy(&w, &bmp[18], 4);
  std::memcpy(&h, &bmp[22], 4);
  std::memcpy(&bits, &bmp[28], 2);
  size_t stride = size_t(DibRowBytes(w, bits));
  // The rows are copied out first because the loop writes over the same area; reversing straight
  // from bmp would read rows already replaced.
  std::vector<uint8_t> rows(bmp.begin() + off, bmp.begin() + off + stride * h);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(&bmp[off + y * stride], &rows[(h - 1 - y) * stride], stride);
  // A negative height is how a BMP marks its rows as stored top first. Without it the reversed
  // rows would decode as an upside-down picture.
  int32_t neg = -int32_t(h);
  std::memcpy(&bmp[22], &neg, 4);
  return bmp;
}

struct MagickCase {
  const char* name;
  const char* options;
  int bits;
};

// Most widths leave padding at the row end, so a wrong stride shows up: 21 pixels at 1 bit need 3
// bytes in a row of 4, at 4 bits 11 in 12, and 22 pixels at 24 bits need 66 in 68. The colour
// counts of 12 and 200 call for 4-bit and 8-bit palettes.
constexpr MagickCase kMagickCases[] = {
    {"mono", "-size 21x9 gradient:white-black -monochrome", 1},
    {"pal16", "-size 21x9 gradient:red-blue -colors 12 -type palette", 4},
    {"pal256", "-size 23x19 plasma:fractal -seed 3 -colors 200 -type palette", 8},
    {"rgb24", "-size 22x17 plasma:fractal -seed 5 -type truecolor", 24},
    {"rgb32", "-size 21x13 plasma:fractal -seed 7 -alpha set -define bmp3:alpha=true", 32},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const MagickCase& c, std::ostream* os) { *os << c.name; }

class DibMagick : public ::testing::TestWithParam<MagickCase> {};

TEST_P(DibMagick, LoadsWhatImageMagickWritesBothWaysUp) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick not installed";
  const MagickCase& c = GetParam();
  // The case name and process id keep cases and parallel runs from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("cv_dib_" + std::string(c.name) + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::path file = dir / "in.bmp";
  std::string cmd = std::string("convert ") + c.options + " -compress none BMP3:'" + file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<uint8_t> want = MagickRgb(file);
  ASSERT_FALSE(want.empty());

  CDIB dib;
  ASSERT_EQ(dib.LoadFile(file.string()), 1);
  EXPECT_EQ(dib.Header()->bitCount, c.bits);
  EXPECT_EQ(DibRgb(dib), want);

  fs::path top = dir / "top.bmp";
  WriteAll(top, ToTopDown(ReadAll(file)));
  EXPECT_EQ(MagickRgb(top), want);  // ImageMagick agrees the flipped file is the same picture
  CDIB top_dib;
  ASSERT_EQ(top_dib.LoadFile(top.string()), 1);
  EXPECT_GT(top_dib.GetHeight(), 0);  // held bottom-up
  EXPECT_EQ(DibRgb(top_dib), want);

  // What we save, ImageMagick reads back as the same picture.
  fs::path saved = dir / "saved.bmp";
  ASSERT_EQ(dib.SaveFile(saved.string()), 1);
  EXPECT_EQ(MagickRgb(saved), want);
  fs::remove_all(dir);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the name of a new case must follow that too.
INSTANTIATE_TEST_SUITE_P(Depths, DibMagick, ::testing::ValuesIn(kMagickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dib, NewImageIsBlankGrey16x16) {
  CDIB dib;
  EXPECT_EQ(dib.GetWidth(), 16);
  EXPECT_EQ(dib.GetHeight(), 16);
  EXPECT_EQ(dib.Header()->bitCount, 8);
  // 40 header bytes, 256 palette entries of 4 bytes and 16 x 16 pixels: 40 + 1024 + 256 = 1320.
  EXPECT_EQ(dib.BlockSize(), 1320u);
  const uint8_t* e255 = dib.ColourTable() + 4 * 255;
  EXPECT_EQ(std::vector<uint8_t>(e255, e255 + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(dib.Bits()[i], 0);
  FILE* f = tmpfile();
  ASSERT_EQ(dib.Save(f), 1);
  rewind(f);
  uint8_t fh[14];
  ASSERT_EQ(fread(fh, 1, 14, f), 14u);
  fclose(f);
  // The pixels start after 14 + 40 + 1024 = 1078 bytes, and the file size is 14 + 1320 = 1334.
  // Both fit in 16 bits, so the two low bytes of each field are enough.
  EXPECT_EQ(fh[10] | (fh[11] << 8), 1078);
  EXPECT_EQ(fh[2] | (fh[3] << 8), 1334);
}

TEST(Dib, SizeRules) {
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 3 bytes make 30, rounded up to 32, and
  // 3 single bits still take 4.
  EXPECT_EQ(DibRowBytes(10, 24), 32);
  EXPECT_EQ(DibRowBytes(3, 1), 4);
  // 300 colours exceed the 256 of an 8-bit index and 70000 exceed the 65536 of a 16-bit value, so
  // each moves up a depth.
  EXPECT_EQ(BitsForPaletteSize(300), 16);
  EXPECT_EQ(BitsForPaletteSize(70000), 24);
  EXPECT_EQ(PaletteSizeOfBits(4), 16);
  EXPECT_EQ(PaletteSizeOfBits(7), -1);
}

TEST(Dib, PixelAddressAndCopyRect) {
  CDIB a, b;
  ASSERT_EQ(a.Create(10, 3), 1);
  // The top row is last in memory: two rows of 12 bytes (10 pixels, padded) lie before it.
  EXPECT_EQ(a.PixelAddress(0, 0), a.Bits() + 2 * 12);
  EXPECT_EQ(a.PixelAddress(10, 0), nullptr);
  EXPECT_EQ(a.PixelAddress(-1, 0), nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) *a.PixelAddress(x, y) = uint8_t(x % 2 ? 5 : 10 * y + x);
  ASSERT_EQ(b.Create(6, 4), 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) *b.PixelAddress(x, y) = 99;
  // The arguments are the target corner, the size, the source corner and the key colour. Target
  // (1, 1) takes source (2, 1), which is 10 * 1 + 2 = 12, while (2, 1) would take source (3, 1),
  // whose 5 is the key and is left out.
  a.CopyRect(&b, 1, 1, 4, 2, 2, 1, 5);
  EXPECT_EQ(*b.PixelAddress(1, 1), 12);
  EXPECT_EQ(*b.PixelAddress(2, 1), 99);  // source held the key
  EXPECT_EQ(*b.PixelAddress(3, 2), 24);
  EXPECT_EQ(*b.PixelAddress(0, 1), 99);
  a.CopyRect(&b, 0, 0, 6, 4, 0, 0, -1);  // source rectangle leaves a: refused whole
  EXPECT_EQ(*b.PixelAddress(0, 0), 99);
  // A key of -1 matches no pixel value, so the 5 that was skipped above is now copied.
  a.CopyRect(&b, 0, 0, 2, 2, 0, 0, -1);
  EXPECT_EQ(*b.PixelAddress(1, 1), 5);
}

std::vector<uint8_t> CoreHeaderBmp() {
  // 2 x 2, 8 bits, 256 three-byte colours, core header.
  std::vector<uint8_t> f(14 + 12 + 256 * 3 + 8, 0);
  f[0] = 'B';
  f[1] = 'M';
  // The size is 802 and the pixel offset 794. Neither fits in one byte, so they are copied in
  // whole, unlike the small fields set below.
  uint32_t size = uint32_t(f.size()), off = 14 + 12 + 768;
  std::memcpy(&f[2], &size, 4);
  std::memcpy(&f[10], &off, 4);
  f[14] = 12;
  f[18] = 2;
  f[20] = 2;
  f[22] = 1;
  f[24] = 8;
  for (int i = 0; i < 256; ++i) {
    f[26 + 3 * i] = uint8_t(i);
    f[27 + 3 * i] = 0x11;
    f[28 + 3 * i] = uint8_t(255 - i);
  }
  // Rows are 4 bytes apart and the bottom one comes first, so 7 and 8 are the lower row and 9 is
  // the upper left pixel.
  f[off] = 7;
  f[off + 1] = 8;
  f[off + 4] = 9;
  return f;
}

TEST(Dib, CoreHeaderIsWidened) {
  std::vector<uint8_t> f = CoreHeaderBmp();
  CDIB dib;
  ASSERT_EQ(dib.LoadFromMemory(f.data(), f.size()), 1);
  EXPECT_EQ(dib.Header()->size, 40u);
  EXPECT_EQ(dib.GetWidth(), 2);
  const uint8_t* e = dib.ColourTable() + 4 * 7;
  EXPECT_EQ(std::vector<uint8_t>(e, e + 4), (std::vector<uint8_t>{7, 0x11, 248, 0}));
  EXPECT_EQ(*dib.PixelAddress(1, 1), 8);
  EXPECT_EQ(*dib.PixelAddress(0, 0), 9);
}

// Damaged files leave the current image as it was and answer 0.
TEST(Dib, DamagedFilesAreRefused) {
  std::vector<uint8_t> good = CoreHeaderBmp();
  struct Damage {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    size_t truncate;
  };
  // A truncate value of 0 means no cut. The cuts fall in different parts of the 802-byte file: 799
  // loses the end of the last row, 100 ends inside the colour table and 20 inside the 12-byte
  // header.
  const Damage kDamage[] = {
      {"not BM", 0, {'X', 'M'}, 0},
      {"header size", 14, {41}, 0},
      {"bit count", 24, {7}, 0},
      {"zero width", 18, {0, 0}, 0},
      {"pixel offset inside the header", 10, {4, 0, 0, 0}, 0},
      {"pixel offset past the end", 10, {0xFF, 0xFF, 0, 0}, 0},
      {"huge image", 18, {0xFF, 0xFF}, 0},
      {"short rows", 0, {}, good.size() - 3},
      {"short colour table", 0, {}, 100},
      {"short header", 0, {}, 20},
  };
  for (const Damage& d : kDamage) {
    std::vector<uint8_t> f = good;
    std::copy(d.bytes.begin(), d.bytes.end(), f.begin() + long(d.offset));
    if (d.truncate) f.resize(d.truncate);
    CDIB dib;
    EXPECT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0) << d.what;
    EXPECT_EQ(dib.GetWidth(), 16) << d.what;
  }
  // biClrUsed beyond the table of a 24-bit image is capped, never read past the block.
  std::vector<uint8_t> f(14 + 40 + 4, 0);
  f[0] = 'B';
  f[1] = 'M';
  f[10] = 54;
  f[14] = 40;
  f[18] = 1;
  f[22] = 1;
  f[26] = 1;
  f[28] = 24;
  uint32_t used = 0x10000000;
  std::memcpy(&f[46], &used, 4);
  CDIB dib;
  EXPECT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0);  // table of 256 would run past the file
}

// Dimensions whose row bytes times rows overflow even 64 bits (and wrap negative) are refused
// by the size limit, not allocated; the current image stays.
TEST(Dib, HugeDimensionsAreRefused) {
  struct Huge {
    int32_t width, height;
    uint16_t bits;
  };
  // The 24-bit case gives 3 * 2^30 row bytes times 2^30 rows, which still fits in a signed 64-bit
  // value, so a check for a negative product alone would let it through.
  const Huge kHuge[] = {
      {0x7FFFFFFF, 0x7FFFFFFF, 32},  // 2^33 row bytes x 2^31 rows wraps to a negative product
      {0x7FFFFFFF, -0x7FFFFFFF, 32},
      {0x40000000, 0x40000000, 24},
      {0x7FFFFFFF, 1, 8},            // one row over the limit
      {1, 0x7FFFFFFF, 1},            // many rows of 4 bytes
  };
  for (const Huge& c : kHuge) {
    std::vector<uint8_t> f(14 + 40 + 64, 0);
    f[0] = 'B';
    f[1] = 'M';
    f[10] = 54;
    f[14] = 40;
    std::memcpy(&f[18], &c.width, 4);
    std::memcpy(&f[22], &c.height, 4);
    f[26] = 1;
    std::memcpy(&f[28], &c.bits, 2);
    CDIB dib;
    EXPECT_EQ(dib.LoadFromMemory(f.data(), f.size()), 0) << c.width << " x " << c.height << " x " << c.bits;
    EXPECT_EQ(dib.GetWidth(), 16);
    if (c.height > 0) {
      // This call receives two pointers and no length, so the refusal has to come from the
      // dimensions in the header before any pixel is read.
      EXPECT_EQ(dib.FromPackedDib(&f[14], &f[54]), 0) << c.width << " x " << c.height << " x " << c.bits;
      EXPECT_EQ(dib.GetWidth(), 16);
    }
  }
}

}  // namespace
