/*
 * Turns the document's objects, scripts and pages into the run-time state the player works from. A
 * node clones its object and takes its shape's size and centre from that clone; the move and drag
 * builders combine those with a script's settings into a track, a speed and a cycle time, and
 * return null when there is nothing to move. Pages load their content when opened, drop code
 * compiled earlier and list their timed actions against a start time. Nodes own their clones,
 * bitmaps and code, while script pointers handed out or kept in timed events still belong to the
 * script or drag data.
 */
#include "player/playnodes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/actions.h"
#include "model/corvanedoc.h"
#include "platform/gdi/gdi.h"
#include "player/playcodes.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"
#include "shapes/shape_media.h"

namespace {

// Ids start at 1 and the constructor skips 0 when the counter wraps, so no node gets id 0.
uint32_t g_nextNodeId = 1;

// The view borrows the move's arrays without copying, so it must not outlive the move or a change
// to its lists.
TrackPathView ViewOf(const SimpleMOVE& move) {
  TrackPathView v;
  if (move.Path) {
    v.values = move.Path->data();
    v.valueCount = move.Path->size();
  }
  if (move.CurveFlag) {
    v.flags = move.CurveFlag->data();
    v.flagCount = move.CurveFlag->size();
  }
  // Never more points than the value pairs hold.
  v.flagCount = std::min(v.flagCount, v.valueCount / 2);
  return v;
}

// Everything is zero without a shape. The sums are made in 64 bits because left + right may
// overflow 32; halves truncate, so edges 10 and 25 give half width 7 and centre 17.
void HalfSizes(PlayNODE* node, int32_t* hw, int32_t* hh, int32_t* cx, int32_t* cy) {
  DrawOBJ* shape = node->GetShape();
  RECT r = shape ? NormalizedRect(shape->GetRectPixels()) : RECT{};
  *hw = int32_t((int64_t(r.right) - r.left) / 2);
  *hh = int32_t((int64_t(r.bottom) - r.top) / 2);
  *cx = int32_t((int64_t(r.left) + r.right) / 2);
  *cy = int32_t((int64_t(r.top) + r.bottom) / 2);
}

void FreeCode(CodeBUFFER** code) {
  if (*code) ReleaseCodeBuffer(*code);
  *code = nullptr;
}

}  // namespace

// 25 tenths give 2500 ms; zero and negative values give 0, and the 64-bit product is capped at
// kForEverMs before it is narrowed.
int32_t TenthsToMs(int32_t tenths) { return tenths <= 0 ? 0 : int32_t(std::min<int64_t>(int64_t(tenths) * 100, kForEverMs)); }
int32_t TenthsToMsAtLeast10(int32_t tenths) { return std::max(TenthsToMs(tenths), 10); }

// ---- PlayNODE --------------------------------------------------------------------------------

PlayNODE::PlayNODE(ObjectNODE* objectNode, CorvaneDoc*) : id(g_nextNodeId++), object(objectNode) {
  if (g_nextNodeId == 0) g_nextNodeId = 1;
  // Without an object, as in the lists' NewNode, copy stays null and GetShape returns null, which
  // callers have to expect.
  if (object) copy.reset(static_cast<ObjectNODE*>(object->Clone()));
}

PlayNODE::~PlayNODE() {
  // Must run in the destructor body, while the clone still exists; members are destroyed only
  // afterwards.
  if (copy && copy->classCode == kClassObjectANIMATE)
    if (auto* anim = dynamic_cast<ObjectANIMATE*>(copy->GetShapeRaw())) anim->ReleaseFirstFrame();
  if (colourBitmap) DeleteObject(colourBitmap);
  if (maskBitmap) DeleteObject(maskBitmap);
  FreeCode(&condition);
}

DrawOBJ* PlayNODE::GetShape() const { return copy ? copy->GetShape() : nullptr; }

// Some script slots serve two events, told apart by class: RBUp is the right-button slot's
// neighbour used for button-on on a button and for the end of an animation or movie, and LBDown
// also answers the end of a sound. The result is borrowed, and null means no action.
FeedbackSCRIPT* PlayNODE::FindEventAction(int32_t code) const {
  ObjectSCRIPT* s = Script();
  if (!eventsOn || !s) return nullptr;
  const uint16_t cls = ClassCode();
  switch (code) {
    case kEventLButtonDown: return s->LBDown.get();
    case kEventLButtonUp: return s->LBUp.get();
    case kEventLButtonDblClk: return s->LBDbClk.get();
    case kEventRButtonDown: return s->RBDown.get();
    case kEventCursorEnter: return s->CursorEnter.get();
    case kEventCursorLeave: return s->CursorOuter.get();
    // Drag and drop actions come from the copies made by CreateDragInfo, so they are null until
    // the node has its drag data.
    case kEventDrag: return drag ? drag->dragFeedback.get() : nullptr;
    case kEventDrop: return drag ? drag->dropFeedback.get() : nullptr;
    case kEventButtonOn: return cls == kClassShapeBUTTON ? s->RBUp.get() : nullptr;
    case kEventButtonOff: return cls == kClassShapeBUTTON ? s->RBDbClk.get() : nullptr;
    case kEventAnimEnd:
      return cls == kClassObjectANIMATE || cls == kClassObjectMOVIE ? s->RBUp.get() : nullptr;
    case kEventSoundEnd: return cls == kClassObjectSOUND ? s->LBDown.get() : nullptr;
    default: return nullptr;
  }
}

// Builds the move for entering or leaving: modes 1 to 8 run a straight line between the node's
// place and a point outside the client area, 9 follows the setting's own path, and 0 or any other
// mode gives null.
std::unique_ptr<MoveINFO> PlayNODE::CreateMoveInfo(PlayNODE* node, const EnterSCRIPT* setting, bool leaving,
                                                   const RECT& client) {
  if (!setting || setting->PathMode == 0) return nullptr;
  if (setting->PathMode == 9 && !setting->MovePath) return nullptr;
  if (setting->PathMode < 0 || setting->PathMode > 9) return nullptr;
  auto info = std::make_unique<MoveINFO>();
  int32_t cx, cy;
  HalfSizes(node, &info->halfWidth, &info->halfHeight, &cx, &cy);
  const int32_t hw = info->halfWidth, hh = info->halfHeight;
  int32_t duration = TenthsToMs(setting->During);
  // Keeps the speed divisions below from dividing by zero when During is zero or negative.
  if (duration <= 10) duration = 10;
  info->cycleMs = duration;
  info->repeatCount = 1;
  MovingTRACK track;
  if (setting->PathMode == 9) {
    track = BuildMovingTrack(ViewOf(*setting->MovePath), cx, cy, leaving ? 1 : 2);
    // Pixels per second: a track of 300 over 2000 ms gives 150.
    info->speed = int32_t(int64_t(track.totalLength) * 1000 / duration);
  } else {
    const int32_t l = client.left, t = client.top, r = client.right, b = client.bottom;
    // The centre position at which the node just clears the client area, measured from the area's
    // top-left. With a client width of 800 and a half width of 50, mode 2 gives x = 850, putting
    // the left edge at 800.
    POINT outside{};
    switch (setting->PathMode) {
      case 1: outside = {-hw, cy}; break;
      case 2: outside = {r + hw - l, cy}; break;
      case 3: outside = {cx, -hh}; break;
      case 4: outside = {cx, b + hh - t}; break;
      case 5: outside = {-hw, -hh}; break;
      case 6: outside = {-hw, b + hh - t}; break;
      case 7: outside = {r + hw - l, -hh}; break;
      default: outside = {r + hw - l, b + hh - t}; break;
    }
    const POINT centre{cx, cy};
    const POINT from = leaving ? centre : outside, to = leaving ? outside : centre;
    double length = std::hypot(double(to.x) - from.x, double(to.y) - from.y);
    // Both points can coincide; the segment then keeps a small non-zero length, although
    // totalLength truncates to 0.
    if (length == 0) length = 0.1;
    track.count = 2;
    track.points = {from, to};
    // Each entry is the distance to the next point, so the last one is 0.
    track.lengths = {float(length), 0.0f};
    track.totalLength = int32_t(length);
    const double heading = Atan2Positive(double(to.y) - from.y, double(to.x) - from.x);
    track.headings = {heading, heading};
    info->speed = int32_t(length * 1000 / duration);
  }
  info->track = std::make_unique<MovingTRACK>(std::move(track));
  return info;
}

