// Links and steps that leave the player: programs started through a recording starter, documents
// opened by their registered commands, web addresses, and pages and objects printed into PDFs.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "platform/printer.h"
#include "text/text_objects.h"
#include "player/external.h"
#include "tests/player/interact_fixture.h"

namespace fs = std::filesystem;

namespace {

using Argv = std::vector<std::string>;

struct SpliceCASE {
  const char* command;
  const char* file;
  Argv argv;
};

TEST(RegisteredCommand, SplicesTheFileAsOneArgument) {
  // The expected vector has two entries in each row, the program and the file; other words of the
  // command, such as "/extra", do not survive. A command without %1 gets the file appended, a
  // quote left open runs to the end of the text, and an empty pair of quotes still counts as a
  // program name.
  const SpliceCASE cases[] = {
      {R"("C:\Program Files\Viewer\view.exe" "%1")", "a b.txt", {R"(C:\Program Files\Viewer\view.exe)", "a b.txt"}},
      {R"(notepad.exe %1 /extra)", "n.txt", {"notepad.exe", "n.txt"}},
      {"xdg-open", "x y --z", {"xdg-open", "x y --z"}},
      {R"("unterminated path)", "f", {"unterminated path", "f"}},
      {R"("" %1)", "f", {"", "f"}},
  };
  for (const SpliceCASE& c : cases) EXPECT_EQ(SpliceRegisteredCommand(c.command, c.file), c.argv) << c.command;
}

TEST(WebAddress, OnlyWebAndMailAddressesAreAccepted) {
  // The scheme is matched without regard to letter case and must stand at the very start, so an
  // option followed by an address is rejected. A blank inside an address is accepted, a line break
  // is not.
  const std::pair<const char*, bool> cases[] = {
      {"http://example.org/", true},     {"HTTPS://example.org/a b", true}, {"mailto:someone@example.org", true},
      {"--new-window http://x", false},  {"-http://x", false},              {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},    {"example.org", false},           {"", false},
      {"http://x/\na", false},
  };
  for (const auto& [address, accepted] : cases) EXPECT_EQ(IsAcceptedWebAddress(address), accepted) << address;
}

// Replaces the process starter with a recorder, so a link under test launches nothing. PlayTitle
// has to come before Link, which acts on the open page of the running frame.
class ExternalTest : public InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    // The process id and the test name keep test runs that go on side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("cv-external-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Bin");
    platform::SetProcessStarter([this](const Argv& argv, bool wait) {
      started_.push_back(argv);
      waited_.push_back(wait);
      // The flags are sampled inside the starter because the player restores them before the link
      // call returns. The entry order is input, timed links, freeing, script running; without a
      // frame there is nothing to sample.
      if (frame_) flagsWhileRunning_.push_back({frame_->input.on, frame_->actions.timedLinksOn,
                                                frame_->nodes.freeingOn, int32_t(frame_->script.running)});
      return true;
    });
  }
  void TearDown() override {
    platform::SetPrintFolder("");
    InteractTest::TearDown();
    fs::remove_all(dir_);
  }
  // A height of 0 plays an empty page; otherwise the page holds a red box 100 pixels wide whose
  // top left corner is (20, 10).
  void PlayTitle(int objectHeight = 0) {
    titlewriter::TitleBUILDER title;
    PageNODE& page = title.AddPage("A");
    if (objectHeight) {
      auto box = Box(20, 10, 120, 10 + objectHeight, true);
      box->BrushColor1 = 0x000000FF;  // red
      AddShown(title, page, "Tall", kClassShapeRECT, std::move(box));
    }
    ASSERT_NE(Play(title), nullptr);
    // Set after Play, because the document is reached through the frame. Relative program and
    // document names are looked up from this folder.
    frame_->title.document->titleScript->MainDir = WindowsPath(dir_);
  }
  // Turns a local path into the form a title stores: /tmp/x/Bin becomes C:\tmp\x\Bin. The player
  // has to map it back, since the tests expect the local path in the started command.
  static std::string WindowsPath(const fs::path& p) {
    std::string s = "C:" + p.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::string Executable(const std::string& name) {
    const fs::path p = dir_ / "Bin" / name;
    std::ofstream(p) << "#!/bin/sh\n";
    chmod(p.c_str(), 0755);
    return p.string();
  }
  // Runs a link directly, without a click. Type 11 takes its text as a command line from
  // ProgramName; the other type used here, 12, takes an address from WWWAddress.
  void Link(int32_t type, const std::string& text, int32_t wait = 0) {
    LinkSCRIPT link;
    link.Type = type;
    (type == 11 ? link.ProgramName : link.WWWAddress) = text;
    link.bWaitForEnd = wait;
    frame_->DoLinkAction(frame_->pages.open.Last(), &link);
  }

  fs::path dir_;
  std::vector<Argv> started_;
  std::vector<bool> waited_;
  std::vector<std::array<int32_t, 4>> flagsWhileRunning_;
};

}  // namespace

