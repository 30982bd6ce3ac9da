#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/core/imagedraw.h"
#include "graphics/core/softdevice.h"
#include "media/rasterimport.h"
#include "media/vectorimport.h"
#include "platform/surface.h"

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// A BMP of the given header fields and pixel bytes (colour table of `colours` entries, grey ramp).
std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, int colours,
                         const std::vector<uint8_t>& pixels) {
  const size_t offset = 54 + size_t(colours) * 4;
  std::vector<uint8_t> b(offset + pixels.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(b.size()));
  Put32(b, 10, uint32_t(offset));
  Put32(b, 14, 40);
  Put32(b, 18, uint32_t(w));
  Put32(b, 22, uint32_t(h));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 30, compression);
  Put32(b, 46, uint32_t(colours));
  for (int i = 0; i < colours; ++i) std::memset(&b[54 + size_t(i) * 4], i * 255 / std::max(colours - 1, 1), 3);
  if (!pixels.empty()) std::memcpy(b.data() + offset, pixels.data(), pixels.size());
  return b;
}

TEST(RasterImport, ReaderSlotKeepsItsReaderForAnIndexOutsideTheTable) {
  ASSERT_EQ(LoadRasterReader(2), kLoadReaderOk);
  RasterREADER* bmp = CurrentRasterReader();
  EXPECT_EQ(LoadRasterReader(8), kLoadReaderNoSuchIndex);
  EXPECT_EQ(LoadRasterReader(-5), kLoadReaderNoSuchIndex);
  EXPECT_EQ(LoadRasterReader(-2), kLoadReaderNoSuchIndex);
  EXPECT_EQ(CurrentRasterReader(), bmp);
  EXPECT_EQ(LoadRasterReader(2), kLoadReaderOk);
  EXPECT_EQ(CurrentRasterReader(), bmp);
}

TEST(RasterImport, EveryReaderAnswersAForeignFileAsNotItsOwn) {
  const std::vector<uint8_t> text(200, 'x');
  DecodedPIXELS out;
  for (int32_t index = 0; index < kRasterReaderCount; ++index)
    EXPECT_EQ(DecodePictureBytes(text, index, &out), kReaderNotMine) << "reader " << index;
}

// Headers that claim more than the memory limit or lie about their data are refused before any
// picture memory is taken.
TEST(RasterImport, OversizedAndShortPicturesAreRefused) {
  DecodedPIXELS out;
  EXPECT_EQ(DecodePictureBytes(Bmp(60000, 60000, 24, 0, 0, {}), 2, &out), kReaderOutOfMemory);
  EXPECT_EQ(DecodePictureBytes(Bmp(10, 10, 24, 0, 0, std::vector<uint8_t>(100)), 2, &out), kReaderDamaged);
  EXPECT_EQ(DecodePictureBytes(Bmp(0, 10, 24, 0, 0, std::vector<uint8_t>(100)), 2, &out), kReaderDamaged);
  // A GIF screen of 65535 x 65535.
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, ';'};
  EXPECT_EQ(DecodePictureBytes(gif, 4, &out), kReaderOutOfMemory);
  // A TGA of 65535 x 65535 true colour.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  Put16(tga, 12, 0xFFFF);
  Put16(tga, 14, 0xFFFF);
  tga[16] = 24;
  EXPECT_EQ(DecodePictureBytes(tga, 5, &out), kReaderOutOfMemory);
  EXPECT_TRUE(out.pixels.empty());
}

