/*
 * Checks the GIF player with small files built byte by byte, whose expected pixels follow from the
 * data written, and with files made by ImageMagick, judged against giflib. One further comparison
 * sets a hand-made file's composited frames against ImageMagick's output for it. A test writes its
 * file to the temporary folder, opens it, decodes the first frame with Rewind and later ones with
 * DecodeNext, then reads single pixels through helpers that hide the bottom-up row order.
 * Comparisons that need convert or giflib skip themselves when it is missing.
 */
#include "media/giffile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/win.h"
#include "tests/media/gifwriter.h"

#ifdef CV_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

using namespace giftest;

// The process id keeps test processes running at the same time from overwriting each other's
// files. Within one process the name alone tells files apart, so a test removes its file before
// the name is used again.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "cv_gif_" + std::to_string(getpid()) + "_" + name;
}

// A file that cannot be created is reported with EXPECT rather than ASSERT, because gtest's fatal
// assertions only compile in functions returning void. The path is returned even then, and the
// caller's Open fails on it.
std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  const std::string path = TempPath(name);
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Rows are stored bottom-up, RowBytes apart, while tests count y from the top. On a screen 4 lines
// high, y = 0 reads stored row 3 and y = 3 reads stored row 0.
uint8_t PixelAt(GifFILE& g, int x, int y) { return g.Pixels()[size_t(g.ScreenHeight() - 1 - y) * g.RowBytes() + x]; }
// The mask has the same row order and row length as the picture, so the same offset serves both.
uint8_t MaskAt(GifFILE& g, int x, int y) { return g.MaskPixels()[size_t(g.ScreenHeight() - 1 - y) * g.RowBytes() + x]; }

// Red, green, blue triples: index 0 is black, 1 red, 2 green, 3 blue. The 12 bytes fill a
// four-entry table exactly, so Header adds no padding.
const std::vector<uint8_t> kFourColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// True only for exit status 0. A tool that is not installed makes the shell return a non-zero
// status, so it counts as a failure like any other.
bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveConvert() {
  // The static runs the probe once per process; later calls reuse the answer instead of starting
  // convert again.
  static const bool have = RunTool("convert -version");
  return have;
}

// ---- Hand-made files -------------------------------------------------------------------------

TEST(GifFile, VersionsAndOpenErrors) {
  // The letters of the signature may be lower case. A right signature with an unknown version and
  // a wrong signature give different errors.
  struct Case {
    const char* version;
    int result;
  } cases[] = {{"GIF89a", kGifOk}, {"gif87a", kGifOk}, {"GIF88a", kGifBadVersion}, {"JIF89a", kGifNotGif}};
  for (const Case& c : cases) {
    // Only a header and the closing semicolon are written, so kGifOk here also shows that Open
    // does not ask for an image.
    const std::string path = WriteTemp("v.gif", Join({Header(2, 2, kFourColours, 0, c.version)}));
    GifFILE g;
    EXPECT_EQ(g.Open(path.c_str(), false, -1), c.result) << c.version;
    std::remove(path.c_str());
  }
  GifFILE missing;
  EXPECT_EQ(missing.Open(TempPath("none.gif").c_str(), false, -1), kGifCannotOpen);
  // Six signature bytes and one byte of the screen width: the version is readable, but the file
  // ends inside the screen description.
  const std::string path = WriteTemp("short.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 4});
  GifFILE shortFile;
  EXPECT_EQ(shortFile.Open(path.c_str(), false, -1), kGifEnded);
  std::remove(path.c_str());
}

TEST(GifFile, DelaysInMilliseconds) {
  // Delays of 0 and 2 hundredths both come out as 20 ms, while 3 gives 30 ms. Speed divides the
  // delay, so 100 ms at 200 percent is 50 ms, and a speed of 0 acts like 100.
  struct Case {
    int hundredths, speed;
    int32_t delayMs;
  } cases[] = {{0, 100, 20}, {2, 100, 20}, {3, 100, 30}, {10, 100, 100}, {10, 200, 50}, {10, 0, 100}};
  for (const Case& c : cases) {
    const std::string path =
        WriteTemp("d.gif", Join({Header(2, 1, kFourColours), GraphicControl(1, c.hundredths), Image({0, 0, 2, 1, {1, 2}})}));
    GifFILE g;
    ASSERT_EQ(g.Open(path.c_str(), false, -1), kGifOk);
    g.SetSpeedPercent(c.speed);
    ASSERT_EQ(g.Rewind(nullptr), kGifOk);
    // The frame is due once its delay has passed since the decode.
    const int32_t t = g.FrameTimeOut();
    // FrameTimeOut is negative while the frame is not yet due. Up to 2 ms may have gone by since
    // Rewind decoded it, so a 30 ms delay may read anywhere from -30 to -28.
    EXPECT_GE(-t, c.delayMs - 2) << c.hundredths << " at " << c.speed;
    EXPECT_LE(-t, c.delayMs) << c.hundredths << " at " << c.speed;
    std::remove(path.c_str());
  }
}

// 16 lines interlaced: stored lines 0, 8, then 4, 12, then 2, 6, 10, 14, then the odd lines.
TEST(GifFile, InterlacedLinesGoToTheirPasses) {
  // Each stored pixel holds the number of the line it belongs to. After correct reordering the
  // pixel on line y therefore equals y, and a misplaced line names where it came from.
  const int order[16] = {0, 8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15};
  Bytes stored;
  for (int line : order) stored.push_back(uint8_t(line));
  std::vector<uint8_t> grey;
  for (int i = 0; i < 16; ++i) grey.insert(grey.end(), {uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)});
  ImagePART im{0, 0, 1, 16, stored, true};
  const std::string path = WriteTemp("i.gif", Join({Header(1, 16, grey), Image(im)}));
  GifFILE g;
  ASSERT_EQ(g.Open(path.c_str(), false, -1), kGifOk);
  ASSERT_EQ(g.Rewind(nullptr), kGifOk);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(PixelAt(g, 0, y), y);
  std::remove(path.c_str());
  // Fewer lines than a pass step: the passes past the last line are left out.
  ImagePART shortIm{0, 0, 1, 3, {0, 2, 1}, true};
  const std::string path3 = WriteTemp("i3.gif", Join({Header(1, 3, grey), Image(shortIm)}));
  GifFILE g3;
  ASSERT_EQ(g3.Open(path3.c_str(), false, -1), kGifOk);
  ASSERT_EQ(g3.Rewind(nullptr), kGifOk);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(PixelAt(g3, 0, y), y);
  std::remove(path3.c_str());
}

// Transparency, the mask, disposal to the background, restoring the previous picture, and an
// image reaching past the screen, frame by frame.
TEST(GifFile, CompositingAndDisposal) {
  const int w = 6, h = 4;
  const Bytes full(size_t(w) * h, 1);
  const std::string path = WriteTemp(
      "c.gif", Join({Header(w, h, kFourColours, 0), GraphicControl(1, 10), Image({0, 0, w, h, full}),
                     // index 3 is transparent: the 1s below stay
                     GraphicControl(2, 10, 3), Image({1, 1, 2, 2, {2, 3, 3, 2}}),
                     GraphicControl(3, 10), Image({3, 0, 2, 2, {3, 3, 3, 3}}),
                     GraphicControl(1, 10), Image({4, 2, 5, 5, Bytes(25, 2)})}));
  GifFILE g;
  ASSERT_EQ(g.Open(path.c_str(), true, RGB(0, 255, 0)), kGifOk);  // key: index 2
  RECT r{};
  ASSERT_EQ(g.Rewind(&r), kGifOk);
  EXPECT_EQ(g.KeyIndex(), 2);
  ASSERT_EQ(g.DecodeNext(0, &r), kGifOk);
  EXPECT_EQ(PixelAt(g, 1, 1), 2);
  EXPECT_EQ(PixelAt(g, 2, 1), 1);  // transparent pixel keeps the frame below
  // The mask is 1 where the composited pixel has the key index. At (1,1) the image wrote index 2;
  // at (2,1) the index 1 underneath shows through, so the mask is 0.
  EXPECT_EQ(MaskAt(g, 1, 1), 1);
  EXPECT_EQ(MaskAt(g, 2, 1), 0);
  // The rectangle excludes its right and bottom edges: an image 2 wide at x = 1 gives left 1 and
  // right 3.
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.right, 3);
  // Disposal 2 of the second image clears its area to the background; the repaint covers both.
  ASSERT_EQ(g.DecodeNext(0, &r), kGifOk);
  EXPECT_EQ(PixelAt(g, 1, 1), 0);
  EXPECT_EQ(PixelAt(g, 2, 2), 0);
  EXPECT_EQ(PixelAt(g, 3, 0), 3);
  // The repaint is the union of the cleared area (1,1)-(3,3) and the new image (3,0)-(5,2), which
  // gives left 1, right 5 and bottom 3.
  EXPECT_EQ((RECT{r.left, r.top, r.right, r.bottom}.left), 1);
  EXPECT_EQ(r.right, 5);
  EXPECT_EQ(r.bottom, 3);
  // Disposal 3 brings back what was under the third image; the fourth is clipped to the screen.
  ASSERT_EQ(g.DecodeNext(0, &r), kGifOk);
  EXPECT_EQ(PixelAt(g, 3, 0), 1);
  EXPECT_EQ(PixelAt(g, 4, 1), 1);
  EXPECT_EQ(PixelAt(g, 5, 3), 2);
  // The restored area (3,0)-(5,2) joins the fourth image, whose (4,2)-(9,7) is cut to (6,4), so
  // the union ends at the screen's own edges.
  EXPECT_EQ(r.right, w);
  EXPECT_EQ(r.bottom, h);
  EXPECT_EQ(g.DecodeNext(0, &r), kGifEnded);
  EXPECT_TRUE(g.Ended());
  // Rewind must compose from scratch: (1,1) is 1 again, not the 2 of the second image or the 0 its
  // disposal left.
  ASSERT_EQ(g.Rewind(&r), kGifOk);
  EXPECT_FALSE(g.Ended());
  EXPECT_EQ(PixelAt(g, 1, 1), 1);
  std::remove(path.c_str());
}

