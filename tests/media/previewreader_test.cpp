/*
 * Builds small preview files in memory and checks how they are measured, decoded, refused and
 * chosen in place of the full picture. PreviewFILE turns a few fields into a consistent byte
 * image, and the tests for bad input then overwrite single header fields at fixed offsets with
 * Put32. Most decoding goes through DecodePictureBytes with the preview reader's index, while the
 * clip path tests open a PreviewREADER directly. The fixture at the end puts a picture and its
 * preview on disk, because there the choice depends on file times and signatures.
 */
#include "media/previewreader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/rasterimport.h"

namespace {

// Overwrites four bytes in place, low byte first, and never grows the buffer, so at + 4 must not
// exceed b.size().
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A preview file as the format lays it out: the 256-byte header area, the palette for form 2,
// the unpadded rows; with clip points, signature 0x32423D3F and the path after the rows.
struct PreviewFILE {
  uint32_t signature = kPreviewSignature;
  // Form 0 is one bit a pixel, 2 is palette indices and 3 is three bytes a pixel.
  int32_t width = 0, height = 0, form = 3;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> clipTypes;
  std::vector<int32_t> clipCoords;  // x, y pairs
  // The row bytes come from the width alone and are not compared with rows, so a test must supply
  // height times that many bytes itself.
  std::vector<uint8_t> Bytes() const {
    const uint32_t palette = form == 2 ? 1024 : 0;
    // Rows are not rounded up to four bytes: a width of 3 gives 1, 3 or 9 bytes for forms 0, 2 and
    // 3.
    const uint32_t rowBytes = uint32_t(form == 0 ? (width + 7) / 8 : form == 2 ? width : width * 3);
    std::vector<uint8_t> b(256 + palette, 0);
    Put32(b, 0, signature);
    Put32(b, 4, 256 + palette);
    Put32(b, 8, uint32_t(width));
    Put32(b, 12, uint32_t(height));
    Put32(b, 16, uint32_t(form));
    Put32(b, 20, rowBytes);
    Put32(b, 24, palette);
    Put32(b, 28, uint32_t(form));
    // The source picture is declared four times the preview's size, so a width of 3 reads back as
    // a source width of 12.
    Put32(b, 36, uint32_t(width * 4));
    Put32(b, 40, uint32_t(height * 4));
    Put32(b, 44, 72);
    Put32(b, 48, 96);
    // The grey ramp runs backwards, entry 0 white and entry 255 black, so a reader that used the
    // index itself as the grey would give wrong pixels.
    for (uint32_t i = 0; i < palette / 4; ++i) Put32(b, 256 + i * 4, (255 - i) * 0x010101);
    b.insert(b.end(), rows.begin(), rows.end());
    if (signature == kPreviewSignatureClip) {
      Put32(b, 52, uint32_t(clipTypes.size()));
      // The path's offset is the size before anything is appended, so this must come ahead of the
      // insert below.
      Put32(b, 56, uint32_t(b.size()));
      b.insert(b.end(), clipTypes.begin(), clipTypes.end());
      for (int32_t v : clipCoords) {
        // Put32 only overwrites, so the four bytes have to exist first.
        b.resize(b.size() + 4);
        Put32(b, b.size() - 4, uint32_t(v));
      }
    }
    return b;
  }
};

// The sizes round up: 2000 rows reduced by 3 give 667, and 10 bilevel pixels take 2 bytes. A 300 x
// 200 picture keeps its size, with a reduction of 1.
TEST(PreviewReader, ReductionAndSizeOfAPreview) {
  struct {
    int32_t w, h;
    BandFormat form;
    PreviewGEOMETRY want;
  } const cases[] = {
      {1000, 600, BandFormat::Rgb, {4, 250, 150, 750}},
      {3000, 2000, BandFormat::Bilevel, {3, 1000, 667, 125}},
      {1000, 600, BandFormat::Colours256, {4, 250, 150, 250}},
      {300, 200, BandFormat::Rgb, {1, 300, 200, 900}},
      {10, 10, BandFormat::Bilevel, {1, 10, 10, 2}},
  };
  for (const auto& c : cases) {
    const PreviewGEOMETRY g = PreviewGeometryOf(c.w, c.h, c.form);
    EXPECT_EQ(g.r, c.want.r) << c.w << "x" << c.h;
    EXPECT_EQ(g.width, c.want.width) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.want.height) << c.w << "x" << c.h;
    EXPECT_EQ(g.rowBytes, c.want.rowBytes) << c.w << "x" << c.h;
  }
}

