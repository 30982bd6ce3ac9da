// Running actions: an action's program, its effect steps (stepped one effect node per tick) and
// its link; the command queue, the pages' timed events and timed links, object and sound
// conditions, and the freeing of nodes parked while effect steps may still name them.

#include <cmath>
#include <numbers>

#include "media/medialayer.h"
#include "model/actions.h"
#include "model/corvanedoc.h"
#include "model/settings.h"
#include "model/uistring.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "script/basic/codebuffer.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"
#include "shapes/shape_media.h"
#include "shapes/shaperect.h"

namespace {

// Play-clock times are 32-bit and wrap; differences are taken modulo 2^32.
int64_t Elapsed(uint32_t now, uint32_t since) { return int32_t(now - since); }

// The appear step starts objects of these classes from the idle media list, and the erase step
// stops them outright instead of running an exit setting.
bool IsMediaClass(uint16_t code) {
  return code == kClassObjectSOUND || code == kClassObjectMOVIE || code == kClassObjectFLASH;
}

// Gives false for a movie only when its copy holds an ObjectANIMATE with CanOverlay set and
// IsAMovieInstalled is true. A missing copy or a shape of another type counts as exclusive.
bool IsExclusiveMovie(const PlayNODE* node) {
  if (node->ClassCode() != kClassObjectMOVIE) return false;
  auto* movie = node->copy ? dynamic_cast<ObjectANIMATE*>(node->copy->GetShapeRaw()) : nullptr;
  return !movie || movie->CanOverlay == 0 || !IsAMovieInstalled();
}

// Leaves `step` alone. Clearing `running` is what makes StepEffects start a sequential step afresh
// on the next repetition.
void ResetStep(ActionSTEP* s) {
  s->targets.clear();
  s->motion.reset();
  s->rotation = RotateINFO{};
  s->startTime = 0;
  s->running = false;
  s->finished = false;
}

// Gives null for an index outside the list and for an element of another type. StartActionStep
// finishes a null step at once, so such an entry cannot hold up the steps after it.
SimpleEFFECT* StepAt(const EffectNODE* e, int32_t i) {
  if (!e->effects || !e->effects->Effects || i < 0 || i >= e->effects->Effects->GetSize()) return nullptr;
  return dynamic_cast<SimpleEFFECT*>(e->effects->Effects->GetAt(i));
}

// Null stands for a missing page, an unknown name or a child that is not an object.
ObjectNODE* StepObject(const PlayPAGE* page, const std::string& name) {
  if (!page || !page->pageNode) return nullptr;
  return dynamic_cast<ObjectNODE*>(page->pageNode->FindChildByName(name));
}

// Reports a change twice: to the frame's dirty area at once and, if `acc` is given, to the union
// the caller collects.
void Mark(PlayFRAME* f, const RECT& r, RECT* acc) {
  if (IsRectEmpty(r)) return;
  f->AddDirtyRect(r);
  if (acc) *acc = UnionRect(*acc, r);
}

}  // namespace

// ---- Actions ---------------------------------------------------------------------------------

void PlayFRAME::RunEventAction(FeedbackSCRIPT* action, PlayPAGE* page, PlayNODE* node) {
  if (!page || !action) return;
  // A page that is being left runs no more events.
  if (pages.leaving && pages.leaving->page == page) return;
  StopFocusMedia();
  bool stopped = false;
  int started = 0;
  // With Order set the effects start before the program, so a stop in the program comes too late
  // for them and holds back only the link. With Order 0 the program goes first, and its stop
  // cancels both effects and link.
  if (action->Order != 0) {
    started = StartActionEffects(action, page);
    stopped = RunActionProgram(action, page, node) == 1;
  } else {
    stopped = RunActionProgram(action, page, node) == 1;
    if (!stopped) started = StartActionEffects(action, page);
  }
  // Once effects are started, the link is left to StepEffects, which follows it after the last
  // repetition. Following it here too would run it twice.
  if (stopped || started) return;
  if (action->LinkScript) DoLinkAction(page, action->LinkScript.get());
}

