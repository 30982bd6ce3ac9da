// Built-ins of pages, objects, effects and properties run from button programs in a headless
// player: their results read back from PUBLIC variables, their work from the window's nodes,
// effect list and open pages.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shapes/shape_lines.h"
#include "tests/player/scripthost_fixture.h"

namespace {

// Runs short programs from a button on a small page and checks what the built-in functions did. A
// helper builds the page, plays it and clicks the button, so the program has run by the time the
// helper returns and its PUBLIC variables can be read. Effects, moved shapes and media are then
// checked on the frame's own lists and nodes. Programs may name an object or give its number, and
// the numbers follow the order of adding, so the page layouts are part of what the expected values
// rest on.
class ScriptBuiltinTest : public ScriptHostTest {
 protected:
  // Page A: the button "btn" running `program`, the box "Logo" and the polygon "Poly" (points
  // (-2,0), (40,10), (30,50) in pixels, the first stored at x = -16); a hidden box "Hid".
  // Page B follows A.
  bool PlayProgram(const std::string& program, const std::string& publics, const std::string& events = "") {
    titlewriter::TitleBUILDER title;
    PageNODE& a = title.AddPage("A");
    title.AddPage("B");
    // Added first, so it is object 1, followed by Logo 2, Poly 3 and Hid 4. The click below goes
    // to the middle of this rectangle, so the two must move together.
    AddButton(title, a, "btn", {300, 200, 380, 280}, program);
    AddShown(title, a, "Logo", kClassShapeRECT, Box(100, 100, 200, 150, true));
    auto poly = std::make_unique<ShapePOLYGON>();
    // Pairs of x and y in eighths of a pixel: 320, 80 is the point (40, 10).
    poly->Path = std::make_unique<IntARRAY>(IntARRAY{-16, 0, 320, 80, 240, 400});
    // One flag for each point, so this array must keep half the length of Path.
    poly->CurveFlag = std::make_unique<IntARRAY>(IntARRAY{0, 1, 0});
    AddShown(title, a, "Poly", kClassShapePOLYGON, std::move(poly));
    // Added without AddShown, so it stays hidden until a program makes it appear.
    title.AddObject(a, "Hid", kClassShapeRECT, Box(10, 10, 40, 40, true));
    if (!PlayScripted(title, publics, events)) return false;
    Click({340, 240});
    return Alive();
  }
};

// One program with the four results it must leave. A variable the program does not set is expected
// to be 0, so unused places in r are 0 as well.
struct ValueCASE {
  const char* name;
  const char* program;  // sets the PUBLIC INTEGERs r1 .. r4
  int32_t r[4];
};

// RGB keeps the low byte of each part: 256 gives 0 and -1 gives 255. Logo's centre is (100 + 200)
// / 2 = 150 and (100 + 150) / 2 = 125. The number 2.9 is cut to 2, as r3 = 125 is Logo's height
// and not Poly's. Setting a property gives 1 for a change, 2 when the value was already there and
// 0 when there is no such property. Points count from 1: inserting at 4 appends to three points,
// while 5 is refused.
const ValueCASE kValueCases[] = {
    {"object numbers", "r1 = ObjectNo(\"Logo\")\nr2 = ObjectNo(\"logo\")\nr3 = ObjectNo(\"Poly\")", {2, 0, 3, 0}},
    {"rgb takes low bytes", "r1 = RGB(256, 0, 0)\nr2 = RGB(-1, 0, 0)\nr3 = RGB(1, 2, 3)", {0, 255, 0x030201, 0}},
    {"centre of a box", "r1 = GetCenterPos(\"Logo\", r2, r3)\nr4 = GetCenterPos(\"none\", r2, r2)", {1, 150, 125, 0}},
    {"centre by number and double", "r1 = GetCenterPos(2, r2, r3)\nr4 = GetCenterPos(2.9, r3, r3)", {1, 150, 125, 1}},
    {"object 0 and beyond are none", "r1 = GetCenterPos(0, r2, r3)\nr4 = GetCenterPos(99, r2, r3)", {0, 0, 0, 0}},
    {"property set, unchanged, read",
     "r1 = SetProp(\"Logo\", \"PenColor\", 255, 1)\nr2 = SetProp(\"Logo\", \"PenColor\", 255, 1)\n"
     "r3 = GetProp(\"Logo\", \"PenColor\", r4)",
     {1, 2, 1, 255}},
    {"unknown property", "r1 = SetProp(\"Logo\", \"NoSuch\", 1, 1)\nr2 = GetProp(\"Logo\", \"NoSuch\", r3)", {0, 0, 0, 0}},
    {"polygon points", "r1 = PolyNodeCount(\"Poly\")\nr2 = GetPolyNode(\"Poly\", 1, r3, r4, r4)\nr4 = PolyNodeCount(\"Logo\")",
     {3, 1, -2, 0}},
    {"polygon point 2", "r1 = GetPolyNode(\"Poly\", 2, r2, r3, r4)", {1, 40, 10, 1}},
    {"polygon point out of range", "r1 = GetPolyNode(\"Poly\", 4, r2, r3, r4)\nr2 = GetPolyNode(\"Poly\", 0, r2, r3, r4)",
     {0, 0, 0, 0}},
    {"insert, set and delete points",
     "r1 = InsertPolyNode(\"Poly\", 4, 7, 8, 1, 0)\nr2 = SetPolyNode(\"Poly\", 1, 5, 6, 1, 0)\n"
     "r3 = DeletePolyNode(\"Poly\", 2, 1)\nr4 = PolyNodeCount(\"Poly\")",
     {1, 1, 1, 3}},
    {"insert beyond the end", "r1 = InsertPolyNode(\"Poly\", 5, 7, 8, 1, 1)\nr2 = PolyNodeCount(\"Poly\")", {0, 3, 0, 0}},
    {"concurrence of nothing", "r1 = BeginConcurrence()\nr2 = IsConcurrenceEnd(9)\nr3 = IsConcurrenceEnd(1)", {0, 1, 1, 0}},
};

// The page fixture is already a test class, so only the parameter interface is added to it.
class ScriptValueTest : public ScriptBuiltinTest, public testing::WithParamInterface<ValueCASE> {};

TEST_P(ScriptValueTest, ResultsAsTheWindowStands) {
  const ValueCASE& c = GetParam();
  // All four variables are declared for every case, including those the program never touches,
  // because all four are read back.
  ASSERT_TRUE(PlayProgram(c.program, "PUBLIC r1 AS INTEGER\nPUBLIC r2 AS INTEGER\nPUBLIC r3 AS INTEGER\n"
                                     "PUBLIC r4 AS INTEGER\n"));
  EXPECT_EQ(PublicInt("r1"), c.r[0]);
  EXPECT_EQ(PublicInt("r2"), c.r[1]);
  EXPECT_EQ(PublicInt("r3"), c.r[2]);
  EXPECT_EQ(PublicInt("r4"), c.r[3]);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptValueTest, testing::ValuesIn(kValueCases),
                         [](const testing::TestParamInfo<ValueCASE>& i) {
                           // Test names may hold only letters, digits and underscores, so "rgb
                           // takes low bytes" becomes rgb_takes_low_bytes. Two case names that
                           // differ only in punctuation would clash.
                           std::string n = i.param.name;
                           // The cast matters: isalnum is undefined for a negative char.
                           for (char& ch : n)
                             if (!isalnum(uint8_t(ch))) ch = '_';
                           return n;
                         });

TEST_F(ScriptBuiltinTest, PolygonEditsReachTheWorkingCopyOnly) {
  ASSERT_TRUE(PlayProgram("InsertPolyNode(\"Poly\", 4, 7, 8, 1, 0)\nSetPolyNode(\"Poly\", 1, 5, 6, 0, 0)\n"
                          "DeletePolyNode(\"Poly\", 2, 1)",
                          ""));
  PlayNODE* n = NodeNamed("Poly");
  ASSERT_NE(n, nullptr);
  auto* poly = dynamic_cast<ShapePolyLINE*>(n->GetShape());
  ASSERT_NE(poly, nullptr);
  // The appended point (7, 8) is stored as 56, 64, point 1 becomes (5, 6) or 40, 48, and the old
  // point 2 is deleted. The flags follow the same steps: 0 1 0, then 0 1 0 1, then 0 0 1.
  EXPECT_EQ(*poly->Path, (IntARRAY{40, 48, 240, 400, 56, 64}));
  EXPECT_EQ(*poly->CurveFlag, (IntARRAY{0, 0, 1}));
  // The shape in the document, as opposed to the node's copy, must still have its three starting
  // points.
  auto* original = dynamic_cast<ShapePolyLINE*>(n->object->GetShape());
  EXPECT_EQ(*original->Path, (IntARRAY{-16, 0, 320, 80, 240, 400}));
}

TEST_F(ScriptBuiltinTest, SetCenterMovesTheBoxAndItIsDrawnThere) {
  ASSERT_TRUE(PlayProgram("SetCenterPos(\"Logo\", 60, 50, 1)", ""));
  PlayNODE* n = NodeNamed("Logo");
  ASSERT_NE(n, nullptr);
  const RECT r = n->GetShape()->GetRectPixels();
  // Logo is 100 x 50, so a centre at (60, 50) puts its corner at 60 - 50 = 10 and 50 - 25 = 25.
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 25);
  platform::Surface* s = platform::GetWindowSurface(frame_->Window());
  ASSERT_NE(s, nullptr);
  const auto white = platform::MakePixel(255, 255, 255);
  EXPECT_NE(s->at(60, 50), white);
  // The old centre must be white again, which shows that the place it left was repainted too.
  EXPECT_EQ(s->at(150, 125), white);
}