TEST(PreviewReader, DecodesEachFormThroughBandsOfOneRow) {
  // 3 x 2 pictures; a band buffer of 9 bytes holds one RGB row, so every band ends mid-picture.
  PreviewFILE rgb{.width = 3, .height = 2, .form = 3,
                  .rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
  // Through the reversed palette index 0 becomes 0xFFFFFF and 253 becomes 0x020202.
  PreviewFILE grey{.width = 3, .height = 2, .form = 2, .rows = {0, 1, 2, 253, 254, 255}};
  // The highest bit is the leftmost pixel and a set bit is black: 0xA0 starts 1 0 1, giving black,
  // white, black, and 0x40 starts 0 1 0, giving the opposite.
  PreviewFILE bilevel{.width = 3, .height = 2, .form = 0, .rows = {0xA0, 0x40}};
  struct {
    const PreviewFILE* file;
    std::vector<uint32_t> want;
  } const cases[] = {
      {&rgb, {0x030201, 0x060504, 0x090807, 0x0C0B0A, 0x0F0E0D, 0x121110}},
      {&grey, {0xFFFFFF, 0xFEFEFE, 0xFDFDFD, 0x020202, 0x010101, 0x000000}},
      {&bilevel, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF}},
  };
  for (const auto& c : cases) {
    DecodedPIXELS out;
    ASSERT_EQ(DecodePictureBytes(c.file->Bytes(), kPreviewReaderIndex, &out, 9), kReaderOk) << c.file->form;
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.pixels, c.want) << "form " << c.file->form;
  }
  // The fields of the last decoded header are expected to be still there after this call. The cast
  // below is unchecked and relies on this index being the one loaded.
  ASSERT_EQ(LoadRasterReader(kPreviewReaderIndex), kLoadReaderOk);
  const auto* reader = static_cast<const PreviewREADER*>(CurrentRasterReader());
  EXPECT_EQ(reader->sourceWidth, 12);
  EXPECT_EQ(reader->xInfo, 72);
  EXPECT_EQ(reader->yInfo, 96);
}

