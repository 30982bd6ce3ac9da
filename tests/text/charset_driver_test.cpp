#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/gdi/drivermodule.h"
#include "graphics/core/workarena.h"
#include "text/charset_driver.h"
#include "text/dbcs.h"

namespace {

class CharsetDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(UseBuiltinCharsetDriver(936), 1); }
  void TearDown() override { UseBuiltinCharsetDriver(936); }
};

std::u16string Units(const char* bytes) { return TextUnitsFromMultiByte(bytes); }

TEST_F(CharsetDriver, EscapesAndSingleBytes) {
  EXPECT_EQ(Units("A"), u"A");
  EXPECT_EQ(Units("\x80\x21\x22"), std::u16string(1, char16_t(1)));
  EXPECT_EQ(Units("\x80\x22\x21"), std::u16string(1, char16_t(222)));
  EXPECT_EQ(Units("\xFF\x21\x21"), std::u16string(1, char16_t(0x5000)));
  EXPECT_EQ(Units("\xD6\xD0"), u"\u4E2D");  // GBK
  // A unit windows-936 has no code for comes back through an escape.
  for (char16_t u : {char16_t(0x0E01), char16_t(0xAC00), char16_t(0x20AC), char16_t(0xFFFF), char16_t(0x0531)}) {
    std::string bytes = MultiByteFromTextUnits(std::u16string(1, u));
    ASSERT_EQ(bytes.size(), 3u) << int(u);
    EXPECT_TRUE(uint8_t(bytes[0]) == 0x80 || uint8_t(bytes[0]) == 0xFF) << int(u);
    EXPECT_EQ(Units(bytes.c_str()), std::u16string(1, u)) << int(u);
  }
}

TEST_F(CharsetDriver, CapacityAndCutSequences) {
  uint16_t out[3];
  EXPECT_EQ(MultiByteToTextUnits(out, "abcde", 3), 2u);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  EXPECT_EQ(out[2], 0);
  // A three-byte escape or a pair cut by the terminator is never read past it.
  const char cutEscape[] = {'x', char(0x80), 0x21, 0, 0x21, 0};
  uint16_t cut[8];
  EXPECT_EQ(MultiByteToTextUnits(cut, cutEscape, 8), 1u);
  const char cutHigh[] = {char(0xFF), 0, 0x21, 0x21, 0};
  EXPECT_EQ(MultiByteToTextUnits(cut, cutHigh, 8), 0u);
  EXPECT_EQ(MultiByteToTextUnits(cut, "\xD6", 8), 0u);
  const uint16_t units[] = {'a', 0x4E2D, 0x0E01, 0};
  char bytes[8];
  EXPECT_EQ(TextUnitsToMultiByte(bytes, units, 4), 3u);  // the escape does not fit
  EXPECT_STREQ(bytes, "a\xD6\xD0");
  EXPECT_EQ(TextUnitsToMultiByte(bytes, units, 3), 1u);
  EXPECT_STREQ(bytes, "a");
}

TEST_F(CharsetDriver, Normalize) {
  // Three ideographic spaces, then full-width A and B.
  std::string in = MultiByteFromTextUnits(u"\u3000\u3000\u3000\uFF21\uFF22");
  EXPECT_EQ(NormalizeMultiByteText(in.c_str()), "AB");
  std::string mixed = MultiByteFromTextUnits(u" \t\r\n\u4E2D\u3000\uFF01x");
  EXPECT_EQ(NormalizeMultiByteText(mixed.c_str()), "\xD6\xD0 !x");
}

TEST_F(CharsetDriver, ServiceTableAndLeadBytes) {
  const CharsetSERVICES* d = ::CharsetDriver();
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->multiByteToWideChar, nullptr);
  EXPECT_NE(d->wideCharToMultiByte, nullptr);
  EXPECT_EQ(CharsetDriverCall0(0xD6D0), 0x4E2D);
  EXPECT_EQ(CharsetDriverCall1(0x4E2D), 0xD6D0u);
  EXPECT_EQ(LeadByteLength(0x81), 2);
  EXPECT_EQ(LeadByteLength(0xFF), 3);
  char16_t wide[4] = {};
  EXPECT_EQ(d->multiByteToWideChar(936, 0, "\xD6\xD0", 2, wide, 4), 1);
  EXPECT_EQ(wide[0], 0x4E2D);
  ASSERT_EQ(UseBuiltinCharsetDriver(932), 1);
  EXPECT_EQ(LeadByteLength(0xB1), 1);  // half-width katakana
  EXPECT_EQ(Units("\xB1"), u"\uFF71");
  EXPECT_EQ(UseBuiltinCharsetDriver(1252), 0);
  EXPECT_EQ(CharsetDriverCodePage(), 932u);
}

