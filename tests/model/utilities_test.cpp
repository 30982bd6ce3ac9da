/*
 * Checks the helpers around the title model: joining and splitting paths, finding media files,
 * trimming spaces, the default palette and rectangle overlap. Most tests run a table of inputs and
 * wanted results through one function. The media test differs in that it creates real folders in
 * the temporary directory, because the lookup depends on which files exist.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "model/corvanedoc.h"
#include "model/palette.h"
#include "model/paths.h"
#include "model/textutil.h"
#include "platform/files.h"

namespace {

TEST(Paths, JoinChangeAndExtensionTable) {
  struct Join {
    const char *folder, *name, *want;
  };
  // One backslash is put between folder and name unless the folder already ends in one. An empty
  // folder still gets it, and an empty name leaves the folder with its backslash.
  const Join joins[] = {
      {"C:\\title", "a.bmp", "C:\\title\\a.bmp"},
      {"C:\\title\\", "a.bmp", "C:\\title\\a.bmp"},
      {"", "a.bmp", "\\a.bmp"},
      {"images", "", "images\\"},
  };
  for (const Join& j : joins) EXPECT_EQ(JoinPath(j.folder, j.name), j.want) << j.folder;
  // 300 characters, a backslash and the name would make 302; the result is cut to the limit.
  EXPECT_EQ(JoinPath(std::string(300, 'x'), "n").size(), kMaxPathText);

  struct Ext {
    const char *path, *ext, *changed;
  };
  // The extension runs from the last dot of the file name and keeps its letter case. A dot that
  // begins the name does not count, so .profile gains .idx instead of being replaced by it.
  const Ext exts[] = {
      {"D:\\titles\\demo.cvl", ".cvl", "D:\\titles\\demo.idx"},
      {"demo", "", "demo.idx"},
      {".profile", "", ".profile.idx"},
      // A dot in a folder name is not an extension.
      {"D:\\my.titles\\demo", "", "D:\\my.titles\\demo.idx"},
      {"a.b.C", ".C", "a.b.idx"},
      {"D:name.x", ".x", "D:name.idx"},
  };
  for (const Ext& e : exts) {
    EXPECT_EQ(GetExtension(e.path), e.ext) << e.path;
    EXPECT_EQ(ChangeExtension(e.path, ".idx"), e.changed) << e.path;
  }
  EXPECT_EQ(GetFolderOf("D:\\titles\\demo.cvl"), "D:\\titles\\");
  EXPECT_EQ(GetFolderOf("demo.cvl"), "");
  // The program folder is shared state that the three lookups below build on. It is given without
  // a closing backslash, which they have to add.
  SetProgramDir("C:\\cv");
  EXPECT_EQ(GetDriverDirPath("JPEG.IDR"), "C:\\cv\\driver\\JPEG.IDR");
  EXPECT_EQ(GetFontDirPath("a.vct"), "C:\\cv\\font\\a.vct");
  EXPECT_EQ(GetProgramDirPath("cvinit.tbl"), "C:\\cv\\cvinit.tbl");
}

TEST(Paths, MediaFoldersAndResolution) {
  auto root = std::filesystem::temp_directory_path() / ("cvmodel-media-" + std::to_string(getpid()));
  std::filesystem::create_directories(root / "title" / "Images");
  std::filesystem::create_directories(root / "source" / "Images");
  // The temporary stream is closed at the end of the statement, so the byte is on disk before the
  // file is looked for or measured.
  std::ofstream(root / "title" / "Images" / "Here.bmp") << "x";
  std::ofstream(root / "source" / "Images" / "There.bmp") << "x";
  CorvaneDoc doc;
  // The closing backslash matters: the media folder is expected to be this text with the subfolder
  // name put directly behind it.
  doc.titleScript->MainDir = (root / "title").string() + "\\";
  doc.titleScript->ImageDir = "Images";
  doc.titleScript->SoundDir = "Sounds";
  EXPECT_EQ(doc.GetMediaFolder(0), doc.titleScript->MainDir + "Images");
  // A kind with no folder of its own falls back to the title's main folder.
  EXPECT_EQ(doc.GetMediaFolder(7), doc.titleScript->MainDir);
  // No source folder: the title's candidate, found or not.
  EXPECT_EQ(doc.ResolveMediaPath(0, "There.bmp"), doc.titleScript->MainDir + "Images\\There.bmp");
  doc.sourceFolder = (root / "source").string();
  EXPECT_EQ(doc.ResolveMediaPath(0, "Here.bmp"), doc.titleScript->MainDir + "Images\\Here.bmp");
  EXPECT_EQ(doc.ResolveMediaPath(0, "There.bmp"), doc.sourceFolder + "\\Images\\There.bmp");
  // The file is in neither place. With a source folder set, the source candidate is returned, not
  // the title's.
  EXPECT_EQ(doc.ResolveMediaPath(1, "s.wav"), doc.sourceFolder + "\\Sounds\\s.wav");
  // A name with a drive or a leading backslash is already a full path and comes back unchanged.
  EXPECT_EQ(doc.ResolveMediaPath(0, "C:\\x.bmp"), "C:\\x.bmp");
  EXPECT_EQ(doc.ResolveMediaPath(0, "\\x.bmp"), "\\x.bmp");
  // Names written in another letter case are found: the path layer matches without regard to case.
  ASSERT_FALSE(platform::FindFile((root / "title" / "IMAGES" / "here.BMP").string()).empty());
  // The result keeps the spelling that was asked for, not the one on disk.
  EXPECT_EQ(doc.ResolveMediaPath(0, "HERE.bmp"), doc.titleScript->MainDir + "Images\\HERE.bmp");
  EXPECT_TRUE(FileExists((root / "title" / "Images" / "Here.bmp").string()));
  EXPECT_FALSE(FileExists((root / "title" / "Images").string()));
  EXPECT_EQ(GetFileLength((root / "title" / "Images" / "Here.bmp").string()), 1u);
  std::filesystem::remove_all(root);
}

TEST(TrimSpaces, AsciiAndTwoByteSpaces) {
  const std::string wide = "\xA1\xA1";  // the GBK ideographic space
  struct Case {
    std::string in;
    bool leading, trailing, all;
    std::string want;
  };
  // The all flag removes inner spaces too, even with both other flags off. In the x case the bytes
  // pair up as B0 A1 and a single A1; matching raw bytes from the end would cut that character in
  // half.
  const Case cases[] = {
      {"  a b  ", false, true, false, "  a b"},
      {"  a b  ", true, false, false, "a b  "},
      {"  a b  ", false, false, true, "ab"},
      {wide + " a" + wide + "b " + wide, true, true, false, "a" + wide + "b"},
      {wide + "a" + wide + "b", false, false, true, "ab"},
      // 0xB0 0xA1 is one character followed by 0xA1 0xC0: no two-byte space across them.
      {"\xB0\xA1\xA1\xC0", false, false, true, "\xB0\xA1\xA1\xC0"},
      {"x\xB0\xA1\xA1", false, true, false, "x\xB0\xA1\xA1"},
      {"", true, true, true, ""},
  };
  for (const Case& c : cases) {
    // Trimming changes the string in place, so each case works on a copy.
    std::string s = c.in;
    TrimSpacesWith(s, wide, c.leading, c.trailing, c.all);
    EXPECT_EQ(s, c.want) << c.in;
  }
}

TEST(Palette, DefaultEntries) {
  const auto& t = DefaultPaletteTable();
  auto rgb = [](const PaletteENTRY& e) { return std::make_tuple(e.red, e.green, e.blue, e.flags); };
  // The low entries count up in steps of 51 with blue fastest, then green, then red: 43 is 36 + 6
  // + 1, one step of each, and 215 is 5 * 36 + 5 * 6 + 5, five steps or 255 each.
  EXPECT_EQ(rgb(t[43]), std::make_tuple(51, 51, 51, 0));
  EXPECT_EQ(rgb(t[215]), std::make_tuple(255, 255, 255, 0));
  EXPECT_EQ(rgb(t[216]), std::make_tuple(192, 192, 192, 0));
  // The highlight colour is an ordinary (red, green, blue, 0) entry.
  EXPECT_EQ(rgb(t[218]), std::make_tuple(0, 0, 128, 0));
  EXPECT_EQ(rgb(t[219]), std::make_tuple(0, 0, 153, 0));
  EXPECT_EQ(rgb(t[236]), std::make_tuple(0, 0, 0, 0));
  EXPECT_EQ(rgb(t[245]), std::make_tuple(166, 202, 240, 0));
  EXPECT_EQ(rgb(t[255]), std::make_tuple(255, 255, 255, 0));
  // 256 entries of four bytes. They are stored with blue first and red third, the reverse of the
  // fields compared above.
  uint8_t stored[1024];
  CopyStoredColourTable(stored);
  EXPECT_EQ(stored[4 * 218], 128);  // blue
  EXPECT_EQ(stored[4 * 218 + 2], 0);
  // Entry 219 has blue 153, the same as entry 3 at three steps of 51.
  EXPECT_EQ(stored[4 * 219], stored[4 * 3]);
  EXPECT_EQ(stored[4 * 1], 51);  // entry 1: blue 51
  PaletteUSE use;
  auto logical = CreatePaletteFromUse(use);
  EXPECT_EQ(logical->version, 0x300);
  EXPECT_EQ(rgb(logical->entries[218]), rgb(t[218]));
}

TEST(RectsOverlap, TouchingEdgesDoNotOverlap) {
  // Right and bottom edges lie outside a rectangle: the first one ends at x 9 and the second
  // begins at x 10.
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {0, 10, 10, 20}));
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {9, 9, 20, 20}));
}

}  // namespace
