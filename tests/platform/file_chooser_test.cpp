// The back end's open-file dialog without a display: filter lists, the folder's entries, and
// walking folders to a chosen file.

#include "platform/win/filechooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct FilterCase {
  const char* name;
  std::string list;  // zero bytes inside
  DWORD index;
  size_t maxBytes;
  std::vector<std::string> patterns;
};

const FilterCase kFilterCases[] = {
    {"first", std::string("Titles\0*.cvt;*.cvp\0All\0*.*\0\0", 28), 1, 65536, {"*.cvt", "*.cvp"}},
    {"second", std::string("Titles\0*.cvt;*.cvp\0All\0*.*\0\0", 28), 2, 65536, {"*.*"}},
    {"zero_is_first", std::string("T\0*.cvt\0\0", 9), 0, 65536, {"*.cvt"}},
    {"past_the_end_is_first", std::string("T\0*.cvt\0\0", 9), 7, 65536, {"*.cvt"}},
    {"spaces_and_empty_parts", std::string("T\0 *.a ; ;*.b\0\0", 15), 1, 65536, {"*.a", "*.b"}},
    {"description_without_pattern", std::string("T\0\0", 3), 1, 65536, {"*.*"}},
    {"unended_list_read_to_the_limit", std::string("T\0*.xyz", 7), 1, 5, {"*.x"}},
};