// Headers that disagree with themselves or the file are refused before any band is read (a row
// bytes of 0 once divided the band buffer by zero).
TEST(PreviewReader, RefusesHeadersThatDisagree) {
  // 36 bytes are 3 rows of 4 pixels at 3 bytes, so the correct row bytes are 12 and the whole file
  // is 292 bytes.
  const PreviewFILE good{.width = 4, .height = 3, .form = 3, .rows = std::vector<uint8_t>(36, 7)};
  struct {
    const char* what;
    size_t at;
    uint32_t value;
    int32_t want;
  } const cases[] = {
      {"row bytes 0", 20, 0, kReaderDamaged},
      {"row bytes of another width", 20, 9, kReaderDamaged},
      {"width beyond the row bytes", 8, 40, kReaderDamaged},
      {"height beyond the rows", 12, 4, kReaderDamaged},
      {"width 0", 8, 0, kReaderDamaged},
      {"negative height", 12, 0xFFFFFFFF, kReaderDamaged},
      {"form 1", 16, 1, kReaderDamaged},
      {"form 4", 16, 4, kReaderDamaged},
      {"palette with RGB rows", 24, 1024, kReaderDamaged},
      {"data offset past the rows", 4, 1280, kReaderDamaged},
      {"data offset inside the header", 4, 8, kReaderDamaged},
      {"huge height", 12, 0x7FFFFFFF, kReaderOutOfMemory},
      {"another signature", 0, 0x32423D3D, kPreviewNotAPreview},
  };
  DecodedPIXELS out;
  // The untouched file must decode, so that each refusal below is due to its one changed field. It
  // also leaves pixels in out, which the first refusal has to clear.
  ASSERT_EQ(DecodePictureBytes(good.Bytes(), kPreviewReaderIndex, &out), kReaderOk);
  for (const auto& c : cases) {
    std::vector<uint8_t> b = good.Bytes();
    Put32(b, c.at, c.value);
    EXPECT_EQ(DecodePictureBytes(b, kPreviewReaderIndex, &out), c.want) << c.what;
    EXPECT_TRUE(out.pixels.empty()) << c.what;
  }
  // The signature is judged before the length: 100 zero bytes are no preview at all, while 60
  // bytes with the right signature are a damaged one.
  EXPECT_EQ(DecodePictureBytes(std::vector<uint8_t>(100, 0), kPreviewReaderIndex, &out), kPreviewNotAPreview);
  std::vector<uint8_t> header = good.Bytes();
  header.resize(60);
  EXPECT_EQ(DecodePictureBytes(header, kPreviewReaderIndex, &out), kReaderDamaged);
}

TEST(PreviewReader, ClipPathNeverOverrunsTheCallersArrays) {
  // Coordinates are fractions with 24 bits after the point, scaled by the size passed in: 1 << 23
  // is a half, so at width 100 it becomes 50, and -(1 << 24) at height 10 becomes -10.
  PreviewFILE f{.signature = kPreviewSignatureClip, .width = 2, .height = 1, .form = 0, .rows = {0x80},
                .clipTypes = {1, 2, 3, 4},
                .clipCoords = {1 << 24, 2 << 24, 1 << 23, -(1 << 24), 3 << 24, 0, 0, 1 << 22}};
  const std::vector<uint8_t> bytes = f.Bytes();
  PreviewREADER reader;
  ASSERT_EQ(reader.Open(bytes), kReaderOk);
  EXPECT_EQ(reader.clipCount, 4);

  ClipPOINT points[2];
  uint8_t types[3] = {9, 9, 9};
  // Four points are stored, but the smaller array has room for two, so two are returned and the
  // third type keeps its 9.
  EXPECT_EQ(reader.GetClipPath(points, types, 100, 10), 2);
  EXPECT_EQ(types[0], 1);
  EXPECT_EQ(types[1], 2);
  EXPECT_EQ(types[2], 9);
  EXPECT_EQ(points[0].x, 100);
  EXPECT_EQ(points[0].y, 20);
  EXPECT_EQ(points[1].x, 50);
  EXPECT_EQ(points[1].y, -10);

  ClipPOINT all[8];
  uint8_t allTypes[8];
  ASSERT_EQ(reader.GetClipPath(all, allTypes, 1 << 24, 1 << 24), 4);
  EXPECT_EQ(all[3].y, 1 << 22);
  EXPECT_EQ(allTypes[3], 4);

  // A count beyond the file is refused at open, not read past the end.
  std::vector<uint8_t> lying = bytes;
  // Eight bytes a point times this count is 0 in 32 bits, so a check in that width would miss it.
  Put32(lying, 52, 0x40000000);
  EXPECT_EQ(reader.Open(lying), kReaderDamaged);
  // The count is put back so that only the offset is wrong. The path takes 4 + 32 bytes, and
  // 0xFFFFFFF0 + 36 wraps to 20 in 32 bits, which would seem to lie inside the file.
  Put32(lying, 52, 4);
  Put32(lying, 56, 0xFFFFFFF0);
  EXPECT_EQ(reader.Open(lying), kReaderDamaged);
}

