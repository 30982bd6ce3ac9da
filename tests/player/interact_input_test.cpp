// Clicks, keys, menu commands, drags and hovering, played through the platform's input.

#include <cmath>
#include <numbers>

#include "tests/player/interact_fixture.h"

namespace {

// A 120 x 40 box about (200, 150), turned by 30 degrees counter-clockwise on the screen. The
// expectation turns each point back with plain trigonometry (y grows downward).
TEST_F(InteractTest, ClickOnTurnedShapeHitsItsTurnedOutline) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  auto box = Box(140, 130, 260, 170, true);
  const double angle = std::numbers::pi / 6;
  box->Angle = angle;
  AddShown(title, a, "bar", kClassShapeRECT, std::move(box)).script->LBDown.reset(Probe("bar").release());
  ASSERT_NE(Play(title), nullptr);
  auto inside = [&](double x, double y) {
    const double dx = x + 0.5 - 200, dy = y + 0.5 - 150;
    const double u = dx * std::cos(angle) - dy * std::sin(angle);
    const double v = dx * std::sin(angle) + dy * std::cos(angle);
    return std::fabs(u) < 60 && std::fabs(v) < 20;
  };
  int hits = 0, checked = 0;
  for (int y = 90; y <= 210; y += 9) {
    for (int x = 120; x <= 280; x += 9) {
      const double dx = x + 0.5 - 200, dy = y + 0.5 - 150;
      const double u = dx * std::cos(angle) - dy * std::sin(angle);
      const double v = dx * std::sin(angle) + dy * std::cos(angle);
      // Points within two pixels of the outline are left out: rounding may go either way.
      if (std::fabs(std::fabs(u) - 60) < 2 || std::fabs(std::fabs(v) - 20) < 2) continue;
      ++checked;
      Click({x, y});
      const bool ran = !Ran().empty();
      EXPECT_EQ(ran, inside(x, y)) << x << "," << y;
      hits += ran;
    }
  }
  EXPECT_GT(hits, 10);
  EXPECT_GT(checked - hits, 10);
  // A corner of the unturned box lies outside the turned one, and a point the turn brings in
  // lies inside.
  Click({255, 165});
  EXPECT_TRUE(Ran().empty());
  Click({245, 115});
  EXPECT_EQ(Ran(), std::vector<std::string>{"bar"});
}

TEST_F(InteractTest, MenuCommandReachesOnlyItsOwnItem) {
  titlewriter::TitleBUILDER title;
  title.AddPage("A");
  auto menus = std::make_unique<ScriptARRAY>(kClassMenuITEM);
  auto item = [&](int32_t level, int32_t id, const std::string& name) {
    auto* m = new MenuITEM;
    m->Level = level;
    m->ID = id;
    m->String = name;
    m->Feedback.reset(Probe(name).release());
    menus->Add(m);
  };
  item(0, 0, "top");
  item(1, 0, "first");     // command 101
  item(1, 5, "second");    // command 102
  item(0, 102, "other");   // a popup whose own ID equals the command made for item 2
  item(1, 0, "third");     // command 104
  title.Settings().Menus = std::move(menus);
  ASSERT_NE(Play(title), nullptr);
  for (auto [command, name] : {std::pair{101, "first"}, {102, "second"}, {104, "third"}}) {
    SendMessage(frame_->Window(), WM_COMMAND, WPARAM(command), 0);
    EXPECT_EQ(Ran(), std::vector<std::string>{name}) << command;
  }
  for (int command : {100, 103, 105, 99}) {
    SendMessage(frame_->Window(), WM_COMMAND, WPARAM(command), 0);
    EXPECT_TRUE(Ran().empty()) << command;
  }
}

TEST_F(InteractTest, DragInsideRangeStopsAtItsEdgeAndDropRuns) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  ObjectNODE& knob = AddShown(title, a, "knob", kClassShapeRECT, Box(100, 100, 120, 120, true));
  auto dd = std::make_unique<DragAndDROP>();
  dd->RangeMode = 1;
  dd->MoveRange.reset(new SimpleMOVE);
  dd->MoveRange->Path = std::make_unique<IntARRAY>(IntARRAY{100, 100, 150, 50});  // x 100..250, y 100..150
  dd->DropFeedback.reset(Probe("drop").release());
  knob.script->DragDrop.reset(dd.release());
  ASSERT_NE(Play(title), nullptr);

  const POINT grab{110, 110};  // the centre: the drag offset is 0
  platform::InputMouseMove(Screen(grab));
  platform::InputMouseButton(platform::MouseButton::Left, true, Screen(grab));
  RunFor(30);
  for (POINT p : {POINT{200, 130}, POINT{390, 290}}) {
    platform::InputMouseMove(Screen(p));
    RunFor(30);
  }
  PlayNODE* node = NodeNamed("knob");
  ASSERT_NE(node, nullptr);
  RECT r = node->GetShape()->GetRectPixels();
  EXPECT_EQ(r.left, 240);  // centre clamped to (250, 150)
  EXPECT_EQ(r.top, 140);
  platform::InputMouseButton(platform::MouseButton::Left, false, Screen({390, 290}));
  RunFor(30);
  EXPECT_EQ(Ran(), std::vector<std::string>{"drop"});
  EXPECT_EQ(frame_->input.draggedNode, nullptr);
}

