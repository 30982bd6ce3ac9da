// Each built-in picture reader against an independent decoder of the same file. The fixtures are
// made at test time from generated pictures by the netpbm, libtiff, libjpeg-turbo and giflib tools.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/rasterimport.h"

namespace {

namespace fs = std::filesystem;

// Pixels run row by row from the top left without padding, so pixel (x, y) sits at y * width + x.
struct Ppm {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// Accepts just binary pictures with 8-bit samples. A file that cannot be opened leaves magic empty
// and is rejected by the same test as a wrong format. On failure the width and height in out may
// already have been written, so callers must check the result first.
bool ReadPpm(const std::string& path, Ppm* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> out->width >> out->height >> maxval;
  // Exactly one whitespace byte separates the header from the samples. Skipping whitespace freely
  // would also swallow leading samples with values such as 0x20 or 0x0A.
  in.get();
  if (magic != "P6" || maxval != 255) return false;
  std::vector<uint8_t> bytes(size_t(out->width) * out->height * 3);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // A read that hits the end of the file early sets the fail state, so a truncated picture is
  // rejected here; surplus bytes after the last pixel go unnoticed.
  if (!in) return false;
  out->pixels.resize(size_t(out->width) * out->height);
  for (size_t i = 0; i < out->pixels.size(); ++i)
    out->pixels[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
  return true;
}

void WritePpm(const std::string& path, int w, int h, uint32_t (*colour)(int x, int y)) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The colour function returns 0x00RRGGBB; each cast to char below keeps the low eight bits,
      // so the shifted values need no mask.
      const uint32_t c = colour(x, y);
      out.put(char(c >> 16)).put(char(c >> 8)).put(char(c));
    }
}

// A smooth field with sharp edges, so both lossy and run coders see real work.
uint32_t Field(int x, int y) {
  // The divisors 76 and 52 are kWidth - 1 and kHeight - 1, so red and green reach exactly 255 at
  // the far edges. A larger picture would push them past 255 and spill into the neighbouring
  // channel unless the divisors change too. Blue is inverted in alternate cells of 9 x 7 pixels,
  // which makes the sharp edges.
  const uint32_t r = uint32_t(x * 255 / 76), g = uint32_t(y * 255 / 52), b = uint32_t((x * y + 7 * x) & 255);
  return r << 16 | g << 8 | ((x / 9 + y / 7) & 1 ? b : 255 - b);
}
// At most 216 colours: a colour cube index per 3 x 3 cell.
uint32_t Cube(int x, int y) {
  // The index is split into three base-6 digits, each scaled by 51 to span 0 to 255. Index 100
  // gives 4, 4 and 2, so the colour is 0xCCCC66. Staying within 216 colours lets the 8-bit palette
  // formats store the picture without loss.
  const int i = (x / 3 + 11 * (y / 3)) % 216;
  return uint32_t(i % 6 * 51) << 16 | uint32_t(i / 6 % 6 * 51) << 8 | uint32_t(i / 36 * 51);
}
// Sixteen colours.
uint32_t Sixteen(int x, int y) {
  static const uint32_t colours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // Each band of three rows shifts the sequence by three entries: at x = 8, y = 4 the index is 2 +
  // 3 = 5, which is 0x800080.
  return colours[(x / 4 + y / 3 * 3) & 15];
}
// Along the top row x = 0, 1, 2, 3 gives remainders 0, 1, 4, 2, hence black, black, white, black:
// short uneven runs for the bilevel coders.
uint32_t Bilevel(int x, int y) { return ((x * x + y * 3) % 7) < 3 ? 0x000000 : 0xFFFFFF; }

// At 24 bits a row takes 231 bytes, which BMP pads to 232; at one bit it fills nine bytes and five
// bits of a tenth. In 16 x 16 tiles the last column is 13 pixels wide and the last row 5 high.
constexpr int kWidth = 77, kHeight = 53;  // odd sizes: row padding and partial bytes

struct ToolCASE {
  // Serves as the fixture's file name and as the test name, so it must be unique and hold just
  // letters, digits and underscores.
  const char* name;
  int32_t index;        // reader
  const char* source;   // field, cube, sixteen, bilevel, grey
  const char* make;     // $IN -> $OUT (the fixture)
  const char* judge;    // $OUT -> $REF (a P6 picture); "gif2rgb" for raw RGB
  int tolerance;        // per channel
};

// The judge commands end in ppmtoppm where a tool may give PBM or PGM, because ReadPpm takes P6
// alone. The TIFF cases pass through tiff2rgba first, so one RGBA form reaches tifftopnm whatever
// the compression or colour model. The two CMYK cases allow a difference of 1 per channel; the
// rest must match exactly.
const ToolCASE kCases[] = {
    {"bmp24", 2, "field", "ppmtobmp -bpp 24 $IN > $OUT", "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"bmp8", 2, "cube", "ppmtobmp -bpp 8 $IN > $OUT", "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"bmp4", 2, "sixteen", "ppmtobmp -bpp 4 $IN > $OUT", "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"bmp1", 2, "bilevel", "ppmtobmp -bpp 1 $IN > $OUT", "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"bmp_os2", 2, "cube", "ppmtobmp -os2 -bpp 8 $IN > $OUT", "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"bmp_rle8", 2, "cube", "convert $IN -compress RLE bmp3:$OUT", "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"bmp32", 2, "field", "convert $IN -alpha on -channel A -evaluate set 100% bmp:$OUT",
     "bmptopnm $OUT | ppmtoppm > $REF", 0},
    {"pcx24", 3, "field", "ppmtopcx -24bit $IN > $OUT", "pcxtoppm $OUT > $REF", 0},
    {"pcx8", 3, "cube", "ppmtopcx -8bit $IN > $OUT", "pcxtoppm $OUT > $REF", 0},
    {"pcx_planes", 3, "sixteen", "ppmtopcx -planes 4 $IN > $OUT", "pcxtoppm $OUT > $REF", 0},
    {"pcx_packed", 3, "sixteen", "ppmtopcx -packed $IN > $OUT", "pcxtoppm $OUT > $REF", 0},
    {"pcx1", 3, "bilevel", "ppmtopcx $IN > $OUT", "pcxtoppm $OUT > $REF", 0},
    {"tga_type1", 5, "cube", "ppmtotga -cmap -norle $IN > $OUT", "tgatoppm $OUT > $REF", 0},
    {"tga_type2", 5, "field", "ppmtotga -rgb -norle $IN > $OUT", "tgatoppm $OUT > $REF", 0},
    {"tga_type3", 5, "grey", "ppmtotga -mono -norle $IN > $OUT", "tgatoppm $OUT > $REF", 0},
    {"tga_type9", 5, "cube", "ppmtotga -cmap $IN > $OUT", "tgatoppm $OUT > $REF", 0},
    {"tga_type10", 5, "field", "ppmtotga -rgb $IN > $OUT", "tgatoppm $OUT > $REF", 0},
    {"tga_type11", 5, "grey", "ppmtotga -mono $IN > $OUT", "tgatoppm $OUT > $REF", 0},
    {"gem", 6, "bilevel", "ppmtopgm $IN | pgmtopbm -threshold | pbmtogem > $OUT", "gemtopnm $OUT | ppmtoppm > $REF",
     0},
    {"tiff_lzw", 0, "field", "pnmtotiff -truecolor $IN > $OUT.0 && tiffcp -c lzw $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_packbits", 0, "field", "pnmtotiff -truecolor $IN > $OUT.0 && tiffcp -c packbits $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_zip", 0, "cube", "pnmtotiff $IN > $OUT.0 && tiffcp -c zip $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_jpeg", 0, "field", "pnmtotiff -truecolor $IN > $OUT.0 && tiffcp -c jpeg -r 16 $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_g3", 0, "bilevel", "ppmtopgm $IN | pgmtopbm -threshold | pnmtotiff > $OUT.0 && tiffcp -c g3 $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_g4", 0, "bilevel", "ppmtopgm $IN | pgmtopbm -threshold | pnmtotiff > $OUT.0 && tiffcp -c g4 $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_tiled", 0, "field", "pnmtotiff -truecolor $IN > $OUT.0 && tiffcp -t -w 16 -l 16 $OUT.0 $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 0},
    {"tiff_cmyk", 0, "field", "pnmtotiffcmyk $IN > $OUT", "tiff2rgba $OUT $OUT.r && tifftopnm $OUT.r | ppmtoppm > $REF", 1},
    {"jpeg_baseline", 1, "field", "cjpeg -quality 90 $IN > $OUT", "djpeg -pnm $OUT | ppmtoppm > $REF", 0},
    {"jpeg_progressive", 1, "field", "cjpeg -progressive $IN > $OUT", "djpeg -pnm $OUT | ppmtoppm > $REF", 0},
    {"jpeg_grey", 1, "field", "cjpeg -grayscale $IN > $OUT", "djpeg -pnm $OUT | ppmtoppm > $REF", 0},
    {"jpeg_cmyk", 1, "field", "convert $IN -colorspace CMYK jpg:$OUT", "djpeg -pnm $OUT | ppmtoppm > $REF", 1},
    {"gif", 4, "cube", "ppmtogif $IN > $OUT", "gif2rgb", 0},
    {"gif_interlaced", 4, "cube", "ppmtogif -interlace $IN > $OUT", "gif2rgb", 0},
};

std::string Substitute(std::string text, const std::string& key, const std::string& value) {
  // The search resumes after the inserted value, so a value that contains the key cannot loop
  // forever. A key followed by a suffix works as well: "$OUT.0 $OUT" with /tmp/a becomes "/tmp/a.0
  // /tmp/a".
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

bool HaveTools() { return std::system("command -v bmptopnm djpeg tiff2rgba gif2rgb convert >/dev/null 2>&1") == 0; }

class RasterReaderTOOLS : public ::testing::TestWithParam<ToolCASE> {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side out of each other's fixtures.
    dir_ = fs::temp_directory_path() / ("cv_readers_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    WritePpm((dir_ / "field.ppm").string(), kWidth, kHeight, Field);
    WritePpm((dir_ / "cube.ppm").string(), kWidth, kHeight, Cube);
    WritePpm((dir_ / "sixteen.ppm").string(), kWidth, kHeight, Sixteen);
    WritePpm((dir_ / "bilevel.ppm").string(), kWidth, kHeight, Bilevel);
    // This must follow the writing of field.ppm, its input. The result is a PGM in spite of its
    // suffix; netpbm tools go by the magic number, not the name.
    std::system(("ppmtopgm " + (dir_ / "field.ppm").string() + " > " + (dir_ / "grey.ppm").string()).c_str());
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  // Static because the suite's set-up and tear-down run without a test object, and every case
  // shares the one folder.
  static fs::path dir_;
};
fs::path RasterReaderTOOLS::dir_;

// Makes the fixture, decodes it twice with our reader, has another tool decode the same file, then
// compares the pixels channel by channel.
TEST_P(RasterReaderTOOLS, MatchesTheReferenceDecoder) {
  if (!HaveTools()) GTEST_SKIP() << "netpbm, libtiff-tools, libjpeg-turbo-progs, giflib-tools or imagemagick missing";
  const ToolCASE& c = GetParam();
  const std::string in = (dir_ / (std::string(c.source) + ".ppm")).string();
  const std::string out = (dir_ / c.name).string();
  const std::string ref = out + ".ref.ppm";
  const std::string make = Substitute(Substitute(c.make, "$IN", in), "$OUT", out) + " 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << make;

  DecodedPIXELS ours;
  ASSERT_EQ(DecodePictureFile(out, c.index, &ours), 0);
  // A small band buffer makes the readers cut bands mid-picture, where their state must carry.
  DecodedPIXELS banded;
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(DecodePictureBytes(bytes, c.index, &banded, 1), 0);
  // The two decodes must be identical even where the case has a tolerance, which covers just the
  // difference from the other decoder.
  EXPECT_EQ(banded.pixels, ours.pixels);

  Ppm expected;
  // gif2rgb writes bare RGB triples with no header, so the dimensions are borrowed from our
  // decode. What checks them is the byte count: 77 x 53 x 3 = 12243.
  if (std::string(c.judge) == "gif2rgb") {
    ASSERT_EQ(std::system(("gif2rgb -1 -o " + ref + " " + out + " 2>/dev/null").c_str()), 0);
    std::ifstream raw(ref, std::ios::binary);
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    expected.width = ours.width;
    expected.height = ours.height;
    ASSERT_EQ(rgb.size(), size_t(ours.width) * ours.height * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i)
      expected.pixels.push_back(uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2]);
  } else {
    const std::string judge = Substitute(Substitute(c.judge, "$OUT", out), "$REF", ref) + " 2>/dev/null";
    ASSERT_EQ(std::system(judge.c_str()), 0) << judge;
    ASSERT_TRUE(ReadPpm(ref, &expected));
  }
  // Both dimensions are asserted before the loop, since it indexes the expected pixels by our
  // positions.
  ASSERT_EQ(ours.width, expected.width);
  ASSERT_EQ(ours.height, expected.height);
  // Keeps the first pixel with the largest channel difference, so a failure reports one position
  // instead of thousands of mismatches. Position 200 in a 77-pixel row is reported as x = 46, y =
  // 2.
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i)
    for (int shift = 0; shift <= 16; shift += 8) {
      const int d = std::abs(int((ours.pixels[i] >> shift) & 255) - int((expected.pixels[i] >> shift) & 255));
      if (d > worst) worst = d, worstAt = i;
    }
  EXPECT_LE(worst, c.tolerance) << "at x=" << worstAt % ours.width << " y=" << worstAt / ours.width << " ours "
                                << std::hex << ours.pixels[worstAt] << " theirs " << expected.pixels[worstAt];
}

// Naming the cases lets one be run alone by a filter such as *MatchesTheReferenceDecoder/bmp24.
INSTANTIATE_TEST_SUITE_P(Readers, RasterReaderTOOLS, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