TEST_F(ScriptBuiltinTest, ChangesWithoutRefreshWaitForUpdateChange) {
  const auto white = platform::MakePixel(255, 255, 255);
  for (bool update : {false, true}) {
    SCOPED_TRACE(update);
    // The last argument 0 changes the shape without drawing it. In the first round the new place
    // stays white and the old picture remains; UpdateChange in the second round reverses both.
    ASSERT_TRUE(PlayProgram(std::string("SetCenterPos(\"Logo\", 60, 50, 0)\n") + (update ? "UpdateChange()" : ""), ""));
    platform::Surface* s = platform::GetWindowSurface(frame_->Window());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->at(60, 50) != white, update);
    EXPECT_EQ(s->at(150, 125) == white, update);
    // The second round plays its own title, so this window is closed and the clock run on before
    // it starts.
    DestroyWindow(frame_->Window());
    frame_ = nullptr;
    RunFor(50);
  }
}

TEST_F(ScriptBuiltinTest, FlashCollectedAtTheEndOfTheRunHoldsItsFields) {
  // The first argument 0 leaves the flash to be collected and started when the program ends, so it
  // is still in the effect list here.
  ASSERT_TRUE(PlayProgram("FlashObject(0, \"Logo\", 5, 1.25, 3, COLOR_RED)", ""));
  EffectNODE* e = frame_->actions.effects.First();
  ASSERT_NE(e, nullptr);
  // Checked before the first step is taken out of the effect array below.
  ASSERT_EQ(e->stepCount, 1);
  auto* flash = dynamic_cast<SimpleFLASH*>(
      dynamic_cast<SimpleEFFECT*>(e->effects->Effects->GetAt(0))->Switch.object.get());
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->ObjectName, "Logo");
  // The program asked for 5, and the action holds 2.
  EXPECT_EQ(flash->Mode, 2);
  // 1.25 s is held in tenths of a second and cut: 12.5 becomes 12.
  EXPECT_EQ(flash->During, 12);
  EXPECT_EQ(flash->Times, 3);
  EXPECT_EQ(flash->FlashColor, 0xFF);
  // Longer than 1.2 s but shorter than three times that, so the duration covers all three flashes
  // together.
  RunFor(1500);
  EXPECT_EQ(frame_->actions.effects.First(), nullptr);
}