TEST_F(InteractTest, HoverListHoldsAHundredNodes) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  for (int i = 0; i < 101; ++i) {
    ObjectNODE& o = AddShown(title, a, "n" + std::to_string(i), kClassShapeRECT, Box(10, 10, 60, 60, true));
    o.script->CursorOuter.reset(Probe("leave" + std::to_string(i)).release());
  }
  ASSERT_NE(Play(title), nullptr);
  // Each pass lists the topmost node under the cursor; the stack is hidden one node at a time
  // from the top so that every node becomes the topmost once.
  for (int i = 100; i >= 0; --i) {
    MoveTo({30, 30 + (i % 2)});
    if (i > 0) NodeNamed("n" + std::to_string(i))->flags &= ~kNodeShown;
  }
  EXPECT_EQ(frame_->input.hoverCount, kHoverLimit);
  for (PlayNODE* n = frame_->nodes.objects.First(); n; n = PlayLIST::Next(n)) n->flags |= kNodeShown;
  MoveTo({300, 250});
  std::vector<std::string> ran = Ran();
  EXPECT_EQ(ran.size(), size_t(kHoverLimit));
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "leave0"), 0);  // the 101st was never listed
  EXPECT_EQ(frame_->input.hoverCount, 0);
}

TEST_F(InteractTest, ToggleAndRadioButtonsFlipAndRunTheirOnOffActions) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  auto button = [&](const std::string& name, int type, int x) {
    auto b = std::make_unique<ShapeBUTTON>();
    b->Left = x * 8;
    b->Top = 10 * 8;
    b->Right = (x + 40) * 8;
    b->Bottom = 40 * 8;
    b->ButtonType = type;
    ObjectNODE& o = AddShown(title, a, name, kClassShapeBUTTON, std::move(b));
    o.script->RBUp.reset(Probe(name + "-on").release());
    o.script->RBDbClk.reset(Probe(name + "-off").release());
  };
  button("toggle", 1, 10);
  button("r1", 2, 100);
  button("r2", 2, 150);
  ASSERT_NE(Play(title), nullptr);
  Click({30, 20});
  EXPECT_EQ(Ran(), std::vector<std::string>{"toggle-on"});
  Click({30, 20});
  EXPECT_EQ(Ran(), std::vector<std::string>{"toggle-off"});
  Click({120, 20});
  EXPECT_EQ(Ran(), std::vector<std::string>{"r1-on"});
  Click({170, 20});
  EXPECT_EQ(Ran(), (std::vector<std::string>{"r1-off", "r2-on"}));
  Click({170, 20});  // a radio button that is down goes up
  EXPECT_EQ(Ran(), std::vector<std::string>{"r2-off"});
  EXPECT_EQ(dynamic_cast<ShapeBUTTON*>(NodeNamed("r1")->GetShape())->CurState, 0);
}

TEST_F(InteractTest, CursorOverActiveObjectIsItsCursorIndex) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  ObjectNODE& o = AddShown(title, a, "hot", kClassShapeRECT, Box(10, 10, 100, 100, true));
  o.script->LBDown.reset(Probe("hot").release());
  o.script->CursorIndex = 3;
  AddShown(title, a, "cold", kClassShapeRECT, Box(200, 10, 300, 100, true));
  ASSERT_NE(Play(title), nullptr);
  // The cursor is set before each mouse move is handled, so it follows one move later.
  MoveTo({50, 50});
  MoveTo({51, 50});
  EXPECT_EQ(frame_->input.cursorId, 1003);
  EXPECT_EQ(platform::CursorId(GetCursor()), 1003u);
  MoveTo({250, 50});
  MoveTo({251, 50});
  EXPECT_EQ(frame_->input.cursorId, -1);
  EXPECT_EQ(platform::CursorId(GetCursor()), 32512u);
}

}  // namespace