TEST_F(ExternalTest, ProgramLinkStartsTheCommandLine) {
  PlayTitle();
  const std::string tool = Executable("tool.sh");
  // The folder is Bin and the file tool.sh, so both parts differ from the disk in letter case; the
  // expected command carries the spelling on disk.
  std::string windows = WindowsPath(dir_ / "BIN" / "Tool.sh");
  // The leading blanks and the quotes around the path must be stripped, while "two words" must
  // stay one argument.
  Link(11, "   \"" + windows + "\" -x \"two words\"");
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (Argv{tool, "-x", "two words"}));
  EXPECT_FALSE(waited_[0]);
}

TEST_F(ExternalTest, ProgramLinkTriesTheTitleFolderSecond) {
  PlayTitle();
  const std::string tool = Executable("tool.sh");
  Link(11, "bin\\tool.sh arg");
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (Argv{tool, "arg"}));
}

TEST_F(ExternalTest, DocumentOpensWithItsRegisteredCommand) {
  PlayTitle();
  const std::string viewer = Executable("viewer");
  std::ofstream(dir_ / "Read Me.txt") << "text";
  std::ofstream(dir_ / "song.mid") << "MThd";
  // The lookup goes in two steps: the extension names a class, and the class holds the command
  // under its shell key. The .mid class has no open entry, which forces the fallback to play.
  const std::map<std::string, std::string> keys{
      {".txt", "txtfile"},
      {"txtfile\\shell\\open\\command", "\"" + viewer + "\" \"%1\""},
      {".mid", "midfile"},
      {"midfile\\shell\\play\\command", viewer + " /play %1"},
  };
  platform::SetClassRegistry(&keys);
  Link(11, "read me.TXT");  // in the title's folder, another letter case
  Link(11, "song.mid", 1);  // no open command: the play command
  Link(11, "none.xyz");     // no association: nothing starts
  // Reset before the assertions: a failing ASSERT leaves the test at once, and the registry must
  // not stay set to the address of a local map.
  platform::SetClassRegistry(nullptr);
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[0], (Argv{viewer, (dir_ / "Read Me.txt").string()}));
  // The "/play" of the registered command is not passed on, just as "/extra" is dropped in the
  // splice cases.
  EXPECT_EQ(started_[1], (Argv{viewer, (dir_ / "song.mid").string()}));
  EXPECT_EQ(waited_, (std::vector<bool>{false, true}));
}

TEST_F(ExternalTest, WaitingTurnsInputTimedLinksAndFreeingOffUntilTheEnd) {
  PlayTitle();
  Executable("tool.sh");
  // Cleared first, so that the 1 sampled during the wait can come only from the link, and the
  // final check shows that the old value was put back.
  frame_->script.running = false;
  Link(11, WindowsPath(dir_ / "Bin" / "tool.sh"), 1);
  ASSERT_EQ(flagsWhileRunning_.size(), 1u);
  EXPECT_EQ(flagsWhileRunning_[0], (std::array<int32_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(frame_->input.on, 1);
  EXPECT_EQ(frame_->actions.timedLinksOn, 1);
  EXPECT_EQ(frame_->nodes.freeingOn, 1);
  EXPECT_FALSE(frame_->script.running);
}

TEST_F(ExternalTest, AProgramThatCannotStartShowsNothing) {
  PlayTitle();
  Executable("game.exe");
  {
    // Replaces the script's content but leaves its execute bits in place. The explicit length
    // keeps the zero byte, at which a plain literal would end after three bytes. MZ is the mark a
    // Windows executable begins with.
    std::ofstream(dir_ / "Bin" / "game.exe", std::ios::binary) << std::string("MZ\x90\0", 4);
  }
  testing::internal::CaptureStderr();
  Link(11, "bin\\game.exe");
  Link(11, "no-such-program-here");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(started_.empty());
  EXPECT_NE(err.find("program \"no-such-program-here\" cannot be started"), std::string::npos) << err;
  EXPECT_EQ(err.find("MessageBox"), std::string::npos) << err;
}

TEST_F(ExternalTest, WebAddressOpensInTheBrowserAsOneArgument) {
  PlayTitle();
  const std::string browser = Executable("browser");
  const std::map<std::string, std::string> keys{{".html", "htmlfile"},
                                                {"htmlfile\\shell\\open\\command", "\"" + browser + "\" -- \"%1\""}};
  platform::SetClassRegistry(&keys);
  testing::internal::CaptureStderr();
  // The blank and the "--d" are part of the address and must not split off as arguments of their
  // own.
  Link(12, "https://example.org/a b?c=--d");
  Link(12, "--new-window https://example.org");
  Link(12, "file:///etc/passwd");
  const std::string err = testing::internal::GetCapturedStderr();
  platform::SetClassRegistry(nullptr);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], (Argv{browser, "https://example.org/a b?c=--d"}));
  EXPECT_FALSE(waited_[0]);
  EXPECT_NE(err.find("refused"), std::string::npos);
}