// Gives 1 only when the program ended with SS_STOP. A scan error, a run error and a program that
// could not be started all give 0, so the action's effects and link still go ahead.
int PlayFRAME::RunActionProgram(FeedbackSCRIPT* action, PlayPAGE* page, PlayNODE* node) {
  if (!action || action->ProgramText.empty()) return 0;
  // Without a started title there is no engine; a program asked for while one runs (from a
  // tick during its INPUT or error box) would rebind the runner under it.
  if (!script.scanner || script.running) return 0;
  const std::string caption =
      node ? ScriptErrorCaption(kTextObjectCaption, node->object ? node->object->name : std::string(), kTextInAction)
           : ScriptErrorCaption(kTextPageCaption, page && page->pageNode ? page->pageNode->name : std::string(),
                                kTextInAction);
  // The program is scanned on its first run and the code kept with the action. After a failed scan
  // `compiled` stays null, so the next run scans again and shows the error again.
  if (!action->compiled) {
    CodeBUFFER* code = nullptr;
    const int status = script.scanner->DoScan(action->ProgramText.c_str(), script.host.get(), PGT_ACTION,
                                              script.globalContext.get(), code);
    if (status != SS_OK) {
      CodeBUFFER::Release(code, 3);
      ScriptErrorBox(caption, script.scanner->nLine(), status);
      return 0;
    }
    action->compiled = code;
  }
  script.actionRunner->InitRunner(action->compiled, script.host.get(), script.globalContext.get());
  // The old values are kept and put back, not simply set to 1, so a switch that was already off
  // stays off afterwards.
  const int32_t wasInput = input.on, wasTimedLinks = actions.timedLinksOn, wasFreeing = nodes.freeingOn;
  const bool wasRunning = script.running;
  // Ticks can arrive while the program waits. With these off they take no timed action, follow no
  // timed link and free no parked node, any of which could pull the page or its nodes from under
  // the program.
  input.on = actions.timedLinksOn = nodes.freeingOn = 0;
  script.running = true;
  SetScriptHostContext(script.services.get(), page, action);
  script.host->errorRunner = nullptr;
  script.host->runner = script.actionRunner.get();
  const int status = script.actionRunner->DoRun(0);
  script.host->runner = nullptr;
  // Read while the runner is still bound to this program, as the unbinding below gives it up.
  const int32_t line = script.actionRunner->nLine();
  // Unbound, so that no runner keeps a program whose action may go with its page.
  script.actionRunner->InitRunner(nullptr, script.host.get(), script.globalContext.get());
  // The box comes up before `running` and the switches are restored, so a tick during it starts no
  // other program or condition on the shared runner.
  if (status != SS_OK && status != SS_STOP) ScriptErrorBox(caption, line, status);
  input.on = wasInput;
  actions.timedLinksOn = wasTimedLinks;
  nodes.freeingOn = wasFreeing;
  script.running = wasRunning;
  EndScriptHostContext();
  return status == SS_STOP ? 1 : 0;
}

// Stops the sounds on these channels that have BreakOnAct set; others play on. The channel is
// emptied so that nothing later reaches the stopped node through it.
void PlayFRAME::StopFocusMedia() {
  for (int channel : {kChannelWave, kChannelMidi, kChannelMp3}) {
    MciNODE* s = media.channels[channel];
    auto* sound = s ? dynamic_cast<ObjectSOUND*>(s->mediaObject) : nullptr;
    if (!sound || !sound->BreakOnAct) continue;
    RECT area{};
    StopMediaNode(s, &area);
    media.channels[channel] = nullptr;
    AddDirtyRect(area);
  }
}

// Gives 1 if the action has effect steps, newly started or already in progress, and 0 if it has
// none. The setting's sound starts in either case, before the steps are looked at.
int PlayFRAME::StartActionEffects(FeedbackSCRIPT* action, PlayPAGE* page) {
  EffectSCRIPT* es = action->EffectScript.get();
  if (!es) return 0;
  const uint32_t now = GetPlayTime();
  PlaySettingSound(es->Sound.get(), page, now);
  if (!es->Effects || es->Effects->GetSize() == 0) return 0;
  RECT area{};
  if (es->Concurrent) {
    // An action whose concurrent effects are still going is not begun a second time, but it still
    // counts as started.
    if (actions.effects.FindBySource(action)) return 1;
    EffectNODE* e = NewEffectNode(page, action, now, &area);
    actions.effects.AppendNode(e);
    RefreshRect(area);
  } else {
    // The node is added unstarted, and StepEffects starts its steps. That call works on the node
    // under the cursor, so with other effects in the list the new one may wait for a later tick.
    if (!actions.effects.FindBySource(action)) actions.effects.AppendNode(new EffectNODE(page, action));
    StepEffects(now, &area);
    RefreshRect(area);
  }
  return 1;
}

// Starts all steps with the same `t`, so the durations of concurrent steps are measured from one
// moment.
EffectNODE* PlayFRAME::NewEffectNode(PlayPAGE* page, FeedbackSCRIPT* action, uint32_t t, RECT* rect) {
  auto* e = new EffectNODE(page, action);
  for (int32_t i = 0; i < e->stepCount; ++i) StartActionStep(e, &e->steps[size_t(i)], StepAt(e, i), page, t, rect);
  return e;
}