// Damaged LZW data gives its error, never a write outside the tables or the frame.
TEST(GifFile, DamagedCodeStreams) {
  // Builds image data from chosen codes: the minimum code size byte, then the packed codes in
  // sub-blocks. Nothing checks the codes, which is what lets the cases below be invalid.
  const auto stream = [](int m, const std::vector<std::pair<int, int>>& codes) {
    BitPACKER p;
    for (auto [code, size] : codes) p.Put(code, size);
    Bytes out{uint8_t(m)};
    const Bytes blocks = p.SubBlocks();
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
  };
  const auto file = [](const Bytes& data) {
    Bytes b = Header(4, 4, kFourColours);
    // The image description covers the whole 4 x 4 screen, without a colour table of its own and
    // not interlaced.
    b.insert(b.end(), {',', 0, 0, 0, 0, 4, 0, 4, 0, 0});
    b.insert(b.end(), data.begin(), data.end());
    b.push_back(';');
    return b;
  };
  // Codes past the next free one, and a first code after a clear that names an entry not made.
  std::vector<std::pair<int, int>> past = {{4, 3}, {1, 3}, {7, 3}};
  // With minimum size 2, code 4 clears, 5 ends and 6 is the first free entry. In the stream above,
  // 7 comes when 6 is next, so it lies one past the code that could be made. Here 6 follows the
  // clear directly, with no earlier code to build it from.
  std::vector<std::pair<int, int>> firstAfterClear = {{4, 3}, {6, 3}};
  // 4096 entries made and more codes after: the table stays full, nothing is written past it.
  std::vector<std::pair<int, int>> full = {{256, 9}};
  // These follow the decoder's table: 256 clears, 257 ends, and the first new entry is 258 in
  // 9-bit codes.
  int size = 9, next = 258;
  // The first code makes no entry and each later one makes one, until 3838 have filled 258 to
  // 4095; the remaining 1161 codes meet a full table. The width grows when next reaches 512, 1024
  // and 2048 and then stays at 12. Keeping i % 200 below 256 makes each code a plain pixel. The
  // 5000 pixels also far exceed the 16 the frame can hold.
  for (int i = 0; i < 5000; ++i) {
    full.push_back({i % 200, size});
    if (i > 0 && next < 4096 && ++next == (1 << size) && size < 12) ++size;
  }
  full.push_back({257, size});
  struct Case {
    const char* name;
    Bytes data;
    int result;
  } cases[] = {
      {"code past the table", stream(2, past), kGifBadCode},
      {"first code after a clear", stream(2, firstAfterClear), kGifBadCode},
      {"minimum code size 12", Bytes{12, 1, 0, 0}, kGifBadCode},
      {"full table", stream(8, full), kGifOk},
      {"no terminator after the end code", Bytes{2, 1, 0x2C}, kGifNoTerminator},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTemp("bad.gif", file(c.data));
    GifFILE g;
    // Open succeeds for each damaged file, since the image data is first read by Rewind, which
    // must return the error.
    ASSERT_EQ(g.Open(path.c_str(), true, RGB(0, 0, 0)), kGifOk) << c.name;
    EXPECT_EQ(g.Rewind(nullptr), c.result) << c.name;
    std::remove(path.c_str());
  }
}