namespace {

// The pages of a PDF and one of its pages as an image at 30 dots per inch (A4: 248 x 351).
int PdfPages(const fs::path& pdf) {
  const std::string command = "pdfinfo '" + pdf.string() + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char line[512];
  int pages = -1;
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(p);
  return pages;
}

struct PPM {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  // Returns 0xRRGGBB, the reverse of the byte order in BrushColor1. On a sheet 248 dots wide, (40,
  // 37) starts at byte (37 * 248 + 40) * 3 = 27648. The point must lie inside the image.
  uint32_t at(int x, int y) const {
    const size_t i = (size_t(y) * width + x) * 3;
    return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
  }
};

PPM RenderPage(const fs::path& pdf, int page, const fs::path& dir) {
  const fs::path stem = dir / ("page" + std::to_string(page));
  // With -singlefile the tool writes stem.ppm without adding a page number, which is the name
  // opened below.
  const std::string command = "pdftoppm -r 30 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                              " -singlefile '" + pdf.string() + "' '" + stem.string() + "'";
  PPM out;
  // A failed run returns width 0, so a check on the width stops a test before it reads a pixel.
  if (std::system(command.c_str()) != 0) return out;
  std::ifstream in(stem.string() + ".ppm", std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> out.width >> out.height >> max;
  // Consumes the one whitespace byte after the maximum value; otherwise the pixel data would be
  // shifted by a byte.
  in.get();
  out.rgb.resize(size_t(out.width) * out.height * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), std::streamsize(out.rgb.size()));
  return out;
}

bool Reddish(uint32_t c) { return (c >> 16) > 200 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60; }
bool Whitish(uint32_t c) { return (c >> 16) > 230 && ((c >> 8) & 0xFF) > 230 && (c & 0xFF) > 230; }

bool HaveTools() { return std::system("command -v pdfinfo >/dev/null && command -v pdftoppm >/dev/null") == 0; }

// Returns an empty path when there is no PDF. With several, the last one visited wins, so each
// print needs a folder of its own.
fs::path OnlyPdf(const fs::path& dir) {
  fs::path found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pdf") found = e.path();
  return found;
}

}  // namespace

TEST_F(ExternalTest, WholePagePrintsOnOneSheet) {
  if (!HaveTools()) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are needed";
  PlayTitle(100);
  fs::create_directories(dir_ / "out");
  platform::SetPrintFolder((dir_ / "out").string());
  frame_->PrintPage();
  const fs::path pdf = OnlyPdf(dir_ / "out");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 1);
  // The 400-pixel page fills the 248-dot width: the box (20..120, 10..110) scaled by 0.62.
  const PPM sheet = RenderPage(pdf, 1, dir_);
  ASSERT_NEAR(sheet.width, 248, 1);
  // The box lands at about 12..74 by 6..68 dots. (40, 37) is inside it, (150, 37) lies to its
  // right, and row 300 is below the page image, which ends at 300 * 0.62 = 186.
  EXPECT_TRUE(Reddish(sheet.at(40, 37))) << std::hex << sheet.at(40, 37);
  EXPECT_TRUE(Whitish(sheet.at(150, 37)));
  EXPECT_TRUE(Whitish(sheet.at(40, 300)));
}