TEST_F(ScriptBuiltinTest, AtOnceFlashWaitsUntilItHasFinished) {
  // The first argument 1 makes the call wait for its effect, and the 2 after it is Logo by number.
  // The program measures the wait itself, in milliseconds.
  ASSERT_TRUE(PlayProgram("t0 = GetPlaySecond()\nFlashObject(1, 2, 1, 0.5, 2, COLOR_RED)\n"
                          "waited = (GetPlaySecond() - t0) * 1000",
                          "PUBLIC waited AS INTEGER\n"));
  // The flash lasts 500 ms; the bound leaves a little room for how the time is measured.
  EXPECT_GE(PublicInt("waited"), 450);
  EXPECT_EQ(frame_->actions.effects.First(), nullptr);
}

TEST_F(ScriptBuiltinTest, GroupOfAppearsStartsTogetherAndEnds) {
  // The two calls with 0 are collected, then BeginConcurrence starts them as one group and returns
  // its handle. The program drives the group itself, calling ConcurrenceStep on each turn until
  // the end is reported.
  ASSERT_TRUE(PlayProgram("AppearObject(0, \"Hid\", 1)\nOffsetObject(0, \"Logo\", 5, 0)\nh = BeginConcurrence()\n"
                          "DO WHILE IsConcurrenceEnd(h) = 0\n  ConcurrenceStep()\n  n = n + 1\nLOOP\n"
                          "r1 = h\nr2 = IsConcurrenceEnd(h)",
                          "PUBLIC r1 AS INTEGER\nPUBLIC r2 AS INTEGER\n"));
  EXPECT_EQ(PublicInt("r1"), 1);
  EXPECT_EQ(PublicInt("r2"), 1);
  PlayNODE* hid = NodeNamed("Hid");
  ASSERT_NE(hid, nullptr);
  EXPECT_TRUE(hid->flags & kNodeShown);
  // The appeared object was brought to the top of the drawing order.
  EXPECT_EQ(frame_->nodes.objects.Last(), hid);
}