void PlayFRAME::StepEffects(uint32_t t, RECT* rect) {
  // Each call serves one node in turn. With nodes A, B and C, three calls step A, B and C; the
  // cursor has then run off the end and the fourth call begins at A again.
  EffectNODE* e = actions.effects.cursor ? actions.effects.cursor : actions.effects.First();
  if (!e) return;
  // Moved on before any work is done, as the node may be freed further down.
  actions.effects.cursor = EffectLIST::Next(e);
  const bool concurrent = e->effects && e->effects->Concurrent;
  bool allDone = true;
  if (concurrent) {
    for (ActionSTEP& s : e->steps) {
      if (s.finished) continue;
      RECT area{};
      AdvanceActionStep(&s, t, &area);
      Mark(this, area, rect);
      if (!s.finished) allDone = false;
    }
  } else {
    // Looks for the first unfinished step, starts it if needed and advances it once. A step that
    // finishes while starting lets the loop go on in the same call: for command, delay, move, the
    // first call queues the command and starts the delay, and the move starts in the call after
    // the one that ends the delay.
    for (int32_t i = 0; i < e->stepCount; ++i) {
      ActionSTEP& s = e->steps[size_t(i)];
      if (s.finished) continue;
      if (!s.running) {
        // The page went away: the pass ends as if every step were done.
        if (!IsPageOpen(e->page)) break;
        StartActionStep(e, &s, StepAt(e, i), e->page, t, rect);
      }
      if (!s.finished) {
        RECT area{};
        AdvanceActionStep(&s, t, &area);
        Mark(this, area, rect);
        allDone = false;
        break;
      }
    }
    // The step just advanced may have been the last one, so the steps are counted again. A page
    // closed meanwhile also ends the pass.
    if (!allDone) {
      allDone = true;
      for (const ActionSTEP& s : e->steps) allDone = allDone && s.finished;
      if (!IsPageOpen(e->page)) allDone = true;
    }
  }
  if (!allDone) return;

  ++e->repetitions;
  // RepTimes 0 repeats without end. With RepTimes 3, passes one and two leave `repetitions` at 1
  // and 2 and repeat, and the third makes it 3 and ends the effect.
  const bool repeat = e->effects && e->effects->Repeatable &&
                      (e->effects->RepTimes == 0 || e->repetitions < e->effects->RepTimes);
  if (!repeat) {
    // Its link could leave the page of a program that waits in a Delay or an effect of its own
    // (and so free the program): the finished node stays until no program runs.
    if (e->link && script.running) {
      // Takes the count back because the same finished pass is counted again on the next call.
      // Without this, waiting would push `repetitions` up on every call.
      --e->repetitions;
      return;
    }
    // The cursor must not stay on a node that is about to be freed.
    if (actions.effects.cursor == e) actions.effects.cursor = EffectLIST::Next(e);
    // Out of the list before the link runs, since following it may change pages and effects. The
    // owner below keeps the node alive until then, because the link is read through it.
    actions.effects.Unlink(e);
    std::unique_ptr<EffectNODE> done(e);
    if (done->link && IsPageOpen(done->page)) DoLinkAction(done->page, done->link.get());
    return;
  }
  // A sequential effect needs no more than this, as the next call finds its first step not running
  // and starts it. Concurrent steps are started only by their maker, so they are started again
  // here.
  for (ActionSTEP& s : e->steps) ResetStep(&s);
  if (concurrent)
    for (int32_t i = 0; i < e->stepCount; ++i) StartActionStep(e, &e->steps[size_t(i)], StepAt(e, i), e->page, t, rect);
}

// ---- Starting a step -------------------------------------------------------------------------

