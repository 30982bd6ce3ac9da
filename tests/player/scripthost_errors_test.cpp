// Scripts that fail: the error box names the script (title script compiling or running, an
// object's program or condition) with the line and the status text; Yes closes the window.

#include "tests/player/scripthost_fixture.h"

namespace {

struct ErrorCASE {
  const char* name;
  const char* titleScript;
  const char* program;    // the button's press program
  const char* condition;  // the button's condition
  bool click;
  const char* answer;  // "" takes the default button
  std::vector<unsigned> texts;
  int line;
  bool closes;
};

// 0x4005: string not closed; 0x400C: operand missing; 0x4014: RETURN without GOSUB; 0x4044:
// division by zero.
const ErrorCASE kCases[] = {
    {"title compile, yes", "x = 1\nx = \"abc\n", "", "", false, "yes", {16129, 16131, 0x4005}, 2, true},
    {"title compile, no", "x = \"abc\n", "", "", false, "no", {16131, 0x4005}, 1, false},
    {"title run, default", "x = 1\n\nRETURN\n", "", "", false, "", {16132, 0x4014}, 3, true},
    {"title run, no", "x = (\n", "", "", false, "no", {16132, 0x400C}, 1, false},
    {"program compile", "", "x = \"abc", "", true, "yes", {9072, 9075, 0x4005}, 1, true},
    {"program run, no", "", "x = 1\nRETURN", "", true, "no", {9072, 9075, 0x4014}, 2, false},
    {"condition compile", "", "", "x = \"abc", false, "no", {9072, 9073, 0x4005}, 1, false},
    {"condition run, no", "", "", "x = (", false, "no", {9072, 9073, 0x400C}, 1, false},
    {"condition run, yes", "", "", "1 / 0", false, "yes", {9072, 9073, 0x4044}, 1, true},
};

class ScriptErrorTest : public ScriptHostTest, public testing::WithParamInterface<ErrorCASE> {};

TEST_P(ScriptErrorTest, ErrorBoxNamesTheScriptAndYesClosesTheWindow) {
  const ErrorCASE& c = GetParam();
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  ObjectNODE& btn = AddButton(title, a, "btn", {100, 100, 200, 150}, c.program, "linked");
  btn.script->InterActCondition = c.condition;
  testing::internal::CaptureStderr();
  bool alive = PlayScripted(title, c.titleScript, std::string(c.answer).empty() ? "" : "0 answer " + std::string(c.answer));
  if (alive && c.click) {
    Click({150, 120});
    RunFor(100);
    alive = Alive();
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // One box: a condition that failed is not evaluated again.
  EXPECT_EQ(Count(log, "message box"), 1u) << log;
  for (unsigned id : c.texts) EXPECT_TRUE(Contains(log, LoadUiString(id))) << id << "\n" << log;
  if (c.texts[0] == 9072) {
    EXPECT_TRUE(Contains(log, "\"btn\",")) << log;
  }
  EXPECT_TRUE(Contains(log, " " + std::to_string(c.line) + ":")) << log;
  EXPECT_EQ(alive, !c.closes) << log;
  if (!alive) return;
  // Playing goes on: the first page is open, and a failed program still lets its link run.
  EXPECT_EQ(OpenPageNames(), std::vector<std::string>{"A"});
  if (c.click) {
    EXPECT_EQ(Ran(), std::vector<std::string>{"linked"});
  }
  if (*c.condition) {
    PlayNODE* node = NodeNamed("btn");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->condition, nullptr);
    EXPECT_EQ(node->eventsOn, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptErrorTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCASE>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

}  // namespace
