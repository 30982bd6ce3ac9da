// Label text and the user-interface font on GDI devices, and the Windows-font text hook's batches.
#include "graphics/gdi/labeltext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "graphics/gdi/charcode.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/uifont.h"
#include "graphics/gdi/windc.h"
#include "graphics/core/workarena.h"
#include "platform/gdi/memorydc.h"

namespace {

namespace fs = std::filesystem;
using platform::Surface;

// InGenerated puts this folder in front of a bare file name, and the Labels fixture installs it as
// the hook that tells the font code where its files are.
const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";
std::string InGenerated(const char* name) { return kGenerated + "/" + name; }

// The bitmap starts out white, so a pixel with another value counts as ink in the tests below.
// pixels() reads the bitmap anew on each call; a surface taken before a drawing call doesn't show
// it.
struct Target {
  MemoryDC dc;
  Target(int w, int h)
      : dc(nullptr, platform::CreateBitmapFromSurface(Surface(w, h, 0xFFFFFF)), MemoryDC::BitmapOwner::kContext) {}
  Surface pixels() const { return platform::BitmapToSurface(dc.bitmap()); }
};

// The sizes must be compared first: std::equal is given only the end of x, and would run past the
// data of a smaller y.
bool Same(const Target& a, const Target& b) {
  const Surface x = a.pixels(), y = b.pixels();
  return x.width() == y.width() && x.height() == y.height() &&
         std::equal(x.data(), x.data() + size_t(x.width()) * size_t(x.height()), y.data());
}

// Passes a chosen depth and plane count to WinDC, whatever the bitmap behind the device really
// has. This lets a test take the planar branch while its pixels stay readable as plain colours.
class DepthDC : public WinDC {
 public:
  DepthDC(HDC dc, int bits, int planes) : WinDC(dc, 1, bits, planes) {}
};

TEST(UiFont, SizeClassesByHeight) {
  // The heights sit on both sides of each boundary: class 0 goes up to 14, class 1 covers 15 to
  // 18, class 2 covers 19 to 22, and class 3 starts at 23.
  const int heights[] = {14, 15, 18, 19, 22, 23};
  const int classes[] = {0, 1, 1, 2, 2, 3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(UiFontSizeClassOf(heights[i]), classes[i]) << heights[i];
}

class Labels : public ::testing::Test {
 protected:
  // Skipping returns from SetUp at once. GoogleTest then leaves out the test body but still runs
  // TearDown.
  void SetUp() override {
    if (!fs::exists(kGenerated + "/westfont.dot")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(InitScreenMetrics(), 3);
    SetLabelTextServices(LabelTextSERVICES{ScanSingleByteRun, ScanDoubleByteRun, nullptr});
  }
  // Runs after a skipped or half-finished SetUp too, so none of these calls may rely on the fonts
  // having been loaded. The services, caches and hook outlive a single test and have to be reset
  // here.
  void TearDown() override {
    SetLabelTextServices(LabelTextSERVICES{});
    ReleaseGdiCache();
    FreeDotFonts();
    CloseUniFonts();
    FreeCjkVariants();
    FreeWorkArena();
    SetFontFileNameHook(nullptr);
  }
  // The form used for the labels in this fixture, with alignment bits such as 0x10000 or-ed in
  // above it. It does not select GDI by itself: with font 1 the same form draws as DrawDotText
  // does.
  static constexpr uint32_t kGdiForm = 3;
  uint32_t uiFont() const { return uint32_t(UiLabelFont()); }
};

TEST_F(Labels, ScreenMetricsAndSlots) {
  const UiFontMETRICS& m = g_uiFontMetrics;
  EXPECT_GT(m.fontHeight, 8);
  EXPECT_EQ(m.fontHeight, m.lineHeight);
  EXPECT_EQ(m.yDpi, 96);
  EXPECT_GT(m.screenWidth, 0);
  // 9 points at 96 dpi is 12 pixels; the measured height is kept when it is within 2 of it.
  EXPECT_LE(std::abs(m.fontHeight - 12), 2);
  // The size class picks the slot within a group: for class 1 these are slots 9 and 5, which must
  // hold the same font handle.
  const int c = GetUiFontSizeClass();
  EXPECT_NE(m.fonts[8 + c], nullptr);
  EXPECT_EQ(m.fonts[4 + c], m.fonts[8 + c]);
}

// Finds the outermost columns that differ from the ground and returns the span including both: ink
// from 30 to 50 gives 21. A blank surface leaves left at the width and right at -1, so the result
// is negative.
int InkColumns(const Surface& s, uint32_t ground, int* left, int* right) {
  *left = s.width();
  *right = -1;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) != ground) {
        *left = std::min(*left, x);
        *right = std::max(*right, x);
      }
  return *right - *left + 1;
}

TEST_F(Labels, CentredAndBottomAlignedLabelsMoveByTheirSize) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>("Play again");
  Target a(160, 60), b(160, 60);
  WinDC da(a.dc, 1), db(b.dc, 1);
  const int w = da.GetTextWidth(text, uiFont(), nullptr);
  EXPECT_GT(w, 30);
  // Bit 0x10000 centres the label on x, so it must match a plain label that starts half its width
  // further left. The halving truncates: a width of 51 starts at 80 - 25 = 55.
  DrawLabelText(&da, 80, 30, text, uiFont(), 0x10000 | kGdiForm, 0, nullptr);
  DrawLabelText(&db, 80 - w / 2, 30, text, uiFont(), kGdiForm, 0, nullptr);
  EXPECT_TRUE(Same(a, b));
  Target c(160, 60), d(160, 60);
  WinDC dc(c.dc, 1), dd(d.dc, 1);
  // Bit 0x200000 makes y the bottom of the label, which moves the text up by one font height.
  DrawLabelText(&dc, 10, 40, text, uiFont(), 0x200000 | kGdiForm, 0, nullptr);
  DrawLabelText(&dd, 10, 40 - g_uiFontMetrics.fontHeight, text, uiFont(), kGdiForm, 0, nullptr);
  EXPECT_TRUE(Same(c, d));
  int l, r;
  InkColumns(a.pixels(), 0xFFFFFF, &l, &r);
  EXPECT_NEAR((l + r) / 2.0, 80, 3);
}

