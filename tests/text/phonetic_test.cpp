#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "text/phonetic_code.h"
#include "text/phonetic_table.h"

namespace {

namespace fs = std::filesystem;
const std::string kGenerated = std::string(CV_BINARY_DIR) + "/player";

std::string Pinyin(uint16_t code) {
  uint16_t units[kMaxPinyinLetters + 1];
  const int n = PhoneticToPinyin(units, code);
  return UnitsToUtf8(units, n);
}
std::string Letters(int a, int c, int n) {
  char s[kMaxPinyinLetters + 1];
  PinyinSyllable(s, a, c, n);
  return s;
}

TEST(Phonetic, SyllablesSpellTheirLetters) {
  struct CASE {
    int initial, medial, final;
    const char* letters;
  } cases[] = {
      {15, 0, 0, "zhi"}, {0, 1, 10, "yin"}, {0, 1, 9, "yan"},  {0, 1, 12, "ying"}, {0, 1, 4, "ye"},
      {0, 2, 1, "wa"},   {0, 2, 10, "wen"}, {0, 3, 0, "yu"},   {0, 3, 9, "yuan"},  {0, 3, 12, "yong"},
      {0, 1, 8, "you"},  {12, 3, 4, "jue"}, {14, 3, 12, "xiong"}, {8, 3, 0, "lv"},  {9, 2, 6, "gui"},
      {0, 0, 13, "er"},  {0, 0, 0, ""},     {16, 2, 11, "chuang"}, {13, 3, 10, "qun"}, {0, 0, 4, "{"},
  };
  for (const CASE& c : cases) EXPECT_EQ(Letters(c.initial, c.medial, c.final), c.letters) << c.letters;
}

TEST(Phonetic, ToneMarksSitOnTheVowelThatCarriesThem) {
  EXPECT_EQ(Pinyin(MakePhoneticCode(15, 0, 0, kToneRowNeutral)), "zhi");
  EXPECT_EQ(Pinyin(MakePhoneticCode(15, 0, 0, 3)), "zh\u01D0");
  struct CASE {
    const char* marked;
    int initial, medial, final, row;
  } cases[] = {
      {"zhōng", 15, 2, 12, 0}, {"lǜ", 8, 3, 0, 4},  {"lüè", 8, 3, 4, 4}, {"xué", 14, 3, 4, 2}, {"guì", 9, 2, 6, 4},
      {"liù", 8, 1, 8, 4},     {"jiǒng", 12, 3, 12, 3}, {"ér", 0, 0, 13, 2}, {"wǒ", 0, 2, 2, 3}, {"de", 5, 0, 3, 1},
      {"yuán", 0, 3, 9, 2},    {"nǚ", 7, 3, 0, 3},  {"ǒu", 0, 0, 8, 3},  {"huái", 11, 2, 5, 2},
  };
  for (const CASE& c : cases) {
    const uint16_t code = MakePhoneticCode(c.initial, c.medial, c.final, c.row);
    EXPECT_EQ(Pinyin(code), c.marked);
    EXPECT_EQ(EncodeMarkedPinyin(c.marked), code) << c.marked;
  }
  // A capital first letter below 256 only; the flag bits do not change the syllable.
  EXPECT_EQ(Pinyin(MakePhoneticCode(5, 0, 3, 1) | kPhoneticCapital), "De");
  EXPECT_EQ(Pinyin(MakePhoneticCode(0, 0, 1, 0) | kPhoneticCapital), "ā");
  EXPECT_EQ(Pinyin(MakePhoneticCode(15, 2, 12, 0) | kPhoneticOtherReadings | kPhoneticByContext), "zhōng");
}

TEST(Phonetic, EncodingInvertsEverySyllable) {
  for (int a = 0; a < kPinyinInitials; ++a)
    for (int c = 0; c < kPinyinMedials; ++c)
      for (int n = 0; n < kPinyinFinals; ++n) {
        const std::string s = Letters(a, c, n);
        if (s.empty()) continue;
        const int32_t code = EncodePinyin(s);
        ASSERT_GE(code, 0) << s;
        EXPECT_EQ(Letters(PhoneticInitial(uint16_t(code)), PhoneticMedial(uint16_t(code)), PhoneticFinal(uint16_t(code))), s);
      }
  EXPECT_EQ(EncodePinyin("ng"), -1);
  EXPECT_EQ(EncodePinyin("hm"), -1);
  EXPECT_EQ(EncodeMarkedPinyin("zhōngé"), -1);  // two tones
  EXPECT_EQ(EncodeMarkedPinyin("lv4"), MakePhoneticCode(8, 3, 0, 4));
}

TEST(Phonetic, BopomofoLettersAndTheirPlaces) {
  const int32_t s = 60;
  uint16_t u[4];
  int32_t pos[5];
  // zhuāng: three letters at 0, 4s/5, 8s/5, the first tone at 6s/5 unmoved
  EXPECT_EQ(PhoneticToBopomofo(u, pos, MakePhoneticCode(15, 2, 11, 0), false, s), 3);
  EXPECT_EQ((std::vector<uint16_t>(u, u + 4)), (std::vector<uint16_t>{0x3101, 0x3113, 0x3128, 0x3124}));
  EXPECT_EQ((std::vector<int32_t>(pos, pos + 5)), (std::vector<int32_t>{72, 0, 48, 96, 60 + 96}));
  // jiǎn: the medial i is shortened by s/6, the later slots and the tone by 2(s/6)
  EXPECT_EQ(PhoneticToBopomofo(u, pos, MakePhoneticCode(12, 1, 9, 3), false, s), 3);
  EXPECT_EQ(u[2], 0x3127);
  EXPECT_EQ((std::vector<int32_t>(pos, pos + 5)), (std::vector<int32_t>{72 - 20 + 60 * 40 / 256, 0, 48 - 10, 96 - 20, 156 - 20}));
  // vertical text: the medial's own form and the tone moved the other way
  PhoneticToBopomofo(u, pos, MakePhoneticCode(12, 1, 9, 3), true, s);
  EXPECT_EQ(u[2], 0x312D);
  EXPECT_EQ(pos[0], 72 - 20);
  // two letters and the neutral tone before them: de
  EXPECT_EQ(PhoneticToBopomofo(u, pos, MakePhoneticCode(5, 0, 3, kToneRowNeutral), false, s), 2);
  EXPECT_EQ(u[0], 0x3100);
  EXPECT_EQ((std::vector<int32_t>(pos, pos + 5)), (std::vector<int32_t>{-40, 0, 60, 0, 120 - 30}));
  // one letter: shí, the tone after it at -s/2 moved by 30/256
  EXPECT_EQ(PhoneticToBopomofo(u, pos, MakePhoneticCode(17, 0, 0, 2), false, s), 1);
  EXPECT_EQ(u[1], 0x3115);
  EXPECT_EQ(pos[0], -30 + 60 * 30 / 256);
  EXPECT_EQ(pos[4], 60);
}

// ---- the table files

class PhoneticTables : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kGenerated + "/autophon.tbl")) GTEST_SKIP() << "phonetic tables not generated";
    SetPhoneticTableFolder(kGenerated);
  }
  void TearDown() override { SetPhoneticTableFolder(""); }
};