// A move without a path is still built when RotateOption is 2 or more: the node turns in place,
// with no track and an endless cycle.
std::unique_ptr<MoveINFO> PlayNODE::BuildScriptMove(PlayNODE* node, const SimpleMOVE* setting, int trackOption) {
  if (!setting) return nullptr;
  const bool hasPath = setting->GetPointCount() > 0 && setting->Path && !setting->Path->empty();
  if (!hasPath && setting->RotateOption < 2) return nullptr;
  auto info = std::make_unique<MoveINFO>();
  int32_t cx, cy;
  HalfSizes(node, &info->halfWidth, &info->halfHeight, &cx, &cy);
  info->repeatCount = setting->Times;
  info->speed = setting->Speed;
  info->repeatMode = setting->Mode;
  info->rotateOption = setting->RotateOption;
  // Tenths of a degree to radians: 900 becomes 90 degrees, about 1.571.
  info->rotateSpeed = setting->RotateSpeed * 0.1 * std::numbers::pi / 180.0;
  if (hasPath) {
    info->track = std::make_unique<MovingTRACK>(BuildMovingTrack(ViewOf(*setting), cx, cy, trackOption));
    info->cycleMs = TrackDurationMs(*info->track, setting->Speed);
  } else {
    info->cycleMs = kForEverMs;
  }
  return info;
}

std::unique_ptr<MoveINFO> PlayNODE::CreateMoveForScript(PlayNODE* node, const HoldSCRIPT* setting, bool fresh) {
  if (!setting || !setting->MovePath) return nullptr;
  return BuildScriptMove(node, setting->MovePath.get(), fresh ? 1 : 0);
}

// A range mode whose data is missing or too short falls back to kDragFree, so a rectangle or track
// mode in the result comes with its range or track filled in.
std::unique_ptr<DragINFO> PlayNODE::CreateDragInfo(PlayNODE* node) {
  ObjectSCRIPT* s = node->Script();
  const DragAndDROP* dd = s ? s->DragDrop.get() : nullptr;
  if (!dd) return nullptr;
  auto info = std::make_unique<DragINFO>();
  int32_t cx, cy;
  HalfSizes(node, &info->halfWidth, &info->halfHeight, &cx, &cy);
  info->rangeMode = dd->RangeMode;
  if (dd->DragFeedback) {
    info->dragFeedback = std::make_unique<FeedbackSCRIPT>();
    info->dragFeedback->CopyFrom(*dd->DragFeedback);
  }
  if (dd->DropFeedback) {
    info->dropFeedback = std::make_unique<FeedbackSCRIPT>();
    info->dropFeedback->CopyFrom(*dd->DropFeedback);
  }
  const SimpleMOVE* range = dd->MoveRange.get();
  if (info->rangeMode == kDragInRectangle) {
    if (range && range->Path && range->Path->size() >= 4) {
      const IntARRAY& p = *range->Path;
      // The path holds left, top, width and height here, not points: 100, 50, 200, 80 gives the
      // rectangle 100, 50, 300, 130.
      info->range = NormalizedRect({p[0], p[1], int32_t(int64_t(p[0]) + p[2]), int32_t(int64_t(p[1]) + p[3])});
    } else {
      info->rangeMode = kDragFree;
    }
  } else if (info->rangeMode == kDragAlongTrack) {
    if (range && range->GetPointCount() > 0) {
      POINT first = range->GetPoint(0);
      // The track is built from the range's own first point, unlike the moves above, which start
      // from the node's centre.
      info->track = std::make_unique<MovingTRACK>(BuildMovingTrack(ViewOf(*range), first.x, first.y, 1));
    } else {
      info->rangeMode = kDragFree;
    }
  }
  return info;
}

// ---- MciNODE ---------------------------------------------------------------------------------

MciNODE::MciNODE(ObjectNODE* objectNode, CorvaneDoc* document) : PlayNODE(objectNode, document) {
  // Borrowed from the clone, so it is valid only as long as copy is.
  mediaObject = copy ? copy->GetShapeRaw() : nullptr;
  Reset();
  // Set after Reset, which clears only bit 2 and would leave bit 1 as it was.
  mediaFlags = 1;
}

MciNODE::~MciNODE() { FreeCode(&endScript); }

// Returns the node to its idle state but keeps endScript, mediaObject and the other flag bits:
// flags of 3 become 1.
void MciNODE::Reset() {
  state = 0;
  stateTime = 0;
  kind = -1;
  device = kNoMediaDevice;
  plays = 0;
  stillFrame = 0;
  mediaFlags &= uint8_t(~2u);
  rectangle = RECT{};
}

ListNODE* PlayLIST::NewNode() { return new PlayNODE(nullptr, nullptr); }
ListNODE* MciLIST::NewNode() { return new MciNODE(nullptr, nullptr); }

// ---- Open pages ------------------------------------------------------------------------------

ListNODE* PlayPageLIST::NewNode() { return new PlayPAGE(nullptr); }
size_t PlayPageLIST::GetNodeSize() const { return sizeof(PlayPAGE); }