TEST_F(ScriptBuiltinTest, GotoNextPageEndsTheRunAtOnce) {
  ASSERT_TRUE(PlayProgram("FOR i = 1 TO 3\n  GotoNextPage(0)\n  after = 1\nNEXT i\nafter = 2",
                          "PUBLIC after AS INTEGER\n"));
  RunFor(200);
  // Still 0: neither the line after the jump nor the one after the loop ran. The variable can be
  // read although its page has been left.
  EXPECT_EQ(PublicInt("after"), 0);
  EXPECT_EQ(OpenPageNames(), std::vector<std::string>{"B"});
}

TEST_F(ScriptBuiltinTest, PageNamesAndDelay) {
  // No sub-page is open, so subName must come back empty. Delay takes seconds, and the wait is
  // turned into milliseconds for the check.
  ASSERT_TRUE(PlayProgram("name = GetCurPageName(0)\nfull = GetCurPageName(1)\nsubName = GetLastSubPageName(0)\n"
                          "t0 = GetPlaySecond()\nDelay(0.3)\nwaited = (GetPlaySecond() - t0) * 1000",
                          "PUBLIC name AS STRING\nPUBLIC full AS STRING\nPUBLIC subName AS STRING\n"
                          "PUBLIC waited AS INTEGER\n"));
  EXPECT_EQ(PublicString("name"), "A");
  EXPECT_FALSE(PublicString("full").empty());
  EXPECT_EQ(PublicString("subName"), "");
  EXPECT_GE(PublicInt("waited"), 290);
}

TEST_F(ScriptBuiltinTest, MovePathOfTheWrongTypeFails) {
  // Must start before the program runs, since the error is written while it does.
  testing::internal::CaptureStderr();
  // The path argument is a plain INTEGER instead of an array of records with x, y and a curve
  // flag.
  ASSERT_TRUE(PlayProgram("DIM p AS INTEGER\nMoveObject(0, \"Logo\", 200, 1, 0, p)", "", "0 answer no"));
  const std::string log = testing::internal::GetCapturedStderr();
  // Compared with the text from the string table, so rewording the message does not break the
  // test.
  EXPECT_TRUE(Contains(log, LoadUiString(0x4002))) << log;
}

