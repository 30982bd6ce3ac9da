// The init table's COMMON section as start-up reads it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "player/corvaneapp.h"

namespace {

struct TableCASE {
  const char* name;
  const char* text;  // null: no file at all
  SetupSTRUCT expected;
};

// Builds an expected result with all six compared fields given, so no row relies on the defaults
// of SetupSTRUCT.
SetupSTRUCT Setup(const char* title, int splash, const char* picture, const char* sound, const char* install,
                  int pause) {
  SetupSTRUCT s;
  s.titleFile = title;
  s.needSplash = splash;
  s.splashPicture = picture;
  s.splashSound = sound;
  s.installFolder = install;
  s.pauseTime = pause;
  return s;
}

// A key counts only inside COMMON: one before any section header and one under [OTHER] both leave
// the title empty. "TRUE", "true" and "1" turn the splash on, while "yes" gives 0. A negative
// pause is kept as -5.
const TableCASE kTables[] = {
    {"all keys", "[COMMON]\nSetupTitleFile=Demo\nNeedSetupImage=TRUE\nSetupImageFile=Logo.BMP\n"
                 "SetupSoundFile=Intro.Wav\nSourceInstallPath=D:\\Titles\nSetupPauseTime=30\n",
     Setup("Demo", 1, "Logo.BMP", "Intro.Wav", "D:\\Titles", 30)},
    // Keys and the section name in any case; values keep theirs.
    {"key case", "[common]\nsetuptitlefile=MixedCase\nNEEDSETUPIMAGE=true\n", Setup("MixedCase", 1, "", "", "", 0)},
    {"later key wins", "[COMMON]\nSetupTitleFile=First\nSetupTitleFile=Second\n", Setup("Second", 0, "", "", "", 0)},
    {"splash 1", "[COMMON]\nNeedSetupImage=1\n", Setup("", 1, "", "", "", 0)},
    {"splash other", "[COMMON]\nNeedSetupImage=yes\n", Setup("", 0, "", "", "", 0)},
    {"other sections hidden", "SetupTitleFile=Before\n[OTHER]\nSetupTitleFile=Other\n", Setup("", 0, "", "", "", 0)},
    {"no title", "[COMMON]\nSetupPauseTime=-5\n; SetupTitleFile=Commented\n", Setup("", 0, "", "", "", -5)},
    {"missing file", nullptr, Setup("", 0, "", "", "", 0)},
};

TEST(SetupTable, Cases) {
  for (const TableCASE& c : kTables) {
    const std::string path = ::testing::TempDir() + "cvinit_case.tbl";
    // The cases share one path. Without this removal the missing-file case would read the table
    // left by the case before it.
    std::remove(path.c_str());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // ReadSetupTable opens the file.
    if (c.text) std::ofstream(path) << c.text;
    const SetupSTRUCT s = ReadSetupTable(path);
    // EXPECT rather than ASSERT lets the remaining fields and cases run after a mismatch, and the
    // case name tells which row failed.
    EXPECT_EQ(s.titleFile, c.expected.titleFile) << c.name;
    EXPECT_EQ(s.needSplash, c.expected.needSplash) << c.name;
    EXPECT_EQ(s.splashPicture, c.expected.splashPicture) << c.name;
    EXPECT_EQ(s.splashSound, c.expected.splashSound) << c.name;
    EXPECT_EQ(s.installFolder, c.expected.installFolder) << c.name;
    EXPECT_EQ(s.pauseTime, c.expected.pauseTime) << c.name;
  }
}

}  // namespace