TEST(FileFilter, PatternsOfTheChosenEntry) {
  for (const FilterCase& c : kFilterCases)
    EXPECT_EQ(platform::FilterPatterns(c.list.data(), c.index, c.maxBytes), c.patterns) << c.name;
  EXPECT_EQ(platform::FilterPatterns(nullptr, 1), std::vector<std::string>{"*.*"});
}

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/cv-chooser-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* f : {"b.CVT", "a.cvt", "readme.txt", ".hidden.cvt", "Sub/inner.cvt"}) Touch(f);
    mkdir((root_ + "/alpha").c_str(), 0755);
    ASSERT_EQ(mkfifo((root_ + "/pipe.cvt").c_str(), 0644), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  void Touch(const std::string& relative) {
    std::string path = root_ + "/" + relative;
    size_t slash = path.rfind('/');
    mkdir(path.substr(0, slash).c_str(), 0755);
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  static std::vector<std::string> Names(const platform::FileChooser& c) {
    std::vector<std::string> r;
    for (const auto& e : c.entries()) r.push_back(e.folder ? e.name + "/" : e.name);
    return r;
  }
  int IndexOf(const platform::FileChooser& c, const std::string& name) {
    for (size_t i = 0; i < c.entries().size(); ++i)
      if (c.entries()[i].name == name) return int(i);
    ADD_FAILURE() << name;
    return -1;
  }

  std::string root_;
};

TEST_F(FileChooserTest, ListsFoldersThenMatchingFiles) {
  platform::FileChooser c(root_, {"*.cvt"});
  EXPECT_TRUE(c.error().empty()) << c.error();
  // Hidden names, other extensions and the FIFO are left out; case does not order the names.
  EXPECT_EQ(Names(c), (std::vector<std::string>{"../", "alpha/", "Sub/", "a.cvt", "b.CVT"}));
  EXPECT_EQ(c.selected(), 1);
  platform::FileChooser all(root_, {"*.*"});
  EXPECT_EQ(Names(all), (std::vector<std::string>{"../", "alpha/", "Sub/", "a.cvt", "b.CVT", "readme.txt"}));
}

TEST_F(FileChooserTest, EntersFoldersAndChoosesAFile) {
  platform::FileChooser c(root_ + "/./alpha/..", {"*.cvt"});
  EXPECT_EQ(c.folder(), root_);
  std::string path;
  c.Select(IndexOf(c, "Sub"));
  EXPECT_FALSE(c.Activate(&path));
  EXPECT_EQ(c.folder(), root_ + "/Sub");
  EXPECT_EQ(Names(c), (std::vector<std::string>{"../", "inner.cvt"}));
  ASSERT_TRUE(c.Activate(&path));
  EXPECT_EQ(path, root_ + "/Sub/inner.cvt");
  // Up through "..": the folder left is selected.
  c.Select(0);
  EXPECT_FALSE(c.Activate(&path));
  EXPECT_EQ(c.folder(), root_);
  EXPECT_EQ(c.entries()[size_t(c.selected())].name, "Sub");
}

TEST_F(FileChooserTest, MovingStopsAtTheEnds) {
  platform::FileChooser c(root_, {"*.cvt"});
  c.Move(-10);
  EXPECT_EQ(c.selected(), 0);
  c.Move(1000);
  EXPECT_EQ(c.selected(), 4);
  c.Select(99);
  EXPECT_EQ(c.selected(), 4);
}

TEST_F(FileChooserTest, MissingFolderFallsBackToTheCurrentOne) {
  platform::FileChooser c(root_ + "/nowhere", {"*.cvt"});
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(c.folder(), cwd);
  c.Enter(root_ + "/a.cvt");  // a file is no folder
  EXPECT_FALSE(c.error().empty());
  EXPECT_EQ(c.folder(), cwd);
}

TEST_F(FileChooserTest, TypedPathsEnterFoldersOrChooseFiles) {
  struct Case {
    std::string typed;
    bool chosen;
    std::string path;    // chosen: the file; else the folder shown after
    bool error;
  };
  const Case cases[] = {
      {"Sub", false, root_ + "/Sub", false},                            // from the current folder
      {"Sub/../a.cvt", true, root_ + "/a.cvt", false},                  // named without ".."
      {root_ + "/Sub/inner.cvt", true, root_ + "/Sub/inner.cvt", false},  // absolute
      {"readme.txt", true, root_ + "/readme.txt", false},               // what the filter hides, asked by name
      {"missing.cvt", false, root_, true},
      {"pipe.cvt", false, root_, true},                                 // no regular file
  };
  for (const Case& c : cases) {
    platform::FileChooser chooser(root_, {"*.cvt"});
    std::string path;
    EXPECT_EQ(chooser.OpenTyped(c.typed, &path), c.chosen) << c.typed;
    EXPECT_EQ(c.chosen ? path : chooser.folder(), c.path) << c.typed;
    EXPECT_EQ(!chooser.error().empty(), c.error) << c.typed << ": " << chooser.error();
  }
}

struct ThumbCase {
  int total, visible, first, track;
  int offset, length;
};

constexpr ThumbCase kThumbs[] = {
    {5, 10, 0, 200, 0, 200},      // all rows shown: the thumb fills the track
    {100, 10, 0, 200, 0, 20},     // a tenth of the rows, a tenth of the track
    {100, 10, 90, 200, 180, 20},  // the last rows: the thumb at the end
    {100, 10, 45, 200, 90, 20},
    {100, 10, 500, 200, 180, 20},  // past the end: held at it
    {10000, 10, 0, 200, 0, 12},    // never shorter than can be taken
    {10000, 10, 9990, 200, 188, 12},
    {100, 10, 0, 5, 0, 5},         // a track shorter than the shortest thumb
};

TEST(ScrollBar, ThumbPlaceAndLengthAndBack) {
  for (const ThumbCase& c : kThumbs) {
    platform::ScrollTHUMB t = platform::ThumbFor(c.total, c.visible, c.first, c.track);
    EXPECT_EQ(t.offset, c.offset) << c.total << " rows from " << c.first;
    EXPECT_EQ(t.length, c.length) << c.total << " rows from " << c.first;
  }
  // Where a thumb is put back where it was placed, it gives the first row it was placed for,
  // as long as the track has a pixel for each first row.
  for (int first = 0; first <= 90; ++first) {
    platform::ScrollTHUMB t = platform::ThumbFor(100, 10, first, 200);
    EXPECT_EQ(platform::FirstRowForThumb(100, 10, t.offset, 200), first);
  }
  EXPECT_EQ(platform::FirstRowForThumb(100, 10, -50, 200), 0);
  EXPECT_EQ(platform::FirstRowForThumb(100, 10, 5000, 200), 90);
  EXPECT_EQ(platform::FirstRowForThumb(5, 10, 100, 200), 0);
}

TEST(FileChooserRoot, RootHasNoParentEntry) {
  platform::FileChooser c("/", {"*.*"});
  EXPECT_EQ(c.folder(), "/");
  ASSERT_FALSE(c.entries().empty());
  EXPECT_NE(c.entries()[0].name, "..");
  c.EnterParent();
  EXPECT_EQ(c.folder(), "/");
}

}  // namespace
