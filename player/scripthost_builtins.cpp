// The player's side of the built-ins of pages, objects, effects and properties: the script
// engine resolves their arguments, the window does the work on its play-time nodes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "media/stub_media.h"
#include "model/actions.h"
#include "model/corvanedoc.h"
#include "model/pagetree.h"
#include "model/paths.h"
#include "platform/files.h"
#include "platform/script_files.h"
#include "player/mediacall.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "player/scripthost.h"
#include "script/host_context.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_media.h"
#include "shapes/shaperect.h"

namespace {

// The pause of each StepAndRepaint round in milliseconds; an effect of 200 ms keeps a waiting
// script for at most about 20 rounds.
constexpr DWORD kScriptStepMs = 10;

// The smallest rectangle around both. An empty one is passed over so that its zero corner does not
// stretch the result to the origin: {0,0,0,0} with {50,60,80,90} gives {50,60,80,90}. This lets
// pendingUpdate start at zeros and grow change by change.
RECT Union(const RECT& a, const RECT& b) {
  if (IsRectEmpty(a)) return b;
  if (IsRectEmpty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A movie object (325) that may not be overlaid plays in a child window of its own device
// (AVI, MOV, MPEG); without the movie library every movie is such a one.
bool IsOwnWindowMovie(PlayNODE* node) {
  if (node->ClassCode() != kClassObjectMOVIE) return false;
  auto* movie = dynamic_cast<ObjectANIMATE*>(node->GetShape());
  MciNODE* media = node->AsMedia();
  // A shape that fails the cast counts as one that may not be overlaid. The kind of a media node
  // starts at -1, so a node whose kind was never set answers false.
  return (!movie || movie->CanOverlay == 0 || !IsAMovieInstalled()) && media && media->kind >= 2;
}

// The node's shape when it is a polyline or polygon that has a point array, otherwise null; a null
// node is accepted. The node built-ins below follow Path without a check of their own, so they
// depend on this test.
ShapePolyLINE* PolyShape(PlayNODE* node) {
  const uint16_t code = node ? node->ClassCode() : 0;
  if (code != kClassShapePolyLINE && code != kClassShapePOLYGON) return nullptr;
  auto* poly = dynamic_cast<ShapePolyLINE*>(node->GetShape());
  return poly && poly->Path ? poly : nullptr;
}

// A simple action of an object built-in as the title model holds it.
std::unique_ptr<SimpleEFFECT> MakeStep(const ScriptObjectACTION& a) {
  auto step = std::make_unique<SimpleEFFECT>();
  step->Switch.SetCode(uint16_t(a.code));
  // The object that SetCode left in the Switch decides how the values are read: values[0] is the
  // horizontal distance of an offset, the bring-to-top option of an appearance, and the mode of a
  // flash or a move.
  ScriptBASE* o = step->Switch.object.get();
  if (auto* s = dynamic_cast<SimpleOFFSET*>(o)) {
    s->ObjectName = a.objectName;
    s->OffDx = a.values[0];
    s->OffDy = a.values[1];
  } else if (auto* s = dynamic_cast<SimpleAPPEAR*>(o)) {
    s->ObjectName = a.objectName;
    s->BringToTop = a.values[0];
  } else if (auto* s = dynamic_cast<SimpleERASE*>(o)) {
    s->ObjectName = a.objectName;
  } else if (auto* s = dynamic_cast<SimpleFLASH*>(o)) {
    s->ObjectName = a.objectName;
    s->Mode = a.values[0];
    s->During = a.values[1];
    s->Times = a.values[2];
    s->FlashColor = a.values[3];
  } else if (auto* s = dynamic_cast<SimpleMOVE*>(o)) {
    s->ObjectName = a.objectName;
    s->Mode = a.values[0];
    s->Times = a.values[1];
    s->Speed = a.values[2];
    // The step gets arrays of its own, since a collected step may wait in pendingEffects after the
    // caller's action record is gone.
    s->Path = std::make_unique<IntARRAY>(a.path);
    s->CurveFlag = std::make_unique<IntARRAY>(a.curve);
  } else if (auto* s = dynamic_cast<SimpleCOMMAND*>(o)) {
    s->PageName = a.pageName;
    s->Command = a.command;
  } else {
    // A Switch without an object also ends here, because a dynamic_cast of null gives null.
    // StartObjectAction then drops the request.
    return nullptr;
  }
  return step;
}

}  // namespace

// Keeps a plain pointer to the window, which creates and owns this host, so the window must
// outlive it.
PlayFrameSCRIPTHOST::PlayFrameSCRIPTHOST(PlayFRAME* frame) : frame_(frame) {}
// Defined outside the header because EffectSCRIPT is only forward-declared there, and deleting
// pendingEffects needs the complete type.
PlayFrameSCRIPTHOST::~PlayFrameSCRIPTHOST() = default;

// The leading :: picks the system function; without it the method would call itself without end.
uint32_t PlayFrameSCRIPTHOST::GetTickCount() { return ::GetTickCount(); }

// ---- Pages -----------------------------------------------------------------------------------

void PlayFrameSCRIPTHOST::Navigate(PlayPAGE* page, ScriptNAVIGATION what, const std::string& text, int32_t number,
                                   const std::string& text2, int32_t state) {
  PlayFRAME* f = frame_;
  // The page may have been left while the script waited (a link of an effect that ended).
  const bool needsPage = what != ScriptNAVIGATION::kExit && what != ScriptNAVIGATION::kOtherTitle &&
                         what != ScriptNAVIGATION::kProgram && what != ScriptNAVIGATION::kWebAddress;
  // Exit, another title, a program and a web address do without the page and still go through
  // after it has closed; the other requests end silently here.
  if (needsPage && !f->IsPageOpen(page)) return;
  switch (what) {
    case ScriptNAVIGATION::kNextPage: f->GotoNextPage(page, number); break;
    case ScriptNAVIGATION::kPrevPage: f->GotoPrevPage(page, number); break;
    case ScriptNAVIGATION::kNamedPage: f->GotoNamedPage(page, text, number); break;
    case ScriptNAVIGATION::kPopupPage: f->PopupNamedPage(page, text, number); break;
    case ScriptNAVIGATION::kErasePage: f->EraseNamedPage(page, text); break;
    case ScriptNAVIGATION::kReturn: f->ReturnFromPage(page); break;
    case ScriptNAVIGATION::kNextSubPage: f->NextSubPage(page, number); break;
    case ScriptNAVIGATION::kPrevSubPage: f->PrevSubPage(page, number); break;
    case ScriptNAVIGATION::kSelectSubPage: f->SelectSubPage(page, text, number); break;
    case ScriptNAVIGATION::kExit: f->ExitPlaying(); break;
    case ScriptNAVIGATION::kOtherTitle: f->PlayOtherTitle(text, number, text2, state); break;
    case ScriptNAVIGATION::kProgram:
      // The request is noted before the program is started, so the record is there whatever comes
      // of the start.
      f->actions.externalRequests.push_back("program \"" + text + "\"");
      f->ExecuteProgram(text, number);
      break;
    case ScriptNAVIGATION::kWebAddress:
      f->actions.externalRequests.push_back("web address \"" + text + "\"");
      f->InternetWWW(text);
      break;
  }
}

void PlayFrameSCRIPTHOST::PrintPage() { frame_->PrintPage(); }

void PlayFrameSCRIPTHOST::PrintObject(PlayNODE* node, int32_t fullText) {
  // The liveness test comes first because node->object must not be read from a freed node. What is
  // handed over is the title's object, not the copy that the node draws.
  if (frame_->IsLiveNode(node)) frame_->PrintPageOrObject(node->object, fullText);
}

std::string PlayFrameSCRIPTHOST::PageName(PlayPAGE* page, bool full, bool lastSub) {
  if (!frame_->IsPageOpen(page)) return {};
  // Swaps the page for the last of its own open sub-pages; a null one gives an empty name in the
  // next test.
  if (lastSub) page = page->subPages.Last();
  if (!page || !page->pageNode) return {};
  return full ? GetPagePath(page->pageNode) : page->pageNode->name;
}

// ---- Objects ---------------------------------------------------------------------------------

PlayNODE* PlayFrameSCRIPTHOST::ResolveObject(PlayPAGE* page, int32_t position, const char* name) {
  if (!page || !frame_->IsPageOpen(page) || !page->pageNode) return nullptr;
  // A name takes precedence over the position. Positions count from 1: with 5 children, 1 takes
  // child 0, 5 takes child 4, and 0 or 6 find nothing.
  LayoutOBJECT* child = name ? page->pageNode->FindChildByName(name)
                             : (position >= 1 && position <= page->pageNode->GetChildCount()
                                    ? page->pageNode->GetChildAt(position - 1)
                                    : nullptr);
  auto* object = dynamic_cast<ObjectNODE*>(child);
  if (!object) return nullptr;
  // A node already in play comes first; the idle list is asked only when there is none.
  if (PlayNODE* node = frame_->FindPlayNode(object, false)) return node;
  // A sound or movie that is not playing: its prepared node.
  if (object->classCode == kClassObjectSOUND || object->classCode == kClassObjectMOVIE)
    return frame_->TakeIdleMediaNode(object, false);
  return nullptr;
}

int32_t PlayFrameSCRIPTHOST::ObjectNumber(PlayPAGE* page, const char* name) {
  if (!frame_->IsPageOpen(page) || !page->pageNode) return 0;
  LayoutOBJECT* child = page->pageNode->FindChildByName(name);
  // Positions are those ResolveObject takes, so index 0 answers 1 and 0 is left to mean "not
  // found". Children that are no ObjectNODE are counted too, though ResolveObject answers null for
  // them.
  return child ? page->pageNode->IndexOfChild(child) + 1 : 0;
}

std::string PlayFrameSCRIPTHOST::ObjectName(PlayNODE* node) {
  return node && node->object ? node->object->name : std::string();
}

uint16_t PlayFrameSCRIPTHOST::ObjectClass(PlayNODE* node) { return node ? node->ClassCode() : 0; }

// ---- Effects ---------------------------------------------------------------------------------

void PlayFrameSCRIPTHOST::StartObjectAction(PlayPAGE* page, int atOnce, const ScriptObjectACTION& action) {
  // From here there are two ways. With atOnce 0 the step joins the pending group, which
  // CollectConcurrentEffects starts later; otherwise it runs as a group of one and the call
  // returns when that has ended.
  std::unique_ptr<SimpleEFFECT> step = MakeStep(action);
  if (!step) return;
  if (!atOnce) {
    // The group is made for the first collected action; later ones join it until it is started or
    // reset.
    if (!pendingEffects) {
      pendingEffects = std::make_unique<EffectSCRIPT>();
      pendingEffects->Concurrent = 1;
      pendingEffects->Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
    }
    // The array takes the step over, so the unique_ptr has to let go of it here.
    pendingEffects->Effects->Add(step.release());
    return;
  }
  auto one = std::make_unique<EffectSCRIPT>();
  one->Concurrent = 1;
  one->Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
  one->Effects->Add(step.release());
  // CollectConcurrentEffects works on pendingEffects, so a group still being collected is set
  // aside for the call. With two actions waiting, the new one runs alone and the two go on
  // waiting.
  std::unique_ptr<EffectSCRIPT> keep = std::move(pendingEffects);
  pendingEffects = std::move(one);
  EffectNODE* node = CollectConcurrentEffects(page);
  // Putting the old group back overwrites nothing: the call has either moved the single group into
  // its node or dropped it because the page is closed.
  pendingEffects = std::move(keep);
  // The script waits here while the page goes on animating; no message is handled meanwhile.
  while (node && IsEffectRunning(node)) StepAndRepaint();
}

EffectNODE* PlayFrameSCRIPTHOST::CollectConcurrentEffects(PlayPAGE* page) {
  // A page left during the run (a navigation built-in) takes its pending group with it.
  if (!pendingEffects || !page || !frame_->IsPageOpen(page)) {
    // The group is dropped and not kept, so its steps cannot start later on some other page. Null
    // tells the caller that there is nothing to wait for.
    pendingEffects.reset();
    return nullptr;
  }
  // The null stands for the action of the title, as this group comes from a script call.
  auto* node = new EffectNODE(page, nullptr);
  // The node owns the group before any step starts, because every step is handed a raw pointer
  // into it. The move also leaves pendingEffects empty for the next collection.
  node->effects = std::move(pendingEffects);
  node->stepCount = node->effects->Effects ? node->effects->Effects->GetSize() : 0;
  // Sized once, ahead of the loop: the steps are passed on by address, and growing the vector
  // later could move them.
  node->steps.resize(size_t(node->stepCount));
  // One reading of the clock serves the whole group; a reading per step would let steps meant to
  // run together start at different times.
  const uint32_t now = frame_->GetPlayTime();
  RECT area{};
  for (int32_t i = 0; i < node->stepCount; ++i)
    frame_->StartActionStep(node, &node->steps[size_t(i)],
                            dynamic_cast<SimpleEFFECT*>(node->effects->Effects->GetAt(i)), page, now, &area);
  // From here the list owns the node, and being in this list is what IsEffectRunning takes as
  // running.
  frame_->actions.effects.AppendNode(node);
  // The steps only gathered their areas, so the whole group costs one repaint.
  frame_->RefreshRect(area);
  return node;
}

// Forgets both kinds of postponed work: collected actions are deleted without having run, and the
// area noted for UpdateChange is not repainted.
void PlayFrameSCRIPTHOST::ResetPending() {
  pendingEffects.reset();
  pendingUpdate = RECT{0, 0, 0, 0};
}

// Compares addresses and never follows the given pointer, so a caller may ask about an effect that
// has ended and been freed in the meantime; it is then no longer in the list and the answer is
// false.
bool PlayFrameSCRIPTHOST::IsEffectRunning(EffectNODE* effect) {
  for (EffectNODE* e = frame_->actions.effects.First(); e; e = EffectLIST::Next(e))
    if (e == effect) return true;
  return false;
}

// One round of a waiting script. An effect may end inside the step and its node may go with it,
// which is why a waiting loop asks IsEffectRunning again before each round.
void PlayFrameSCRIPTHOST::StepAndRepaint() {
  // About one timer period per step: the loops of Delay and of waiting effects neither spin
  // the processor nor stop a virtual clock from moving on.
  Sleep(kScriptStepMs);
  RECT area{};
  // The clock is read after the sleep, so the animations move to the present time and not to that
  // of 10 ms ago.
  frame_->StepAnimations(frame_->GetPlayTime(), &area);
  frame_->RefreshRect(area);
}

// ---- Properties and geometry -----------------------------------------------------------------

void PlayFrameSCRIPTHOST::RepaintChange(PlayNODE* node, const RECT& before, bool rebuild, int refresh) {
  // Nodes flagged kNodeDrawnDirect are passed over. For the others the cached bitmaps must be
  // remade before the repaint, which would otherwise show the old form.
  if (rebuild && !(node->flags & kNodeDrawnDirect)) frame_->PrepareNodeBitmaps(node, false);
  // The old place has to be cleared and the new one drawn, so both count: a node going from
  // {10,10,30,30} to {50,10,70,30} gives {10,10,70,30}.
  const RECT changed = Union(before, frame_->GetNodeRedrawRect(node));
  // With refresh 0 the area is added to pendingUpdate, so a script can make several changes and
  // show them together through UpdateChange.
  if (refresh)
    frame_->RefreshRect(changed);
  else
    pendingUpdate = Union(pendingUpdate, changed);
}

void PlayFrameSCRIPTHOST::UpdateChange() {
  const RECT area = pendingUpdate;
  // Cleared before the repaint, so that a change noted while it runs begins a new area and is not
  // wiped out afterwards.
  pendingUpdate = RECT{0, 0, 0, 0};
  frame_->RefreshRect(area);
}

int PlayFrameSCRIPTHOST::GetProperty(PlayNODE* node, const char* name, int kind, int32_t* i, double* d,
                                     std::string* s) {
  DrawOBJ* shape = node->GetShape();
  if (!shape) return 0;
  // The kind selects the one output that is used: 1 the integer, 2 the double, 3 the string. The
  // other pointers are not touched.
  switch (kind) {
    case 1: return shape->GetInt(name, i);
    case 2: return shape->GetDouble(name, d);
    case 3: return shape->GetString(name, s);
    default: return 0;
  }
}

int PlayFrameSCRIPTHOST::SetProperty(PlayNODE* node, const char* name, int kind, int32_t i, double d,
                                     const std::string& s, int refresh) {
  DrawOBJ* shape = node->GetShape();
  if (!shape) return 0;
  // Taken before the change, because a property may move or resize the shape and its old area must
  // be repainted as well.
  const RECT before = frame_->GetNodeRedrawRect(node);
  int result = 0;
  switch (kind) {
    case 1: result = shape->SetInt(name, i); break;
    case 2: result = shape->SetDouble(name, d); break;
    case 3: result = shape->SetString(name, s); break;
    default: return 0;
  }
  // Only the result 1 counts as a change; any other goes back to the caller without a repaint.
  if (result == 1) {
    shape->GeometryChanged();
    // Remade here for directly drawn nodes too, which RepaintChange would pass over. It is then
    // called with rebuild false, so the bitmaps are not made twice.
    frame_->PrepareNodeBitmaps(node, false);
    RepaintChange(node, before, false, refresh);
  }
  return result;
}

bool PlayFrameSCRIPTHOST::GetCenter(PlayNODE* node, int32_t* x, int32_t* y) {
  DrawOBJ* shape = node->GetShape();
  if (!shape) return false;
  // Whole pixels by integer division: left 10 and right 21 give 15.
  const RECT r = shape->GetRectPixels();
  *x = (r.left + r.right) / 2;
  *y = (r.top + r.bottom) / 2;
  return true;
}

bool PlayFrameSCRIPTHOST::SetCenter(PlayNODE* node, int32_t x, int32_t y, int refresh) {
  DrawOBJ* shape = node->GetShape();
  int32_t cx = 0, cy = 0;
  if (!shape || !GetCenter(node, &cx, &cy)) return false;
  const RECT before = frame_->GetNodeRedrawRect(node);
  // Shapes keep their coordinates in eighths of a pixel, so a centre going from 100 to 130 shifts
  // the shape by 240. A shape sent to the centre it already reports is shifted by 0.
  shape->Offset(int32_t(int64_t(x - cx) * 8), int32_t(int64_t(y - cy) * 8));
  shape->GeometryChanged();
  // A movie that plays in a window of its own is moved with that window; the page under it
  // does not change.
  MciNODE* media = node->AsMedia();
  // Without an open device there is no movie window to move, and the change takes the ordinary
  // repaint below.
  if (media && IsOwnWindowMovie(node) && media->device != kNoMediaDevice) {
    const RECT box = NormalizedRect(shape->GetRectPixels());
    // SWP_NOZORDER keeps the window's place in the stack. The outcome is not looked at: the shape
    // itself has already moved, so the answer is true either way.
    MediaCallOk([&] { MediaSetAnimWindowPos(media->device, media->kind, nullptr, box, SWP_NOZORDER); });
    return true;
  }
  // Only the place has changed, so the cached bitmaps stay as they are.
  RepaintChange(node, before, false, refresh);
  return true;
}

int32_t PlayFrameSCRIPTHOST::PolyNodeCount(PlayNODE* node) {
  ShapePolyLINE* poly = PolyShape(node);
  // Path holds x and y in turn, so 8 numbers are 4 nodes. The -1 tells a node of another class
  // from a line without points.
  return poly ? int32_t(poly->Path->size() / 2) : -1;
}

bool PlayFrameSCRIPTHOST::GetPolyNode(PlayNODE* node, int32_t n, int32_t* x, int32_t* y, int32_t* curve) {
  ShapePolyLINE* poly = PolyShape(node);
  if (!poly || n < 1 || n > int32_t(poly->Path->size() / 2)) return false;
  // Nodes count from 1 and take two entries each, so node 3 reads entries 4 and 5. Rounding down
  // matters left of or above the origin: -9 gives -2, where plain division gives -1. A node past
  // the end of CurveFlag reports 0.
  const size_t at = size_t(n - 1);
  // Eighths of a pixel, rounded toward minus infinity.
  auto floor8 = [](int32_t v) { return v >= 0 ? v / 8 : -((-int64_t(v) + 7) / 8); };
  *x = int32_t(floor8((*poly->Path)[2 * at]));
  *y = int32_t(floor8((*poly->Path)[2 * at + 1]));
  *curve = poly->CurveFlag && at < poly->CurveFlag->size() ? (*poly->CurveFlag)[at] : 0;
  return true;
}

bool PlayFrameSCRIPTHOST::SetPolyNode(PlayNODE* node, int32_t n, int32_t x, int32_t y, int32_t curve, int refresh) {
  ShapePolyLINE* poly = PolyShape(node);
  if (!poly || n < 1 || n > int32_t(poly->Path->size() / 2)) return false;
  // Measured while the points are still the old ones; RepaintChange adds the new area to it.
  const RECT before = frame_->GetNodeRedrawRect(node);
  const size_t at = size_t(n - 1);
  (*poly->Path)[2 * at] = int32_t(int64_t(x) * 8);
  (*poly->Path)[2 * at + 1] = int32_t(int64_t(y) * 8);
  if (!poly->CurveFlag) poly->CurveFlag = std::make_unique<IntARRAY>();
  // The flags may be fewer than the nodes. Setting node 5 when there are 2 flags grows them to 5,
  // with zeros for nodes 3 and 4.
  if (poly->CurveFlag->size() <= at) poly->CurveFlag->resize(at + 1, 0);
  (*poly->CurveFlag)[at] = curve ? 1 : 0;
  // Must come before RepaintChange, which asks for the new redraw area and remakes the bitmaps
  // from the changed points.
  poly->GeometryChanged();
  RepaintChange(node, before, true, refresh);
  return true;
}

bool PlayFrameSCRIPTHOST::DeletePolyNode(PlayNODE* node, int32_t n, int refresh) {
  ShapePolyLINE* poly = PolyShape(node);
  if (!poly || n < 1 || n > int32_t(poly->Path->size() / 2)) return false;
  const RECT before = frame_->GetNodeRedrawRect(node);
  const size_t at = size_t(n - 1);
  // Both coordinates go together: node 2 takes entries 2 and 3 with it. Removing just one would
  // swap x and y for every later node.
  poly->Path->erase(poly->Path->begin() + std::ptrdiff_t(2 * at), poly->Path->begin() + std::ptrdiff_t(2 * at + 2));
  // The flag leaves with its node, otherwise the later flags would belong to the wrong nodes. A
  // node past the end of the flags has none to remove.
  if (poly->CurveFlag && at < poly->CurveFlag->size())
    poly->CurveFlag->erase(poly->CurveFlag->begin() + std::ptrdiff_t(at));
  poly->GeometryChanged();
  RepaintChange(node, before, true, refresh);
  return true;
}

bool PlayFrameSCRIPTHOST::InsertPolyNode(PlayNODE* node, int32_t n, int32_t x, int32_t y, int32_t flag,
                                         int refresh) {
  ShapePolyLINE* poly = PolyShape(node);
  // One place more than the other node calls allow, so that a node can be appended: with 4 nodes,
  // 5 puts the new one at the end and 6 is refused.
  if (!poly || n < 1 || n > int32_t(poly->Path->size() / 2) + 1) return false;
  const RECT before = frame_->GetNodeRedrawRect(node);
  const size_t at = size_t(n - 1);
  poly->Path->insert(poly->Path->begin() + std::ptrdiff_t(2 * at), {int32_t(int64_t(x) * 8), int32_t(int64_t(y) * 8)});
  if (!poly->CurveFlag) poly->CurveFlag = std::make_unique<IntARRAY>();
  // Filled only up to the new node, not past it as in SetPolyNode, because the insert below adds
  // the node's own flag and moves the later ones along.
  if (poly->CurveFlag->size() < at) poly->CurveFlag->resize(at, 0);
  poly->CurveFlag->insert(poly->CurveFlag->begin() + std::ptrdiff_t(at), flag ? 1 : 0);
  poly->GeometryChanged();
  RepaintChange(node, before, true, refresh);
  return true;
}

// ---- Media objects ---------------------------------------------------------------------------

int PlayFrameSCRIPTHOST::ChangeMediaFile(PlayNODE* node, const std::string& file) {
  DrawOBJ* shape = node->GetShape();
  const uint16_t code = node->ClassCode();
  if (!shape) return -1;
  // Only the name in the shape changes; nothing is opened or started here. The answer is the
  // shape's own, while -1 marks a node that takes no media file.
  if (code == kClassObjectSOUND) return shape->SetString("SoundFile", file);
  if (code == kClassObjectANIMATE || code == kClassObjectMOVIE) return shape->SetString("FileName", file);
  return -1;
}

int PlayFrameSCRIPTHOST::StartPlayMedia(PlayNODE* node) {
  MciNODE* media = node->AsMedia();
  const uint16_t code = node->ClassCode();
  // The -1 is for a node that is no media object; a sound that fails to start answers 0.
  if (!media || (code != kClassObjectSOUND && code != kClassObjectANIMATE && code != kClassObjectMOVIE)) return -1;
  PlayFRAME* f = frame_;
  const uint32_t now = f->GetPlayTime();
  // An idle node is the prepared one in the idle list: taken out to start, and put back when it
  // cannot start (it is never deleted while a list still holds it).
  const bool idle = f->TakeIdleMediaNode(node->object, false) == media;
  // An idle node is tied to the page whose script is running, as the host context names it.
  PlayPAGE* page = GetScriptHostContext().page;
  if (code == kClassObjectSOUND) {
    if (idle) {
      // Passing true takes the node out of the idle list; the test above passed false and only
      // looked.
      f->TakeIdleMediaNode(node->object, true);
      media->page = page;
      media->state = kMediaWaiting;
      // With the start time equal to now, the difference in wasDue is 0 and counts as due. Taken
      // as signed, it also holds when the clock wraps: now 5 and start 0xFFFFFFFB give 10.
      media->stateTime = now;
    }
    // The result is what reaching the start time answers: the play's success for a sound that
    // waited for its start (and may play, media flag bit 0), 0 for one that had started already.
    const bool wasDue = media->state == kMediaWaiting && int32_t(now - media->stateTime) >= 0 &&
                        (media->mediaFlags & 1) != 0;
    // wasDue is settled before this call, since starting the node may change the state it reads.
    if (!f->StartSoundNode(media, now)) {
      if (idle) f->media.idle.AppendNode(media);
      return 0;
    }
    // One that had started already plays again from the next tick.
    return media->device != kNoMediaDevice && wasDue ? f->OnTimeReached(media, now) : 0;
  }
  // Looks the node up by address in the animation list. It is asked again after StartMovieNode,
  // because a failed start can take the node off that list.
  auto playing = [&] {
    for (MciNODE* m = f->media.animations.First(); m; m = MciLIST::Next(m))
      if (m == media) return true;
    return false;
  };
  if (!idle) {
    // A playing one starts again from its beginning, in its place in the animation list (which
    // refuses it while full); a node held elsewhere is left alone.
    if (!playing()) return 0;
  } else {
    f->TakeIdleMediaNode(node->object, true);
    media->page = page;
  }
  // A movie that could not open has left the list: it waits among the idle ones again. One
  // refused by a full list plays on as it was.
  if (!f->StartMovieNode(media, now) && !playing()) f->media.idle.AppendNode(media);
  // Animations and movies answer 0 whether or not they started; only a sound reports its success.
  return 0;
}

int PlayFrameSCRIPTHOST::PauseMedia(PlayNODE* node, bool resume) {
  MciNODE* media = node->AsMedia();
  const uint16_t code = node->ClassCode();
  if (!media || (code != kClassObjectSOUND && code != kClassObjectANIMATE && code != kClassObjectMOVIE)) return -1;
  // Without an open device there is nothing to pause, and the answer is the same 0 as for a failed
  // call.
  if (media->device == kNoMediaDevice) return 0;
  const bool ok = MediaCallOk([&] {
    if (code == kClassObjectSOUND)
      resume ? MediaResumeSound(media->device) : MediaPauseSound(media->device);
    else
      resume ? MediaResumeAnim(media->device, media->kind) : MediaPauseAnim(media->device, media->kind);
  });
  return ok ? 1 : 0;
}

namespace {

bool IsMediaObjectClass(uint16_t code) {
  return code == kClassObjectSOUND || code == kClassObjectANIMATE || code == kClassObjectMOVIE;
}

// The media layer counts sound times in tenths of a second; scripts in seconds.
constexpr double kSecondsPerTenth = 0.1;

}  // namespace

bool PlayFrameSCRIPTHOST::GetMediaLength(PlayNODE* node, double* length) {
  const uint16_t code = node->ClassCode();
  // False means that the node is no media object, and the output is left alone. A media object
  // that cannot be measured answers true with a length of 0.
  if (!IsMediaObjectClass(code)) return false;
  *length = 0.0;
  MciNODE* media = node->AsMedia();
  const CorvaneDoc* doc = frame_->title.document;
  // The result of this outer guard is not used: when a media call fails, the length keeps the 0 it
  // was given before.
  MediaCallOk([&] {
    if (media && media->device != kNoMediaDevice) {
      *length = code == kClassObjectSOUND ? MediaGetSoundLength(media->device) * kSecondsPerTenth
                                          : double(MediaGetAnimLength(media->device, media->kind));
      return;
    }
    // Without an open device the file is measured: a sound by its header, an animation or movie
    // opened without a window for its frame count and closed again.
    if (code == kClassObjectSOUND) {
      auto* sound = dynamic_cast<ObjectSOUND*>(node->GetShape());
      if (!sound || sound->SoundFile.empty()) return;
      // Without a title there are no media folders to search, so the name is used as it stands.
      const std::string path = doc ? doc->ResolveMediaPath(kMediaFolderSound, sound->SoundFile) : sound->SoundFile;
      *length = MediaGetSoundFileLength(path) * kSecondsPerTenth;
      return;
    }
    auto* anim = dynamic_cast<ObjectANIMATE*>(node->GetShape());
    if (!anim) return;
    // The kind comes from the file name, because a node that was never opened may not have one
    // yet.
    const int32_t kind = AnimKindOfExtension(GetExtension(anim->FileName));
    const int folder = code == kClassObjectMOVIE ? kMediaFolderVideo : kMediaFolderAnimation;
    const std::string path = doc ? doc->ResolveMediaPath(folder, anim->FileName) : anim->FileName;
    const int32_t device = MediaOpenAnim(path, kind, false, false, nullptr, nullptr, 0, -1, false);
    int32_t frames = 0;
    // Guarded separately so that a failure here still reaches the closing call below; otherwise
    // the device would stay open. A failed opening leaves through the outer guard, with nothing to
    // close.
    const bool measured = MediaCallOk([&] { frames = MediaGetAnimLength(device, kind); });
    MediaCloseAnim(device, kind);
    if (measured) *length = frames;
  });
  return true;
}

bool PlayFrameSCRIPTHOST::GetMediaPos(PlayNODE* node, double* position) {
  const uint16_t code = node->ClassCode();
  if (!IsMediaObjectClass(code)) return false;
  *position = 0.0;
  MciNODE* media = node->AsMedia();
  // A media object that is not open is at position 0, and the call still succeeds.
  if (!media || media->device == kNoMediaDevice) return true;
  MediaCallOk([&] {
    *position = code == kClassObjectSOUND ? MediaGetSoundPos(media->device) * kSecondsPerTenth
                                          : double(MediaGetAnimPos(media->device, media->kind));
  });
  return true;
}

int PlayFrameSCRIPTHOST::SeekMedia(PlayNODE* node, double position) {
  const uint16_t code = node->ClassCode();
  MciNODE* media = node->AsMedia();
  if (!IsMediaObjectClass(code) || !media || media->device == kNoMediaDevice) return 0;
  // Truncated toward zero and held to the 32-bit range (a NaN seeks to 0).
  auto whole = [](double v) {
    const double t = std::trunc(v);
    // The range is tested before the cast, because casting a double outside it to int32_t is
    // undefined. The comparison t == t fails only for a NaN.
    return t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : t == t ? int32_t(t) : 0;
  };
  // Sounds are sought in tenths of a second, so 2.58 seconds becomes 25; the position of an
  // animation or movie is passed on without scaling.
  const bool ok = MediaCallOk([&] {
    if (code == kClassObjectSOUND)
      MediaSeekSound(media->device, whole(position * 10.0), kMciTo);
    else
      MediaSeekAnim(media->device, media->kind, whole(position), kMciTo);
  });
  return ok ? 1 : 0;
}

int PlayFrameSCRIPTHOST::PlaySimpleSound(const std::string& file) {
  if (file.empty()) return -1;
  auto isFile = [](const std::string& native) {
    // With an error code the test answers false for a path that cannot be examined, where the
    // other form would throw.
    std::error_code ec;
    return !native.empty() && std::filesystem::is_regular_file(native, ec);
  };
  // The script's own path, then the title's sound folder, then the title's folder.
  std::string path = platform::ResolveScriptPath(file);
  if (!isFile(path)) {
    const CorvaneDoc* doc = frame_->title.document;
    path = doc ? platform::FindFile(doc->ResolveMediaPath(kMediaFolderSound, file)) : std::string();
    const std::string folder = TitleFolder();
    // Tried only when the sound folder gave no file, so a sound there wins over one of the same
    // name beside the title.
    if (!isFile(path) && !folder.empty()) path = platform::FindFile(folder + "/" + file);
    if (!isFile(path)) return -1;
  }
  // The call returns when the sound has ended; the page does not animate meanwhile.
  const bool ok = MediaCallOk([&] {
    SoundREQUEST request;
    request.path = path;
    request.flags = kMciWait;
    const int32_t device = MediaPlaySoundFile(request);
    // No node keeps this device, so it has to be closed here.
    MediaCloseSound(device);
  });
  // A sound that cannot be played gives the same -1 as a file that was not found.
  return ok ? 1 : -1;
}

// ---- Files, window and input -----------------------------------------------------------------

std::string PlayFrameSCRIPTHOST::TitleFolder() {
  const CorvaneDoc* doc = frame_->title.document;
  if (!doc || doc->pathName.empty()) return {};
  // Both kinds of separator are brought to one form on a copy; "C:\titles\a.x" gives "C:/titles".
  std::string path = doc->pathName;
  for (char& c : path)
    if (c == '\\') c = '/';
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A title directly under the root keeps the "/", as an empty text means that there is no folder.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string PlayFrameSCRIPTHOST::RunFileDialog(bool save, const std::string& defaultExt, const std::string& fileName,
                                               bool multiple, const std::string& filter) {
  // The buffer holds the initial name and the chosen path; a longer initial name is cut.
  std::vector<char> file(multiple ? 10240 : 1024, '\0');
  // copy writes no ending zero. The buffer was filled with zeros and its last place is left free,
  // so the name stays ended.
  fileName.copy(file.data(), file.size() - 1);
  // The '|' form of the filter into pairs of zero-ended texts.
  std::string pairs;
  if (!filter.empty()) {
    pairs = filter;
    for (char& c : pairs)
      if (c == '|') c = '\0';
    // The system reads pairs until it meets an empty text, so "Text|*.txt" needs extra zeros after
    // the last pattern to end the list.
    pairs.append(2, '\0');
  }
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = frame_->Window();
  // The structure holds bare pointers, so pairs and file must stay unchanged in place until the
  // dialog returns.
  ofn.lpstrFilter = pairs.empty() ? nullptr : pairs.data();
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
  const BOOL chosen = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  if (!chosen) return {};
  // Makes sure that the text ends inside the buffer before it is read up to its first zero.
  file.back() = '\0';
  return std::string(file.data());
}

std::string PlayFrameSCRIPTHOST::GetCaption() {
  // Room for 255 characters and the ending zero: a longer caption comes back cut, and without a
  // window the result is empty.
  char caption[256] = {};
  if (HWND w = frame_->Window()) GetWindowText(w, caption, int(sizeof caption));
  return caption;
}

void PlayFrameSCRIPTHOST::SetCaption(const std::string& text) {
  if (HWND w = frame_->Window()) SetWindowText(w, text.c_str());
}

void PlayFrameSCRIPTHOST::GetWindowRect(int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
  RECT rect{};
  // The edges are in screen pixels, and all four are 0 when there is no window.
  if (HWND w = frame_->Window()) ::GetWindowRect(w, &rect);
  *l = rect.left;
  *t = rect.top;
  *r = rect.right;
  *b = rect.bottom;
}

void PlayFrameSCRIPTHOST::SetWindowRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  // Scripts give edges while MoveWindow wants a size: 100, 50, 740, 530 makes a window of 640 by
  // 480.
  if (HWND w = frame_->Window()) MoveWindow(w, l, t, r - l, b - t, TRUE);
}

void PlayFrameSCRIPTHOST::GetClientSize(int32_t* w, int32_t* h) {
  const RECT r = frame_->ClientRect();
  *w = r.right - r.left;
  *h = r.bottom - r.top;
}

void PlayFrameSCRIPTHOST::GetCursor(int32_t* x, int32_t* y) {
  POINT p{};
  ::GetCursorPos(&p);
  // The system reports screen pixels and scripts work in client pixels. Without a window the
  // screen position is passed on unchanged.
  if (HWND w = frame_->Window()) ScreenToClient(w, &p);
  *x = p.x;
  *y = p.y;
}

void PlayFrameSCRIPTHOST::SetCursor(int32_t x, int32_t y) {
  POINT p{x, y};
  // The reverse of GetCursor, so a position read there can be set here again.
  if (HWND w = frame_->Window()) ClientToScreen(w, &p);
  ::SetCursorPos(p.x, p.y);
}

// Scripts hold the handle in a 32-bit INTEGER: the low half of the window's address, which
// only tells windows apart.
uint32_t PlayFrameSCRIPTHOST::WindowHandle() { return uint32_t(reinterpret_cast<uintptr_t>(frame_->Window())); }

int32_t PlayFrameSCRIPTHOST::LastKey() { return frame_->input.lastKey; }

// The high bit says that the key is down now; the other bits are masked out. The state comes from
// the system and not from window messages, so it also changes while a script runs and no message
// is handled.
bool PlayFrameSCRIPTHOST::IsKeyDown(int32_t key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }
