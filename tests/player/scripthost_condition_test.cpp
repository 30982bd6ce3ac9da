// Object conditions: compiled when the node is made, evaluated on every tick against the
// title-wide variables; while false the object's events are off.

#include "tests/player/scripthost_fixture.h"

namespace {

// Builds small titles whose objects carry an InterActCondition, plays them in a window and checks
// eventsOn and which probes ran. The title script declares the PUBLIC variables that the
// conditions read, and button programs change them between presses. Ran() must hand over only the
// runs since its last call, since the same probe is expected once and then not at all.
TEST_F(ScriptHostTest, ConditionTurnsTheObjectsEventsOffUntilAProgramMakesItTrue) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  ObjectNODE& gate = AddShown(title, a, "gate", kClassShapeRECT, Box(10, 10, 60, 60, true));
  gate.script->LBDown.reset(Probe("gate").release());
  gate.script->InterActCondition = "enabled = 1";
  AddButton(title, a, "opener", {100, 10, 150, 60}, "enabled = 1");
  AddButton(title, a, "closer", {200, 10, 250, 60}, "enabled = 0");
  ASSERT_TRUE(PlayScripted(title, "PUBLIC enabled AS INTEGER\nenabled = 0\n"));
  PlayNODE* node = NodeNamed("gate");
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->condition, nullptr);
  EXPECT_EQ(node->eventsOn, 0);
  Press({30, 30});
  EXPECT_TRUE(Ran().empty());

  Press({120, 30});
  EXPECT_EQ(node->eventsOn, 1);
  Press({30, 30});
  EXPECT_EQ(Ran(), std::vector<std::string>{"gate"});

  Press({220, 30});
  EXPECT_EQ(node->eventsOn, 0);
  Press({30, 30});
  EXPECT_TRUE(Ran().empty());
}

TEST_F(ScriptHostTest, ConditionValuesCountAsTruthByNumber) {
  // With level = 3, "level" is 3 and counts as true, while "level - 3" is 0 and false. The 0.5 row
  // shows that a fraction isn't cut to an integer first.
  constexpr struct {
    const char* condition;
    int eventsOn;
  } kCases[] = {
      {"level > 2", 1}, {"level < 2", 0}, {"level", 1}, {"level - 3", 0}, {"0.5", 1}, {"name$ = \"x\"", 1},
  };
  for (const auto& c : kCases) {
    titlewriter::TitleBUILDER title;
    PageNODE& a = title.AddPage("A");
    AddShown(title, a, "gate", kClassShapeRECT, Box(10, 10, 60, 60, true)).script->InterActCondition = c.condition;
    ASSERT_TRUE(PlayScripted(title, "PUBLIC level AS INTEGER\nPUBLIC name$\nlevel = 3\nname$ = \"x\"\n"));
    PlayNODE* node = NodeNamed("gate");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->eventsOn, c.eventsOn) << c.condition;
    // The frame goes with its window, so the pointer is dropped before the next case plays.
    DestroyWindow(frame_->Window());
    frame_ = nullptr;
  }
}

}  // namespace