TEST_F(ScriptBuiltinTest, MoveAlongATypedPathBuildsTheAction) {
  ASSERT_TRUE(PlayProgram("TYPE Pt\n  x AS INTEGER\n  y AS INTEGER\n  c AS INTEGER\nEND TYPE\n"
                          "DIM p(2) AS Pt\np(1).x = 20\np(1).y = 30\np(2).x = 40\np(2).y = 50\np(2).c = 1\n"
                          "MoveObject(0, \"Logo\", 300, 2, 1, p)",
                          ""));
  EffectNODE* e = frame_->actions.effects.First();
  ASSERT_NE(e, nullptr);
  auto* move = dynamic_cast<SimpleMOVE*>(
      dynamic_cast<SimpleEFFECT*>(e->effects->Effects->GetAt(0))->Switch.object.get());
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->Speed, 300);
  EXPECT_EQ(move->Times, 2);
  EXPECT_EQ(move->Mode, 1);
  // The two points of the program come after a starting point taken from the object's centre, 150,
  // 125. Only the first and last points are pinned down, so extra points between them would be
  // accepted.
  ASSERT_GE(move->GetPointCount(), 3);
  EXPECT_EQ(move->GetPoint(0).x, 150);
  EXPECT_EQ(move->GetPoint(0).y, 125);
  EXPECT_EQ((*move->CurveFlag)[0], 0);
  // Comes from p(2).c, the flag of the last point in the program.
  EXPECT_EQ((*move->CurveFlag).back(), 1);
  EXPECT_EQ(move->GetPoint(move->GetPointCount() - 1).x, 40);
}

}  // namespace

namespace {

// A hidden sound object waits in the idle media list until a program starts it.
class ScriptMediaTest : public ScriptHostTest {
 protected:
  bool PlayMediaProgram(const std::string& program) {
    // The process number keeps test runs in parallel from sharing, and deleting, the same folder.
    folder_ = ::testing::TempDir() + "script_media_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    WriteWave(folder_ + "/beep.wav");
    titlewriter::TitleBUILDER title;
    PageNODE& a = title.AddPage("A");
    AddButton(title, a, "btn", {300, 200, 380, 280}, program);
    auto beep = std::make_unique<ObjectSOUND>();
    beep->SoundFile = "beep.wav";
    // Added hidden, as object 2, so entering the page does not start it. Missing follows as object
    // 3.
    title.AddObject(a, "Beep", kClassObjectSOUND, std::move(beep));
    auto missing = std::make_unique<ObjectSOUND>();
    missing->SoundFile = "nothing.wav";
    title.AddObject(a, "Missing", kClassObjectSOUND, std::move(missing));
    // This helper plays with a title path, so it puts the declarations into the document itself
    // instead of passing them to PlayScripted.
    title.Document().indexString1 = "PUBLIC r1 AS INTEGER\nPUBLIC r2 AS INTEGER\nPUBLIC r3 AS INTEGER\n"
                                    "PUBLIC r4 AS INTEGER\nPUBLIC r5 AS INTEGER\n";
    if (!PlayBuilt(title, folder_ + "/title.cvr")) return false;
    Click({340, 240});
    return Alive();
  }
  void TearDown() override {
    // The fixture is taken down first, so the folder goes only after that. The error code form of
    // remove_all does not throw when a file cannot be deleted.
    ScriptHostTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  static void WriteWave(const std::string& path) {
    // 2 s of 8-bit mono silence at 8 kHz.
    const uint32_t data = 16000;
    // As the sizes take two bytes each, 36 + 16000 fits, but data longer than 65499 bytes would
    // not.
    const uint8_t header[44] = {'R', 'I', 'F', 'F', uint8_t(36 + data), uint8_t((36 + data) >> 8), 0, 0, 'W', 'A', 'V', 'E',
                                'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0,
                                8, 0, 'd', 'a', 't', 'a', uint8_t(data), uint8_t(data >> 8), 0, 0};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    // Silent samples. The file is closed when the stream goes out of scope, so it is complete
    // before the title is played.
    out << std::string(data, char(0x80));
  }

  // Searches only the media waiting to be played. A node that has moved to a channel is not found,
  // so null also tells that a sound has left the idle list.
  MciNODE* IdleNamed(const std::string& name) const {
    for (MciNODE* n = frame_->media.idle.First(); n; n = MciLIST::Next(n))
      if (n->object && n->object->name == name) return n;
    return nullptr;
  }

  std::string folder_;
};

TEST_F(ScriptMediaTest, StartByDoubleNumberPauseResumeAndAFailedStartKeepsItsNode) {
  // 2.0 is Beep by number. The last line packs two results into one: the first file change gives
  // 1, and naming the same file again gives 2 for no change, so 1 * 10 + 2 = 12.
  ASSERT_TRUE(PlayMediaProgram("r1 = StartPlayMedia(2.0)\nr2 = StartPlayMedia(\"Missing\")\n"
                               "r3 = PauseMedia(\"Beep\")\nr4 = ContinueMedia(2)\n"
                               "r5 = ChangeMediaFile(\"Missing\", \"beep.wav\") * 10 + ChangeMediaFile(3, \"beep.wav\")"));
  EXPECT_EQ(PublicInt("r1"), 1);
  MciNODE* wave = frame_->media.channels[kChannelWave];
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->object->name, "Beep");
  // The device is still open after the pause and the resume.
  EXPECT_NE(wave->device, kNoMediaDevice);
  // The sound that could not start stays prepared in the idle list, not deleted under it.
  EXPECT_EQ(PublicInt("r2"), 0);
  EXPECT_NE(IdleNamed("Missing"), nullptr);
  EXPECT_EQ(PublicInt("r3"), 1);
  EXPECT_EQ(PublicInt("r4"), 1);
  EXPECT_EQ(PublicInt("r5"), 12);
}

TEST_F(ScriptMediaTest, AFailedSoundStartsOnceItsFileIsChanged) {
  // The same node fails, gets a file that exists, and then starts, which works only if the failed
  // start left it in place.
  ASSERT_TRUE(PlayMediaProgram("r1 = StartPlayMedia(\"Missing\")\nr2 = ChangeMediaFile(\"Missing\", \"beep.wav\")\n"
                               "r3 = StartPlayMedia(\"Missing\")\nr4 = PauseMedia(\"btn\")"));
  EXPECT_EQ(PublicInt("r1"), 0);
  EXPECT_EQ(PublicInt("r2"), 1);
  EXPECT_EQ(PublicInt("r3"), 1);
  EXPECT_EQ(PublicInt("r4"), 0);  // no media object: an empty value
  MciNODE* wave = frame_->media.channels[kChannelWave];
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->object->name, "Missing");
  // Once playing, the node has moved from the idle list to the wave channel.
  EXPECT_EQ(IdleNamed("Missing"), nullptr);
}

}  // namespace

