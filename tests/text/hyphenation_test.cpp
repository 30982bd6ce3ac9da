#include "text/hyphenation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "text/text_layout.h"

// libhyphen loses a few bytes while it reads pattern files of two levels (the French, Dutch and
// German ones); the leak is the library's and stays with its loader. Fontconfig, which Pango
// starts for the line-start comparison, keeps its configuration cache to the end as well.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhyphen.so\nleak:libfontconfig.so\n"; }

namespace {

std::vector<uint16_t> Units(const std::u16string& s) { return std::vector<uint16_t>(s.begin(), s.end()); }

std::vector<int32_t> Offsets(HyphenFUNCTION f, const std::vector<uint16_t>& text) {
  int32_t out[kMaxHyphenOffsets];
  const int n = f(out, text.data(), int32_t(text.size()));
  return std::vector<int32_t>(out, out + n);
}

TEST(Hyphenation, BuiltinRule) {
  const std::vector<uint16_t> text(100, 'a');
  int32_t out[kMaxHyphenOffsets];
  EXPECT_EQ(BuiltinHyphenate(out, text.data(), 24), 0);
  ASSERT_EQ(BuiltinHyphenate(out, text.data(), 25), 7);
  EXPECT_EQ(std::vector<int32_t>(out, out + 7), (std::vector<int32_t>{3, 6, 9, 12, 15, 18, 21}));
  ASSERT_EQ(BuiltinHyphenate(out, text.data(), 100), 7);
  EXPECT_EQ(std::vector<int32_t>(out, out + 7), (std::vector<int32_t>{7, 15, 22, 30, 37, 45, 52}));
  EXPECT_EQ(GetHyphenFunction(0), &BuiltinHyphenate);
  EXPECT_EQ(GetHyphenFunction(9), &BuiltinHyphenate);
}

// The points python3-pyphen finds with the same pattern files and hyphenmins, for words of
// every language index; our offsets count from two units before the word.
TEST(Hyphenation, AgreesWithPyphen) {
  struct Case {
    int language;
    std::u16string word;
  };
  const Case cases[] = {
      {1, u"hyphenation"}, {1, u"composition"}, {1, u"typesetting"}, {1, u"Justification"}, {2, u"colour"},
      {2, u"organisation"}, {3, u"Silbentrennung"}, {3, u"Donaudampfschiff"}, {4, u"typographie"},
      {4, u"d\u00e9veloppement"}, {5, u"tipograf\u00eda"}, {5, u"separaci\u00f3n"}, {6, u"portugu\u00eas"},
      {6, u"desenvolvimento"}, {7, u"tipografia"}, {7, u"sillabazione"}, {8, u"woordafbreking"},
      {8, u"lettergrepen"},
  };
  // Debian's own interpreter, where python3-pyphen is installed.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  if (std::system((python + " -c 'import pyphen' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "python3-pyphen missing";
  for (const Case& c : cases) {
    const char* path = HyphenDictionaryPath(c.language);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " missing (the hyphen-* packages)";
    std::string utf8;
    for (char16_t u : c.word) {
      if (u < 0x80) utf8 += char(u);
      else utf8 += char(0xC0 | (u >> 6)), utf8 += char(0x80 | (u & 0x3F));
    }
    const std::string command = python + " -c \"import pyphen,sys; d=pyphen.Pyphen(filename='" + std::string(path) +
                                "', left=2, right=2); print(' '.join(map(str, d.positions(sys.argv[1]))))\" '" +
                                utf8 + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    std::string got = std::fgets(buffer, sizeof buffer, pipe.get()) ? buffer : "";
    std::vector<int32_t> want;
    for (size_t at = 0; at < got.size();) {
      while (at < got.size() && (got[at] == ' ' || got[at] == '\n')) ++at;
      if (at >= got.size()) break;
      want.push_back(2 + int32_t(std::stol(got.substr(at))));
      while (at < got.size() && got[at] != ' ' && got[at] != '\n') ++at;
    }
    std::vector<uint16_t> text = {' ', ' '};
    const std::vector<uint16_t> w = Units(c.word);
    text.insert(text.end(), w.begin(), w.end());
    EXPECT_EQ(Offsets(GetHyphenFunction(c.language), text), want) << c.language << ' ' << utf8;
  }
}

// A word too long for the rest of the line is broken at its last hyphenation point that fits,
// with a hyphen; a paragraph that starts with the word hands over no units before its text.
TEST(Hyphenation, LinesEndInsideTheWordThatOverflows) {
  if (!std::filesystem::exists(HyphenDictionaryPath(1))) GTEST_SKIP() << "hyphen-en-us missing";
  ParaGRAPH p;
  const std::vector<uint16_t> text = Units(u"hyphenation hyphenation");
  p.ReplaceText(0, 0, text.data(), int32_t(text.size()));
  TypesetSTATUS st;
  st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
  const int32_t whole = BuildLine(p, st, 0, 1 << 20, true).width;
  st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
  // Room for the first word, a space and about half the second.
  const LineFIT line = BuildLine(p, st, 0, whole * 3 / 4, true);
  EXPECT_EQ(line.endKind, kLineEndHyphen);
  EXPECT_GT(line.end, 12);
  EXPECT_LT(line.end, 23);
  EXPECT_LE(line.width, whole * 3 / 4);
  // Too narrow for the first word whole: it is hyphenated from the paragraph's start.
  st.BeginParagraph(p, PlayerDocInfo().paraFormats, nullptr, false);
  const LineFIT first = BuildLine(p, st, 0, whole / 3, true);
  EXPECT_EQ(first.endKind, kLineEndHyphen);
  EXPECT_GT(first.end, 0);
  EXPECT_LT(first.end, 11);
}

}  // namespace