// RLE4 and RLE8 with every code: runs, literals (odd lengths padded), end of line, delta, end of
// picture; pixels no code reaches are index 0. Checked against bmptopnm when it is installed.
TEST(RasterImport, RunCodedBitmaps) {
  const std::vector<uint8_t> rle8 = {3, 200, 0, 3, 10, 20, 30, 0, 0, 0, 0, 2, 1, 0, 2, 40, 0, 1};
  const std::vector<uint8_t> rle4 = {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 1, 1, 0xF0, 0, 1};
  struct CASE {
    std::vector<uint8_t> file;
    std::vector<uint8_t> indices;  // top-down
    bool judged;                   // bmptopnm reads no delta codes
  };
  const CASE cases[] = {
      {Bmp(6, 3, 8, 1, 256, rle8), {0, 0, 0, 0, 0, 0, 0, 40, 40, 0, 0, 0, 200, 200, 200, 10, 20, 30}, false},
      {Bmp(5, 3, 4, 2, 16, rle4), {0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 1, 2, 1}, false},
      {Bmp(6, 3, 8, 1, 256, {3, 200, 0, 3, 10, 20, 30, 0, 0, 0, 6, 40, 0, 0, 1, 7, 5, 0, 0, 1}),
       {7, 0, 0, 0, 0, 0, 40, 40, 40, 40, 40, 40, 200, 200, 200, 10, 20, 30}, true},
      {Bmp(5, 3, 4, 2, 16, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0, 0, 0, 2, 0xF0, 3, 0, 0, 1}),
       {15, 0, 0, 0, 0, 3, 4, 5, 0, 0, 1, 2, 1, 2, 1}, true},
  };
  for (const CASE& c : cases) {
    DecodedPIXELS out;
    ASSERT_EQ(DecodePictureBytes(c.file, 2, &out), 0);
    std::vector<uint8_t> grey;
    const int colours = c.file[28] == 8 ? 256 : 16;
    for (uint32_t p : out.pixels) grey.push_back(uint8_t((p & 255) * (colours - 1) / 255));
    EXPECT_EQ(grey, c.indices);
    if (!c.judged || std::system("command -v bmptopnm >/dev/null 2>&1") != 0) continue;
    const std::string path = std::filesystem::temp_directory_path() / "cv_rle_case.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()), c.file.size());
    const std::string ref = path + ".pgm";
    ASSERT_EQ(std::system(("bmptopnm " + path + " 2>/dev/null | ppmtopgm > " + ref).c_str()), 0);
    std::ifstream in(ref, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    in >> magic >> w >> h >> maxval;
    in.get();
    ASSERT_TRUE(in && w == out.width && h == out.height) << magic;
    std::vector<uint8_t> theirs(size_t(w) * h);
    in.read(reinterpret_cast<char*>(theirs.data()), std::streamsize(theirs.size()));
    std::vector<uint8_t> ours;
    for (uint32_t p : out.pixels) ours.push_back(uint8_t(p & 255));
    EXPECT_EQ(ours, theirs);
    std::filesystem::remove(path);
    std::filesystem::remove(ref);
  }
}

TEST(RasterImport, CompositeCmykConversion) {
  EXPECT_EQ(CmykToPixel(0, 0, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(CmykToPixel(0, 0, 0, 255), 0x000000u);
  EXPECT_EQ(CmykToPixel(0, 255, 255, 0), 0xFF0000u);
  EXPECT_EQ(CmykToPixel(128, 0, 0, 128) >> 16, (255u - 128) * (255 - 128) / 255);
}

// The examples of the rule: the extension becomes '_', its first character and its third onward.
TEST(RasterImport, PreviewNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"pic.bmp", "pic._bp"},       {"pic.tiff", "pic._tff"}, {"pic.ab", "pic._ab"},
      {"pic.a", "pic._a"},          {"pic", "pic.prv"},       {"pic.", "pic.prv"},
      {"dir.x\\pic", "dir.x\\pic.prv"}, {"C:\\a.b\\c.jpeg", "C:\\a.b\\c._jeg"},
  };
  for (const auto& [path, preview] : cases) EXPECT_EQ(MakePreviewName(path), preview) << path;
}

}  // namespace

