// The media-bearing objects: picture kinds by extension, the picture cache's sharing and limits,
// and what the frame, buttons and placeholders draw.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "examples/demo_pictures.h"
#include "player/playerdc.h"
#include "media/imagecache.h"
#include "shapes/media_draw.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"
#include "shapes/shape_media.h"

namespace {

// The extension is passed to ImageFormatOfPath as it stands, and a kind of -1 means that no
// picture format matches.
struct KindCASE {
  const char* extension;
  int32_t kind;
};

// Case is ignored and the whole text has to match: ".bm" is too short, ".bmpx" too long, and
// "x.bmp" fails because it does not begin with the dot. A result of 0, as for ".tif", is a match
// and must not be read as "none".
constexpr KindCASE kKinds[] = {
    {".bmp", kPictureKindBmp}, {".BMP", kPictureKindBmp}, {".Dib", kPictureKindBmp}, {".wmf", kPictureKindWmf},
    {".emf", kPictureKindEmf}, {".jpg", 1},  {".jpeg", 1}, {".bm", -1},  {".b", -1}, {".", -1}, {"", -1},
    {".bmpx", -1},             {".tif", 0},  {"x.bmp", -1},
};

TEST(ImageFormatOfPath, WholeExtensionsOnly) {
  for (const KindCASE& c : kKinds) EXPECT_EQ(ImageFormatOfPath(c.extension), c.kind) << c.extension;
  EXPECT_EQ(ImageFormatOfPath(nullptr), -1);
}

TEST(ImageFormatOfPath, ListsFromTheResourcesReplaceTheDefaults) {
  // The result is one less than the number paired with the matching filter: "*.abc" is paired with
  // 10 and gives 9. The "*.*" entry does not make ".bmp" known, so it gives -1 while these lists
  // are set.
  SetPictureFormatLists({{"All|*.*", "Only|*.abc"}, {0, 10}});
  EXPECT_EQ(ImageFormatOfPath(".abc"), 9);
  EXPECT_EQ(ImageFormatOfPath(".bmp"), -1);
  // The lists outlive this test, so they are cleared here; otherwise later tests in the process
  // would find ".bmp" unknown.
  ClearPictureFormatLists();
  EXPECT_EQ(ImageFormatOfPath(".bmp"), kPictureKindBmp);
}

class PictureCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterShapeClasses();
    RegisterTextClasses();
    InstallImageCache();
  }
  void SetUp() override {
    // One folder a test process: the suite's tests run side by side and each writes the picture.
    folder_ = ::testing::TempDir() + "picture_cache_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    // One flat colour, so that any pixel of a stretched copy has the same known value. A failure
    // here keeps the test body from running.
    ASSERT_TRUE(WriteBmpFile(folder_ + "/p.bmp", 4, 4, [](int, int) { return 0x00112233u; }));
  }
  void TearDown() override {
    // The shapes local to a test are gone by now and have given up their references. Emptying the
    // cache lets the next test count its entries from zero.
    EmptyImageCaches();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // Sizes are in pixels and stored in eighths, so 10 becomes 80. With dispAttr 1 the picture is
  // stretched to the box, with 0 it keeps its own 4 x 4 size.
  std::unique_ptr<ShapeIMAGE> Picture(int w, int h, int dispAttr = 1, int transparent = 0) {
    auto p = std::make_unique<ShapeIMAGE>();
    p->Right = w * 8;
    p->Bottom = h * 8;
    p->FileName = folder_ + "/p.bmp";
    p->DispAttr = dispAttr;
    p->Transparent = transparent;
    return p;
  }
  std::string folder_;
};