TEST_F(ExternalTest, TallObjectContinuesOnFurtherSheetsTopFirst) {
  if (!HaveTools()) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are needed";
  PlayTitle(1000);  // 100 x 1000 pixels, about 1.77 sheets of 565 page rows
  fs::create_directories(dir_ / "out");
  platform::SetPrintFolder((dir_ / "out").string());
  auto* tall = static_cast<ObjectNODE*>(frame_->pages.open.Last()->pageNode->FindChildByName("Tall"));
  ASSERT_NE(tall, nullptr);
  // The 0 prints the object at its stored size, without growing it to a text.
  frame_->PrintPageOrObject(tall, 0);
  const fs::path pdf = OnlyPdf(dir_ / "out");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 2);
  const PPM first = RenderPage(pdf, 1, dir_), second = RenderPage(pdf, 2, dir_);
  ASSERT_NEAR(first.width, 248, 1);
  ASSERT_NEAR(second.width, 248, 1);
  // The object sits at the sheet's left edge; the first sheet is full, the second holds the
  // last 435 rows (270 dots at 30 per inch) and is white below them.
  EXPECT_TRUE(Reddish(first.at(30, 20)));
  EXPECT_TRUE(Reddish(first.at(30, 330)));
  EXPECT_TRUE(Whitish(first.at(100, 100))) << "the object is 62 dots wide";
  EXPECT_TRUE(Reddish(second.at(30, 100)));
  EXPECT_TRUE(Whitish(second.at(30, 300)));
}

TEST_F(ExternalTest, PrintStepOfAnObjectWithoutNodePrintsAnEmptyPage) {
  if (!HaveTools()) GTEST_SKIP() << "pdfinfo (poppler-utils) is needed";
  PlayTitle();
  fs::create_directories(dir_ / "out");
  platform::SetPrintFolder((dir_ / "out").string());
  // Belongs to no title, so no play node exists for it. The step still yields a document of one
  // page rather than no file.
  ObjectNODE stray;
  frame_->PrintPageOrObject(&stray, 0);
  const fs::path pdf = OnlyPdf(dir_ / "out");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 1);
}

TEST_F(ExternalTest, NoPrinterSaysSo) {
  PlayTitle();
  // No print folder is set in this test, so the page would go to a real printer; the socket path
  // does not exist, which leaves no print server to reach.
  if (setenv("CUPS_SERVER", (dir_ / "no-cups.sock").c_str(), 1) != 0) GTEST_SKIP();
  testing::internal::CaptureStderr();
  frame_->PrintPage();
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("CUPS_SERVER");
  EXPECT_NE(err.find("No default printer is installed."), std::string::npos) << err;
}

TEST_F(ExternalTest, PrintStepOfAClickPrintsTheNamedObject) {
  if (!HaveTools()) GTEST_SKIP() << "pdfinfo (poppler-utils) is needed";
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto box = Box(20, 10, 120, 110, true);
  box->BrushColor1 = 0x000000FF;
  AddShown(title, page, "Tall", kClassShapeRECT, std::move(box));
  auto action = std::make_unique<FeedbackSCRIPT>();
  action->EffectScript.reset(new EffectSCRIPT);
  action->EffectScript->Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
  auto* step = new SimpleEFFECT;
  // SetCode comes first, since the cast below relies on the object that belongs to this code.
  step->Switch.SetCode(kClassSimplePRINT);
  auto* print = static_cast<SimplePRINT*>(step->Switch.object.get());
  print->PrintOption = 1;
  print->ObjectName = "Tall";
  action->EffectScript->Effects->Add(step);
  // The action must be attached before Play, because Play writes the title out and opens it again.
  AddShown(title, page, "go", kClassShapeRECT, Box(200, 200, 240, 240, true)).script->LBDown.reset(action.release());
  ASSERT_NE(Play(title), nullptr);
  fs::create_directories(dir_ / "out");
  platform::SetPrintFolder((dir_ / "out").string());
  Click({220, 220});
  const fs::path pdf = OnlyPdf(dir_ / "out");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 1);
  const PPM sheet = RenderPage(pdf, 1, dir_);
  ASSERT_NEAR(sheet.width, 248, 1);
  // At 0.62 dots a pixel the 100-pixel box covers dots 0..62 both ways, so row 100 is clear.
  EXPECT_TRUE(Reddish(sheet.at(30, 30))) << "the object alone, at the sheet's corner";
  EXPECT_TRUE(Whitish(sheet.at(30, 100)));
}