namespace {

// A PCX header of the given plane count, bytes per plane line and rows, with no picture data.
std::vector<uint8_t> PcxHeader(uint8_t bits, uint8_t planes, uint16_t planeBytes, uint16_t width, uint16_t height) {
  std::vector<uint8_t> b(128, 0);
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = 1;
  b[3] = bits;
  Put16(b, 8, width - 1u);
  Put16(b, 10, height - 1u);
  b[65] = planes;
  Put16(b, 66, planeBytes);
  return b;
}

// The plane lines are read whole: a header claiming lines far wider than its width needs, over
// thousands of rows, is refused instead of run through byte by byte; a picture cut short still
// reads as zeros from where it ends.
TEST(RasterImport, PcxPlaneLinesAreBoundedAndCutPicturesEndInZeros) {
  DecodedPIXELS out;
  EXPECT_EQ(DecodePictureBytes(PcxHeader(1, 4, 64002, 13, 4097), 3, &out), kReaderOutOfMemory);
  std::vector<uint8_t> cut = PcxHeader(8, 3, 4, 4, 3);
  cut.insert(cut.end(), {0xC2, 0x10, 0x11, 0x12});  // two bytes of 0x10, then 0x11, 0x12: the first red line
  ASSERT_EQ(DecodePictureBytes(cut, 3, &out), 0);
  ASSERT_EQ(out.pixels.size(), 12u);
  EXPECT_EQ(out.pixels[0], 0x100000u);
  EXPECT_EQ(out.pixels[3], 0x120000u);
  EXPECT_EQ(out.pixels[11], 0u);
}

}  // namespace

