/*
 * Checks the built-in resources: texts in both languages, string lists, bitmaps and cursors. The
 * texts are looked up by id, through ResourceTextIn for a given language or ResourceText for the
 * current one, and an unknown id gives null. String lists follow one layout: the text at the head
 * id is the count, and the entries have the ids right after it. The bitmap tests check sizes and
 * depths through handles and pixels through surfaces.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/gdi.h"

namespace {

using platform::UiLanguage;

// Every text id the program loads: messages, captions, labels, format and style names,
// localized property names, script status texts and the heads of the string lists.
constexpr unsigned kTextIds[] = {
    142,   192,   1300,  1301,  2061,  4095,  4104,  4105,  4106,  4107,  4108,  4147,  4154,  4176,
    4361,  5120,  5121,  5392,  5393,  5394,  5395,  5396,  5397,  5398,  5399,  5400,  5408,  8192,
    8224,  8272,  8288,  8352,  8368,  8576,  8752,  8753,  8883,  8884,  9025,  9072,  9073,  9074,
    9075,  9076,  16129, 16130, 16131, 16132, 61697, 62027, 20512, 20513, 20514, 20515, 20528, 20544,
    20545, 20576, 20577, 20578, 20579, 20592, 20593, 20594, 20595, 20596, 20608, 20609, 20610, 20611,
    20612, 0x4500, 0x4501, 0x4502,
};

// Accepts plain ASCII bytes and pairs with a lead byte of 81 to FE and a trail byte of 40 to FE
// except 7F, all hexadecimal. A lead byte at the very end is refused, since the closing zero is
// below 0x40, so the loop cannot run past the text.
bool IsGbk(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) continue;
    if (*p < 0x81 || *p > 0xFE || p[1] < 0x40 || p[1] > 0xFE || p[1] == 0x7F) return false;
    // Steps over the trail byte, which may itself be below 0x80 and must not be taken for a
    // character of its own.
    ++p;
  }
  return true;
}

// Counts only a % directly followed by the letter; a conversion with a width or flags between them
// is not counted.
int CountConversions(const char* text, char kind) {
  int n = 0;
  for (const char* p = text; *p; ++p)
    if (p[0] == '%' && p[1] == kind) ++n;
  return n;
}

TEST(Resources, EveryTextIdResolvesInBothLanguages) {
  std::vector<unsigned> ids(std::begin(kTextIds), std::end(kTextIds));
  // Both ends are included, which adds 96 ids.
  for (unsigned status = 0x4002; status <= 0x4061; ++status) ids.push_back(status);
  for (unsigned id : ids)
    for (UiLanguage lang : {UiLanguage::English, UiLanguage::Chinese}) {
      const char* text = platform::ResourceTextIn(lang, id);
      // Stops the test on a missing text, because strlen below cannot take null.
      ASSERT_NE(text, nullptr) << id;
      EXPECT_GT(std::strlen(text), 0u) << id;
      EXPECT_LT(std::strlen(text), 256u) << id;
      EXPECT_TRUE(IsGbk(text)) << id;
    }
  EXPECT_EQ(platform::ResourceTextIn(UiLanguage::English, 7), nullptr);
}

TEST(Resources, FormatTextsTakeTheArgumentsTheirCallersPass) {
  // The number of %s and %d conversions a text must hold. Both languages need the same numbers,
  // since a formatter takes its arguments by what the text asks for.
  struct FormatCase {
    unsigned id;
    int strings, numbers;
  };
  constexpr FormatCase kFormats[] = {{4104, 4, 0}, {4106, 1, 0}, {4107, 1, 0}, {16130, 2, 1}};
  for (const FormatCase& f : kFormats)
    for (UiLanguage lang : {UiLanguage::English, UiLanguage::Chinese}) {
      const char* text = platform::ResourceTextIn(lang, f.id);
      EXPECT_EQ(CountConversions(text, 's'), f.strings) << f.id;
      EXPECT_EQ(CountConversions(text, 'd'), f.numbers) << f.id;
    }
  // The two-byte space of the trimmer.
  EXPECT_STREQ(platform::ResourceTextIn(UiLanguage::Chinese, 4095), "\xA1\xA1");
}

TEST(Resources, CurrentLanguageChoosesTheText) {
  platform::SetUiLanguage(UiLanguage::Chinese);
  EXPECT_STREQ(platform::ResourceText(4147), platform::ResourceTextIn(UiLanguage::Chinese, 4147));
  // The test ends in English, so it does not leave Chinese set for the tests that run after it.
  platform::SetUiLanguage(UiLanguage::English);
  EXPECT_STREQ(platform::ResourceText(4147), "Media error");
}

// The picture-format lookup: the first entry from 1 whose pattern (from its second character)
// contains the extension gives its format number minus 1.
int ImageFormatOf(const std::string& extension) {
  const int count = std::atoi(platform::ResourceText(8352));
  for (int i = 1; i < count; ++i) {
    // Entry i of a list has the id head + 1 + i, so the patterns at 8353 + i and the numbers at
    // 8369 + i run side by side. For .bmp the result 2 means that the matching number text reads
    // 3.
    const std::string pattern = platform::ResourceText(8353 + unsigned(i));
    if (pattern.find(extension, 1) != std::string::npos) return std::atoi(platform::ResourceText(8369 + unsigned(i))) - 1;
  }
  return -1;
}

TEST(Resources, StringListsAreCompleteAndPictureFormatsMapToTheirReaders) {
  for (unsigned head : {8192u, 8224u, 8272u, 8352u, 8368u}) {
    const int count = std::atoi(platform::ResourceText(head));
    // atoi gives 0 for text that is no number, so this also catches a head that is not a count.
    ASSERT_GT(count, 0) << head;
    for (int i = 0; i < count; ++i) EXPECT_NE(platform::ResourceText(head + 1 + unsigned(i)), nullptr) << head << "+" << i;
  }
  // ImageFormatOf uses the index of a pattern in the list of numbers, so both lists must be
  // equally long.
  EXPECT_EQ(std::atoi(platform::ResourceText(8352)), std::atoi(platform::ResourceText(8368)));
  EXPECT_EQ(ImageFormatOf(".tif"), 0);
  EXPECT_EQ(ImageFormatOf(".jpg"), 1);
  EXPECT_EQ(ImageFormatOf(".bmp"), 2);
  EXPECT_EQ(ImageFormatOf(".gif"), 4);
  EXPECT_EQ(ImageFormatOf(".put"), 7);
  EXPECT_EQ(ImageFormatOf(".wmf"), 50);
  EXPECT_EQ(ImageFormatOf(".emf"), 51);
  EXPECT_EQ(ImageFormatOf(".eps"), 0x10000);
  EXPECT_EQ(ImageFormatOf(".xyz"), -1);
  // Font class patterns: three base-36 digits, then the text to look for.
  const char* first = platform::ResourceText(8193);
  ASSERT_GT(std::strlen(first), 3u);
  // The cast matters: isalnum is undefined for a negative char.
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(first[k])));
}

// Expected size of a bitmap; mono stands for 1 bit a pixel, anything else must come as 32.
struct BitmapCase {
  unsigned id;
  int width, height;
  bool mono;
};

constexpr BitmapCase kBitmaps[] = {{11, 8, 8, true},   {12, 90, 36, false}, {13, 8, 8, true},
                                   {14, 64, 32, false}, {450, 31, 32, false}, {5000, 8, 8, false},
                                   {5006, 8, 8, false}};

TEST(Resources, BitmapsHaveTheSizesTheirUsersCut) {
  for (const BitmapCase& b : kBitmaps) {
    HBITMAP h = platform::LoadResourceBitmap(b.id);
    ASSERT_NE(h, nullptr) << b.id;
    BITMAP bm;
    GetObject(h, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, b.width) << b.id;
    EXPECT_EQ(bm.bmHeight, b.height) << b.id;
    EXPECT_EQ(bm.bmBitsPixel, b.mono ? 1 : 32) << b.id;
    // Each handle loaded here is released by the test.
    DeleteObject(h);
  }
  EXPECT_EQ(platform::LoadResourceBitmap(4), nullptr);
}

TEST(Resources, FadePatternsKeepLessOfTheOldPictureEachStep) {
  // One more than the 64 pixels of a pattern, so that even a wholly white first one passes the
  // check.
  int previous = 65;
  for (unsigned id = 5000; id <= 5006; ++id) {
    platform::Surface s;
    bool mono;
    ASSERT_TRUE(platform::ResourceBitmap(id, &s, &mono));
    int set = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) set += s.at(x, y) == 0xFFFFFF;
    EXPECT_LT(set, previous);
    EXPECT_GT(set, 0);
    previous = set;
  }
}

TEST(Resources, ButtonGlyphMasksCoverTheGlyphs) {
  platform::Surface s;
  bool mono;
  ASSERT_TRUE(platform::ResourceBitmap(14, &s, &mono));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x)
      if (s.at(x, y) != 0xFFFFFF) {
        // The upper 16 rows hold the glyphs and the lower 16 their masks, so the mask for (x,y) is
        // at (x,16 + y). Black mask pixels under white glyph pixels are allowed.
        EXPECT_EQ(s.at(x, 16 + y), 0u) << x << "," << y;
      }
}

TEST(Resources, CursorsOfTheProgramExist) {
  for (unsigned id : {107u, 1001u, 1006u}) EXPECT_NE(platform::FindResourceCursor(id), nullptr) << id;
  EXPECT_EQ(platform::FindResourceCursor(1006)->shape, platform::CursorShape::Hand);
  EXPECT_EQ(platform::FindResourceCursor(5), nullptr);
}

}  // namespace