TEST_F(CharsetDriver, LoadingByModuleFile) {
  EXPECT_EQ(LoadCharsetDriver("/opt/cvplayer/charset.drv"), 1);  // the built-in one
  const std::string dir = ::testing::TempDir() + "charset_driver_files";
  std::filesystem::create_directories(dir);
  // A file of another name: missing, not a module, a module of the driver's kind (foreign code).
  EXPECT_EQ(LoadCharsetDriver(dir + "/missing.drv"), 0);
  EXPECT_EQ(g_engineStatus.error, kDriverOpenFailed);
  std::ofstream(dir + "/junk.drv", std::ios::binary) << "not a module at all, not at all";
  EXPECT_EQ(LoadCharsetDriver(dir + "/junk.drv"), 0);
  EXPECT_EQ(g_engineStatus.error, kDriverBadFormat);
  {
    const uint32_t header[6] = {kDriverSignature, kDriverKindCharCode, 256 + 16, 0, 0, 0};
    std::ofstream out(dir + "/other.drv", std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out << std::string(256 + 16, '\0');
  }
  EXPECT_EQ(LoadCharsetDriver(dir + "/other.drv"), 0);
  EXPECT_EQ(g_engineStatus.error, kDriverBadFormat);
  EXPECT_EQ(CharsetDriverCall1(0x4E2D), 0xD6D0u);  // nothing changed
}

// Every code of the code page, in the order ICU's uconv reads them: one byte for each single
// byte, two for each pair that the code page maps.
struct CodeLIST {
  std::string bytes;           // the codes back to back
  std::vector<size_t> starts;  // where each code begins
};

std::string RunUconv(unsigned codePage, const std::string& in, const std::string& dir) {
  const std::string inPath = dir + "/codes.bin", outPath = dir + "/codes.utf16";
  std::ofstream(inPath, std::ios::binary) << in;
  const std::string command = "uconv --callback stop -f windows-" + std::to_string(codePage) +
                              " -t utf-16le '" + inPath + "' > '" + outPath + "' 2>/dev/null";
  int raw = std::system(command.c_str());
  if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return {};
  std::ifstream result(outPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
}

TEST(CharsetDriverCodePages, EveryCodeRoundTripsAndAgreesWithUconv) {
  if (std::system("uconv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "uconv (icu-devtools) is not installed";
  const std::string dir = ::testing::TempDir() + "charset_uconv";
  std::filesystem::create_directories(dir);
  for (unsigned cp : {936u, 950u, 932u}) {
    ASSERT_EQ(UseBuiltinCharsetDriver(cp), 1) << cp;
    // The codes the driver reads: single bytes, then pairs of every lead byte.
    std::string codes;
    std::vector<uint16_t> expected;
    for (unsigned b = 0x20; b < 0x100; ++b) {
      if (b == 0x7F || b == 0x80 || b == 0xFF || LeadByteLength(uint8_t(b)) != 1) continue;
      if (b >= 0x80 && CharsetDriverCall0(b) == 0xFFFD) continue;
      codes += char(b);
    }
    for (unsigned lead = 0x81; lead < 0xFF; ++lead) {
      if (LeadByteLength(uint8_t(lead)) != 2) continue;
      for (unsigned trail = 0x21; trail < 0x100; ++trail) {
        if (CharsetDriverCall0((lead << 8) | trail) == 0xFFFD) continue;
        codes += char(lead);
        codes += char(trail);
      }
    }
    // The whole list through the driver and through uconv must give the same units.
    std::u16string ours = TextUnitsFromMultiByte(codes);
    std::string theirs = RunUconv(cp, codes, dir);
    ASSERT_EQ(theirs.size(), ours.size() * 2) << cp;
    size_t mismatches = 0, roundTripFailures = 0, escapes = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      char16_t u = char16_t(uint8_t(theirs[2 * i]) | (uint8_t(theirs[2 * i + 1]) << 8));
      if (u != ours[i]) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << cp;
    // Every unit of the BMP: to multibyte and back.
    for (uint32_t u = 1; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      std::u16string one(1, char16_t(u));
      std::string bytes = MultiByteFromTextUnits(one);
      if (bytes.size() == 3) ++escapes;
      if (TextUnitsFromMultiByte(bytes) != one) ++roundTripFailures;
    }
    EXPECT_EQ(roundTripFailures, 0u) << cp;
    EXPECT_GT(escapes, 30000u) << cp;  // most of the BMP has no code in these code pages
    EXPECT_GT(ours.size(), 7000u) << cp;
  }
  UseBuiltinCharsetDriver(936);
}

}  // namespace
