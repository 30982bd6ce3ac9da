// Effect lists with repetitions, concurrent effects, queued commands, timed events and timed
// links, motions along tracks and the end of a limited hold, on the virtual clock.

#include "tests/player/interact_fixture.h"

namespace {

// Makes the list on first use and appends one step. SetCode gives the step the effect object of
// that kind, which Simple then returns so that its fields can be filled in.
SimpleEFFECT* AddStep(EffectSCRIPT& effects, uint16_t code) {
  if (!effects.Effects) effects.Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
  auto* step = new SimpleEFFECT;
  step->Switch.SetCode(code);
  effects.Effects->Add(step);
  return step;
}

// T has to match the code given to AddStep, because the static_cast checks nothing.
template <class T>
T* Simple(SimpleEFFECT* step) {
  return static_cast<T*>(step->Switch.object.get());
}

int32_t LeftOf(PlayNODE* node) { return node->GetShape()->GetRectPixels().left; }

class EffectTest : public InteractTest {
 protected:
  // A button whose click runs `effects` and then links to the probe "done".
  PlayFRAME* PlayWithEffects(std::unique_ptr<EffectSCRIPT> effects) {
    titlewriter::TitleBUILDER title;
    PageNODE& a = title.AddPage("A");
    // Its left edge at 10 and its centre at (15, 15) are where the motions in the tests below
    // start.
    AddShown(title, a, "dot", kClassShapeRECT, Box(10, 10, 20, 20, true));
    auto action = Probe("done");
    action->EffectScript.reset(effects.release());
    AddShown(title, a, "go", kClassShapeRECT, Box(200, 200, 240, 240, true)).script->LBDown.reset(action.release());
    return Play(title);
  }
};

TEST_F(EffectTest, SequentialStepsRepeatRepTimesThenTheLinkRuns) {
  auto effects = std::make_unique<EffectSCRIPT>();
  // The delay counts in tenths of a second, so 5 means 500 ms.
  Simple<SimpleDELAY>(AddStep(*effects, kClassSimpleDELAY))->DelayTime = 5;
  auto* offset = Simple<SimpleOFFSET>(AddStep(*effects, kClassSimpleOFFSET));
  offset->ObjectName = "dot";
  offset->OffDx = 10;
  effects->Repeatable = 1;
  // Three runs in all, not three after the first: the dot goes from 10 to 40 in steps of 10.
  effects->RepTimes = 3;
  ASSERT_NE(PlayWithEffects(std::move(effects)), nullptr);
  Click({220, 220});
  PlayNODE* dot = NodeNamed("dot");
  ASSERT_NE(dot, nullptr);
  // Each run: the delay holds the offset back 500 ms; a step starts on the tick after the
  // previous one ended.
  constexpr struct {
    // Time added by this row, not time since the click: the rows end 300, 800, 1350, 1950 and 2950
    // ms after Click returns.
    uint32_t runMs;
    int32_t left;
    bool done;
  } kTimeline[] = {{300, 10, false}, {500, 20, false}, {550, 30, false}, {600, 40, true}, {1000, 40, true}};
  bool done = false;
  for (const auto& at : kTimeline) {
    RunFor(at.runMs);
    // Ran() empties the record, so `done` has to remember a link seen in an earlier row.
    for (const std::string& r : Ran()) done = done || r == "done";
    EXPECT_EQ(LeftOf(dot), at.left) << at.runMs;
    EXPECT_EQ(done, at.done) << at.runMs;
  }
  EXPECT_EQ(frame_->actions.effects.count, 0);
}

TEST_F(EffectTest, ConcurrentEffectRunsOnceWhileItRuns) {
  auto effects = std::make_unique<EffectSCRIPT>();
  effects->Concurrent = 1;
  auto* flash = Simple<SimpleFLASH>(AddStep(*effects, kClassSimpleFLASH));
  flash->ObjectName = "dot";
  // 20 tenths of a second for 4 blinks, each with a hidden and a visible phase: 2000 / 8 = 250 ms.
  flash->During = 20;
  flash->Times = 4;
  ASSERT_NE(PlayWithEffects(std::move(effects)), nullptr);
  PlayNODE* dot = NodeNamed("dot");
  Click({220, 220});
  // The second click comes while the first run is still active and must add neither another effect
  // nor another "done".
  Click({220, 220});
  EXPECT_EQ(frame_->actions.effects.count, 1);
  // Mode 0 blinks in 8 phases of 250 ms: hidden in even phases.
  RunFor(300);  // about 370 ms after the first click: phase 1
  EXPECT_FALSE(dot->flags & kNodeBlinkedOff);
  // About 570 ms after the first click, and phase 2 covers 500 to 750.
  RunFor(200);  // phase 2
  EXPECT_TRUE(dot->flags & kNodeBlinkedOff);
  RunFor(1600);
  EXPECT_FALSE(dot->flags & (kNodeBlinkedOff | kNodeBlinkedInverted | kNodeCornerMarks));
  EXPECT_EQ(frame_->actions.effects.count, 0);
  EXPECT_EQ(Ran(), std::vector<std::string>{"done"});
}

TEST_F(EffectTest, MoveBackAndForthTwiceEndsAtItsStart) {
  auto effects = std::make_unique<EffectSCRIPT>();
  effects->Concurrent = 1;
  auto* move = Simple<SimpleMOVE>(AddStep(*effects, kClassSimpleMOVE));
  move->ObjectName = "dot";
  move->Mode = 3;
  // Each direction counts as one time: 1 s out and 1 s back, 2 s in all.
  move->Times = 2;
  move->Speed = 100;  // pixels per second: one cycle of 100 pixels lasts 1 s
  // The points are x, y pairs for the dot's centre: it goes from 15 to 115, so the left edge goes
  // from 10 to 110.
  move->Path = std::make_unique<IntARRAY>(IntARRAY{15, 15, 115, 15});
  move->CurveFlag = std::make_unique<IntARRAY>(IntARRAY{0, 0});
  ASSERT_NE(PlayWithEffects(std::move(effects)), nullptr);
  PlayNODE* dot = NodeNamed("dot");
  const uint32_t start = GetTickCount();  // the press is handled at once
  Click({220, 220});
  // Runs up to a time counted from the press, whatever Click has already used. The times must
  // rise, since the unsigned subtraction would wrap for one already past.
  auto runTo = [&](uint32_t ms) { RunFor(ms - (GetTickCount() - start)); };
  runTo(500);
  EXPECT_NEAR(LeftOf(dot), 60, 4);
  runTo(1000);
  EXPECT_NEAR(LeftOf(dot), 110, 4);
  runTo(1500);
  EXPECT_NEAR(LeftOf(dot), 60, 4);
  runTo(2600);
  // Exact, unlike the samples taken under way: the move has to end precisely on its start point.
  EXPECT_EQ(LeftOf(dot), 10);
  EXPECT_EQ(Ran(), std::vector<std::string>{"done"});
}

TEST_F(EffectTest, CommandStepQueuesACommandForThePage) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  auto commandsOfPage = std::make_unique<ScriptARRAY>(kClassCommandSCRIPT);
  // Names are matched with their letter case: the press runs both "go" entries and leaves "Go"
  // alone.
  for (const char* name : {"go", "Go", "go"}) {
    auto* c = new CommandSCRIPT;
    c->Command = name;
    c->LinkScript.reset(new LinkSCRIPT);
    c->LinkScript->Type = 11;
    c->LinkScript->ProgramName = std::string("command-") + name;
    commandsOfPage->Add(c);
  }
  a.script->CommandActions = std::move(commandsOfPage);
  auto action = std::make_unique<FeedbackSCRIPT>();
  action->EffectScript.reset(new EffectSCRIPT);
  Simple<SimpleCOMMAND>(AddStep(*action->EffectScript, kClassSimpleCOMMAND))->Command = "go";
  AddShown(title, a, "go", kClassShapeRECT, Box(200, 200, 240, 240, true)).script->LBDown.reset(action.release());
  ASSERT_NE(Play(title), nullptr);
  Click({220, 220});
  RunFor(60);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"command-go", "command-go"}));
  EXPECT_EQ(frame_->actions.commands.count, 0);
}