namespace {

// The step's play node, unless it is parked.
PlayNODE* Usable(PlayNODE* node) { return node && !(node->flags & kNodeParked) ? node : nullptr; }

void FinishStep(ActionSTEP* state) { state->finished = true; }

// The step follows `node` from now on.
void FollowNode(ActionSTEP* state, PlayNODE* node) { state->targets = {node}; }

// Begins a node's appearing or disappearing with its enter or exit setting: state, time and
// duration; with a duration its sound starts and its motion is made. Gives the duration.
int32_t BeginNodeChange(PlayFRAME* f, PlayNODE* node, const EnterSCRIPT* setting, bool leaving, uint32_t t) {
  // A missing setting counts as During 0 and leaves at the early return below, so `setting` is not
  // null after it. Callers rely on the same rule: they read their setting's Mode only when the
  // result is above 0.
  const int32_t duration = TenthsToMs(setting ? setting->During : 0);
  node->state = leaving ? kStateDisappearing : kStateAppearing;
  node->stateTime = t;
  node->stateDuration = duration;
  if (duration <= 0) return duration;
  // A node caught in the middle of a flash would otherwise disappear while blinked off, inverted
  // or with its corner marks on.
  if (leaving) node->flags &= ~uint32_t(kNodeBlinkedOff | kNodeBlinkedInverted | kNodeCornerMarks);
  if (setting->NeedSound) f->PlaySettingSound(setting->Sound.get(), node->page, t);
  node->motion = PlayNODE::CreateMoveInfo(node, setting, leaving, f->ClientRect());
  if (node->motion) node->motion->startTime = t;
  return duration;
}

// The end of the list is the top. The node must already be in `nodes.objects`, which both uses
// check first with IndexOf.
void BringToTop(PlayFRAME* f, PlayNODE* node) {
  f->nodes.objects.Unlink(node);
  f->nodes.objects.AppendNode(node);
}

// Only finds the node; the shift itself is made by the first AdvanceActionStep.
void StartOffsetStep(PlayFRAME* f, ActionSTEP* state, const SimpleOFFSET& s, PlayPAGE* page) {
  PlayNODE* node = Usable(f->FindPlayNode(StepObject(page, s.ObjectName), false));
  if (!node) return FinishStep(state);
  FollowNode(state, node);
}

// A sound, movie or Flash object not shown yet starts from the idle media list.
void StartIdleMedia(PlayFRAME* f, ObjectNODE* object, PlayPAGE* page, uint32_t t) {
  if (object->classCode == kClassObjectSOUND) {
    // The node taken belongs to this function until StartSoundNode accepts it; if that gives 0, it
    // is freed here.
    if (MciNODE* idle = f->TakeIdleMediaNode(object, true)) {
      idle->page = page;
      idle->state = kStateAppearing;
      idle->stateTime = t;
      if (!f->StartSoundNode(idle, t)) delete idle;
    }
    return;
  }
  MciNODE* idle = f->TakeIdleMediaNode(object, false);
  // The node is looked up first with false and asked for with true only when it is to be started
  // here. A movie that is not exclusive is left where it is.
  if (idle && (object->classCode == kClassObjectFLASH || IsExclusiveMovie(idle))) {
    f->TakeIdleMediaNode(object, true);
    idle->page = page;
    if (!f->StartMovieNode(idle, t)) delete idle;
  }
}

void StartAppearStep(PlayFRAME* f, ActionSTEP* state, const SimpleAPPEAR& s, PlayPAGE* page, uint32_t t,
                     RECT* rect) {
  ObjectNODE* object = StepObject(page, s.ObjectName);
  if (!object) return FinishStep(state);
  PlayNODE* node = f->FindPlayNode(object, false);
  // The step ends as soon as the media is started, so the next step does not wait for the sound or
  // movie to finish.
  if (!node && IsMediaClass(object->classCode)) {
    StartIdleMedia(f, object, page, t);
    return FinishStep(state);
  }
  node = Usable(node);
  if (!node) return FinishStep(state);
  const bool inObjectList = f->nodes.objects.IndexOf(node) >= 0;
  // An object already on show does not play its enter setting again; at most it moves to the top.
  if (node->flags & kNodeShown) {
    if (s.BringToTop && inObjectList) {
      BringToTop(f, node);
      Mark(f, f->GetNodeRedrawRect(node), rect);
    }
    return FinishStep(state);
  }
  ObjectSCRIPT* os = node->Script();
  const EnterSCRIPT* enter = os ? os->EnterScript.get() : nullptr;
  // With a duration the node counts as shown from the start of its change, and AdvanceActionStep
  // restarts its own motion once the time is over. Without one, that happens here and the step is
  // done.
  if (BeginNodeChange(f, node, enter, false, t) > 0) {
    if (enter->Mode == 1) f->PrepareNodeBitmaps(node, true);
    node->flags |= kNodeShown;
    FollowNode(state, node);
  } else {
    f->RestartObjectMotion(node, t, rect);
    node->flags |= kNodeShown;
    Mark(f, f->GetNodeRedrawRect(node), rect);
    FinishStep(state);
  }
  if (s.BringToTop && inObjectList) BringToTop(f, node);
}

void StartEraseStep(PlayFRAME* f, ActionSTEP* state, const SimpleERASE& s, PlayPAGE* page, uint32_t t, RECT* rect) {
  PlayNODE* node = Usable(f->FindPlayNode(StepObject(page, s.ObjectName), true));
  if (!node) return FinishStep(state);
  if (IsMediaClass(node->ClassCode())) {
    RECT area{};
    f->StopMediaNode(node, &area);
    // Each channel that held the stopped node is emptied. Only the pointer is compared, and the
    // node is not read again.
    for (MciNODE*& channel : f->media.channels)
      if (channel == node) channel = nullptr;
    Mark(f, area, rect);
    return FinishStep(state);
  }
  // An animation that plays keeps the frame it shows as its still picture.
  if (MciNODE* m = node->AsMedia(); m && node->ClassCode() == kClassObjectANIMATE) f->KeepShownFrame(m);
  ObjectSCRIPT* os = node->Script();
  const EnterSCRIPT* exit = os ? os->ExitScript.get() : nullptr;
  // With a duration the node keeps kNodeShown while it disappears, and AdvanceActionStep clears
  // the flag at the end. Bitmaps are prepared for Mode 0 here, but for Mode 1 on appearing.
  if (BeginNodeChange(f, node, exit, true, t) > 0) {
    if (exit->Mode == 0) f->PrepareNodeBitmaps(node, true);
    return FollowNode(state, node);
  }
  // Taken while the node is still shown, as this is the area that has to be painted over.
  const RECT area = f->GetNodeRedrawRect(node);
  node->flags &= ~uint32_t(kNodeShown | kNodeBlinkedOff | kNodeBlinkedInverted | kNodeCornerMarks);
  Mark(f, area, rect);
  FinishStep(state);
}

void StartFlashStep(PlayFRAME* f, ActionSTEP* state, const SimpleFLASH& s, PlayPAGE* page) {
  PlayNODE* node = Usable(f->FindPlayNode(StepObject(page, s.ObjectName), true));
  if (!node) return FinishStep(state);
  // The flash is given up if ConfirmClose gives 1; any other answer lets it go on.
  if (IsExclusiveMovie(node)) {
    const std::string text = LoadUiStringOr(kTextMovieCannotFlash, "This movie cannot flash. Stop playing the title?");
    if (f->ConfirmClose(text) == 1) return FinishStep(state);
  }
  if (s.Mode == kFlashInvert) {
    f->PrepareNodeBitmaps(node, true);
    node->flags &= ~uint32_t(kNodeDrawnDirect);
  }
  FollowNode(state, node);
}

void StartMoveStep(PlayFRAME* f, ActionSTEP* state, const SimpleMOVE& s, PlayPAGE* page, uint32_t t) {
  PlayNODE* node = Usable(f->FindPlayNode(StepObject(page, s.ObjectName), false));
  if (!node) return FinishStep(state);
  // This motion belongs to the step, not to the node, so the node's own `motion` is not replaced.
  // If none can be built, the step ends at once.
  state->motion = PlayNODE::BuildScriptMove(node, &s, 1);
  if (!state->motion) return FinishStep(state);
  state->motion->startTime = t;
  FollowNode(state, node);
}

// A command step queues its command for a page: its own (no page name), one by path, or a
// sub-page of its own; the queue runs it on a later tick.
void QueueCommandStep(PlayFRAME* f, ActionSTEP* state, const SimpleCOMMAND& s, PlayPAGE* page) {
  PageNODE* target = nullptr;
  if (s.PageName.empty())
    target = page ? page->pageNode : nullptr;
  else if (s.PageName[0] == '\\')
    target = f->title.document ? f->title.document->FindPageByPath(nullptr, s.PageName) : nullptr;
  else if (page && page->pageNode)
    target = page->pageNode->FindSubPage(s.PageName);
  // RunCommandQueue waits until the effect list is empty, so the command runs only after this
  // effect and the others have ended. A target that is not found queues nothing, and the step
  // still finishes.
  if (target) {
    CommandNODE* c = f->actions.commands.AppendNew();
    c->target = target;
    c->command = s.Command;
  }
  FinishStep(state);
}

void StartRotateStep(PlayFRAME* f, ActionSTEP* state, const SimpleROTATE& s, PlayPAGE* page, uint32_t t) {
  PlayNODE* node = Usable(f->FindPlayNode(StepObject(page, s.ObjectName), false));
  PlayNODE* centre = Usable(f->FindPlayNode(StepObject(page, s.CenterObject), false));
  if (!node || !centre || !node->GetShape() || !centre->GetShape()) return FinishStep(state);
  RotateINFO& r = state->rotation;
  // The centre is held by id, not by pointer, because DeleteRemovedNode clears only the pointers
  // in `targets`.
  r.centreNodeId = centre->id;
  r.startTime = t;
  // A time of 0 or less means turning without an end.
  r.durationMs = s.RotateTime > 0 ? TenthsToMs(s.RotateTime) : kForEverMs;
  // From tenths of a degree to radians: 900 is 90 degrees, or about 1.571.
  r.speed = s.RotateSpeed * 0.1 * std::numbers::pi / 180.0;
  const POINT a = node->GetShape()->GetCenter(), c = centre->GetShape()->GetCenter();
  // Shape coordinates are divided by 8 before the radius is taken. A centre distance of 240 across
  // and 320 down becomes 30 and 40, giving radius 50 and a start angle of about 0.927.
  const double dx = (double(a.x) - c.x) / 8.0, dy = (double(a.y) - c.y) / 8.0;
  r.radius = std::hypot(dx, dy);
  r.startAngle = Atan2Positive(dy, dx);
  r.work[0] = 0;  // last angle applied
  FollowNode(state, node);
}

}  // namespace