namespace {

// An effect of another action that ends while a program waits in Delay keeps its link until the
// program has ended: following it then would leave the page, and free the program, under it.
TEST_F(ScriptHostTest, LinkOfAnEffectEndingDuringDelayWaitsForTheProgram) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  title.AddPage("B");
  // Added first, so ObjectNo gives 1 for it.
  AddShown(title, a, "Logo", kClassShapeRECT, Box(10, 10, 40, 40, true));
  auto action = LinkAction(2, "B");
  action->EffectScript.reset(new EffectSCRIPT);
  action->EffectScript->Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
  auto* step = new SimpleEFFECT;
  // Setting the code creates the matching action object, which the cast on the next line depends
  // on.
  step->Switch.SetCode(kClassSimpleDELAY);
  // Ends well before the 0.8 s Delay of the program, so the link becomes due while the program is
  // waiting.
  static_cast<SimpleDELAY*>(step->Switch.object.get())->DelayTime = 3;
  action->EffectScript->Effects->Add(step);
  // The script takes over ownership of the action, hence the release.
  AddShown(title, a, "go", kClassShapeRECT, Box(100, 100, 140, 140, true)).script->LBDown.reset(action.release());
  // After the Delay the program still looks up an object of page A and waits a second time, in a
  // flash played at once. Both need the page to be open.
  AddButton(title, a, "wait", {300, 200, 380, 280},
            "Delay(0.8)\nr1 = ObjectNo(\"Logo\")\nr2 = 5\nFlashObject(1, \"Logo\", 0, 0.2, 1, 0)\nr3 = 7");
  ASSERT_TRUE(PlayScripted(title, "PUBLIC r1 AS INTEGER\nPUBLIC r2 AS INTEGER\nPUBLIC r3 AS INTEGER\n"));
  // The effect has to be running before the program starts, so this click comes first.
  Click({120, 120});
  Click({340, 240});
  // Gives the held link time to be followed now that the program has ended.
  RunFor(300);
  EXPECT_EQ(PublicInt("r1"), 1);
  EXPECT_EQ(PublicInt("r2"), 5);
  EXPECT_EQ(PublicInt("r3"), 7);
  EXPECT_EQ(OpenPageNames(), std::vector<std::string>{"B"});
}

}  // namespace