TEST_F(InteractTest, TimedEventsFireOncePerTickAndMissedPeriodsOnce) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  auto timed = std::make_unique<ScriptARRAY>(kClassTimeACTION);
  // Start and period count in tenths of a second; a period of 0 fires once.
  auto add = [&](int32_t start, int32_t period, const std::string& name) {
    auto* t = new TimeACTION;
    t->StartTime = start;
    t->Period = period;
    t->LinkScript.reset(new LinkSCRIPT);
    t->LinkScript->Type = 11;
    t->LinkScript->ProgramName = name;
    timed->Add(t);
  };
  add(10, 0, "once");
  add(10, 5, "every");
  a.script->TimeActions = std::move(timed);
  ASSERT_NE(Play(title), nullptr);  // 100 ms played
  // 100 + 850 = 950 ms, just short of the start at 1 s.
  RunFor(850);
  EXPECT_TRUE(Ran().empty());
  RunFor(150);  // both due at 1 s: one per tick
  EXPECT_EQ(Ran(), (std::vector<std::string>{"once", "every"}));
  // From 1.1 s to 2.1 s the periodic event is due at 1.5 and 2.0 s.
  RunFor(1000);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"every", "every"}));
  // Input off stands for a long blocking wait: the periods missed meanwhile fire once.
  frame_->input.on = 0;
  // The periods at 2.5, 3, 3.5 and 4 s pass unseen; afterwards one firing stands for the four.
  RunFor(2000);
  frame_->input.on = 1;
  RunFor(100);
  EXPECT_EQ(Ran(), std::vector<std::string>{"every"});
}

TEST_F(InteractTest, TimedPageLinkFiresOnce) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  a.script->AfterEnter = 1;
  a.script->HoldTime = 5;
  a.script->AutoLink.reset(new LinkSCRIPT);
  a.script->AutoLink->Type = 11;
  a.script->AutoLink->ProgramName = "auto";
  ASSERT_NE(Play(title), nullptr);
  // With the 100 ms from Play this is 400 ms, before the hold of 5 tenths ends.
  RunFor(300);
  EXPECT_TRUE(Ran().empty());
  // Long enough for several more holds, so a link that repeated would show up more than once.
  RunFor(3000);
  EXPECT_EQ(Ran(), std::vector<std::string>{"auto"});
}

TEST_F(InteractTest, LimitedHoldEndsWithATenMillisecondDisappearance) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  ObjectNODE& o = AddShown(title, a, "brief", kClassShapeRECT, Box(10, 10, 50, 50, true));
  o.script->HoldScript->LimitTime = 1;
  o.script->HoldScript->HoldTime = 5;
  ASSERT_NE(Play(title), nullptr);
  PlayNODE* node = NodeNamed("brief");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->flags & kNodeShown);
  RunFor(500);
  // The shown flag is already gone while the short disappearing state is still current.
  EXPECT_FALSE(node->flags & kNodeShown);
  EXPECT_EQ(node->state, kStateDisappearing);
  EXPECT_EQ(node->stateDuration, 10);
}

TEST_F(InteractTest, RotateStepOrbitsTheCentreAndEndsWhenTheCentreIsFreed) {
  titlewriter::TitleBUILDER title;
  PageNODE& a = title.AddPage("A");
  AddShown(title, a, "earth", kClassShapeRECT, Box(190, 140, 210, 160, true));
  AddShown(title, a, "moon", kClassShapeRECT, Box(295, 145, 305, 155, true));  // 100 px to the right
  auto action = std::make_unique<FeedbackSCRIPT>();
  action->EffectScript.reset(new EffectSCRIPT);
  action->EffectScript->Concurrent = 1;
  auto* rotate = Simple<SimpleROTATE>(AddStep(*action->EffectScript, kClassSimpleROTATE));
  rotate->ObjectName = "moon";
  rotate->CenterObject = "earth";
  rotate->RotateSpeed = 900;  // tenths of a degree per second: a quarter turn in 1 s
  rotate->RotateTime = 0;     // for ever
  AddShown(title, a, "go", kClassShapeRECT, Box(10, 250, 40, 280, true)).script->LBDown.reset(action.release());
  ASSERT_NE(Play(title), nullptr);
  PlayNODE* moon = NodeNamed("moon");
  const uint32_t start = GetTickCount();  // the press is handled at once
  Click({20, 260});
  RunFor(1000 - (GetTickCount() - start));
  const RECT r = moon->GetShape()->GetRectPixels();
  // A quarter turn with y growing downward: below the centre.
  EXPECT_NEAR((r.left + r.right) / 2, 200, 4);
  EXPECT_NEAR((r.top + r.bottom) / 2, 250, 4);
  ASSERT_EQ(frame_->actions.effects.count, 1);

  PlayNODE* earth = NodeNamed("earth");
  // The node leaves the list before it is deleted, so that a walk over the list does not meet a
  // freed node.
  frame_->nodes.objects.Unlink(earth);
  frame_->DeleteRemovedNode(earth);
  // With RotateTime 0 the effect has no end of its own; the missing centre is what removes it.
  RunFor(100);
  EXPECT_EQ(frame_->actions.effects.count, 0);
}

}  // namespace