void PlayFRAME::StartActionStep(EffectNODE*, ActionSTEP* state, SimpleEFFECT* step, PlayPAGE* page, uint32_t t,
                                RECT* rect) {
  // Reset first, so that nothing of an earlier repetition, such as a followed node or a motion,
  // carries over.
  ResetStep(state);
  state->step = step;
  state->running = true;
  state->startTime = t;
  ScriptBASE* simple = step ? step->Switch.object.get() : nullptr;
  if (!simple) return FinishStep(state);
  // The code alone selects the static_cast, so it must agree with the class of the object held in
  // the switch.
  switch (step->Switch.code) {
    case kClassSimpleOFFSET: return StartOffsetStep(this, state, *static_cast<SimpleOFFSET*>(simple), page);
    case kClassSimpleAPPEAR: return StartAppearStep(this, state, *static_cast<SimpleAPPEAR*>(simple), page, t, rect);
    case kClassSimpleERASE: return StartEraseStep(this, state, *static_cast<SimpleERASE*>(simple), page, t, rect);
    case kClassSimpleFLASH: return StartFlashStep(this, state, *static_cast<SimpleFLASH*>(simple), page);
    case kClassSimpleMOVE: return StartMoveStep(this, state, *static_cast<SimpleMOVE*>(simple), page, t);
    case kClassSimpleDELAY: return;  // the step's start time is all it needs
    case kClassSimpleCOMMAND: return QueueCommandStep(this, state, *static_cast<SimpleCOMMAND*>(simple), page);
    case kClassSimpleROTATE: return StartRotateStep(this, state, *static_cast<SimpleROTATE*>(simple), page, t);
    case kClassSimplePRINT: {
      const auto& p = *static_cast<SimplePRINT*>(simple);
      PrintPageOrObject(p.PrintOption ? StepObject(page, p.ObjectName) : nullptr, p.NeedFullText);
      return FinishStep(state);
    }
    default: return FinishStep(state);
  }
}

// Sets `finished` when the step is over, and StepEffects passes over it from then on. No step is
// ever left waiting for a node that is gone.
void PlayFRAME::AdvanceActionStep(ActionSTEP* state, uint32_t t, RECT* rect) {
  const SimpleEFFECT* step = state->step;
  ScriptBASE* simple = step ? step->Switch.object.get() : nullptr;
  const uint16_t code = step ? step->Switch.code : 0;
  if (!simple) {
    state->finished = true;
    return;
  }
  // Comes before the node check, because a delay follows no node and would be ended there at once.
  if (code == kClassSimpleDELAY) {
    const auto* s = static_cast<SimpleDELAY*>(simple);
    if (Elapsed(t, state->startTime) >= TenthsToMs(s->DelayTime)) state->finished = true;
    return;
  }
  PlayNODE* node = state->targets.empty() ? nullptr : state->targets[0];
  // The target becomes null when DeleteRemovedNode frees it. A parked node is still in memory but
  // takes no further part.
  if (!node || (node->flags & kNodeParked) || !node->GetShape()) {
    state->finished = true;
    return;
  }
  switch (code) {
    case kClassSimpleOFFSET: {
      const auto* s = static_cast<SimpleOFFSET*>(simple);
      // Marked before and after the shift, so that both the old place and the new one are painted.
      Mark(this, GetNodeRedrawRect(node), rect);
      // The offset is scaled to shape coordinates, so 5 becomes 40. The product is formed in 64
      // bits so that it cannot overflow before the cast.
      node->GetShape()->Offset(int32_t(int64_t(s->OffDx) * 8), int32_t(int64_t(s->OffDy) * 8));
      Mark(this, GetNodeRedrawRect(node), rect);
      state->finished = true;
      return;
    }
    case kClassSimpleAPPEAR:
      // An erase has taken the node over while it was appearing: the step ends without restarting
      // the node's motion.
      if (node->state == kStateDisappearing) {
        state->finished = true;
      } else if (Elapsed(t, node->stateTime) >= node->stateDuration) {
        RestartObjectMotion(node, t, rect);
        state->finished = true;
      }
      Mark(this, GetNodeRedrawRect(node), rect);
      return;
    case kClassSimpleERASE:
      Mark(this, GetNodeRedrawRect(node), rect);
      // The node stays shown until its disappearing has lasted its full duration; only then is the
      // flag cleared.
      if (node->state == kStateDisappearing && Elapsed(t, node->stateTime) < node->stateDuration) return;
      node->flags &= ~uint32_t(kNodeShown);
      state->finished = true;
      return;
    case kClassSimpleFLASH: {
      const auto* s = static_cast<SimpleFLASH*>(simple);
      const int64_t d = Elapsed(t, state->startTime);
      const int64_t D = TenthsToMs(s->During);
      if (d < D) {
        if (s->Mode == kFlashBlink || s->Mode == kFlashInvert) {
          const uint32_t flag = s->Mode == kFlashBlink ? kNodeBlinkedOff : kNodeBlinkedInverted;
          // Splits the flash into Times pairs of equal halves, with the flag set in even phases
          // and so from the very start. With Times 3 and D 1200 a phase lasts 200 ms: d 300 gives
          // phase 1, flag off, and d 500 gives phase 2, flag on.
          const int64_t phase = int64_t(s->Times) * d * 2 / D;
          const uint32_t before = node->flags;
          if (phase % 2)
            node->flags &= ~flag;
          else
            node->flags |= flag;
          // Repainted only when the phase has flipped the flag, not on every tick.
          if (node->flags != before) Mark(this, GetNodeRedrawRect(node), rect);
        } else if (s->Mode == kFlashCornerMarks) {
          const int64_t n = s->Times < 2 ? 1 : s->Times;
          node->flags |= kNodeCornerMarks;
          // Each of the `n` rounds has three phases of ten steps. With n 2, D 1200 and d 500 the
          // product is 3000: phase 2, with 600 left over, which is step 5.
          node->markPhase = uint8_t((d * n * 3 / D) % 3);
          node->markStep = uint8_t(((d * n * 3) % D) * 10 / D);
          node->markColour = s->FlashColor;
          Mark(this, GetNodeRedrawRect(node), rect);
        }
        return;
      }
      Mark(this, GetNodeRedrawRect(node), rect);
      // The flash ends with the node visible and plain, whichever phase came last.
      node->flags &= ~uint32_t(kNodeBlinkedOff | kNodeBlinkedInverted | kNodeCornerMarks);
      state->finished = true;
      return;
    }
    case kClassSimpleMOVE:
      // StepMotion gives 1 when the move is complete. A missing motion counts as complete too.
      if (!state->motion || StepMotion(node, state->motion.get(), t, rect) == 1) {
        state->motion.reset();
        state->finished = true;
      }
      return;
    case kClassSimpleROTATE:
      if (StepCircularMotion(node, &state->rotation, t, rect) == 1) state->finished = true;
      return;
    default:
      state->finished = true;
      return;
  }
}

// ---- Conditions ------------------------------------------------------------------------------

// A node without a compiled condition is always on.
int PlayFRAME::EvalCondition(CodeBUFFER* condition, unsigned textId, PlayNODE* node, PlayPAGE* page) {
  // Also 1 while a program runs: binding a condition to the shared runner would take it away from
  // that program.
  if (!condition || !script.actionRunner || script.running) return 1;
  script.actionRunner->InitRunner(condition, script.host.get(), script.globalContext.get());
  SetScriptHostContext(script.services.get(), page, nullptr);
  int result = 1;
  const int status = script.actionRunner->GetConditionResult(&result);
  const int32_t line = script.actionRunner->nLine();
  script.actionRunner->InitRunner(nullptr, script.host.get(), script.globalContext.get());
  EndScriptHostContext();
  if (status != SS_OK) {
    // A condition that failed would fail again on every tick, with a box each time: the node
    // drops it and counts as without one.
    if (node && node->condition == condition) {
      node->condition = nullptr;
      ReleaseCodeBuffer(condition);
    } else if (MciNODE* media = node ? node->AsMedia() : nullptr; media && media->endScript == condition) {
      media->endScript = nullptr;
      ReleaseCodeBuffer(condition);
    }
    const std::string name = node && node->object ? node->object->name : std::string();
    // A nonzero result from the box turns the node off for this pass only, since a dropped
    // condition counts as on from the next.
    if (ScriptErrorBox(ScriptErrorCaption(kTextObjectCaption, name, textId), line, status)) return 0;
  }
  return result ? 1 : 0;
}

void PlayFRAME::UpdateObjectConditions() {
  // Conditions share the action runner: they wait while a program runs.
  if (script.running) return;
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n))
    n->eventsOn = EvalCondition(n->condition, kTextInCondition, n, n->page);
  for (MciNODE* n = media.animations.First(); n; n = MciLIST::Next(n))
    n->eventsOn = EvalCondition(n->condition, kTextInCondition, n, n->page);
  for (int channel : {kChannelWave, kChannelMidi, kChannelOther}) {
    MciNODE* s = media.channels[channel];
    if (!s || !s->endScript) continue;
    const int on = EvalCondition(s->endScript, kTextInSoundCondition, s, s->page);
    // Bit 0 of `mediaFlags` keeps the last answer, so the device is paused or resumed only when
    // the answer changes. The bit is updated even when the node has no device.
    if (on == (s->mediaFlags & 1)) continue;
    if (s->device != kNoMediaDevice) {
      if (on)
        MediaResumeSound(s->device);
      else
        MediaPauseSound(s->device);
    }
    s->mediaFlags = uint8_t((s->mediaFlags & ~1u) | (on ? 1u : 0u));
  }
}

// ---- Command queue ---------------------------------------------------------------------------

void PlayFRAME::RunCommandQueue() {
  // Commands wait for a quiet moment, with no page coming or going, no effects in the list and no
  // program running.
  if (pages.entering || pages.leaving || actions.effects.count > 0 || script.running) return;
  // Commands queued by the actions run here wait for the next tick.
  std::vector<CommandNODE*> queued;
  for (CommandNODE* c = actions.commands.First(); c; c = CommandLIST::Next(c)) queued.push_back(c);
  // An action may remove queued commands, so the pointers gathered above can go stale. They are
  // looked up by address before they are read.
  auto inQueue = [&](const CommandNODE* c) { return actions.commands.IndexOf(c) >= 0; };
  for (CommandNODE* c : queued) {
    if (!inQueue(c)) continue;
    PlayPAGE* page = FindPlayPage(&pages.open, c->target);
    PageSCRIPT* s = page && page->pageNode ? page->pageNode->GetPageScript() : nullptr;
    if (s && s->CommandActions) {
      // Copied, because the first action run may free the command while later ones still have to
      // be compared.
      const std::string text = c->command;
      std::vector<CommandSCRIPT*> actions;
      for (ScriptBASE* e : s->CommandActions->elements)
        if (auto* a = dynamic_cast<CommandSCRIPT*>(e)) actions.push_back(a);
      for (CommandSCRIPT* a : actions) {
        if (a->Command != text) continue;
        RunEventAction(a, page, nullptr);
        // Once the page is closed its scripts may be gone, so the loop stops before it looks at
        // the next action. Otherwise all actions with the same command text run, in list order.
        if (!inQueue(c) || !IsPageOpen(page)) break;
      }
    }
    // The command goes whether or not an action matched; one for a page that is not open is
    // dropped as well.
    if (inQueue(c)) {
      actions.commands.Unlink(c);
      delete c;
    }
  }
}

// ---- Timed events and links ------------------------------------------------------------------

void PlayFRAME::CheckTimedEvents(uint32_t t) {
  if (!input.on) return;
  FeedbackSCRIPT* action = nullptr;
  PlayPAGE* page = nullptr;
  // At most one action runs per call. The search is over before it starts, since the action may
  // close the page whose events were being walked.
  if (TakeDueTimedAction(&pages.open, t, &action, &page)) RunEventAction(action, page, nullptr);
}

int PlayFRAME::TakeDueTimedAction(PlayPageLIST* list, uint32_t t, FeedbackSCRIPT** action, PlayPAGE** page) {
  // Goes from the last page to the first and into sub-pages before the page itself, so the first
  // due event in that order wins.
  for (PlayPAGE* p = list->Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    if (TakeDueTimedAction(&p->subPages, t, action, page)) return 1;
    for (size_t i = 0; i < p->timedEvents.size(); ++i) {
      TimedEVENT& ev = p->timedEvents[i];
      const int64_t since = Elapsed(t, ev.firstDue);
      // An event is due only once its time has passed, not at the exact tick.
      if (since <= 0) continue;
      if (ev.periodMs == 0) {
        *action = ev.action;
        *page = p;
        // Period 0 fires once and is removed. `ev` is invalid after the erase, so the results are
        // handed over before it.
        p->timedEvents.erase(p->timedEvents.begin() + std::ptrdiff_t(i));
        if (p->timedEvents.empty()) p->timedEvents.shrink_to_fit();
        return 1;
      }
      // Missed periods fire once, not once each.
      const int64_t k = since / int64_t(ev.periodMs);
      // With a period of 500 and 1700 ms gone by, k is 3. If the last one fired was 1, this fires
      // once and records 3, skipping period 2.
      if (k > ev.lastPeriodFired) {
        ev.lastPeriodFired = k;
        *action = ev.action;
        *page = p;
        return 1;
      }
    }
  }
  return 0;
}

void PlayFRAME::CheckTimedPageLinks(uint32_t t) {
  if (!actions.timedLinksOn) return;
  PlayPAGE* page = FindPageWithDueLink(&pages.open, t);
  if (!page || !page->linkArmed) return;
  // A flag, not a time far ahead, says the link has fired.
  page->linkArmed = false;
  PageSCRIPT* s = page->pageNode ? page->pageNode->GetPageScript() : nullptr;
  // The link is disarmed before this call, because following it may close the page.
  if (s && s->AutoLink) DoLinkAction(page, s->AutoLink.get());
}

// ---- Parked nodes ----------------------------------------------------------------------------

void PlayFRAME::FreeRemovedNodes(PlayPAGE* page) {
  // Without a page the parked nodes of all pages are freed. RunActionProgram turns freeing off, so
  // nodes a program may name outlast its run.
  if (!nodes.freeingOn) return;
  for (PlayNODE* n = nodes.removed.First(); n;) {
    // Read before the node is deleted.
    PlayNODE* next = PlayLIST::Next(n);
    if (!page || n->page == page) {
      nodes.removed.Unlink(n);
      DeleteRemovedNode(n);
    }
    n = next;
  }
}

// Clears the pointers to the node held by effect steps, hover and input before freeing it. Targets
// are set to null, not removed, so AdvanceActionStep finds null and finishes the step.
void PlayFRAME::DeleteRemovedNode(PlayNODE* node) {
  for (EffectNODE* e = actions.effects.First(); e; e = EffectLIST::Next(e))
    for (ActionSTEP& s : e->steps)
      for (PlayNODE*& target : s.targets)
        if (target == node) target = nullptr;
  RemoveHoverNode(node);
  if (input.pressedButton == node) input.pressedButton = nullptr;
  if (input.draggedNode == node) input.draggedNode = nullptr;
  delete node;
}