// ---- ImageMagick files against giflib --------------------------------------------------------

#ifdef CV_HAVE_GIFLIB
struct SlurpedIMAGE {
  int left, top, width, height;
  std::vector<uint8_t> indexes;
  bool transparent;
};

// Returns giflib's view of the file as plain copies, taken before DGifCloseFile frees the
// originals. A file that cannot be opened or read gives an empty list, which the caller treats as
// a failure.
std::vector<SlurpedIMAGE> Slurp(const std::string& path) {
  std::vector<SlurpedIMAGE> images;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return images;
  if (DGifSlurp(gif) == GIF_OK)
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& s = gif->SavedImages[i];
      GraphicsControlBlock gcb{};
      // The return value can be ignored: giflib sets the block to its defaults, with no
      // transparent colour, before it looks for an extension.
      DGifSavedExtensionToGCB(gif, i, &gcb);
      const size_t n = size_t(s.ImageDesc.Width) * size_t(s.ImageDesc.Height);
      images.push_back({s.ImageDesc.Left, s.ImageDesc.Top, s.ImageDesc.Width, s.ImageDesc.Height,
                        std::vector<uint8_t>(s.RasterBits, s.RasterBits + n), gcb.TransparentColor != NO_TRANSPARENT_COLOR});
    }
  DGifCloseFile(gif, &error);
  return images;
}
#endif

struct MagickCASE {
  const char* name;
  const char* arguments;  // convert's, before the output file
};

const MagickCASE kMagickCases[] = {
    {"frames", "-delay 10 -size 37x21 gradient:red-blue -size 37x21 radial-gradient:yellow-navy -size 37x21 pattern:checkerboard"},
    {"interlaced", "-delay 2 -size 40x19 gradient:green-white -size 40x19 pattern:hexagons -interlace GIF"},
    {"local palettes", "-delay 5 -size 33x17 xc:red -size 33x17 gradient:black-yellow -size 33x17 plasma:fractal -seed 3"},
    {"offsets", "-delay 10 -size 30x20 xc:blue ( -size 9x7 gradient:white-red -repage +11+5 ) ( -size 5x13 pattern:gray50 -repage +2+3 )"},
    {"large", "-size 300x200 gradient:red-blue -size 300x200 plasma:fractal -seed 1"},
};

class GifMagickTest : public testing::TestWithParam<MagickCASE> {};

TEST_P(GifMagickTest, ImageIndexesEqualGiflibs) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
#ifndef CV_HAVE_GIFLIB
  GTEST_SKIP() << "giflib (libgif-dev) is not installed";