TEST_F(PictureCacheTest, SamePictureIsSharedAndCopiesKeepCountsBalanced) {
  auto a = Picture(10, 10), b = Picture(10, 10);
  a->AcquireImage(nullptr);
  b->AcquireImage(nullptr);
  ASSERT_NE(a->image, nullptr);
  EXPECT_EQ(a->image, b->image);
  EXPECT_EQ(a->image->refCount, 2);
  EXPECT_EQ(PictureCache().count, 1);
  {
    // A copied shape holds a reference of its own and gives it back when the block ends: 2, 3,
    // then 2 again.
    ShapeIMAGE copy;
    copy.CopyFrom(*a);
    EXPECT_EQ(copy.image, a->image);
    EXPECT_EQ(a->image->refCount, 3);
  }
  EXPECT_EQ(a->image->refCount, 2);
  // For a stretched picture the box size is part of what identifies the entry, so the same file at
  // 20 x 10 gets a second one.
  auto other = Picture(20, 10);
  other->AcquireImage(nullptr);
  EXPECT_NE(other->image, a->image);
  // Natural size: shared whatever the boxes.
  auto n1 = Picture(10, 10, 0), n2 = Picture(30, 30, 0);
  n1->AcquireImage(nullptr);
  n2->AcquireImage(nullptr);
  EXPECT_EQ(n1->image, n2->image);
  EXPECT_EQ(n1->image->drawnWidth, 4);
  a.reset();
  b.reset();
  // Three entries exist here: 10 x 10, 20 x 10 and natural size. Only the first has lost both its
  // holders, so the purge leaves two.
  PictureCache().PurgeUnused();
  EXPECT_EQ(PictureCache().count, 2);
}

// The limit lies between 1600 x 1600 = 2,560,000 pixels, still cached, and 1700 x 1600 =
// 2,720,000, refused unless the picture is transparent.
TEST_F(PictureCacheTest, HugePicturesAreCachedOnlyWhenTransparent) {
  auto big = Picture(1700, 1600);
  big->AcquireImage(nullptr);
  EXPECT_EQ(big->image, nullptr);
  auto keyed = Picture(1700, 1600, 1, 1);
  keyed->AcquireImage(nullptr);
  EXPECT_NE(keyed->image, nullptr);
  auto limit = Picture(1600, 1600);
  limit->AcquireImage(nullptr);
  EXPECT_NE(limit->image, nullptr);
}