namespace {

TEST(RasterImport, APictureNotFoundIsLookedForInTheSearchFolder) {
  const std::string folder = ::testing::TempDir() + "cv_search_" + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bmp = Bmp(3, 2, 8, 0, 256, std::vector<uint8_t>(8, 7));
  std::ofstream(folder + "/Found.bmp", std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  const std::string missing = "/no/such/folder/Found.bmp";
  PictureINFO info;
  EXPECT_EQ(GetPictureInfo(&info, missing, 2), -1);
  // The folder as a title names it: up to its last backslash, the name's case as stored.
  SetFilterSearchFolder((folder + "\\*.*").c_str());
  EXPECT_EQ(GetPictureInfo(&info, missing, 2), 0);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(FindInSearchFolder("C:\\old\\FOUND.BMP"), folder + "/Found.bmp");
  EXPECT_EQ(FindInSearchFolder("C:\\old\\other.bmp"), "");
  {
    // Pages are drawn within a scope that sets the folder and empties it after.
    const SearchFolderSCOPE scope("D:\\title\\pictures\\*.*");
    EXPECT_EQ(FilterSearchFolder(), "D:\\title\\pictures\\");
  }
  EXPECT_EQ(FilterSearchFolder(), "");
  EXPECT_EQ(GetPictureInfo(&info, missing, 2), -1);
  std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// A picture drawn for a printing plate shows that plate's light levels: 255 no ink, 0 full ink.
TEST(RasterImport, PicturesDrawnForAPlateShowItsLightLevels) {
  // Red, black, white and a grey of 0x80, 24 bits (one row of 12 bytes).
  const std::vector<uint8_t> rgb = Bmp(4, 1, 24, 0, 0, {0, 0, 255, 0, 0, 0, 255, 255, 255, 0x80, 0x80, 0x80});
  // The same four through a palette of those colours.
  std::vector<uint8_t> indexed = Bmp(4, 1, 8, 0, 4, {0, 1, 2, 3});
  const uint8_t colours[4][4] = {{0, 0, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {0x80, 0x80, 0x80, 0}};
  std::memcpy(&indexed[54], colours, sizeof colours);
  // Plates 1-4 of red: 255, 0, 0, 255; of black: 85 on 1-3 (what black generation leaves) and 0.
  struct Case {
    int plate;
    uint32_t red, black, white;
  };
  const Case cases[] = {{1, 255, 85, 255}, {2, 0, 85, 255}, {3, 0, 85, 255}, {4, 255, 0, 255}};
  for (const std::vector<uint8_t>* file : {&rgb, static_cast<const std::vector<uint8_t>*>(&indexed)})
    for (const Case& c : cases) {
      SetImportOutput(c.plate, 0, nullptr, 1, 0);
      platform::Surface surface(4, 1, 0x123456);
      SoftDC context(&surface);
      const int32_t result = DecodePictureToDib(&context, RECT{0, 0, 3, 0}, *file, 2, 0);
      SetVectorOutputDefault();
      ASSERT_EQ(result, 0) << c.plate;
      EXPECT_EQ(surface.at(0, 0) & 0xFFFFFF, c.red * 0x010101u) << "plate " << c.plate;
      EXPECT_EQ(surface.at(1, 0) & 0xFFFFFF, c.black * 0x010101u) << "plate " << c.plate;
      EXPECT_EQ(surface.at(2, 0) & 0xFFFFFF, c.white * 0x010101u) << "plate " << c.plate;
    }
  // A picture of greys only (here one bit, black and white) prints on the black plate alone.
  const std::vector<uint8_t> bilevel = Bmp(8, 1, 1, 0, 2, {0x0F, 0, 0, 0});
  for (int plate : {1, 4}) {
    SetImportOutput(plate, 0, nullptr, 1, 0);
    platform::Surface surface(8, 1, 0x123456);
    SoftDC context(&surface);
    EXPECT_EQ(DecodePictureToDib(&context, RECT{0, 0, 7, 0}, bilevel, 2, 0), 0);
    SetVectorOutputDefault();
    EXPECT_EQ(surface.at(0, 0) & 0xFFFFFF, plate == 1 ? 0xFFFFFFu : 0u) << plate;
    EXPECT_EQ(surface.at(7, 0) & 0xFFFFFF, 0xFFFFFFu) << plate;
  }
}

}  // namespace

namespace {

// Records the band form the picture import asks for and the first band row it hands over.
class RecordingDC : public SoftDC {
 public:
  using SoftDC::SoftDC;
  int BeginImage(const RECT* destination, RECT* source, const FixedXFORM* mapping, int type, uint32_t* palette,
                 ImageBandINFO* band) override {
    form = type;
    const int ok = SoftDC::BeginImage(destination, source, mapping, type, palette, band);
    buffer = band->buffer;
    return ok;
  }
  void DrawImageBand(const RECT* band, int rowStride) override {
    if (firstRow.empty()) firstRow.assign(buffer, buffer + rowStride);
    SoftDC::DrawImageBand(band, rowStride);
  }
  int form = -1;
  uint8_t* buffer = nullptr;
  std::vector<uint8_t> firstRow;
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Red, black, white and a grey of 0x80 as a CMYK TIFF (netpbm's pnmtotiffcmyk); empty when the
// tool is missing.
std::vector<uint8_t> CmykTiff() {
  const std::string dir = ::testing::TempDir() + "cv-cmyk-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  {
    std::ofstream ppm(dir + "/in.ppm", std::ios::binary);
    const uint8_t pixels[12] = {255, 0, 0, 0, 0, 0, 255, 255, 255, 0x80, 0x80, 0x80};
    ppm << "P6\n4 1\n255\n";
    ppm.write(reinterpret_cast<const char*>(pixels), sizeof pixels);
  }
  std::vector<uint8_t> tiff;
  if (std::system(("pnmtotiffcmyk " + dir + "/in.ppm > " + dir + "/out.tif 2>/dev/null").c_str()) == 0)
    tiff = ReadBytes(dir + "/out.tif");
  std::filesystem::remove_all(dir);
  return tiff;
}

uint32_t Luminance(uint32_t pixel) {
  return ((77 * (pixel >> 16 & 0xFF) + 151 * (pixel >> 8 & 0xFF) + 28 * (pixel & 0xFF) + 128) >> 8) * 0x010101u;
}

// On a device without colours, colour pictures draw as grey levels over a grey ramp.
TEST(RasterImport, ColourPicturesDrawAsGreyLevelsOnADeviceWithoutColours) {
  const std::vector<uint8_t> rgb = Bmp(4, 1, 24, 0, 0, {0, 0, 255, 0, 0, 0, 255, 255, 255, 0x80, 0x80, 0x80});
  SetImportOutput(0, 0, nullptr, 0, 0);
  platform::Surface surface(4, 1, 0x123456);
  SoftDC drawn(&surface);
  const int32_t result = DecodePictureToDib(&drawn, RECT{0, 0, 3, 0}, rgb, 2, 0);
  SetVectorOutputDefault();
  ASSERT_EQ(result, 0);
  // Red by the dither's weights: 77 of 256.
  const uint32_t expected[4] = {77 * 0x010101u, 0, 0xFFFFFF, 0x808080};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(surface.at(x, 0) & 0xFFFFFF, expected[x]) << x;

  const std::vector<uint8_t> cmyk = CmykTiff();
  if (cmyk.empty()) GTEST_SKIP() << "pnmtotiffcmyk (netpbm) is needed for the CMYK picture";
  DecodedPIXELS composite;
  ASSERT_EQ(DecodePictureBytes(cmyk, 0, &composite), 0);
  SetImportOutput(0, 0, nullptr, 0, 1);  // no colours wins over separation
  platform::Surface grey(4, 1, 0x123456);
  RecordingDC recording(&grey);
  const int32_t e = DecodePictureToDib(&recording, RECT{0, 0, 3, 0}, cmyk, 0, 0);
  SetVectorOutputDefault();
  ASSERT_EQ(e, 0);
  EXPECT_EQ(recording.form, 2);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(grey.at(x, 0) & 0xFFFFFF, Luminance(composite.pixels[size_t(x)])) << x;
}

// With the separation flag a CMYK picture reaches the device in its print colours, four bytes a
// pixel as the reader gives them; without it, in screen colours.
TEST(RasterImport, SeparationDevicesTakeThePrintColoursOfCmykPictures) {
  const std::vector<uint8_t> cmyk = CmykTiff();
  if (cmyk.empty()) GTEST_SKIP() << "pnmtotiffcmyk (netpbm) is needed for the CMYK picture";
  DecodedPIXELS composite;
  ASSERT_EQ(DecodePictureBytes(cmyk, 0, &composite), 0);
  for (int separation : {0, 1}) {
    SetImportOutput(0, 0, nullptr, 1, separation);
    platform::Surface surface(4, 1, 0x123456);
    RecordingDC context(&surface);
    const int32_t result = DecodePictureToDib(&context, RECT{0, 0, 3, 0}, cmyk, 0, 0);
    SetVectorOutputDefault();
    ASSERT_EQ(result, 0);
    ASSERT_EQ(context.form, separation ? 4 : 3);
    ASSERT_GE(context.firstRow.size(), separation ? 16u : 12u);
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = context.firstRow.data() + x * (separation ? 4 : 3);
      const uint32_t pixel = separation ? CmykToPixel(p[0], p[1], p[2], p[3])
                                        : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      EXPECT_EQ(pixel, composite.pixels[size_t(x)]) << x << " separation " << separation;
    }
  }
  // A plate still takes its own ink whatever the flag says.
  SetImportOutput(1, 0, nullptr, 1, 1);
  platform::Surface surface(4, 1, 0x123456);
  RecordingDC context(&surface);
  EXPECT_EQ(DecodePictureToDib(&context, RECT{0, 0, 3, 0}, cmyk, 0, 0), 0);
  SetVectorOutputDefault();
  EXPECT_EQ(context.form, 2);
}

}  // namespace
