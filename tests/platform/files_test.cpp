/*
 * Runs the path and file functions of platform/files.h against a small real folder tree made anew
 * for each FilesTest case and removed after it. The tree mixes letter case and holds a dot file
 * and a FIFO, so lookups must both find names spelled differently and turn down entries that are
 * not regular files. Most tests walk a table of cases and compare a returned path, a reason text
 * or a length. The wildcard table at the end needs no tree and calls the matcher directly.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  // The order matters: the folders are made before Write puts files in them, and root_ is set
  // before any path is built from it.
  void SetUp() override {
    char pattern[] = "/tmp/cv-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/Title/Images");
    fs::create_directories(root_ + "/Title/sounds");
    Write("Title/Images/Logo.BMP", "bmp!");
    Write("Title/sounds/intro.mp3", "12345678");
    Write("Title/Main.cvr", "x");
    Write("Title/.hidden", "h");
    // The FIFO has an ordinary sound file's name, so a function that judged by name alone would
    // accept it, and a plain blocking open of it would hang the test.
    ASSERT_EQ(mkfifo((root_ + "/Title/pipe.wav").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The parent folder must exist already: ofstream makes the file but no folders, and a failed
  // open passes silently here.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(root_ + "/" + rel) << text; }
  std::string root_;
};

// An empty expected path means the search must fail; the root is added to both sides by the test.
struct PathCase {
  const char* asked;     // relative to the tree, Windows form
  const char* expected;  // relative path found, or empty
};

// Beyond letter case, the rows cover a doubled separator, a ".." step that stays in the result, a
// path leading through a file, and a folder, which counts as found while a FIFO does not.
constexpr PathCase kPathCases[] = {
    {"Title\\Images\\Logo.BMP", "Title/Images/Logo.BMP"},
    {"TITLE\\images\\logo.bmp", "Title/Images/Logo.BMP"},
    {"title\\SOUNDS\\Intro.MP3", "Title/sounds/intro.mp3"},
    {"title\\images", "Title/Images"},
    {"title\\\\main.CVR", "Title/Main.cvr"},
    {"title\\images\\..\\main.cvr", "Title/Images/../Main.cvr"},
    {"title\\images\\missing.bmp", ""},
    {"title\\main.cvr\\inner", ""},
    {"title\\pipe.wav", ""},
};

TEST_F(FilesTest, FindsExistingFilesWhateverTheirLetterCase) {
  for (const PathCase& c : kPathCases) {
    // The root keeps its forward slashes and the rest is joined with backslashes, so each lookup
    // gets a path with both separators.
    const std::string found = platform::FindFile(root_ + "\\" + c.asked);
    EXPECT_EQ(found, *c.expected ? root_ + "/" + c.expected : std::string()) << c.asked;
  }
}

TEST_F(FilesTest, NativePathsDropTheDriveAndTurnBackslashes) {
  EXPECT_EQ(platform::ToNativePath("C:\\Titles\\a.cvr"), "/Titles/a.cvr");
  EXPECT_EQ(platform::ToNativePath("images\\a.bmp"), "images/a.bmp");
  // A drive without a slash after it leaves a relative path, and in the next case a digit before
  // the colon is no drive letter, so the text stays whole.
  EXPECT_EQ(platform::ToNativePath("d:x.bmp"), "x.bmp");
  EXPECT_EQ(platform::ToNativePath("1:x"), "1:x");
}

TEST_F(FilesTest, OpenForReadRefusesFifosAndFolders) {
  FILE* f = platform::OpenForRead(root_ + "/Title/sounds/intro.mp3");
  ASSERT_NE(f, nullptr);
  // Nine zeroed bytes for eight read: the last one ends the string for the comparison below.
  char buf[9] = {};
  EXPECT_EQ(std::fread(buf, 1, 8, f), 8u);
  EXPECT_STREQ(buf, "12345678");
  std::fclose(f);
  // Opening a FIFO with no writer would block; it is refused at once.
  EXPECT_EQ(platform::OpenForRead(root_ + "/Title/pipe.wav"), nullptr);
  EXPECT_EQ(platform::OpenForRead(root_ + "/Title"), nullptr);
  EXPECT_EQ(platform::OpenForRead(root_ + "/Title/none"), nullptr);
}

TEST_F(FilesTest, OpenForReadSaysWhyItRefuses) {
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"Title", "is a directory"},
      {"Title/pipe.wav", "is not a regular file"},
      {"Title/none", "No such file or directory"},
      {"Title/Main.cvr/inner", "Not a directory"},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(platform::OpenForRead(root_ + "/" + c.path, &reason), nullptr) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
  }
}

// The checks leave what they find as it is and nothing new behind.
TEST_F(FilesTest, WritableChecksGiveTheSystemsReason) {
  const struct {
    const char* path;
    bool folder;
    const char* reason;  // empty: writable
  } cases[] = {
      {"Title/Main.cvr", false, ""},
      {"Title/new.png", false, ""},
      {"Title", false, "is a directory"},
      {"missing/new.png", false, "No such file or directory"},
      {"Title/Main.cvr/new.png", false, "Not a directory"},
      {"Title/pipe.wav", false, "No such device or address"},  // a FIFO without a reader
      {"Title", true, ""},
      {"Title/frames/deeper", true, ""},
      {"Title/Main.cvr", true, "Not a directory"},
      {"Title/Main.cvr/frames", true, "Not a directory"},
  };
  for (const auto& c : cases) {
    std::string reason;
    const std::string path = root_ + "/" + c.path;
    // Both checks share the table; the folder flag picks which one runs, as "Title" passes as a
    // folder and fails as a file.
    const bool ok = c.folder ? platform::CheckWritableFolder(path, &reason) : platform::CheckWritableFile(path, &reason);
    EXPECT_EQ(ok, !*c.reason) << c.path;
    if (*c.reason) {
      EXPECT_EQ(reason, c.reason) << c.path;
    }
  }
  EXPECT_FALSE(fs::exists(root_ + "/Title/new.png"));
  // The file still holding its "x" shows that the check did not truncate it.
  std::ifstream in(root_ + "/Title/Main.cvr");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
  // The folder check makes the missing levels, here both frames and deeper, and they remain
  // afterwards.
  EXPECT_TRUE(fs::is_directory(root_ + "/Title/frames/deeper"));
}

TEST_F(FilesTest, FileTestsTakeWildcardsAndSkipHiddenAndOddFiles) {
  EXPECT_TRUE(platform::FileExists(root_ + "\\title\\MAIN.CVR"));
  EXPECT_FALSE(platform::FileExists(root_ + "\\title\\images"));
  EXPECT_FALSE(platform::FileExists(root_ + "\\title\\.hidden"));
  EXPECT_FALSE(platform::FileExists(root_ + "\\title\\pipe.wav"));
  EXPECT_TRUE(platform::FileExists(root_ + "\\title\\sounds\\*.MP3"));
  EXPECT_EQ(platform::FileLength(root_ + "\\title\\sounds\\in?ro.*"), 8);
  // The FIFO is the one name here that fits *.wav, so nothing is left to measure and the length is
  // 0.
  EXPECT_EQ(platform::FileLength(root_ + "\\title\\*.wav"), 0);
  EXPECT_EQ(platform::FileLength(root_ + "\\title\\*.*"), 1);  // Main.cvr; the hidden file is skipped
}

struct WildcardCase {
  const char* name;
  const char* pattern;
  bool matches;
};

// A pattern must cover the whole name, so "*.b" fails on "Logo.BMP", while "*.*" also takes a name
// without a dot. The long row of a's with many stars ends in a mismatch, which a matcher that
// retries every split would take extremely long to find.
constexpr WildcardCase kWildcards[] = {
    {"Logo.BMP", "*.bmp", true}, {"Logo.BMP", "l?go.*", true}, {"Logo.BMP", "*.b", false},
    {"abc", "a*b*c", true},      {"abcd", "a*c", false},       {"noext", "*.*", true},
    {"", "*", true},             {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
};

TEST(Wildcards, MatchLikeFileSearches) {
  for (const WildcardCase& w : kWildcards)
    EXPECT_EQ(platform::MatchesWildcard(w.name, w.pattern), w.matches) << w.name << " " << w.pattern;
}

}  // namespace