// Searches from the end, so of several pages with one name the last in the list wins. Sub pages
// are not searched, unlike in FindByPath.
PlayPAGE* PlayPageLIST::FindByName(const std::string& name) const {
  for (PlayPAGE* p = Last(); p; p = static_cast<PlayPAGE*>(p->prev))
    if (p->pageNode && p->pageNode->name == name) return p;
  return nullptr;
}

PlayPAGE* PlayPageLIST::FindByPath(const std::string& path) const {
  for (PlayPAGE* p = Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    // Nested pages are tried before their parent, so the deepest match in the last page is
    // returned first.
    if (PlayPAGE* sub = p->subPages.FindByPath(path)) return sub;
    if (p->path == path) return p;
  }
  return nullptr;
}

PlayPAGE::PlayPAGE(PageNODE* node) : pageNode(node) {
  if (!pageNode) return;
  if (!pageNode->IsContentLoaded()) {
    pageNode->LoadContentOnDemand();
    // Remembers that this page did the loading; the destructor leaves content that was already
    // loaded in place.
    loadedHere = 1;
  }
  PageSCRIPT* s = pageNode->GetPageScript();
  if (!s) return;
  if (s->KeyActions)
    for (ScriptBASE* e : s->KeyActions->elements)
      if (auto* key = dynamic_cast<KeyboardSCRIPT*>(e)) {
        key->ReleaseCompiled();
        key->useCount = 0;
      }
  // One zeroed state per key action, in the order of KeyActions.
  keyStates.assign(s->KeyActions ? size_t(s->KeyActions->GetSize()) : 0, 0);
  for (ScriptARRAY* list : {s->TimeActions.get(), s->CommandActions.get()})
    if (list)
      for (ScriptBASE* e : list->elements)
        if (auto* action = dynamic_cast<FeedbackSCRIPT*>(e)) action->ReleaseCompiled();
}

PlayPAGE::~PlayPAGE() {
  // Sub pages go first, while this page's content is still loaded.
  subPages.Clear();
  if (loadedHere && pageNode) pageNode->UnloadContent();
}

// Calling it again rebuilds the list from the new t, forgetting which periods had fired. The
// events point into the page script, so they must not be used after the content is unloaded.
void PlayPAGE::StartTimedActions(uint32_t t) {
  PageSCRIPT* s = pageNode ? pageNode->GetPageScript() : nullptr;
  linkArmed = s && s->AfterEnter == kAfterEnterTimedLink;
  linkTime = linkArmed ? t : 0;
  timedEvents.clear();
  if (!s || !s->TimeActions) return;
  for (ScriptBASE* e : s->TimeActions->elements) {
    auto* action = dynamic_cast<TimeACTION*>(e);
    if (!action) continue;
    TimedEVENT ev;
    // Unsigned arithmetic wraps with the clock: t = 4294967040 plus 500 ms gives 204 + 40 = 244.
    ev.firstDue = t + uint32_t(TenthsToMs(action->StartTime));
    ev.periodMs = uint32_t(TenthsToMs(action->Period));
    ev.lastPeriodFired = -1;
    ev.action = action;
    timedEvents.push_back(ev);
  }
}

// ---- Effects ---------------------------------------------------------------------------------

EffectNODE::EffectNODE(PlayPAGE* p, FeedbackSCRIPT* action) : page(p), source(action) {
  // The effect and link scripts are copied so the node can run on its own data; source is kept as
  // the identity FindBySource compares.
  if (!action) return;
  if (action->EffectScript) {
    effects = std::make_unique<EffectSCRIPT>();
    effects->CopyFrom(*action->EffectScript);
  }
  if (action->LinkScript) {
    link = std::make_unique<LinkSCRIPT>();
    link->CopyFrom(*action->LinkScript);
  }
  stepCount = effects && effects->Effects ? effects->Effects->GetSize() : 0;
  steps.resize(size_t(stepCount));
}

// Compares addresses, not contents: two equal actions count as different sources.
bool EffectLIST::FindBySource(const FeedbackSCRIPT* action) const {
  for (EffectNODE* e = First(); e; e = Next(e))
    if (e->source == action) return true;
  return false;
}

// The page owns both bitmaps. GDI does not delete a bitmap still selected into a device context,
// so painters must restore the old one first.
EnterPAGE::~EnterPAGE() {
  if (background) DeleteObject(background);
  if (pageImage) DeleteObject(pageImage);
}