uint16_t InContext(const std::u16string& text, size_t at) {
  const auto* t = reinterpret_cast<const uint16_t*>(text.data());
  return LookupPhoneticInContext(t + at, t, t + text.size());
}

TEST_F(PhoneticTables, ReadingsComeFromTheTableAndTheirNeighbours) {
  EXPECT_EQ(fs::file_size(kGenerated + "/AutoPh.tbl"), kTableIdeographs * 2);
  const uint16_t zhong = InContext(u"中", 0);
  EXPECT_EQ(Pinyin(zhong), "zhōng");
  EXPECT_TRUE(zhong & kPhoneticOtherReadings);  // zhòng too
  EXPECT_EQ(Pinyin(InContext(u"人", 0)), "rén");
  // 行 alone is xíng (with other readings); in 银行 and 行业 it is háng, chosen by context
  const uint16_t xing = InContext(u"行", 0);
  EXPECT_EQ(Pinyin(xing), "xíng");
  EXPECT_EQ(xing & (kPhoneticOtherReadings | kPhoneticByContext), kPhoneticOtherReadings);
  const uint16_t hang = InContext(u"银行", 1);
  EXPECT_EQ(Pinyin(hang), "háng");
  EXPECT_EQ(hang & kPhoneticByContext, kPhoneticByContext);
  EXPECT_EQ(Pinyin(InContext(u"行业", 0)), "háng");
  EXPECT_EQ(Pinyin(InContext(u"长城", 0)), "cháng");
  EXPECT_EQ(Pinyin(InContext(u"长大", 0)), "zhǎng");
  // a context reaching outside the text does not match
  EXPECT_EQ(Pinyin(InContext(u"银行", 0)), "yín");
  EXPECT_EQ(InContext(u"a", 0), 0);
  EXPECT_EQ(LookupPhoneticTable(0x4E2D, 1) & kPhoneticCodeMask, zhong & kPhoneticCodeMask);
  EXPECT_EQ(LookupPhoneticTable(0x4E2D, 4), 0xC911);  // 중
  EXPECT_EQ(LookupPhoneticTable(0x3400, 1), 0);
}

