/*
 * Draws rectangles filled with a picture onto a small grey page and reads the pixels back. The
 * fixture builds a temporary title folder and a separate current directory, writes tiny bitmaps
 * into both and registers a document that points at the title. Drawing looks the picture up by
 * name through that registered document, so the tests cover lookup, tiling, scaling, the
 * placeholder and the mask pass.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "model/corvanedoc.h"
#include "shapes/draw_paths.h"
#include "shapes/picture_fill.h"
#include "shapes/shaperect.h"

namespace {

namespace fs = std::filesystem;

// A 24-bit BMP of w x h pixels (top row first in `pixels`, 0x00RRGGBB).
void WriteBmp(const fs::path& path, int w, int h, const std::vector<uint32_t>& pixels) {
  // Rows are padded to a multiple of 4 bytes: two pixels take 6 bytes and are stored in 8.
  int stride = (w * 3 + 3) & ~3;
  std::vector<uint8_t> b(54 + size_t(stride) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With a positive height the format stores the bottom row first, so file row 0 comes from
      // the last row of `pixels`. Each pixel is written blue, green, red.
      uint32_t p = pixels[size_t((h - 1 - y) * w + x)];
      uint8_t* q = &b[54 + size_t(y) * stride + 3 * x];
      q[0] = uint8_t(p), q[1] = uint8_t(p >> 8), q[2] = uint8_t(p >> 16);
    }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

constexpr uint32_t kTile[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030};
// The page colour must differ from the four tile colours, or an untouched pixel could pass for a
// drawn one.
constexpr uint32_t kPage = 0x777777;

class PictureFill : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("cvshapes-fill-" + std::to_string(getpid()));
    fs::create_directories(root_ / "title" / "Images");
    fs::create_directories(root_ / "cwd");
    WriteBmp(root_ / "title" / "Images" / "Tile.bmp", 2, 2, {kTile, kTile + 4});
    WriteBmp(root_ / "cwd" / "here.bmp", 2, 2, {kTile, kTile + 4});
    std::ofstream(root_ / "title" / "Images" / "notes.gif") << "not a picture this reader knows";
    doc_.titleScript->MainDir = (root_ / "title").string() + "\\";
    doc_.titleScript->ImageDir = "Images";
    // The old directory has to be saved before the switch, because TearDown returns to it.
    oldCwd_ = fs::current_path();
    fs::current_path(root_ / "cwd");
    SetFillPictureDocument(&doc_);
  }
  void TearDown() override {
    // The document is unregistered while doc_ still exists, and the current directory is left
    // before the tree that contains it is deleted.
    SetFillPictureDocument(nullptr);
    fs::current_path(oldCwd_);
    fs::remove_all(root_);
  }

  // A borderless rectangle (10, 10)-(40, 30) with a picture fill, drawn on a grey page.
  platform::Surface Draw(const std::string& name, int32_t cellW = 0, int32_t cellH = 0) {
    ShapeRECT s(10, 10, 40, 30);
    // Without a pen no border covers the outer pixels, so the tests can check the fill right up to
    // the edge of the box.
    s.PenLineType = 0;
    s.Fill->Type = kFillPicture;
    s.Fill->Name = name;
    s.Fill->Cell->W = cellW;
    s.Fill->Cell->H = cellH;
    platform::Surface page(60, 50, kPage);
    SoftDC dc(&page);
    s.Draw(&dc, 0, 0);
    EXPECT_EQ(s.Fill->Cell->W, cellW);  // the call's eighths are given back
    EXPECT_EQ(s.Fill->Cell->H, cellH);
    return page;
  }

  fs::path root_, oldCwd_;
  CorvaneDoc doc_;
};

TEST_F(PictureFill, TilesTheTitlesPictureFromTheFillBoxCorner) {
  platform::Surface page = Draw("tile.bmp");  // the file's letter case differs
  EXPECT_EQ(page.at(9, 20), kPage);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 40; ++x)
      ASSERT_EQ(page.at(x, y), kTile[((y - 10) % 2) * 2 + (x - 10) % 2]) << x << "," << y;
}

TEST_F(PictureFill, ACellSizeScalesThePicture) {
  platform::Surface page = Draw("Tile.bmp", 4, 6);
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 40; ++x)
      ASSERT_EQ(page.at(x, y), kTile[(((y - 10) % 6) / 3) * 2 + ((x - 10) % 4) / 2]) << x << "," << y;
}

TEST_F(PictureFill, NamesAreFoundInTheTitleFoldersOnly) {
  // a picture in the current directory is not the title's
  platform::Surface page = Draw("here.bmp");
  // A name that is not found leaves the box unpainted, unlike a file that is found but cannot be
  // read, which gets the placeholder.
  EXPECT_EQ(page.at(20, 20), kPage);
  SetFillPictureDocument(nullptr);
  page = Draw("Tile.bmp");
  EXPECT_EQ(page.at(20, 20), kPage);
}

TEST_F(PictureFill, APictureTheReaderCannotOpenShowsThePlaceholder) {
  platform::Surface page = Draw("notes.gif");
  int drawn = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 40; ++x) drawn += page.at(x, y) != kPage;
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(page.at(45, 20), kPage);
}

// A picture wider than a surface can hold (once a silently empty surface written through a
// null row) shows the placeholder too.
TEST_F(PictureFill, APictureTooLargeForASurfaceShowsThePlaceholder) {
  const int wide = platform::kMaxSurfaceSide + 1;
  WriteBmp(root_ / "title" / "Images" / "Wide.bmp", wide, 1, std::vector<uint32_t>(size_t(wide), kTile[0]));
  platform::Surface page = Draw("Wide.bmp");
  int drawn = 0;
  // The picture is entirely kTile[0], so leaving that colour out of the count means that a partly
  // drawn picture cannot pass as the placeholder.
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 40; ++x) drawn += page.at(x, y) != kPage && page.at(x, y) != kTile[0];
  EXPECT_GT(drawn, 0);
  EXPECT_EQ(page.at(45, 20), kPage);
}

TEST_F(PictureFill, TheMaskPassFillsThePictureSolid) {
  ShapeRECT s(10, 10, 40, 30);
  s.Fill->Type = kFillPicture;
  s.Fill->Name = "Tile.bmp";
  s.Fill->Cell->W = 5;
  MaskBITMAP a, o;
  s.BuildMasks(&a, &o, 0);
  ASSERT_TRUE(a && o);
  EXPECT_EQ(a->at(a->width() / 2, a->height() / 2), 0u);
  // The mask pass must hand the fill back as it was, with its picture type and cell width intact,
  // because the same shape is drawn again later with them.
  EXPECT_EQ(s.Fill->Type, kFillPicture);
  EXPECT_EQ(s.Fill->Cell->W, 5);
}

}  // namespace