// A picture too large to cache is decoded band by band into its box on each paint, stretched
// from its 4 x 4 pixels; nothing stays in the cache. The mask pass covers the whole box.
TEST_F(PictureCacheTest, HugePicturesAreDrawnBandByBandOnEachPaint) {
  auto big = Picture(1700, 1600);
  big->AcquireImage(nullptr);
  ASSERT_EQ(big->image, nullptr);
  platform::Surface s(1720, 1610, platform::MakePixel(255, 255, 255));
  HDC dc = platform::CreateSurfaceDC(&s);
  // The surface is not wiped between the passes, so black in the second one shows that the mask
  // painted over the picture's colour.
  for (int maskPass : {0, 1}) {
    PlayerDC context(&s, dc);
    big->Draw(&context, maskPass, 0);
    EXPECT_EQ(s.at(0, 0) & 0xFFFFFF, maskPass ? 0u : 0x112233u);
    EXPECT_EQ(s.at(1699, 1599) & 0xFFFFFF, maskPass ? 0u : 0x112233u);
    // Right and bottom edges are exclusive: 1700 * 8 / 8 puts the last column at 1699, and column
    // 1700 keeps the white background.
    EXPECT_EQ(s.at(1700, 1599) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(s.at(1699, 1600) & 0xFFFFFF, 0xFFFFFFu);
  }
  DeleteDC(dc);
  EXPECT_EQ(PictureCache().count, 0);
}

TEST_F(PictureCacheTest, NoExtensionGivesNoPicture) {
  for (const char* name : {"noextension", "dot."}) {
    auto p = Picture(10, 10);
    p->FileName = name;
    p->AcquireImage(nullptr);
    EXPECT_EQ(p->image, nullptr) << name;
  }
}

// Draws a shape on a white surface through the player's context.
platform::Surface DrawOn(DrawOBJ& shape, int w, int h, int maskPass = 0) {
  platform::Surface s(w, h, platform::MakePixel(255, 255, 255));
  HDC dc = platform::CreateSurfaceDC(&s);
  {
    // The inner block ends the context's life before the DC it was built on is deleted.
    PlayerDC context(&s, dc);
    shape.Draw(&context, maskPass, 0);
  }
  DeleteDC(dc);
  return s;
}

TEST(MediaShapes, FrameBevelsRaisedAndSunken) {
  for (int style : {0, 1}) {
    ObjectFRAME frame;
    frame.Left = frame.Top = 0;
    frame.Right = frame.Bottom = 40 * 8;
    frame.HasBorder = 0;
    frame.Style = style;
    platform::Surface s = DrawOn(frame, 40, 40);
    // The points tested below lie away from the corners, where light and dark sides meet.
    const platform::Pixel32 light = platform::MakePixel(255, 255, 255), dark = platform::MakePixel(0x60, 0x60, 0x60);
    // Outer bevel: top-left light when raised; inner bevel (4 px in) runs the other way.
    EXPECT_EQ(s.at(0, 10), style == 0 ? light : dark) << style;
    EXPECT_EQ(s.at(39, 10), style == 0 ? dark : light) << style;
    EXPECT_EQ(s.at(4, 20), style == 0 ? dark : light) << style;
    EXPECT_EQ(s.at(2, 20), platform::MakePixel(0xC0, 0xC0, 0xC0)) << style;  // middle band
    EXPECT_EQ(s.at(20, 20), platform::MakePixel(0xC0, 0xC0, 0xC0)) << style; // face
  }
}

TEST(MediaShapes, FrameMaskPassIsBlack) {
  ObjectFRAME frame;
  frame.Right = frame.Bottom = 40 * 8;
  platform::Surface s = DrawOn(frame, 40, 40, 1);
  for (auto [x, y] : {std::pair{0, 0}, {20, 20}, {2, 30}}) EXPECT_EQ(s.at(x, y), 0u) << x << "," << y;
}

TEST(MediaShapes, CheckBoxGlyphInASmallBoxAndOtherTypesDrawNothing) {
  HBITMAP glyphs = CreateButtonGlyphBitmap();
  SetButtonGlyphBitmap(glyphs);
  ShapeBUTTON check;
  check.ButtonType = 1;
  check.CurState = 1;
  check.Caption = "";
  check.Left = check.Top = 0;
  check.Right = check.Bottom = 10 * 8;
  platform::Surface s = DrawOn(check, 20, 20);
  EXPECT_EQ(s.at(2, 2), 0u);              // the glyph's outline corner
  EXPECT_EQ(s.at(5, 5), 0u);              // the check mark
  EXPECT_EQ(s.at(12, 12), platform::MakePixel(255, 255, 255));  // outside the 10 x 10 part
  ShapeBUTTON odd;
  odd.ButtonType = 3;
  odd.Right = odd.Bottom = 10 * 8;
  for (int pass : {0, 1}) {
    platform::Surface t = DrawOn(odd, 20, 20, pass);
    EXPECT_EQ(t.at(5, 5), platform::MakePixel(255, 255, 255)) << pass;
  }
  // The glyph bitmap is shared by the buttons, so it is detached before the handle is deleted.
  SetButtonGlyphBitmap(nullptr);
  DeleteObject(glyphs);
}

TEST(MediaShapes, FlashWithAnEmptyFrameDrawsNothing) {
  ObjectFLASH flash;
  // Equal left and right edges make the box empty; its pixel bounds then report -1 as the left
  // edge.
  flash.Right = flash.Left;
  platform::Surface s = DrawOn(flash, 20, 20);
  EXPECT_EQ(s.at(0, 0), platform::MakePixel(255, 255, 255));
  EXPECT_EQ(flash.GetBoundsPixels().left, -1);
}

}  // namespace
