#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/inittable.h"

namespace {

// Records every callback as one line of text: "[name]" for a section, "key=value" or "key" (no
// value) for a key.
struct Recorder {
  std::vector<std::string> calls;
  std::string hidden_section;  // a section whose lines the section callback hides
  int stop_after = -1;         // the key callback answers 0 on this key (1-based)
  int keys = 0;
};

int OnKey(void* user, const char* key, const char* value) {
  auto* r = static_cast<Recorder*>(user);
  r->calls.push_back(value ? std::string(key) + "=" + value : std::string(key) + " (none)");
  ++r->keys;
  return r->keys == r->stop_after ? 0 : 1;
}

InitKeyPROC OnSection(void* user, const char* name) {
  auto* r = static_cast<Recorder*>(user);
  r->calls.push_back("[" + std::string(name) + "]");
  return name == r->hidden_section ? nullptr : OnKey;
}

std::vector<std::string> Read(const std::string& text, Recorder r = {}, bool top_keys = true) {
  // Tests run in parallel processes: one file each.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto path = std::filesystem::temp_directory_path() /
              (std::string("cv_inittable_") + info->name() + "_" + std::to_string(getpid()) + ".tbl");
  std::ofstream(path, std::ios::binary) << text;
  ReadInitTable(path.string(), OnSection, top_keys ? OnKey : nullptr, &r);
  std::filesystem::remove(path);
  return r.calls;
}

using Calls = std::vector<std::string>;

TEST(InitTable, HeaderWithBlanksAroundTheName) {
  EXPECT_EQ(Read("  [ COMMON ]  \r\n"), Calls{"[COMMON]"});
}

TEST(InitTable, SemicolonLaterInALineBelongsToTheValue) {
  EXPECT_EQ(Read("[COMMON]\nKey = some value ; note\n"), (Calls{"[COMMON]", "Key=some value ; note"}));
}

TEST(InitTable, LineWithoutEqualsHasNoValue) {
  EXPECT_EQ(Read("[A]\nFlag\n"), (Calls{"[A]", "Flag (none)"}));
}

TEST(InitTable, KeysBeforeAnyHeaderGoToTheGivenCallback) {
  EXPECT_EQ(Read("a=1\n[S]\nb=2\n"), (Calls{"a=1", "[S]", "b=2"}));
  EXPECT_EQ(Read("a=1\n[S]\nb=2\n", {}, false), (Calls{"[S]", "b=2"}));
}

TEST(InitTable, ZeroFromTheKeyCallbackStopsReading) {
  Recorder r;
  r.stop_after = 2;
  EXPECT_EQ(Read("[S]\na=1\nb=2\nc=3\n[T]\n", r), (Calls{"[S]", "a=1", "b=2"}));
}

TEST(InitTable, HiddenSectionUntilTheNextHeader) {
  Recorder r;
  r.hidden_section = "OTHER";
  EXPECT_EQ(Read("[OTHER]\nx=1\n[COMMON]\ny=2\n", r), (Calls{"[OTHER]", "[COMMON]", "y=2"}));
}

TEST(InitTable, CommentsAndBrokenHeaders) {
  // A header without ']' is ignored and does not end the section before it.
  EXPECT_EQ(Read("[S]\n ; comment\n[broken\nk=v\n\n\t\n"), (Calls{"[S]", "k=v"}));
}

TEST(InitTable, DoubleByteTrailIsNotAnEquals) {
  // 0x81 0x3D is one double-byte character whose trail byte equals '='.
  EXPECT_EQ(Read("[S]\nk\x81\x3D" "a=b\n"), (Calls{"[S]", "k\x81\x3D" "a=b"}));
}

TEST(InitTable, LongLineArrivesInPieces) {
  std::string line(1500, 'x');
  auto calls = Read("[S]\n" + line + "\n");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], std::string(1023, 'x') + " (none)");
  EXPECT_EQ(calls[2], std::string(477, 'x') + " (none)");
}

TEST(InitTable, MissingTableMakesNoCall) {
  Recorder r;
  ReadInitTable("/nonexistent/cvinit.tbl", OnSection, OnKey, &r);
  EXPECT_TRUE(r.calls.empty());
}

TEST(InitTable, SkipBlanksTreatsThePairAsOneBlank) {
  char text[] = " \t\x90\x21\x90Z";
  EXPECT_STREQ(SkipTableBlanks(text), "\x90Z");
}

}  // namespace