TEST_F(Labels, DisabledTextIsGreyOnOnePlaneAndEmbossedOnPlanarDevices) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>("Exit");
  {
    Target t(80, 30);
    WinDC dc(t.dc, 1);
    // The colour 0xFFFFFFFF asks for the disabled look and is not painted itself. Exactly two
    // colours may remain, the ground and the grey, so smoothed edges would fail the test.
    DrawLabelText(&dc, 5, 5, text, uiFont(), kGdiForm, 0xFFFFFFFF, nullptr);
    std::set<uint32_t> colours;
    const Surface s = t.pixels();
    for (int i = 0; i < 80 * 30; ++i) colours.insert(s.data()[i]);
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFFFFFF, 0x808080}));
  }
  {
    Target t(80, 30);
    platform::Surface black(80, 30, 0);
    // The ground is made black so that the white copy shows up. The temporary source context lives
    // until the end of this full expression, so it is still valid while BitBlt reads it.
    BitBlt(t.dc, 0, 0, 80, 30, MemoryDC(nullptr, platform::CreateBitmapFromSurface(black), MemoryDC::BitmapOwner::kContext),
           0, 0, SRCCOPY);
    DepthDC dc(t.dc, 1, 4);
    DrawLabelText(&dc, 5, 5, text, uiFont(), kGdiForm, 0xFFFFFFFF, nullptr);
    const Surface s = t.pixels();
    int white = 0, grey = 0;
    // Both loops stop one pixel short of the edge because the check reads the neighbour at (x + 1,
    // y + 1). That neighbour is white, or grey where the grey copy covers the white one, but not
    // the black ground.
    for (int y = 0; y + 1 < 30; ++y)
      for (int x = 0; x + 1 < 80; ++x) {
        white += s.at(x, y) == 0xFFFFFF;
        if (s.at(x, y) != 0x808080) continue;
        ++grey;
        // The grey copy is the white one moved one pixel up and left.
        EXPECT_NE(s.at(x + 1, y + 1), 0u) << x << "," << y;
      }
    EXPECT_GT(white, 0);
    EXPECT_GT(grey, 0);
  }
}

TEST_F(Labels, OtherFontsAndFormsGoToTheDotFonts) {
  const uint8_t* text = reinterpret_cast<const uint8_t*>("Dot label");
  Target a(120, 40), b(120, 40);
  WinDC da(a.dc, 1), db(b.dc, 1);
  DrawLabelText(&da, 4, 4, text, 1, kGdiForm, 0x0000FF, nullptr);
  DrawDotText(&db, 4, 4, LabelTextToDotCode(text), 1, kGdiForm, 0x0000FF, nullptr);
  EXPECT_TRUE(Same(a, b));
  int l, r;
  // Two blank targets would also compare equal, so this makes sure that something was drawn; a
  // blank one gives -120 here.
  EXPECT_GT(InkColumns(a.pixels(), 0xFFFFFF, &l, &r), 20);
  EXPECT_EQ(da.GetTextWidth(text, 1, nullptr), GetDotTextWidth(LabelTextToDotCode(text), 1, nullptr));
}