TEST_F(ExternalTest, BuiltInsStartProgramsOpenAddressesAndPrint) {
  if (!HaveTools()) GTEST_SKIP() << "pdfinfo (poppler-utils) is needed";
  const std::string tool = Executable("tool.sh");
  const std::string browser = Executable("browser");
  // The browser is registered under .htm here instead of .html, and the lookup must find it as
  // well.
  const std::map<std::string, std::string> keys{{".htm", "htmfile"},
                                                {"htmfile\\shell\\open\\command", "\"" + browser + "\" %1"}};
  platform::SetClassRegistry(&keys);
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto box = Box(20, 10, 120, 110, true);
  box->BrushColor1 = 0x000000FF;
  AddShown(title, page, "Tall", kClassShapeRECT, std::move(box));
  auto action = std::make_unique<FeedbackSCRIPT>();
  action->ProgramText = "r = ExecuteProgram(\"" + tool + " one\", 0)\n"
                        "r = InternetWWW(\"http://example.org/x\")\n"
                        "r = PrintWholePic()\n"
                        "r = PrintOneObject(\"Tall\", 0)\n";
  AddShown(title, page, "go", kClassShapeRECT, Box(200, 200, 240, 240, true)).script->LBDown.reset(action.release());
  ASSERT_NE(Play(title), nullptr);
  fs::create_directories(dir_ / "out");
  platform::SetPrintFolder((dir_ / "out").string());
  Click({220, 220});
  platform::SetClassRegistry(nullptr);
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[0], (Argv{tool, "one"}));
  EXPECT_EQ(started_[1], (Argv{browser, "http://example.org/x"}));
  int pdfs = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) pdfs += e.path().extension() == ".pdf";
  EXPECT_EQ(pdfs, 2) << "the page and the object, one document each";
}

namespace {

const std::string kGeneratedFonts = std::string(CV_BINARY_DIR) + "/player";
std::string InGeneratedFonts(const char* name) { return kGeneratedFonts + "/" + name; }

}  // namespace

// A text frame printed with its whole text grows to the height of its text at the page's width;
// printed without, it keeps its stored height.
TEST_F(ExternalTest, TextFramePrintedWithItsWholeTextGrowsToItsText) {
  if (!HaveTools()) GTEST_SKIP() << "pdfinfo and pdftoppm (poppler-utils) are needed";
  if (!fs::exists(kGeneratedFonts + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
  // The hook must be in place before the directory is loaded, so that the font files are found in
  // the generated folder.
  SetFontFileNameHook(InGeneratedFonts);
  ASSERT_EQ(LoadVectorFontDirectory(), 1);
  titlewriter::TitleBUILDER title;
  PageNODE& page = title.AddPage("A");
  auto story = std::make_unique<ShapeTxtFRAME>();
  // Coordinates are in eighths of a pixel: the stored frame is 200 by 40 pixels.
  story->Left = 0, story->Top = 0, story->Right = 200 * 8, story->Bottom = 40 * 8;
  story->PenLineType = 0;
  FrameTxtINFO* info = story->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  std::vector<uint16_t> text;
  for (int i = 0; i < 300; ++i)
    for (char c : std::string("word ")) text.push_back(uint16_t(c));
  info->text->sections.AppendNew()->paragraphs.AppendNew()->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  AddShown(title, page, "Story", kClassShapeTxtFRAME, std::move(story));
  ASSERT_NE(Play(title), nullptr);
  auto* object = static_cast<ObjectNODE*>(frame_->pages.open.Last()->pageNode->FindChildByName("Story"));
  ASSERT_NE(object, nullptr);
  // Prints the frame and counts the non-white dots below its stored height. It returns -1 without
  // a PDF, which fails both expectations below: -1 is neither above 50 nor equal to 0. A folder
  // for each call keeps OnlyPdf unambiguous.
  auto inkBelow = [&](int32_t fullText, const char* sub) {
    fs::create_directories(dir_ / sub);
    platform::SetPrintFolder((dir_ / sub).string());
    frame_->PrintPageOrObject(object, fullText);
    const fs::path pdf = OnlyPdf(dir_ / sub);
    if (pdf.empty()) return -1;
    const PPM sheet = RenderPage(pdf, 1, dir_ / sub);
    int dark = 0;
    // Rows below the stored 40 pixels (25 dots at 30 per inch on the 400-pixel-wide page).
    for (int y = 40; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x) dark += !Whitish(sheet.at(x, y));
    return dark;
  };
  EXPECT_GT(inkBelow(1, "full"), 50);
  EXPECT_EQ(inkBelow(0, "stored"), 0);
  FreeVectorFontDirectory();
  SetFontFileNameHook(nullptr);
}
