// The title-wide script and button programs running in the player window: PUBLIC variables,
// PRINT into the window and the log, INPUT answered from the events script.

#include "tests/player/scripthost_fixture.h"

namespace {

// Plays titles in a headless window, presses their buttons and reads the results back from the
// PUBLIC variables, the captured log, the window's pixels and the probes that ran. PlayScripted
// runs the title script first, so the variables it declares exist before a press starts a button
// program. Press then clicks and lets the window run long enough for the program to finish and for
// the next click not to count as a double click.
TEST_F(ScriptHostTest, TitleScriptSetsPublicVariablesAndPrintsToTheLog) {
  titlewriter::TitleBUILDER title;
  title.AddPage("A");
  // Capture starts before the title plays because the title script prints while the window is
  // starting.
  testing::internal::CaptureStderr();
  const bool alive = PlayScripted(title,
                                  "PUBLIC greeting AS STRING\n"
                                  "PUBLIC count AS INTEGER\n"
                                  "greeting = \"hello\"\n"
                                  "count = 41 + 1\n"
                                  "PRINT greeting; count\n");
  // Taken before the assertion, which returns on failure and would leave stderr captured.
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(alive);
  EXPECT_TRUE(Contains(log, "cvplayer: print \"hello42\"")) << log;
  EXPECT_EQ(PublicString("greeting"), "hello");
  EXPECT_EQ(PublicInt("count"), 42);
  EXPECT_EQ(OpenPageNames(), std::vector<std::string>{"A"});
}

TEST_F(ScriptHostTest, ButtonProgramChangesAPublicVariableOnEveryClickFromOneCompiledForm) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  AddButton(title, a, "btn", {100, 100, 200, 150}, "clicks = clicks + 1\nPRINT \"click\"; clicks");
  ASSERT_TRUE(PlayScripted(title, "PUBLIC clicks AS INTEGER\n"));
  FeedbackSCRIPT* action = PressAction("btn");
  ASSERT_NE(action, nullptr);
  // Nothing is compiled when the title opens; the first press does it.
  EXPECT_EQ(action->compiled, nullptr);

  testing::internal::CaptureStderr();
  Press({150, 120});
  CodeBUFFER* compiled = action->compiled;
  EXPECT_NE(compiled, nullptr);
  EXPECT_EQ(PublicInt("clicks"), 1);
  Press({150, 120});
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(PublicInt("clicks"), 2);
  // The same pointer after the second press shows that the compiled form was kept and reused.
  EXPECT_EQ(action->compiled, compiled);
  EXPECT_TRUE(Contains(log, "cvplayer: print \"click1\"")) << log;
  EXPECT_TRUE(Contains(log, "cvplayer: print \"click2\"")) << log;
  // The script state must be idle and input switched on again once the program ends, or later
  // clicks would be lost.
  EXPECT_FALSE(frame_->script.running);
  EXPECT_EQ(frame_->input.on, 1);
}

TEST_F(ScriptHostTest, PrintDrawsAtTheTextCursorAndMovesItDownALine) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  AddButton(title, a, "btn", {300, 200, 380, 280}, "PRINT \"WWWW\"\nPRINT \"MMMM\"");
  ASSERT_TRUE(PlayScripted(title, ""));
  platform::Surface* s = platform::GetWindowSurface(frame_->Window());
  ASSERT_NE(s, nullptr);
  // Counts the pixels that aren't pure white in the leftmost 60 columns, between the rows top and
  // bottom (bottom excluded).
  auto darkIn = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < 60; ++x) n += s->at(x, y) != platform::MakePixel(255, 255, 255);
    return n;
  };
  EXPECT_EQ(darkIn(0, 40), 0);
  Press({340, 240});
  // Two PRINT lines moved the cursor down from 0, so half its y is the height of one line.
  const int lineHeight = frame_->script.services->printCursor.y / 2;
  ASSERT_GT(lineHeight, 4);
  EXPECT_EQ(frame_->script.services->printCursor.x, 0);
  EXPECT_GT(darkIn(0, lineHeight), 0);
  EXPECT_GT(darkIn(lineHeight, 2 * lineHeight), 0);
  // The strip just below the second line must stay blank, which shows that nothing was drawn past
  // the cursor.
  EXPECT_EQ(darkIn(2 * lineHeight, 2 * lineHeight + 10), 0);
}

TEST_F(ScriptHostTest, ProgramVariablesLastOneRunAndTheLinkFollowsTheProgram) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  // n is the program's own: it starts from 0 on every run. END ends the program normally.
  AddButton(title, a, "btn", {100, 100, 200, 150}, "n = n + 1\nlast = n\nEND\nlast = 99", "after");
  ASSERT_TRUE(PlayScripted(title, "PUBLIC last AS INTEGER\n"));
  for (int i = 0; i < 3; ++i) {
    Press({150, 120});
    // If n survived between runs, last would be 2 on the second press; if END didn't stop the
    // program, it would be 99.
    EXPECT_EQ(PublicInt("last"), 1);
    EXPECT_EQ(Ran(), std::vector<std::string>{"after"});
  }
}

TEST_F(ScriptHostTest, PublicFunctionsOfTheTitleScriptRunFromPrograms) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  AddButton(title, a, "btn", {100, 100, 200, 150}, "total = Twice(total + 1)");
  ASSERT_TRUE(PlayScripted(title,
                           "PUBLIC total AS INTEGER\n"
                           "PUBLIC FUNCTION Twice(v AS INTEGER) AS INTEGER\n"
                           "Twice = v * 2\n"
                           "END FUNCTION\n"));
  Press({150, 120});
  Press({150, 120});
  // total starts at 0: the first press gives Twice(1) = 2, the second Twice(3) = 6.
  EXPECT_EQ(PublicInt("total"), 6);
}

TEST_F(ScriptHostTest, InputTakesTheTypedRowsOfTheEventsScriptAndCancelKeepsTheVariables) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  AddButton(title, a, "btn", {100, 100, 200, 150}, "INPUT \"Name\", nm$, \"Age\", age%\nwho = nm$\nyears = age%");
  ASSERT_TRUE(PlayScripted(title, "PUBLIC who AS STRING\nPUBLIC years AS INTEGER\nwho = \"nobody\"\n"));
  // Set only now, as the times count from this call. The two typed rows fill the first INPUT box
  // in order, and the cancel is left for the second.
  SetEvents("0 type Alice\n0 type 33\n10 answer cancel\n");
  Press({150, 120});
  EXPECT_EQ(PublicString("who"), "Alice");
  EXPECT_EQ(PublicInt("years"), 33);
  Press({150, 120});
  // Cancelled: the program's variables keep their fresh values.
  EXPECT_EQ(PublicString("who"), "");
  EXPECT_EQ(PublicInt("years"), 0);
}

}  // namespace
