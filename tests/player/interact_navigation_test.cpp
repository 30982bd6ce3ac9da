// Link actions over a small page tree: next and previous with wrap, names and paths, pop-ups,
// sub-pages, returns by history kind, the history limit and another title in the same window.

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "tests/player/interact_fixture.h"

namespace {

using Names = std::vector<std::string>;

// Top pages A, B (not navigable), C, D; A has sub-pages S1, S2, S3 (S2 not navigable).
class NavigationTest : public InteractTest {
 protected:
  void Build(titlewriter::TitleBUILDER& title) {
    auto offNavigation = [](PageNODE& p) {
      p.script->Navigation = 0;
      p.flags &= ~kNodeNavigation;
    };
    PageNODE& a = title.AddPage("A");
    offNavigation(title.AddPage("B"));
    title.AddPage("C");
    title.AddPage("D");
    title.AddPage("S1", &a);
    offNavigation(title.AddPage("S2", &a));
    title.AddPage("S3", &a);
  }
  void SetUp() override {
    InteractTest::SetUp();
    titlewriter::TitleBUILDER title;
    Build(title);
    ASSERT_NE(Play(title), nullptr);
  }
  // The newest top-level open page, or its newest sub-page when `sub`.
  PlayPAGE* Current(bool sub = false) const {
    PlayPAGE* p = frame_->pages.open.Last();
    return sub && p ? p->subPages.Last() : p;
  }
  void Link(int32_t type, const std::string& name = "", int32_t state = 0, bool fromSub = false) {
    LinkSCRIPT link;
    link.Type = type;
    link.PageName = name;
    link.GotoState = state;
    frame_->DoLinkAction(Current(fromSub), &link);
    RunFor(40);
  }
};

struct LinkCASE {
  const char* start;  // page reached first by name ("" stays on A)
  int32_t type;
  const char* pageName;
  Names open;
};

TEST_F(NavigationTest, LinkTypesMoveThroughTheTree) {
  const LinkCASE kCases[] = {
      {"", 0, "", {"C"}},                    // next skips the page without the navigation flag
      {"D", 0, "", {"A"}},                   // next on the last page wraps to the first
      {"", 1, "", {"D"}},                    // previous on the first page wraps to the last
      {"B", 0, "", {"B"}},                   // next from a page without the flag does nothing
      {"B", 1, "", {"A"}},                   // previous from it still moves
      {"", 2, "C", {"C"}},
      {"", 2, "c", {"A"}},                   // names are case-sensitive
      {"", 2, "\\", {"A"}},                  // a bare backslash leads nowhere
      {"", 2, "\\A\\Nowhere", {"A"}},
      {"", 2, "A", {"A"}},                   // the current page entered again
      {"", 3, "S1", {"A", "S1"}},            // pop-up inside the current page
      {"", 3, "\\C", {"A", "C"}},            // a pop-up by path
      {"C", 2, "\\A\\S3", {"A", "S3"}},      // a path enters the ancestors first
      {"", 6, "", {"A", "S1"}},              // next sub-page without an open one: the first
      {"", 7, "", {"A", "S3"}},              // previous sub-page: the last
      {"", 8, "S2", {"A", "S2"}},            // select by name
      {"", 11, "", {"A"}},                   // a program is only asked for
      {"", 12, "", {"A"}},
      {"", 42, "", {"A"}},                   // unknown types do nothing
  };
  for (const LinkCASE& c : kCases) {
    SCOPED_TRACE(std::string("start ") + c.start + " type " + std::to_string(c.type) + " " + c.pageName);
    Link(2, "\\A");
    while (PlayPAGE* sub = Current(true)) {
      PlayPAGE* leaving = sub;
      frame_->LeavePage(&leaving);
      RunFor(40);
    }
    ASSERT_EQ(OpenPageNames(), Names{"A"});
    if (*c.start) Link(2, c.start);
    Link(c.type, c.pageName);
    EXPECT_EQ(OpenPageNames(), c.open);
  }
  EXPECT_EQ(Ran(), (Names{"", "http://"}));
}

TEST_F(NavigationTest, SubPagesStepBesideTheOpenOneAndErase) {
  Link(3, "S1");
  Link(6);
  EXPECT_EQ(OpenPageNames(), (Names{"A", "S3"}));  // S2 has no navigation flag
  Link(6);
  EXPECT_EQ(OpenPageNames(), (Names{"A", "S1"}));  // wraps to the first
  Link(7);
  EXPECT_EQ(OpenPageNames(), (Names{"A", "S3"}));
  Link(8, "S1");
  EXPECT_EQ(OpenPageNames(), (Names{"A", "S1"}));
  Link(4, "S1");
  EXPECT_EQ(OpenPageNames(), Names{"A"});
  Link(4, "S1");  // not open: nothing
  EXPECT_EQ(OpenPageNames(), Names{"A"});
}

TEST_F(NavigationTest, ReturnByHistoryKind) {
  Link(2, "C", 3);
  EXPECT_EQ(Current()->pageState, 3);
  Link(5);  // kind 1: back to the page and its state
  EXPECT_EQ(OpenPageNames(), Names{"A"});
  EXPECT_EQ(Current()->pageState, 0);

  Link(3, "S1");
  Link(5, "", 0, true);  // kind 2: the pop-up closes
  EXPECT_EQ(OpenPageNames(), Names{"A"});

  Link(3, "S3", 2);
  Link(2, "\\D");
  EXPECT_EQ(OpenPageNames(), Names{"D"});
  Link(5);  // kind 3: the whole former tree with its states
  EXPECT_EQ(OpenPageNames(), (Names{"A", "S3"}));
  EXPECT_EQ(Current(true)->pageState, 2);

  Link(5);  // nothing in the history for A any more... or an older entry: either way A stays
  EXPECT_EQ(OpenPageNames().front(), "A");
}

TEST_F(NavigationTest, PageStateOutOfRangeIsClamped) {
  Link(2, "C", 99);
  EXPECT_EQ(Current()->pageState, 31);
  Link(2, "D", -5);
  EXPECT_EQ(Current()->pageState, 0);
}

TEST_F(NavigationTest, HistoryKeepsTheNewest500Entries) {
  for (int i = 0; i < 501; ++i) Link(2, i % 2 ? "A" : "C");
  EXPECT_EQ(frame_->pages.history.count, kHistoryLimit);
  EXPECT_EQ(frame_->pages.history.Last()->pageNode->name, "C");
}

TEST_F(NavigationTest, AnotherTitleInTheSameWindowTriesRuntimeThenContent) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cv-interact-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  titlewriter::TitleBUILDER other("Other");
  other.AddPage("O1");
  other.AddPage("O2");
  ASSERT_TRUE(other.WriteTitleFiles((folder / "other.cvl").string()));
  frame_->title.document->titleScript->MainDir = folder.string();

  LinkSCRIPT link;
  link.Type = 10;
  link.TitleName = "other";  // no ".cvr" beside it: the content file is opened
  link.PageName = "O2";
  frame_->DoLinkAction(Current(), &link);
  RunFor(40);
  EXPECT_EQ(OpenPageNames(), Names{"O2"});
  EXPECT_EQ(frame_->pages.history.count, 1);

  Link(2, "O1");
  frame_->DoLinkAction(Current(), &link);  // the title is open already: nothing
  RunFor(40);
  EXPECT_EQ(OpenPageNames(), Names{"O1"});
  std::filesystem::remove_all(folder);
}

}  // namespace
