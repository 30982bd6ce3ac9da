/*
 * Builds one small title in memory and checks how CorvaneDoc reads it back, either as a single
 * runtime file or as an index and content pair. The fixture registers the test classes, fills a
 * TitleBUILDER and keeps both byte forms. Tests open those bytes through OpenRuntime or OpenPair,
 * and those that damage them work on a copy. DumpTree turns a page tree into text, so two trees
 * are compared as strings. The class registry outlives a single test, so a test that adds a class
 * code for its own use has to withdraw it again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "model/corvanedoc.h"
#include "model/propertydump.h"
#include "test_classes.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

using titlewriter::TitleBUILDER;

// The worked title: pages A (with sub-page A1) and B; A holds a box and a group with a box.
void BuildWorkedTitle(TitleBUILDER& b) {
  b.Settings().TitleCaption = "Worked";
  b.Settings().ImageDir = "images";
  // The reference is used again below as the owner of objects and as the parent of A1, so the node
  // must stay in place while further pages are added.
  PageNODE& a = b.AddPage("A");
  a.script->BackColor = 0x00FF8000;
  auto link = std::make_unique<LinkSCRIPT>();
  link->PageName = "B";
  // The link is handed over through a raw pointer: release gives up ownership and AutoLink takes
  // it in the same statement. The link holds page B by name only, so B can be added later.
  a.script->AutoLink.reset(link.release());
  auto box = std::make_unique<TestBOX>();
  box->_Left = 80;
  box->Label = "hello";
  ObjectNODE& boxNode = b.AddObject(a, "Box", kTestBoxCode, std::move(box));
  boxNode.visibilityMask = 0xFFFFFFFF;
  ObjectNODE& group = b.AddObject(a, "Group", kClassGroupShape);
  // No script object is passed here, only the class code, so the code must already be registered.
  // The owner is the group, not the page, which gives the dumps a second level of nesting.
  b.AddObject(group, "Inner", kTestBoxCode);
  PageNODE& a1 = b.AddPage("A1", &a);
  b.AddObject(a1, "SubBox", kTestBoxCode);
  b.AddPage("B");
}

// Every page (loaded on demand where needed), object and property of a title, as text.
std::string DumpTree(PageLIST& list, bool load) {
  std::string out;
  for (ListNODE* n = list.head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    // The loaded bit is masked out because it depends on how the title was opened: page A is
    // already loaded from the pair but still waiting in the runtime file. Without the mask, equal
    // trees would give different text.
    out += "page " + GetPagePath(page) + " flags " + std::to_string(page->flags & ~kNodeLoaded) + "\n";
    bool loadedHere = false;
    if (!page->IsContentLoaded() && load) {
      page->LoadContentOnDemand();
      // Remembered so that only content loaded by this call is dropped again below. A dump
      // therefore leaves each page loaded or unloaded as it found it.
      loadedHere = true;
    }
    if (page->script) DumpProperties(*page->script, out, 3);
    // A std::function is needed because the lambda calls itself by name for the children of each
    // object. Each level indents by three more spaces.
    std::function<void(LayoutOBJECT&, int)> objects = [&](LayoutOBJECT& owner, int depth) {
      for (int32_t i = 0; i < owner.GetChildCount(); ++i) {
        auto* o = static_cast<ObjectNODE*>(owner.GetChildAt(i));
        out += std::string(size_t(depth), ' ') + "object " + o->name + " " + std::to_string(o->classCode) +
               " parent " + o->parent->name + "\n";
        if (o->GetShapeRaw()) DumpProperties(*o->GetShapeRaw(), out, depth + 3);
        if (o->script) DumpProperties(*o->script, out, depth + 3);
        objects(*o, depth + 3);
      }
    };
    objects(*page, 3);
    if (loadedHere) page->UnloadContent();
    // Sub-pages are visited after the parent's content has been unloaded, so they must not depend
    // on it.
    if (page->subPages) out += DumpTree(*page->subPages, load);
  }
  return out;
}

std::unique_ptr<MemoryFILE> Mem(const std::vector<uint8_t>& b) { return std::make_unique<MemoryFILE>(b); }

int OpenRuntime(CorvaneDoc& doc, const std::vector<uint8_t>& bytes) {
  // A runtime file holds the index and the content in one, so the same bytes serve as both
  // arguments. The path is not opened here; it supplies the title's folder and the name given in
  // failure records.
  return doc.OpenRuntimeFiles(Mem(bytes), Mem(bytes), "D:\\titles\\demo.cvr");
}

int OpenPair(CorvaneDoc& doc, const titlewriter::TitleBYTES& t) {
  // The path names the content file, while the index bytes come first. A failure in the index is
  // recorded under the same name with the extension .idx.
  return doc.OpenTitleFiles(Mem(t.index), Mem(t.content), "D:\\titles\\demo.cvl");
}

class TitleFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the title is built, because the builder is given some objects by class code
    // alone.
    RegisterTestClasses();
    BuildWorkedTitle(builder);
    runtime = builder.RuntimeBytes();
    pair = builder.TitleFileBytes();
  }
  TitleBUILDER builder{"Demo"};
  std::vector<uint8_t> runtime;
  titlewriter::TitleBYTES pair;
};

TEST_F(TitleFileTest, HeaderLayout) {
  ASSERT_GT(runtime.size(), 512u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(runtime.data())), "Corvane lumen multimedia runtime file.\x1A");
  // Puts four bytes together with the lowest first: 46 00 00 00 in hex gives 70.
  auto u32 = [&](const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
  };
  EXPECT_EQ(u32(runtime, 128), 1u);
  // The number at 128 is the major version and the one at 132 the minor, so this is version 1.70.
  EXPECT_EQ(u32(runtime, 132), 70u);
  // Where the index part starts inside the runtime file. In a separate index file the same field
  // is 0, as checked below.
  uint32_t base = u32(runtime, 140);
  EXPECT_GT(base, 256u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(runtime.data() + base)), "Corvane lumen multimedia index file.\x1A");
  // The title name follows the index part's header.
  EXPECT_EQ(u32(runtime, base + 256), 4u);
  // The stored length 4 does not count a terminator, yet this string is read up to the first zero
  // byte, so a zero must follow the name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(runtime.data() + base + 260)), "Demo");
  EXPECT_EQ(u32(pair.index, 140), 0u);
  EXPECT_EQ(u32(pair.index, 144), 3u);  // pages in the tree
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pair.content.data())), "Corvane lumen multimedia content file.\x1A");
}

TEST_F(TitleFileTest, RuntimeFileRoundTripsByteForByte) {
  CorvaneDoc doc;
  ASSERT_EQ(OpenRuntime(doc, runtime), 1);
  EXPECT_EQ(doc.titleName, "Demo");
  // The folder is the opened path up to and including its last backslash.
  EXPECT_EQ(doc.titleScript->MainDir, "D:\\titles\\");
  EXPECT_EQ(doc.currentPage, doc.GetFirstPage());
  // The folder comes from where the title was opened; put back the written one to compare.
  doc.titleScript->MainDir = builder.Settings().MainDir;
  MemoryFILE again;
  doc.WriteRuntimeFile(again);
  EXPECT_EQ(again.bytes(), runtime);
}

TEST_F(TitleFileTest, PairAndRuntimeLoadTheSameTree) {
  CorvaneDoc fromPair, fromRuntime;
  ASSERT_EQ(OpenPair(fromPair, pair), 1);
  // Top-level pages are read at open, sub-pages wait, the content file stays open.
  EXPECT_TRUE(fromPair.FindTopPage("A")->IsContentLoaded());
  EXPECT_FALSE(fromPair.FindTopPage("A")->FindSubPage("A1")->IsContentLoaded());
  EXPECT_TRUE(fromPair.HasContentFile());
  ASSERT_EQ(OpenRuntime(fromRuntime, runtime), 1);
  // A runtime file leaves even top-level pages waiting, unlike the pair above. Passing true to
  // DumpTree loads them, so both dumps cover the full content.
  EXPECT_FALSE(fromRuntime.FindTopPage("A")->IsContentLoaded());
  std::string a = DumpTree(fromPair.pages, true), b = DumpTree(fromRuntime.pages, true);
  EXPECT_EQ(a, b);
  EXPECT_NE(a.find("object Inner 1200 parent Group"), std::string::npos) << a;
  EXPECT_NE(a.find("Label(string) = {\"hello\"}"), std::string::npos);
  // The runtime file made from the pair is the one written directly.
  fromPair.titleScript->MainDir = builder.Settings().MainDir;
  MemoryFILE made;
  // DumpTree has unloaded A1 again by now, so the writer also has to deliver the content of a page
  // that is not in memory.
  fromPair.WriteRuntimeFile(made);
  EXPECT_EQ(made.bytes(), runtime);
}

TEST_F(TitleFileTest, PagesLoadOnDemandAndUnload) {
  CorvaneDoc doc;
  ASSERT_EQ(OpenRuntime(doc, runtime), 1);
  PageNODE* a1 = doc.FindPageByPath(nullptr, "\\A\\A1");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1->flags & kNodeOnDemand, kNodeOnDemand);
  EXPECT_EQ(a1->GetChildCount(), 0);
  a1->LoadContentOnDemand();
  EXPECT_TRUE(a1->IsContentLoaded());
  ASSERT_EQ(a1->GetChildCount(), 1);
  EXPECT_EQ(a1->GetChildAt(0)->name, "SubBox");
  a1->UnloadContent();
  EXPECT_FALSE(a1->IsContentLoaded());
  EXPECT_EQ(a1->GetPageScript(), nullptr);
  EXPECT_EQ(a1->GetChildCount(), 0);
  // A second load has to work as well, so unloading must keep what is needed to find the content
  // again.
  a1->LoadContentOnDemand();
  EXPECT_EQ(a1->GetChildCount(), 1);
  // A clone of an unloaded page can load the same content.
  PageNODE* b = doc.FindTopPage("B");
  // The clone is in no page list, so the test owns it. It is declared after the document and is
  // therefore destroyed before it.
  std::unique_ptr<PageNODE> copy(static_cast<PageNODE*>(b->Clone()));
  EXPECT_EQ(copy->contentOffset, b->contentOffset);
  copy->LoadContentOnDemand();
  EXPECT_NE(copy->GetPageScript(), nullptr);
}

// Overwrites only the lowest byte of the four-byte minor version, which is enough for values below
// 256.
void SetMinor(std::vector<uint8_t>& bytes, uint8_t minor) { bytes[132] = minor; }

TEST_F(TitleFileTest, VersionsAndBanners) {
  {
    // 1.69: every page is read at open and the content file is let go.
    auto t = pair;
    // Only the content header is changed here and in the next block; the index stays as built. The
    // version in the content file is thus enough to change how the title loads.
    SetMinor(t.content, 69);
    CorvaneDoc doc;
    ASSERT_EQ(OpenPair(doc, t), 1);
    EXPECT_TRUE(doc.FindPageByPath(nullptr, "\\A\\A1")->IsContentLoaded());
    EXPECT_FALSE(doc.HasContentFile());
  }
  {
    auto t = pair;
    // One above the 70 that the builder writes, so the first minor version that must be refused.
    SetMinor(t.content, 71);
    CorvaneDoc doc;
    EXPECT_EQ(OpenPair(doc, t), 0);
    EXPECT_EQ(doc.lastMessageId, kMsgVersionTooNew);
  }
  {
    // A content file with the index banner is accepted.
    auto t = pair;
    // Copies the 128 banner bytes and no more, so the version numbers that follow them stay those
    // of the content file.
    std::copy(t.index.begin(), t.index.begin() + 128, t.content.begin());
    CorvaneDoc doc;
    EXPECT_EQ(OpenPair(doc, t), 1);
  }
  {
    auto t = pair;
    t.index[5] = 'X';
    CorvaneDoc doc;
    EXPECT_EQ(OpenPair(doc, t), 0);
    EXPECT_EQ(doc.lastMessageId, kMsgBadBanner);
    auto r = runtime;
    // Differs from the right banner only in letter case, so the comparison must be exact.
    r[0] = 'c';
    CorvaneDoc doc2;
    EXPECT_EQ(OpenRuntime(doc2, r), 0);
    EXPECT_EQ(doc2.lastMessageId, kMsgBadBanner);
  }
}

TEST_F(TitleFileTest, UnknownClassEndsTheLoadCleanly) {
  // A title holding a text object while no text engine has registered its class.
  TitleBUILDER b("Text");
  // The code is registered just long enough to build the title and take its bytes. Registering a
  // null factory afterwards withdraws it, for this test's opens and for later tests.
  ASSERT_TRUE(RegisterClassCode(320, [](uint16_t) -> ScriptBASE* { return new TestBOX; }));
  PageNODE& p = b.AddPage("P");
  b.AddObject(p, "Frame", 320);
  auto bytes = b.TitleFileBytes();
  auto rt = b.RuntimeBytes();
  RegisterClassCode(320, nullptr);
  CorvaneDoc doc;
  EXPECT_EQ(OpenPair(doc, bytes), 0);
  EXPECT_EQ(doc.lastMessageId, kMsgLoadFailed);
  EXPECT_FALSE(doc.HasContentFile());
  CorvaneDoc lazy;
  // Opening succeeds because a runtime file's page contents are not read yet. The unknown class
  // comes up only when the page is loaded.
  ASSERT_EQ(OpenRuntime(lazy, rt), 1);
  EXPECT_THROW(lazy.GetFirstPage()->LoadContentOnDemand(), TitleERROR);
  // A load that throws must leave the page marked as not loaded.
  EXPECT_FALSE(lazy.GetFirstPage()->IsContentLoaded());
}

// A failed open records which file and why: the reason the reader knows, with the class code
// refused and where the read stopped.
TEST_F(TitleFileTest, FailuresNameTheFileAndTheReason) {
  TitleBUILDER b("Text");
  ASSERT_TRUE(RegisterClassCode(320, [](uint16_t) -> ScriptBASE* { return new TestBOX; }));
  b.AddObject(b.AddPage("P"), "Frame", 320);
  auto unknown = b.TitleFileBytes();
  auto unknownRuntime = b.RuntimeBytes();
  RegisterClassCode(320, nullptr);
  auto shortIndex = pair;
  // Keeps the 256 header bytes and 44 more, so the banner still passes and the read fails later,
  // inside the index data.
  shortIndex.index.resize(300);
  struct FailureCASE {
    const char* name;
    std::function<int(CorvaneDoc&)> open;
    const char* path;
    // Only a part of the recorded text, found by search, so that offsets which depend on the
    // layout need not be written here.
    std::string reason;
  } cases[] = {
      {"unknown class", [&](CorvaneDoc& d) { return OpenPair(d, unknown); }, "D:\\titles\\demo.cvl",
       "object of a class that cannot be made (class code 320) at offset "},
      {"index cut short", [&](CorvaneDoc& d) { return OpenPair(d, shortIndex); }, "D:\\titles\\demo.idx",
       " of 300 bytes"},
      {"empty", [&](CorvaneDoc& d) { return OpenRuntime(d, {}); }, "D:\\titles\\demo.cvr", "the file is empty"},
      {"banner", [&](CorvaneDoc& d) {
         auto r = runtime;
         r[0] = 'c';
         return OpenRuntime(d, r);
       }, "D:\\titles\\demo.cvr", "not a title file"},
  };
  for (const FailureCASE& c : cases) {
    // A new document for each case, so a record left by an earlier failure cannot satisfy the
    // check.
    CorvaneDoc doc;
    EXPECT_EQ(c.open(doc), 0) << c.name;
    EXPECT_EQ(doc.lastFailure.path, c.path) << c.name;
    EXPECT_NE(doc.lastFailure.reason.find(c.reason), std::string::npos) << c.name << ": " << doc.lastFailure.reason;
  }
  // A page loaded on demand records its failure before the caller shows the message.
  CorvaneDoc lazy;
  ASSERT_EQ(OpenRuntime(lazy, unknownRuntime), 1);
  EXPECT_TRUE(lazy.lastFailure.reason.empty());
  EXPECT_THROW(lazy.GetFirstPage()->LoadContentOnDemand(), TitleERROR);
  EXPECT_EQ(lazy.lastFailure.path, "D:\\titles\\demo.cvr");
  EXPECT_NE(lazy.lastFailure.reason.find("(class code 320)"), std::string::npos) << lazy.lastFailure.reason;
}

// A short read is placed where it began, not where the file ended.
TEST(TitleStreamTest, ShortReadIsPlacedWhereItBegan) {
  // Six bytes: the first read takes four and gives 1, the second finds two of the four it needs.
  // The error must say 4, where that read began, not 6.
  MemoryFILE file(std::vector<uint8_t>{1, 0, 0, 0, 2, 0});
  TitleSTREAM stream(&file, false);
  EXPECT_EQ(stream.ReadU32(), 1u);
  try {
    stream.ReadU32();
    FAIL() << "no error";
  } catch (const TitleERROR& e) {
    EXPECT_EQ(e.code, kTitleShortRead);
    EXPECT_EQ(e.file, &file);
    EXPECT_EQ(e.offset, 4u);
    EXPECT_EQ(DescribeTitleError(e), "title data ends early at offset 4 of 6 bytes");
  }
}

// Every truncation and a byte stuck at 0xFF or 0x00 at every position: a clear failure or a
// title, never a crash (the sanitizers watch), and page loads that fail throw TitleERROR.
TEST_F(TitleFileTest, DamagedFilesFailCleanly) {
  auto tryAll = [](CorvaneDoc& doc) {
    std::function<void(PageLIST&)> walk = [&](PageLIST& list) {
      for (ListNODE* n = list.head; n; n = n->next) {
        auto* page = static_cast<PageNODE*>(n);
        // Pages can be loaded only while the document still holds its content file. Only
        // TitleERROR is caught below, so another exception would fail the test.
        if (!page->IsContentLoaded() && doc.HasContentFile()) {
          try {
            page->LoadContentOnDemand();
          } catch (const TitleERROR&) {
          }
        }
        if (page->subPages) walk(*page->subPages);
      }
    };
    walk(doc.pages);
  };
  // Lengths go up in steps of 7, beginning with an empty file.
  for (size_t cut = 0; cut < runtime.size(); cut += 7) {
    std::vector<uint8_t> r(runtime.begin(), runtime.begin() + cut);
    CorvaneDoc doc;
    // A shortened file may still open, since page contents are read later; the missing part then
    // shows when the pages are loaded.
    if (OpenRuntime(doc, r)) tryAll(doc);
    else {
      EXPECT_TRUE(doc.lastMessageId == kMsgLoadFailed || doc.lastMessageId == kMsgBadBanner) << cut;
      EXPECT_FALSE(doc.lastFailure.reason.empty()) << cut;
    }
  }
  // Begins behind the 128 banner bytes. No result is demanded of either open, since a changed byte
  // may be harmless.
  for (size_t at = 128; at < runtime.size(); ++at) {
    for (uint8_t v : {uint8_t(0xFF), uint8_t(0x00)}) {
      auto r = runtime;
      r[at] = v;
      CorvaneDoc doc;
      if (OpenRuntime(doc, r)) tryAll(doc);
      auto t = pair;
      // The two files of the pair have their own lengths, so each is changed only where it has a
      // byte at this position.
      if (at < t.index.size()) t.index[at] = v;
      if (at < t.content.size()) t.content[at] = v;
      CorvaneDoc doc2;
      if (OpenPair(doc2, t)) tryAll(doc2);
    }
  }
}

TEST_F(TitleFileTest, ReadOnlyTitleFilesOpen) {
  // The process number keeps test runs at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("cvmodel-ro-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string cvl = (dir / "Demo.cvl").string();
  ASSERT_TRUE(builder.WriteTitleFiles(cvl));
  ASSERT_TRUE(builder.WriteRuntime((dir / "Demo.cvr").string()));
  // Goes through the folder rather than naming files, so the index written beside the .cvl becomes
  // read-only too.
  for (auto& e : std::filesystem::directory_iterator(dir)) chmod(e.path().c_str(), 0444);
  CorvaneDoc doc;
  EXPECT_EQ(doc.OpenTitle(cvl), 1);
  CorvaneDoc rt;
  EXPECT_EQ(rt.OpenRuntimeFile((dir / "Demo.cvr").string()), 1);
  EXPECT_EQ(DumpTree(doc.pages, true), DumpTree(rt.pages, true));
  CorvaneDoc missing;
  EXPECT_EQ(missing.OpenTitle((dir / "none.cvl").string()), 0);
  EXPECT_EQ(missing.lastMessageId, kMsgIndexNotOpened);
  for (auto& e : std::filesystem::directory_iterator(dir)) chmod(e.path().c_str(), 0644);
  std::filesystem::remove_all(dir);
}

TEST_F(TitleFileTest, PageLookupsByPath) {
  CorvaneDoc doc;
  ASSERT_EQ(OpenRuntime(doc, runtime), 1);
  PageNODE* a = doc.FindTopPage("A");
  // Sub-pages are found although no page content has been loaded, because the page tree is read at
  // open.
  PageNODE* a1 = a->FindSubPage("A1");
  struct Case {
    PageNODE* start;
    const char* path;
    PageNODE* want;
  };
  // A path without a leading backslash is looked up below the start page, or among the top-level
  // pages when there is none. Letter case counts, and a trailing backslash or an empty path finds
  // nothing.
  const Case cases[] = {
      {nullptr, "\\A\\A1", a1}, {nullptr, "\\A", a},   {a, "A1", a1},         {nullptr, "A", a},
      {nullptr, "\\A\\", nullptr}, {nullptr, "\\a", nullptr}, {nullptr, "\\A\\A1\\X", nullptr},
      {nullptr, "", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(doc.FindPageByPath(c.start, c.path), c.want) << c.path;
  EXPECT_EQ(GetPagePath(a), "\\A");
  EXPECT_EQ(GetPagePath(a1), "\\A\\A1");
  EXPECT_EQ(a->FindChildByName("box"), nullptr);
}

}  // namespace