#else
  const std::string path = TempPath("magick.gif");
  std::string arguments = GetParam().arguments;
  // Parentheses group images for convert; the shell must pass them through.
  std::string quoted;
  // Each parenthesis gets a backslash, so "( -size" reaches the shell as "\( -size"; unescaped,
  // the shell would take it as a subshell and fail.
  for (char c : arguments) {
    if (c == '(' || c == ')') quoted += '\\';
    quoted += c;
  }
  arguments = quoted;
  ASSERT_TRUE(RunTool("convert " + arguments + " " + path));
  const std::vector<SlurpedIMAGE> theirs = Slurp(path);
  ASSERT_FALSE(theirs.empty());
  GifFILE g;
  ASSERT_EQ(g.Open(path.c_str(), false, -1), kGifOk);
  for (size_t i = 0; i < theirs.size(); ++i) {
    RECT r{};
    ASSERT_EQ(i == 0 ? g.Rewind(&r) : g.DecodeNext(0, &r), kGifOk) << "image " << i;
    const SlurpedIMAGE& s = theirs[i];
    // A transparent pixel would show the frame below instead of its own index, so the comparison
    // holds only for images without one.
    ASSERT_FALSE(s.transparent);
    // The position is the image's offset plus the pixel's place in it. Pixels beyond the screen
    // are passed over, as the player has no place for them.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.left + x < g.ScreenWidth() && s.top + y < g.ScreenHeight()) {
          ASSERT_EQ(PixelAt(g, s.left + x, s.top + y), s.indexes[size_t(y) * s.width + x])
              << "image " << i << " at " << x << "," << y;
        }
  }
  RECT r{};
  // The player must also stop where giflib did, with no image left over.
  EXPECT_EQ(g.DecodeNext(0, &r), kGifEnded);
  std::remove(path.c_str());
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, GifMagickTest, testing::ValuesIn(kMagickCases),
                         [](const testing::TestParamInfo<MagickCASE>& info) {
                           // gtest accepts only letters, digits and underscores in parameter
                           // names, so "local palettes" becomes "local_palettes".
                           std::string n = info.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

// With one disposal method (keep) and transparent pixels, each composited frame equals
// ImageMagick's -coalesce of the same file. The file has one global colour table: the player
// keeps one 8-bit frame with one colour table, which a local table would replace for the whole
// frame (ImageMagick writes local tables, so the file is made here).
TEST(GifFile, CompositedFramesEqualCoalesce) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  std::vector<uint8_t> palette;
  // The 16 colours differ from one another, so comparing colours is as strict as comparing
  // indexes.
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * 5)});
  const auto pattern = [](int w, int h, int seed) {
    Bytes p(size_t(w) * h);
    // Stepping by 7 modulo 16 makes neighbouring pixels differ, and the row number and seed shift
    // the pattern. For w = 7 and seed 3, pixel 0 is 3 and the first pixel of the next row is (49 +
    // 1 + 3) % 16 = 5.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 7 + i / size_t(w) + seed) % 16);
    return p;
  };
  ImagePART interlaced{15, 2, 7, 9, pattern(7, 9, 3), true};
  const std::string path = WriteTemp(
      "coalesce.gif", Join({Header(24, 16, palette, 0), GraphicControl(1, 10), Image({0, 0, 24, 16, pattern(24, 16, 0)}),
                            GraphicControl(1, 10, 5), Image({3, 4, 10, 8, pattern(10, 8, 1)}),
                            GraphicControl(1, 10, 0), Image(interlaced)}));
  const std::string rgb = TempPath("coalesce.rgb");
  ASSERT_TRUE(RunTool("convert " + path + " -coalesce -depth 8 rgb:" + rgb));
  FILE* f = std::fopen(rgb.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> all;
  // The int keeps EOF apart from a data byte of 255.
  for (int c; (c = std::fgetc(f)) != EOF;) all.push_back(uint8_t(c));
  std::fclose(f);
  GifFILE g;
  ASSERT_EQ(g.Open(path.c_str(), false, -1), kGifOk);
  // A 24 x 16 frame takes 1152 bytes, and the frames follow each other without headers, so three
  // frames must make exactly 3456.
  const size_t frameBytes = size_t(g.ScreenWidth()) * g.ScreenHeight() * 3;
  ASSERT_EQ(all.size() % frameBytes, 0u);
  ASSERT_EQ(all.size() / frameBytes, 3u);
  for (size_t k = 0; k < all.size() / frameBytes; ++k) {
    RECT r{};
    ASSERT_EQ(k == 0 ? g.Rewind(&r) : g.DecodeNext(0, &r), kGifOk);
    for (int y = 0; y < g.ScreenHeight(); ++y)
      for (int x = 0; x < g.ScreenWidth(); ++x) {
        const RGBQUAD& q = g.Colours()[PixelAt(g, x, y)];
        const uint8_t* want = all.data() + k * frameBytes + (size_t(y) * g.ScreenWidth() + x) * 3;
        ASSERT_EQ((std::vector<int>{q.rgbRed, q.rgbGreen, q.rgbBlue}), (std::vector<int>{want[0], want[1], want[2]}))
            << "frame " << k << " at " << x << "," << y;
      }
  }
  std::remove(path.c_str());
  std::remove(rgb.c_str());
}

}  // namespace