TEST(PhoneticTableFiles, AMissingFolderAnswersNothing) {
  SetPhoneticTableFolder("/nonexistent-folder");
  const uint16_t t[] = {0x4E2D};
  EXPECT_EQ(LookupPhoneticInContext(t, t, t + 1), 0);
  EXPECT_EQ(LookupPhoneticTable(0x4E2D, 1), 0);
  EXPECT_EQ(LookupPhoneticTable(0x4E2D, 5), 0);
  SetPhoneticTableFolder("");
}

// A table of just the index entries needed and a block: each test sets entry 0 (U+4E00).
struct TinyTABLE {
  std::vector<uint8_t> bytes;
  explicit TinyTABLE(size_t size) : bytes(size, 0) {}
  void Entry(uint32_t e) {
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = uint8_t(e >> (8 * i));
  }
  void Word(size_t at, uint16_t w) {
    bytes[at] = uint8_t(w), bytes[at + 1] = uint8_t(w >> 8);
  }
  uint16_t Lookup(const std::vector<uint16_t>& text, size_t at) {
    PhoneticTABLE t;
    // an exact-size copy, so that any read past the file is caught under ASan
    t.Assign(bytes);
    return t.Lookup(text.data() + at, text.data(), text.data() + text.size());
  }
};

TEST(PhoneticTableFiles, ContextBlocksAreBoundedByTheBlockAndTheFile) {
  const uint16_t yi = MakePhoneticCode(0, 1, 0, 0), yi2 = MakePhoneticCode(0, 1, 0, 2);
  const std::vector<uint16_t> text = {0x4E01, 0x4E00, 0x4E02};
  {
    // a well-formed block of one 512-byte unit at offset 8: default, then a context entry
    TinyTABLE t(8 + 512);
    t.Entry(PhoneticTABLE::kContextEntry | 1u << 24 | 8);
    t.Word(8, yi);
    t.Word(10, uint16_t(yi2 | 0x80 | 0x8000));
    t.Word(12, 1 | 1 << 4);  // one before, one after
    t.Word(14, 0x4E01);
    t.Word(16, 0x4E02);
    EXPECT_EQ(t.Lookup(text, 1), yi2 | kPhoneticByContext);
    EXPECT_EQ(t.Lookup({0x4E00}, 0), yi | kPhoneticOtherReadings);
  }
  {
    // the block's length runs past the file: it is cut there and what fits still reads
    TinyTABLE t(8 + 10);
    t.Entry(PhoneticTABLE::kContextEntry | 127u << 24 | 8);
    t.Word(8, yi);
    t.Word(10, uint16_t(yi2 | 0x80 | 0x8000));
    t.Word(12, 1);
    t.Word(14, 0x4E01);
    EXPECT_EQ(t.Lookup(text, 1), yi2 | kPhoneticByContext);
  }
  {
    // the offset lies past the file
    TinyTABLE t(64);
    t.Entry(PhoneticTABLE::kContextEntry | 1u << 24 | 0xFFFFFF);
    EXPECT_EQ(t.Lookup(text, 1), 0);
  }
  {
    // an entry whose counts run past its block: the walk ends with the default
    TinyTABLE t(8 + 512 + 64);
    t.Entry(PhoneticTABLE::kContextEntry | 1u << 24 | 8);
    t.Word(8, yi);
    t.Word(10, uint16_t(yi2 | 0x80));
    t.Word(12, 15 | 4095 << 4);
    EXPECT_EQ(t.Lookup(text, 1), yi | kPhoneticOtherReadings);
  }
  {
    // a block of length 0 and an index cut short
    TinyTABLE t(8);
    t.Entry(PhoneticTABLE::kContextEntry | 4);
    EXPECT_EQ(t.Lookup(text, 1), 0);
    TinyTABLE shortIndex(3);
    EXPECT_EQ(shortIndex.Lookup(text, 1), 0);
  }
  {
    // more units asked before the character than the text holds
    TinyTABLE t(8 + 512);
    t.Entry(PhoneticTABLE::kContextEntry | 1u << 24 | 8);
    t.Word(8, yi);
    t.Word(10, uint16_t(yi2 | 0x80 | 0x8000));
    t.Word(12, 3);
    EXPECT_EQ(t.Lookup(text, 1), yi | kPhoneticOtherReadings);
  }
}