TEST_F(Labels, EscapedCharactersMixWithGdiRuns) {
  // "A", then U+4E2D by the 0xFF escape (second · 222 + third + 13121), then "B".
  const uint32_t code = 0x4E2D - 13121;
  const uint8_t text[] = {'A', 0xFF, uint8_t(code / 222), uint8_t(code % 222), 'B', 0};
  const uint8_t* dot = LabelTextToDotCode(text);
  std::u16string units = InternalString{std::string(reinterpret_cast<const char*>(dot))}.ToUnits();
  EXPECT_EQ(units, u"A\u4E2DB");
  Target t(120, 40);
  WinDC dc(t.dc, 1);
  const int w = dc.GetTextWidth(text, uiFont(), nullptr);
  const uint8_t a[] = {'A', 0}, b[] = {'B', 0};
  const uint8_t cjk[] = {0xFF, uint8_t(code / 222), uint8_t(code % 222), 0};
  // The label is measured in pieces: the letters in the GDI font, the escaped character in the dot
  // font. The width of the whole must be their plain sum, with nothing added where the fonts
  // change.
  EXPECT_EQ(w, dc.GetTextWidth(a, uiFont(), nullptr) + dc.GetTextWidth(b, uiFont(), nullptr) +
                   GetDotTextWidth(LabelTextToDotCode(cjk), uiFont(), nullptr));
  DrawLabelText(&dc, 2, 2, text, uiFont(), kGdiForm, 0, nullptr);
  int l, r;
  EXPECT_GE(InkColumns(t.pixels(), 0xFFFFFF, &l, &r), w - 4);
}

TEST_F(Labels, LongLabelsAreCutToTheBuffer) {
  std::vector<uint8_t> text;
  // Each escape stands for one character, 64 · 222 + 64 + 13121 = 0x6B01. Uncut, the 9000 of them
  // would need 18000 bytes of internal code. None of their bytes is zero, so the text ends at the
  // terminator pushed below.
  for (int i = 0; i < 9000; ++i) text.insert(text.end(), {0xFF, 0x40, 0x40});
  text.push_back(0);
  const uint8_t* dot = LabelTextToDotCode(text.data());
  const size_t n = std::strlen(reinterpret_cast<const char*>(dot));
  // The length stays below the buffer size to leave room for the terminator, yet within three
  // bytes of it, so the cut comes no earlier than it has to.
  EXPECT_LT(n, kLabelDotCodeBytes);
  EXPECT_GT(n, kLabelDotCodeBytes - 4);
  // Whole characters only: the text decodes to the same unit throughout.
  std::u16string units = InternalString{std::string(reinterpret_cast<const char*>(dot), n)}.ToUnits();
  EXPECT_EQ(units.size() * 2, n);  // the escape's code takes two bytes in the internal code
  Target t(60, 20);
  WinDC dc(t.dc, 1);
  DrawLabelText(&dc, 0, 0, text.data(), 1, kGdiForm, 0, nullptr);  // ends, within its buffers
}

TEST_F(Labels, TabsAndFitting) {
  Target t(200, 30);
  WinDC dc(t.dc, 1);
  const int32_t tabs[] = {100, 0};
  const uint8_t* tabbed = reinterpret_cast<const uint8_t*>("a\tb");
  const uint8_t* b = reinterpret_cast<const uint8_t*>("b");
  // The tab has no width of its own: "b" starts at the stop found from the end of "a", and its
  // width is added to that position.
  EXPECT_EQ(dc.GetTextWidth(tabbed, uiFont(), tabs), NextTabStop(dc.GetTextWidth(reinterpret_cast<const uint8_t*>("a"), uiFont(), tabs), g_uiFontMetrics.fontHeight, tabs) + dc.GetTextWidth(b, uiFont(), nullptr));
  const uint8_t* word = reinterpret_cast<const uint8_t*>("abcdefghij");
  const int full = dc.GetTextWidth(word, uiFont(), nullptr);
  EXPECT_EQ(FitLabelText(&dc, word, uiFont(), full + 10), 10);
  // Half the width need not hold exactly five letters, since their widths differ, so 3 to 7 are
  // accepted.
  const int some = FitLabelText(&dc, word, uiFont(), full / 2);
  EXPECT_GT(some, 2);
  EXPECT_LT(some, 8);
}

// ---- The Windows-font text hook ---------------------------------------------------------------