// The result is the difference in the highest field that differs, not just a sign: January 31
// against March 1 gives -2 from the months, whatever the days say.
TEST(PreviewReader, CompareFileTimesFieldByField) {
  // Packs a DOS date and time; s2 counts steps of two seconds, so 29 stands for 58.
  auto dos = [](uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s2) {
    return (y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s2;
  };
  EXPECT_EQ(CompareFileTimes(dos(2001, 3, 4, 5, 6, 7), dos(2001, 3, 4, 5, 6, 7)), 0);
  EXPECT_EQ(CompareFileTimes(dos(2001, 3, 4, 5, 7, 0), dos(2001, 3, 4, 5, 6, 29)), 1);
  EXPECT_EQ(CompareFileTimes(dos(2001, 1, 31, 23, 59, 29), dos(2001, 3, 1, 0, 0, 0)), -2);
  EXPECT_EQ(CompareFileTimes(dos(2010, 1, 1, 0, 0, 0), dos(2001, 12, 31, 0, 0, 0)), 9);
}

class OpenPictureOrPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("cv_preview_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    picture_ = (dir_ / "pic.bmp").string();
    preview_ = (dir_ / "pic._bp").string();
    // These five bytes are no decodable bitmap; the tests only compare them as bytes.
    Write(picture_, {'B', 'M', 1, 2, 3});
    Write(preview_, PreviewFILE{.width = 1, .height = 1, .form = 3, .rows = {1, 2, 3}}.Bytes());
    const auto now = std::filesystem::last_write_time(picture_);
    std::filesystem::last_write_time(picture_, now);
    // With equal times the preview still counts as up to date, which the first test relies on.
    std::filesystem::last_write_time(preview_, now);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written before a
    // caller sets the file's time. An existing file is replaced.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::filesystem::path dir_;
  std::string picture_, preview_;
};

TEST_F(OpenPictureOrPreviewTest, AnUpToDatePreviewStandsInOffThePage) {
  // The type goes in as the picture's own reader and comes back as the one that fits the returned
  // bytes.
  int32_t type = 2;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(OpenPictureOrPreview(picture_, &type, false, &bytes), 0);
  EXPECT_EQ(type, kPreviewReaderIndex);
  DecodedPIXELS out;
  ASSERT_EQ(DecodePictureBytes(bytes, type, &out), kReaderOk);
  EXPECT_EQ(out.pixels, std::vector<uint32_t>{0x030201});
}

TEST_F(OpenPictureOrPreviewTest, FullPicturesOnThePageAndStaleOrForeignPreviewsIgnored) {
  const std::vector<uint8_t> picture = {'B', 'M', 1, 2, 3};
  int32_t type = 2;
  std::vector<uint8_t> bytes;
  // Display mode 2: page drawing reads the picture itself.
  ASSERT_EQ(OpenPictureOrPreview(picture_, &type, true, &bytes), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(bytes, picture);

  // One minute older than the picture makes the preview stale.
  std::filesystem::last_write_time(preview_, std::filesystem::last_write_time(picture_) - std::chrono::minutes(1));
  ASSERT_EQ(OpenPictureOrPreview(picture_, &type, false, &bytes), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(bytes, picture);

  Write(preview_, PreviewFILE{.signature = kPreviewSignatureClip, .width = 1, .height = 1, .form = 3,
                              .rows = {1, 2, 3}}.Bytes());
  // Rewriting changed the file's time, so it is set newer than the picture; only the clip
  // signature is then left as a reason to ignore the preview.
  std::filesystem::last_write_time(preview_, std::filesystem::last_write_time(picture_) + std::chrono::minutes(1));
  ASSERT_EQ(OpenPictureOrPreview(picture_, &type, false, &bytes), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(bytes, picture);

  EXPECT_EQ(OpenPictureOrPreview((dir_ / "none.bmp").string(), &type, false, &bytes), -1);
  EXPECT_EQ(OpenPictureOrPreview("", &type, false, &bytes), -1);
}

}  // namespace