// ---- against ICU's transliterators

bool HaveUconv() { return std::system("uconv --version >/dev/null 2>&1") == 0; }

// Each line of `in` through `uconv -x id`, one output line per input line.
std::vector<std::string> Uconv(const char* id, const std::vector<std::string>& lines) {
  const fs::path dir = fs::temp_directory_path() / ("cv_uconv_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path in = dir / "in.txt", out = dir / "out.txt";
  {
    std::ofstream f(in);
    for (const std::string& l : lines) f << l << '\n';
  }
  const std::string cmd = std::string("uconv -f utf-8 -t utf-8 -x ") + id + " '" + in.string() + "' > '" + out.string() + "'";
  std::vector<std::string> result;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);) result.push_back(l);
  }
  fs::remove_all(dir);
  return result;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

TEST_F(PhoneticTables, PinyinAndBopomofoAgreeWithIcu) {
  if (!HaveUconv()) GTEST_SKIP() << "uconv (icu-devtools) not installed";
  std::vector<std::string> ideographs;
  for (uint32_t c = kFirstTableIdeograph; c <= kLastTableIdeograph; ++c) {
    const uint16_t u = uint16_t(c);
    ideographs.push_back(UnitsToUtf8(&u, 1));
  }
  const std::vector<std::string> icu = Uconv("Han-Latin", ideographs);
  ASSERT_EQ(icu.size(), ideographs.size());
  // Every syllable ICU writes is spelt the same by our codes; our customary readings are ICU's
  // for most ideographs (the two pick differently among the readings of some).
  std::set<uint16_t> syllables;
  int compared = 0, agreed = 0, readings = 0;
  for (size_t i = 0; i < icu.size(); ++i) {
    const std::string reading = Trim(icu[i]);
    const int32_t code = EncodeMarkedPinyin(reading);
    if (code < 0) continue;
    ++compared;
    EXPECT_EQ(Pinyin(uint16_t(code)), reading) << ideographs[i];
    syllables.insert(uint16_t(code));
    const uint16_t u = uint16_t(kFirstTableIdeograph + i);
    const uint16_t ours = LookupPhoneticInContext(&u, &u, &u + 1) & kPhoneticCodeMask;
    if (!ours) continue;
    ++readings;
    if (ours == code) ++agreed;
  }
  EXPECT_GT(compared, 20000);
  EXPECT_GT(readings, 20000);
  EXPECT_GT(agreed * 100, readings * 80) << agreed << " of " << readings;

  // The bopomofo of every syllable in every tone against ICU's Latin-Bopomofo of its pinyin.
  std::vector<uint16_t> codes;
  std::vector<std::string> pinyin;
  for (uint16_t s : syllables)
    for (int row = 0; row < kToneRows; ++row) {
      const uint16_t code = MakePhoneticCode(PhoneticInitial(s), PhoneticMedial(s), PhoneticFinal(s), row);
      if (PhoneticFinal(code) == 4 && PhoneticMedial(code) == 0) continue;  // ê alone: ICU has no spelling
      codes.push_back(code);
      pinyin.push_back(Pinyin(code));
    }
  const std::vector<std::string> bopomofo = Uconv("Latin-Bopomofo", pinyin);
  ASSERT_EQ(bopomofo.size(), pinyin.size());
  // ICU spells a syllable missing from its own list (kei, rua) as two, with its neutral-tone dot
  // between them: those it cannot judge.
  const std::string dot = "\u02D9";
  int mismatches = 0, unjudged = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::string theirs = Trim(bopomofo[i]);
    const size_t at = theirs.find(dot);
    if (at != std::string::npos && at + dot.size() < theirs.size()) {
      ++unjudged;
      continue;
    }
    if (PhoneticToUnicodeBopomofo(codes[i]) != theirs && ++mismatches < 20)
      ADD_FAILURE() << pinyin[i] << ": ours " << PhoneticToUnicodeBopomofo(codes[i]) << ", ICU " << theirs;
  }
  EXPECT_GT(codes.size(), 1500u);
  EXPECT_LE(unjudged, 4 * kToneRows);
}

}  // namespace