WindowsFontRECORD g_record;
// ASCII stays a single byte; other codes become two-byte codes from 0xB0A1 to 0xB0E0, so 0x4E05
// gives 0xB0A6. The low six bits never carry into the lead byte. The batch tests count bytes on
// this basis.
uint32_t MapToGbk(uint32_t code) { return code < 0x80 ? code : 0xB0A1 + (code & 0x3F); }
// Ignores the device and font it is asked about and hands out the one global record, which SetUp
// refills before each test.
const WindowsFontRECORD* AlwaysTheRecord(const DeviceCONTEXT*, uint32_t, uint32_t) { return &g_record; }

class TextHook : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g_record, 0, sizeof g_record);
    // A negative height asks GDI for a character height of 16 pixels rather than a cell height.
    // The turned-text test reads the same value back from the selected font.
    g_record.logFont.lfHeight = -16;
    g_record.logFont.lfCharSet = GB2312_CHARSET;
    std::strcpy(g_record.logFont.lfFaceName, "SimSun");
    g_record.flags = 1;
    g_record.referenceWidth = 16;
    std::memset(g_record.baselineBytes, 160, 4);  // no baseline shift
    WinTextSERVICES s;
    s.codeMapping = MapToGbk;
    s.findWindowsFont = AlwaysTheRecord;
    SetWinTextServices(s);
  }
  void TearDown() override { SetWinTextServices(WinTextSERVICES{}); }
};

// DrawText returns 1 when the hook has taken the character and 0 when the caller has to draw it. A
// zero code draws nothing and looks up no font, but its change bits are kept in flags.
TEST_F(TextHook, CodeZeroOnlyRemembersTheChangeBits) {
  Target t(10, 10);
  WinDC dc(t.dc, 1);
  dc.textHook.flags = 0;
  EXPECT_EQ(dc.textHook.DrawText(0, 0, &dc, 0, 6), 0);
  EXPECT_EQ(dc.textHook.flags, 6);
  EXPECT_EQ(dc.textHook.fontRecord, nullptr);
  dc.textEffectStyle = 2;  // an outline: the engine draws it
  EXPECT_EQ(dc.textHook.DrawText(0, 0, &dc, 'A', 0), 0);
}

TEST_F(TextHook, WithoutTheTextEngineEveryCharacterGoesBack) {
  // Replaces the services that SetUp installed with empty ones, so even a plain letter with change
  // bits is refused.
  SetWinTextServices(WinTextSERVICES{});
  Target t(10, 10);
  WinDC dc(t.dc, 1);
  EXPECT_EQ(dc.textHook.DrawText(0, 0, &dc, 'A', 6), 0);
}

TEST_F(TextHook, BatchesAreFlushedPastTheirRoomAndContinue) {
  Target t(400, 40);
  WinDC dc(t.dc, 1);
  dc.textHook.BeginTextBatch();
  // Only the first character carries change bits; the others continue with the same state. Each
  // maps to two bytes, and the 129th (i = 128, x = 256) no longer fits, so it starts a new batch.
  // That leaves 72 characters, or 144 bytes, pending.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(dc.textHook.DrawText(2 * i, 5, &dc, 0x4E00 + uint32_t(i), i ? 0 : 6), 1);
  TextBatchVIEW v = PendingTextBatch();
  EXPECT_EQ(v.owner, &dc.textHook);
  EXPECT_EQ(v.byteCount, (200 - 128) * 2);
  EXPECT_EQ(v.startX, 2 * 128);
  dc.textHook.EndTextBatch();
  EXPECT_EQ(PendingTextBatch().owner, nullptr);
  // The first 128 characters were drawn by the flush.
  int ink = 0;
  const Surface s = t.pixels();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 250; ++x) ink += s.at(x, y) != 0xFFFFFF;
  EXPECT_GT(ink, 100);
}

