// Titles before 1.48: page and object lists in the index file, contents in the content file.
#include <gtest/gtest.h>

#include "model/corvanedoc.h"
#include "test_classes.h"

namespace {

// The low word is the minor version: 0x2F is 47, the last one before 1.48.
constexpr uint32_t kOld = 0x1002F;

// Writes an old title into two memory files. The constructor writes what comes before the lists,
// Object adds records, and Finish must come last. The streams hold the addresses of the files
// declared above them, so an OldTITLE must stay where it was built.
struct OldTITLE {
  MemoryFILE index, content;
  TitleSTREAM ix{&index, true, kOld}, ct{&content, true, kOld};
  OldTITLE() {
    TitleHEADER h = TitleHEADER::Make(TitleHEADER::Kind::Content);
    // Only the content header gets the old version, and the opened document is expected to report
    // that one.
    h.minor = kOld & 0xFFFF;
    h.Serialize(ct);
    TitleHEADER i = TitleHEADER::Make(TitleHEADER::Kind::Index);
    i.Serialize(ix);
    ix.WriteString("Old");
    TitleSCRIPT settings;
    settings.SerializeStream(ix);
    ix.WriteString("");
    ix.WriteString("");
  }
  // Taken just before a list is written, this is the position that its parent record stores.
  uint32_t Here() { return uint32_t(index.GetPosition()); }
  // An object's index record with its content written now.
  void Object(uint16_t code, const char* name, uint32_t childPos) {
    ObjectNODE node;
    node.classCode = code;
    node.name = name;
    // Must be taken before SerializeContent moves the position on.
    node.contentOffset = uint32_t(content.GetPosition());
    node.childIndexPos = childPos;
    node.shape = MakeByClassCode(code);
    node.script = std::make_unique<ObjectSCRIPT>();
    node.SerializeContent(ct);
    node.SerializeIndex(ix);
  }
  std::vector<uint8_t> Finish(uint32_t treePos, std::vector<uint8_t>* indexOut) {
    TitleHEADER i = TitleHEADER::Make(TitleHEADER::Kind::Index);
    i.treePosition = treePos;
    // The tree position is known only once the lists are written, so the index header is written
    // again over the first. Later index writes would land just behind the header, over existing
    // data.
    ix.Seek(0);
    i.Serialize(ix);
    *indexOut = index.bytes();
    return content.bytes();
  }
};

// Page P holds group G with box Inner; objects' child lists follow each list.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> MakeOldTitle(bool damageObjects) {
  OldTITLE t;
  // Lists are written from the innermost outwards, since a record needs the position of its child
  // list. A lone zero count serves as the empty list for both Inner and the page.
  uint32_t emptyList = t.Here();
  t.ix.WriteU32(0);
  uint32_t innerList = t.Here();
  t.ix.WriteU32(1);
  t.Object(kTestBoxCode, "Inner", emptyList);
  uint32_t pageObjects = t.Here();
  t.ix.WriteU32(1);
  // The damaged position lies far beyond the end of the small index file.
  t.Object(kClassGroupShape, "G", damageObjects ? 0x7FFFFFF0u : innerList);
  uint32_t tree = t.Here();
  t.ix.WriteU32(1);
  PageNODE page;
  page.name = "P";
  page.contentOffset = uint32_t(t.content.GetPosition());
  page.childIndexPos = pageObjects;
  page.subPageIndexPos = emptyList;
  page.SerializeContent(t.ct);
  page.SerializeIndex(t.ix);
  std::vector<uint8_t> index;
  std::vector<uint8_t> content = t.Finish(tree, &index);
  return {index, content};
}

TEST(OldFormat, GroupOwnsItsObjectsAlone) {
  RegisterTestClasses();
  auto [index, content] = MakeOldTitle(false);
  auto doc = std::make_unique<CorvaneDoc>();
  ASSERT_EQ(doc->OpenTitleFiles(std::make_unique<MemoryFILE>(index), std::make_unique<MemoryFILE>(content), "C:\\t.cvl"), 1);
  EXPECT_EQ(doc->fileVersion, kOld);
  EXPECT_FALSE(doc->HasContentFile());
  PageNODE* page = doc->GetFirstPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsContentLoaded());
  EXPECT_TRUE(page->flags & kNodeNavigation);
  ASSERT_EQ(page->GetChildCount(), 1);
  auto* group = static_cast<ObjectNODE*>(page->GetChildAt(0));
  // The node's own list stays null although the child calls below still find Inner, so the group's
  // objects are not held twice.
  EXPECT_EQ(group->children, nullptr);
  ASSERT_EQ(group->GetChildCount(), 1);
  EXPECT_EQ(group->GetChildAt(0)->name, "Inner");
  EXPECT_EQ(group->GetChildAt(0)->parent, group);
  // Copies and the document's end free every list once (the sanitizer checks).
  std::unique_ptr<ListNODE> copy(page->Clone());
  EXPECT_EQ(static_cast<PageNODE*>(copy.get())->GetChildCount(), 1);
  // The document goes first while the copy still lives, so a list shared by both would be freed
  // twice.
  doc.reset();
}

// Opening still succeeds: the damage shows in lastMessageId, and the page is kept with no flags
// and no children but with a page script.
TEST(OldFormat, DamagedObjectListResetsThePage) {
  RegisterTestClasses();
  auto [index, content] = MakeOldTitle(true);
  CorvaneDoc doc;
  ASSERT_EQ(doc.OpenTitleFiles(std::make_unique<MemoryFILE>(index), std::make_unique<MemoryFILE>(content), "C:\\t.cvl"), 1);
  EXPECT_EQ(doc.lastMessageId, kMsgOldPageObjects);
  PageNODE* page = doc.GetFirstPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->flags, 0u);
  EXPECT_EQ(page->GetChildCount(), 0);
  EXPECT_NE(page->GetPageScript(), nullptr);
}

}  // namespace