TEST_F(TextHook, ANewLineOrAStepBackFlushesFirst) {
  Target t(200, 80);
  WinDC dc(t.dc, 1);
  dc.textHook.BeginTextBatch();
  ASSERT_EQ(dc.textHook.DrawText(10, 10, &dc, 'A', 6), 1);
  ASSERT_EQ(dc.textHook.DrawText(20, 10, &dc, 'B', 0), 1);
  EXPECT_EQ(PendingTextBatch().byteCount, 2);
  ASSERT_EQ(dc.textHook.DrawText(10, 40, &dc, 'C', 0), 1);
  EXPECT_EQ(PendingTextBatch().byteCount, 1);
  EXPECT_EQ(PendingTextBatch().startY, 40);
  // The line is the same, but x goes back from 10 to 5, so "C" is flushed and "D" starts a batch
  // of its own.
  ASSERT_EQ(dc.textHook.DrawText(5, 40, &dc, 'D', 0), 1);
  EXPECT_EQ(PendingTextBatch().startX, 5);
  dc.textHook.EndTextBatch();
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the tests below their own suite name with the same set-up.
class TextHookGeometry : public TextHook {};

TEST_F(TextHookGeometry, TurnedTextIsDrawnAtOnceAndObliqueTextGoesBack) {
  Target t(120, 120);
  WinDC dc(t.dc, 1);
  dc.textHook.BeginTextBatch();
  // A quarter turn counter-clockwise: m0 = m3 = 0, m1 = -1, m2 = 1.
  dc.textMatrix[0] = 0;
  dc.textMatrix[1] = -0x10000;
  dc.textMatrix[2] = 0x10000;
  dc.textMatrix[3] = 0;
  ASSERT_EQ(dc.textHook.DrawText(60, 100, &dc, 'A', 6), 1);
  EXPECT_EQ(dc.textHook.angle, 900);
  EXPECT_EQ(dc.textHook.oblique, 0);
  EXPECT_EQ(PendingTextBatch().owner, nullptr);  // turned text is never batched
  LOGFONTA lf{};
  // SelectObject returns the font that was selected before, which is the one the hook drew with.
  // The stock font stays selected in its place.
  ASSERT_TRUE(platform::GetLogFont(static_cast<HFONT>(SelectObject(t.dc, GetStockObject(SYSTEM_FONT))), &lf));
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfHeight, -16);
  // A shear GDI cannot draw.
  dc.textMatrix[0] = 0x10000;
  // The matrix is 16.16 fixed point, so this is a shear of -0.25 or 0.25 depending on direction,
  // with no turn to go with it. No escapement angle can express that, so the character is refused.
  dc.textMatrix[1] = 0x4000;
  dc.textMatrix[2] = 0;
  dc.textMatrix[3] = 0x10000;
  EXPECT_EQ(dc.textHook.DrawText(10, 10, &dc, 'A', 2), 0);
  EXPECT_EQ(dc.textHook.oblique, 1);
  dc.textHook.EndTextBatch();
}

TEST_F(TextHookGeometry, AColourChangeEndsTheBatch) {
  Target t(200, 40);
  WinDC dc(t.dc, 1);
  dc.textHook.BeginTextBatch();
  dc.layerColours[0] = 0x000000;
  ASSERT_EQ(dc.textHook.DrawText(10, 10, &dc, 'A', 6), 1);
  ASSERT_EQ(dc.textHook.DrawText(20, 10, &dc, 'B', 0), 1);
  EXPECT_EQ(PendingTextBatch().byteCount, 2);
  dc.layerColours[0] = 0xFF0000;
  // No change bits are passed here: the hook notices the new layer colour by itself. It must flush
  // "A" and "B" before it switches, or they would come out red.
  ASSERT_EQ(dc.textHook.DrawText(30, 10, &dc, 'C', 0), 1);
  EXPECT_EQ(PendingTextBatch().byteCount, 1);
  EXPECT_EQ(PendingTextBatch().startX, 30);
  EXPECT_EQ(dc.textColour, 0xFF0000u);
  dc.textHook.EndTextBatch();
  // The first two letters went out black, the third red.
  const Surface s = t.pixels();
  std::set<uint32_t> left, right;
  // "C" starts at x = 30, so splitting at column 29 keeps its red pixels apart from the first two
  // letters.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) (x < 29 ? left : right).insert(s.at(x, y));
  EXPECT_TRUE(left.count(0));
  EXPECT_FALSE(left.count(0xFF0000));
  EXPECT_TRUE(right.count(0xFF0000));
}

TEST_F(TextHookGeometry, AHookOfAnotherDeviceLeavesTheBatchPending) {
  Target a(100, 30), b(100, 30);
  WinDC da(a.dc, 1), db(b.dc, 1);
  da.textHook.BeginTextBatch();
  db.textHook.BeginTextBatch();
  ASSERT_EQ(da.textHook.DrawText(10, 10, &da, 'A', 6), 1);
  // The pending batch is shared by all hooks. "B" is taken, yet it neither joins nor ends the
  // batch of the other device, and ending the text on db leaves that batch alone as well.
  ASSERT_EQ(db.textHook.DrawText(30, 10, &db, 'B', 6), 1);
  EXPECT_EQ(PendingTextBatch().owner, &da.textHook);
  EXPECT_EQ(PendingTextBatch().byteCount, 1);
  db.textHook.EndTextBatch();
  EXPECT_EQ(PendingTextBatch().owner, &da.textHook);
  da.textHook.EndTextBatch();
  EXPECT_EQ(PendingTextBatch().owner, nullptr);
}

}  // namespace
