// Mouse, keyboard and menu input of the player window: hit tests from the topmost node, event
// matching against the objects' and pages' actions, buttons, drags, the hover list and the cursor.

#include <algorithm>

#include "model/actions.h"
#include "model/corvanedoc.h"
#include "model/settings.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"
#include "shapes/moving_track.h"
#include "shapes/shape_media.h"
#include "shapes/shaperect.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"

namespace {

// The modifiers sit in the top bits above the virtual key, so a key and its modifiers compare as
// one number: Ctrl+A is 0x40000041.
constexpr uint32_t kAltBit = 0x80000000u;
constexpr uint32_t kCtrlBit = 0x40000000u;
constexpr uint32_t kShiftBit = 0x20000000u;
constexpr int kCursorHotText = 1006;
constexpr int kCursorBase = 1000;

// Process-wide: one left-button press handled at a time, and the node whose CursorEnter action
// ran last, held by id so that a node freed since is never reached.
bool g_mouseDownBusy = false;
uint32_t g_lastCursorEnterId = 0;

struct FlagGUARD {
  explicit FlagGUARD(bool* f) : flag(f) { *flag = true; }
  ~FlagGUARD() { *flag = false; }
  bool* flag;
};

// The high bit tells whether the key was down as of the last input message this thread took, which
// matches the message being handled rather than the keyboard at this instant.
bool KeyIsDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// Null for a null node and for every other class, so callers can use it as the test for a button.
ShapeBUTTON* ButtonOf(PlayNODE* node) {
  return node && node->ClassCode() == kClassShapeBUTTON ? dynamic_cast<ShapeBUTTON*>(node->GetShape()) : nullptr;
}

POINT CentreOfPixels(DrawOBJ* shape) {
  // The rectangle is put in order first and the sums are made in 64 bits, so large coordinates
  // cannot overflow before the halving.
  RECT r = NormalizedRect(shape->GetRectPixels());
  return {int32_t((int64_t(r.left) + r.right) / 2), int32_t((int64_t(r.top) + r.bottom) / 2)};
}

// Whether the one-pixel square at `point` (pixels) meets the node's shape; with `unturn`, the
// point is first turned back by the shape's rotation and lean about its centre.
bool PointInNode(PlayNODE* node, POINT point, bool unturn) {
  DrawOBJ* shape = node->GetShape();
  if (!shape) return false;
  // Shape coordinates are eighths of a pixel. Pixel (10, 20) becomes the square from (80, 160) to
  // (88, 168).
  POINT p{int32_t(int64_t(point.x) * 8), int32_t(int64_t(point.y) * 8)};
  if (unturn && (shape->Angle != 0 || shape->LeanAng != 0)) {
    // Turning the point back lets the shape be tested in its unturned position.
    const POINT c = shape->GetCenter();
    RotatePointsInverse(c.x, c.y, shape->Angle, shape->LeanAng, &p, 1);
  }
  return shape->IntersectsRect(RECT{p.x, p.y, p.x + 8, p.y + 8});
}

// Compares addresses only and never reads through `node`, so a pointer to a freed node may be
// passed.
bool ListHolds(const VirLIST& list, const ListNODE* node) {
  for (ListNODE* n = list.head; n; n = n->next)
    if (n == node) return true;
  return false;
}

// Whether item i of the title menu became a menu command: the same walk as the menu builder.
bool IsMenuCommandItem(ScriptARRAY* menus, int32_t index) {
  // The two flags tell whether a menu and a sub-menu are open at this point of the walk; an item
  // whose level has no open parent is no command.
  bool popup = false, subPopup = false;
  const int32_t n = menus->GetSize();
  for (int32_t i = 0; i < n && i <= index; ++i) {
    auto* item = dynamic_cast<MenuITEM*>(menus->GetAt(i));
    if (!item) continue;
    auto* next = i + 1 < n ? dynamic_cast<MenuITEM*>(menus->GetAt(i + 1)) : nullptr;
    bool command = false;
    if (item->Level == 0) {
      popup = true;
      subPopup = false;
    } else if (item->Level == 1 && popup) {
      // An item followed by one of level 2 is the head of a sub-menu. With levels 0, 1, 1, 2 and
      // IDs of 0 or more, items 1 and 3 are commands while item 2 only opens the sub-menu.
      if (next && next->Level == 2)
        subPopup = true;
      else
        command = item->ID >= 0;
    } else if (item->Level == 2 && subPopup) {
      command = item->ID >= 0;
    }
    if (i == index) return command;
  }
  return false;
}

}  // namespace

// Looks the address up in the object, animation and flash lists and among the media channels
// without reading the node, so stored pointers can be checked here before use.
bool PlayFRAME::IsLiveNode(const PlayNODE* node) const {
  if (!node) return false;
  if (ListHolds(nodes.objects, node) || ListHolds(media.animations, node) || ListHolds(media.flashObjects, node))
    return true;
  for (MciNODE* s : media.channels)
    if (s == node) return true;
  return false;
}

// Animations are asked before all objects, and each list from its tail, so the node added last to
// a list wins where two overlap.
PlayNODE* PlayFRAME::HitTestNode(POINT point) {
  for (MciNODE* n = media.animations.Last(); n; n = static_cast<MciNODE*>(n->prev))
    if ((n->flags & kNodeShown) && PointInNode(n, point, true)) return n;
  for (PlayNODE* n = nodes.objects.Last(); n; n = static_cast<PlayNODE*>(n->prev))
    if ((n->flags & kNodeShown) && PointInNode(n, point, true)) return n;
  return nullptr;
}

PlayNODE* PlayFRAME::HitTestNextNode(PlayNODE* node, POINT point) {
  if (!node) return nullptr;
  // The walk follows the list the node is in: from an animation it ends with the animations and
  // does not go on to the objects.
  for (PlayNODE* n = static_cast<PlayNODE*>(node->prev); n; n = static_cast<PlayNODE*>(n->prev))
    if ((n->flags & kNodeShown) && PointInNode(n, point, false)) return n;
  return nullptr;
}

bool PlayFRAME::MatchEvent(int32_t code, uint32_t value, const POINT* point, FeedbackSCRIPT** action,
                           PlayNODE** node, PlayPAGE** page) {
  *action = nullptr;
  if (node) *node = nullptr;
  if (page) *page = nullptr;
  FeedbackSCRIPT* found = nullptr;
  PlayNODE* foundNode = nullptr;
  PlayPAGE* foundPage = nullptr;
  if (((code >= kEventMouseFirst && code <= kEventMouseLast) || code == kEventCursorEnter || code == kEventCursorLeave) && point) {
    for (PlayNODE* n = HitTestNode(*point); n; n = HitTestNextNode(n, *point)) {
      if ((found = n->FindEventAction(code))) {
        foundNode = n;
        foundPage = n->page;
        break;
      }
      // A node without an action for this event hides the ones below it unless it lets clicks
      // through, so the search ends here.
      if (!(n->flags & kNodeClickThrough)) break;
    }
  } else if (code == kEventKeyDown || code == kEventKeyUp || code == kEventSysKeyDown || code == kEventSysKeyUp) {
    uint32_t key = value;
    if (KeyIsDown(VK_MENU)) key |= kAltBit;
    if (KeyIsDown(VK_CONTROL)) key |= kCtrlBit;
    if (KeyIsDown(VK_SHIFT)) key |= kShiftBit;
    const int keyDown = (code == kEventKeyDown || code == kEventSysKeyDown) ? 1 : 0;
    // Plain and system keys share one search; only up or down and the combined key value tell the
    // entries apart.
    MatchKeyAction(&pages.open, key, keyDown, &found, &foundPage);
  } else if (code == kEventMenuCommand) {
    // Only the item that became command 100 + i answers it: a level-0 item or a sub-menu head
    // whose own ID happens to equal 100 + j never does, so each command reaches one item.
    ScriptARRAY* menus =
        title.document && title.document->titleScript ? title.document->titleScript->Menus.get() : nullptr;
    // The subtraction is done in 64 bits so that a value below the base gives a negative index,
    // which the next test refuses, and does not wrap round.
    const int64_t index = int64_t(value) - kMenuCommandBase;
    if (menus && index >= 0 && index < menus->GetSize() && IsMenuCommandItem(menus, int32_t(index))) {
      auto* item = dynamic_cast<MenuITEM*>(menus->GetAt(int32_t(index)));
      if (item && item->ID == int32_t(value)) found = item->Feedback.get();
    }
    foundPage = pages.open.First();
  } else if (code == kEventTimer) {
    TakeDueTimedAction(&pages.open, value, &found, &foundPage);
  } else if ((code == kEventDrag || code == kEventDrop) && point) {
    // Drag and drop look at the topmost node alone. The node and page are reported even when it
    // has no action for the event, and the result is then still false.
    PlayNODE* n = HitTestNode(*point);
    if (n && n->drag) {
      foundNode = n;
      found = n->FindEventAction(code);
      foundPage = n->page;
    }
  }
  *action = found;
  if (node) *node = foundNode;
  if (page) *page = foundPage;
  return found != nullptr;
}

int PlayFRAME::MatchKeyAction(PlayPageLIST* list, uint32_t keyValue, int keyDown, FeedbackSCRIPT** action,
                              PlayPAGE** page) {
  // The last page comes first, and its sub-pages come before the page itself. The first page with
  // a match ends the search, so pages below never see the key.
  for (PlayPAGE* p = list->Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    if (MatchKeyAction(&p->subPages, keyValue, keyDown, action, page)) return 1;
    PageSCRIPT* s = p->pageNode ? p->pageNode->GetPageScript() : nullptr;
    if (!s || !s->KeyActions) continue;
    const int32_t n = s->KeyActions->GetSize();
    // The counters only grow in number, so earlier counts survive and each entry has one before it
    // is read.
    if (p->keyStates.size() < size_t(n)) p->keyStates.resize(size_t(n), 0);
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
      auto* k = dynamic_cast<KeyboardSCRIPT*>(s->KeyActions->GetAt(i));
      if (!k) continue;
      // A Key of 0 answers every key, whatever the modifiers.
      if (k->Key != 0 && uint32_t(k->Key) != keyValue) continue;
      if (k->UseKeyDown != keyDown) continue;
      if (k->OnlyOnce && p->keyStates[size_t(i)] > 0) continue;
      // The entry that ran least often wins, and the earlier one on a tie. Two entries for one key
      // thus take turns: counts 0,0 pick the first, 1,0 the second, and 1,1 the first again.
      if (best < 0 || p->keyStates[size_t(i)] < p->keyStates[size_t(best)]) best = i;
    }
    if (best >= 0) {
      ++p->keyStates[size_t(best)];
      *action = static_cast<KeyboardSCRIPT*>(s->KeyActions->GetAt(best));
      *page = p;
      return 1;
    }
  }
  return 0;
}

// ---- Hover list ------------------------------------------------------------------------------

void PlayFRAME::AddHoverNode(PlayNODE* node) {
  // A node is held once at most, so it gets one leave event per stay. When the list is full the
  // node is left out without notice.
  if (!node || input.hoverCount >= kHoverLimit) return;
  for (int32_t i = 0; i < input.hoverCount; ++i)
    if (input.hover[i] == node) return;
  input.hover[input.hoverCount++] = node;
}

void PlayFRAME::RemoveHoverNode(const PlayNODE* node) {
  int32_t kept = 0;
  // Closes the gaps in place and keeps the order of the rest; the slots behind are nulled so that
  // no pointer to a removed node stays.
  for (int32_t i = 0; i < input.hoverCount; ++i)
    if (input.hover[i] != node) input.hover[kept++] = input.hover[i];
  for (int32_t i = kept; i < input.hoverCount; ++i) input.hover[i] = nullptr;
  input.hoverCount = kept;
}

PlayNODE* PlayFRAME::TakeLeftHoverNode(POINT point) {
  // Gives out one node per call, the newest first, and takes it off the list before its action can
  // run. Dead nodes are dropped silently on the way. The caller repeats until null, and each call
  // starts over because an action may have changed the list.
  for (int32_t i = input.hoverCount - 1; i >= 0; --i) {
    PlayNODE* n = input.hover[i];
    const bool live = IsLiveNode(n);
    if (live && PointInNode(n, point, true)) continue;
    for (int32_t j = i; j + 1 < input.hoverCount; ++j) input.hover[j] = input.hover[j + 1];
    input.hover[--input.hoverCount] = nullptr;
    if (live) return n;
  }
  return nullptr;
}

// Uses the point of the last event, so a node that already lies under the cursor can join the
// hover list without a mouse move.
void PlayFRAME::CheckHoverNode(PlayNODE* node) {
  if (!node || !node->GetShape()) return;
  ObjectSCRIPT* s = node->Script();
  if (!s || !s->CursorOuter) return;
  if (PointInNode(node, input.lastEventPoint, true)) AddHoverNode(node);
}

// ---- Buttons ---------------------------------------------------------------------------------

int PlayFRAME::PressButtonNode(PlayNODE* node) {
  // Gives 1 when a toggle or radio button has used up the press. A push button gives 0, so
  // OnLButtonDown goes on to its drag and its button-down action.
  ShapeBUTTON* button = ButtonOf(node);
  if (!button || !node->eventsOn) return 0;
  RECT area{};
  std::vector<uint32_t> released;
  if (button->ButtonType == kButtonPush) {
    button->CurState = 1;
  } else if (button->ButtonType == kButtonToggle) {
    button->CurState = button->CurState ? 0 : 1;
  } else if (button->ButtonType == kButtonRadio) {
    const LayoutOBJECT* parentObject = node->object ? node->object->parent : nullptr;
    // A radio group has no list of its own: it is the unbroken run of neighbouring radio buttons
    // in the object list whose layout objects share one parent. Any other node between them ends
    // the run.
    auto sameRun = [&](PlayNODE* n) {
      ShapeBUTTON* b = ButtonOf(n);
      return b && b->ButtonType == kButtonRadio && n->object && n->object->parent == parentObject;
    };
    auto release = [&](PlayNODE* n) {
      ShapeBUTTON* b = ButtonOf(n);
      if (b->CurState == 0) return;
      b->CurState = 0;
      PrepareNodeBitmaps(n, false);
      area = UnionRect(area, GetNodeRedrawRect(n));
      // Ids are kept instead of pointers, because the actions run later may free some of these
      // nodes.
      released.push_back(n->id);
    };
    if (ListHolds(nodes.objects, node)) {
      for (PlayNODE* n = static_cast<PlayNODE*>(node->prev); n && sameRun(n); n = static_cast<PlayNODE*>(n->prev))
        release(n);
      for (PlayNODE* n = PlayLIST::Next(node); n && sameRun(n); n = PlayLIST::Next(n)) release(n);
    }
    // The pressed button flips instead of just going on, so a second press on a lit one leaves the
    // whole run off.
    button->CurState = button->CurState ? 0 : 1;
  } else {
    return 0;
  }
  input.pressedButton = node;
  PrepareNodeBitmaps(node, false);
  area = UnionRect(area, GetNodeRedrawRect(node));
  RefreshRect(area);

  // All states are set and drawn before the first action runs, so an action sees the finished
  // group. Each node is looked up again by id, since an earlier action may have freed it.
  const uint32_t nodeId = node->id;
  for (uint32_t id : released) {
    PlayNODE* other = FindNodeById(id);
    if (!other) continue;
    if (FeedbackSCRIPT* a = other->FindEventAction(kEventButtonOff)) RunEventAction(a, other->page, other);
  }
  if (!released.empty()) {
    PlayNODE* again = FindNodeById(nodeId);
    // Id and address must both agree before `node` and `button` are used again; otherwise a
    // button-off action has removed the node, and the remembered press is dropped with it.
    if (again != node || !ListHolds(nodes.objects, node)) {
      if (input.pressedButton == node) input.pressedButton = nullptr;
      return 0;
    }
  }
  // A push button has no on or off event; its action runs when OnLButtonUp finds it still down.
  if (button->ButtonType == kButtonPush) return 0;
  const int32_t code = button->CurState ? kEventButtonOn : kEventButtonOff;
  if (FeedbackSCRIPT* a = node->FindEventAction(code)) RunEventAction(a, node->page, node);
  return 1;
}

void PlayFRAME::TrackPressedButton(POINT point) {
  if (!IsLiveNode(input.pressedButton)) {
    input.pressedButton = nullptr;
    return;
  }
  ShapeBUTTON* button = ButtonOf(input.pressedButton);
  if (!button || button->ButtonType != kButtonPush) return;
  // A push button comes up while the pointer is off it and goes down again on return. OnLButtonUp
  // asks for state 1, so a release outside does not run the button's action.
  const bool on = PointInNode(input.pressedButton, point, true);
  const int32_t want = on ? 1 : 0;
  if (button->CurState == want) return;
  button->CurState = want;
  PrepareNodeBitmaps(input.pressedButton, false);
  RefreshRect(GetNodeRedrawRect(input.pressedButton));
}

// ---- Text frames: scroll bar and hot text ---------------------------------------------------

namespace {

enum TextBarPART { kTextBarNone = 0, kTextBarFirstArrow, kTextBarSecondArrow, kTextBarThumb };

ShapeTxtFRAME* TextFrameOf(PlayNODE* node) {
  return node && node->ClassCode() == kClassShapeTxtFRAME ? dynamic_cast<ShapeTxtFRAME*>(node->GetShape()) : nullptr;
}

// The right and bottom edges are outside, so two parts of the bar that share an edge never both
// hold the point, and an empty rectangle holds none.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

int PlayFRAME::ScrollTextFrame(PlayNODE* node, int32_t line, bool absolute) {
  ShapeTxtFRAME* frame = TextFrameOf(node);
  // A result of 0 means that nothing was drawn; a caller that changed the look of the frame in
  // other ways must then redraw it.
  if (!frame || !frame->ScrollToLine(line, absolute)) return 0;
  PrepareNodeBitmaps(node, false);
  RefreshRect(GetNodeRedrawRect(node));
  return 1;
}

// One line per arrow press, a page per press in the bar beside the thumb, and the thumb
// dragged until the button is released (the moves arrive as mouse moves with the button down).
int PlayFRAME::TrackTextScrollBar(PlayNODE* node, POINT point) {
  // Gives 0 when the press is not used, 1 for the scroll bar and 2 for hot text. OnLButtonDown
  // stops on either non-zero value.
  ShapeTxtFRAME* frame = TextFrameOf(node);
  if (!frame || !node->eventsOn) return 0;
  RECT bar{}, first{}, second{}, thumb{}, toStart{}, toEnd{};
  frame->ScrollBarRects(&bar, &first, &second, &thumb, &toStart, &toEnd);
  if (frame->TotalLines && Inside(bar, point)) {
    if (Inside(first, point) || Inside(second, point)) {
      const bool up = Inside(first, point);
      // The pressed bit is set before scrolling, so the redraw of a successful scroll shows the
      // arrow down as well. When the text cannot move, the redraw below does it.
      frame->Attr |= up ? ShapeTxtFRAME::kAttrFirstArrowPressed : ShapeTxtFRAME::kAttrSecondArrowPressed;
      input.scrolledText = node;
      input.scrolledPart = up ? kTextBarFirstArrow : kTextBarSecondArrow;
      if (!ScrollTextFrame(node, up ? -1 : 1, false)) {
        PrepareNodeBitmaps(node, false);
        RefreshRect(GetNodeRedrawRect(node));
      }
      return 1;
    }
    if (Inside(thumb, point)) {
      input.scrolledText = node;
      input.scrolledPart = kTextBarThumb;
      // Keeps how far from the middle the thumb was gripped, so that it does not jump: with a
      // thumb from 100 to 120 a press at 115 stores 5, and a move to 135 later asks for the line
      // at 130.
      input.thumbGrab = point.y - (thumb.top + thumb.bottom) / 2;
      return 1;
    }
    if (Inside(toStart, point) || Inside(toEnd, point)) {
      const int32_t line = Inside(toStart, point) ? frame->LineOnePageUp() : frame->LineAtBottom();
      if (line >= 0 && line != frame->StartLine) ScrollTextFrame(node, line, true);
      return 1;
    }
  }
  if (HotTXT* hot = HotTextAt(node, point); hot && hot->Feedback) {
    RunEventAction(hot->Feedback.get(), node->page, node);
    return 2;
  }
  return 0;
}

void PlayFRAME::TrackTextScrollDrag(POINT point) {
  if (!IsLiveNode(input.scrolledText)) {
    input.scrolledText = nullptr;
    return;
  }
  ShapeTxtFRAME* frame = TextFrameOf(input.scrolledText);
  // An arrow that is held down also sets scrolledText, but only the thumb follows the mouse.
  if (!frame || input.scrolledPart != kTextBarThumb) return;
  const int32_t line = frame->ThumbToLine(point.y - input.thumbGrab);
  if (line != frame->StartLine) ScrollTextFrame(input.scrolledText, line, true);
}

void PlayFRAME::ReleaseTextScrollBar() {
  PlayNODE* node = IsLiveNode(input.scrolledText) ? input.scrolledText : nullptr;
  // Cleared before the checks, so a frame that has gone away does not keep later button releases
  // from their normal handling.
  input.scrolledText = nullptr;
  ShapeTxtFRAME* frame = TextFrameOf(node);
  if (!frame) return;
  const uint32_t pressed = ShapeTxtFRAME::kAttrFirstArrowPressed | ShapeTxtFRAME::kAttrSecondArrowPressed;
  if (frame->Attr & pressed) {
    frame->Attr &= ~pressed;
    PrepareNodeBitmaps(node, false);
    RefreshRect(GetNodeRedrawRect(node));
  }
}

// Besides finding the hot text this records its id in the frame, or -1 when the text is missed.
// Mouse moves come here through HitHotText, so the id follows the pointer too.
HotTXT* PlayFRAME::HotTextAt(PlayNODE* node, POINT point) {
  ShapeTxtFRAME* frame = TextFrameOf(node);
  if (!frame || !frame->HotTxtArray || frame->HotTxtArray->GetSize() == 0) return nullptr;
  const RECT area = TextAreaOf(*frame);
  TextHIT hit;
  if (!HitTestFrameText(*frame, PlayerDocInfo(), point.x - area.left, point.y - area.top, &hit)) {
    frame->hitHotTextId = -1;
    return nullptr;
  }
  frame->hitHotTextId = hit.hotTextId;
  return frame->FindHotText(hit.hotTextId);
}

bool PlayFRAME::HitHotText(PlayNODE* node, POINT point) { return HotTextAt(node, point) != nullptr; }

// ---- Mouse -----------------------------------------------------------------------------------

void PlayFRAME::OnLButtonDown(POINT point) {
  // The capture is taken before any check, so the release reaches this window even outside its
  // area; OnLButtonUp gives it back before its own checks.
  SetCapture(window_);
  // A press that arrives while the action of an earlier one is still running is dropped.
  if (!input.on || g_mouseDownBusy) return;
  FlagGUARD busy(&g_mouseDownBusy);
  input.pressedButton = nullptr;
  input.draggedNode = nullptr;
  PlayNODE* top = HitTestNode(point);
  if (!top) return;
  const uint32_t topId = top->id;
  if (ButtonOf(top)) {
    if (PressButtonNode(top) == 1) return;
  } else if (top->ClassCode() == kClassShapeTxtFRAME) {
    if (TrackTextScrollBar(top, point) != 0) return;
  }
  // A button or hot text action may have freed the node, and its address may serve a new one, so
  // the id is compared as well.
  if (FindNodeById(topId) != top || !IsLiveNode(top)) return;

  PlayNODE* dragged = nullptr;
  if (top->drag) {
    if (top->eventsOn) dragged = top;
  } else {
    PlayNODE* n = top;
    while (n && !n->drag && (n->flags & kNodeClickThrough)) n = HitTestNextNode(n, point);
    if (n && n != top && n->drag && n->eventsOn) dragged = n;
  }
  if (dragged && dragged->GetShape()) {
    input.draggedNode = dragged;
    const POINT c = CentreOfPixels(dragged->GetShape());
    // The offset from the centre of the shape to the pointer, in pixels: a centre at (200, 150)
    // and a press at (210, 145) give (10, -5).
    input.dragOffset = {point.x - c.x, point.y - c.y};
    input.dragPosition = point;
  }
  for (PlayNODE* n = top; n; n = HitTestNextNode(n, point)) {
    if (FeedbackSCRIPT* a = n->FindEventAction(kEventLButtonDown)) {
      RunEventAction(a, n->page, n);
      // The loop must end once an action has run, since the action may free the node the next step
      // would start from.
      break;
    }
    if (!(n->flags & kNodeClickThrough)) break;
  }
}

void PlayFRAME::OnLButtonUp(POINT point) {
  if (GetCapture() == window_) ReleaseCapture();
  // Comes before the input test, so a held arrow is drawn up again even when input went off during
  // the press.
  if (input.scrolledText) {
    ReleaseTextScrollBar();
    return;
  }
  if (!input.on) return;
  bool ran = false;
  PlayNODE* pressed = IsLiveNode(input.pressedButton) ? input.pressedButton : nullptr;
  PlayNODE* dragged = IsLiveNode(input.draggedNode) ? input.draggedNode : nullptr;
  // The press is forgotten before any action runs, so a mouse event handled inside the action does
  // not find it again. From here on the first action that runs, of button, drop or button-up in
  // that order, ends the handling.
  input.pressedButton = nullptr;
  input.draggedNode = nullptr;
  const uint32_t draggedId = dragged ? dragged->id : 0;
  if (ShapeBUTTON* b = ButtonOf(pressed); b && b->ButtonType == kButtonPush && b->CurState == 1) {
    b->CurState = 0;
    PrepareNodeBitmaps(pressed, false);
    RefreshRect(GetNodeRedrawRect(pressed));
    if (FeedbackSCRIPT* a = pressed->FindEventAction(kEventLButtonUp)) {
      RunEventAction(a, pressed->page, pressed);
      ran = true;
    }
  }
  if (!ran && dragged && FindNodeById(draggedId) == dragged)
    if (FeedbackSCRIPT* a = dragged->FindEventAction(kEventDrop)) {
      RunEventAction(a, dragged->page, dragged);
      ran = true;
    }
  if (ran) return;
  FeedbackSCRIPT* action;
  PlayNODE* node;
  PlayPAGE* page;
  if (MatchEvent(kEventLButtonUp, 0, &point, &action, &node, &page)) RunEventAction(action, page, node);
}

void PlayFRAME::OnLButtonDblClk(POINT point) {
  SetCapture(window_);
  if (!input.on) return;
  input.pressedButton = nullptr;
  PlayNODE* top = HitTestNode(point);
  if (!top) return;
  const uint32_t topId = top->id;
  // Windows sends the double click in place of the second press, so the button is pressed here
  // too; a toggle thus flips on both clicks.
  if (ButtonOf(top) && PressButtonNode(top) == 1) return;
  if (FindNodeById(topId) != top || !IsLiveNode(top)) return;
  for (PlayNODE* n = top; n; n = HitTestNextNode(n, point)) {
    if (FeedbackSCRIPT* a = n->FindEventAction(kEventLButtonDblClk)) {
      RunEventAction(a, n->page, n);
      break;
    }
    if (!(n->flags & kNodeClickThrough)) break;
  }
}

void PlayFRAME::OnRButtonDown(POINT point) {
  if (!input.on) return;
  FeedbackSCRIPT* action;
  PlayNODE* node;
  PlayPAGE* page;
  if (MatchEvent(kEventRButtonDown, 0, &point, &action, &node, &page)) RunEventAction(action, page, node);
}

void PlayFRAME::OnMouseMove(POINT point, WPARAM keys) {
  // An action can let further messages in; a move that arrives during one is dropped, not nested.
  if (input.mouseMoveBusy) return;
  if (!input.on) return;
  input.mouseMoveBusy = 1;
  if ((keys & MK_LBUTTON) && input.scrolledText) {
    TrackTextScrollDrag(point);
  } else if (keys & MK_LBUTTON) {
    if (input.draggedNode && !IsLiveNode(input.draggedNode)) input.draggedNode = nullptr;
    if (PlayNODE* node = input.draggedNode; node && node->GetShape()) {
      const RECT oldArea = GetNodeRedrawRect(node);
      POINT at = point;
      if (node->drag->rangeMode == kDragInRectangle) {
        const RECT& r = node->drag->range;
        // The range limits the centre of the shape, so its edges are shifted by the grip offset.
        // With a right edge of 100 and an offset of 10, a pointer at 130 is held at 110 and the
        // centre at 100. std::clamp needs left <= right.
        at.x = std::clamp<int32_t>(point.x, r.left + input.dragOffset.x, r.right + input.dragOffset.x);
        at.y = std::clamp<int32_t>(point.y, r.top + input.dragOffset.y, r.bottom + input.dragOffset.y);
      } else if (node->drag->rangeMode == kDragAlongTrack && node->drag->track && node->drag->track->count > 0) {
        POINT q{};
        double heading = 0;
        // The offset is taken off to find the track point nearest to the wanted centre and put
        // back afterwards, because dragPosition is kept as a pointer position.
        NearestPointOnSegment(&q, *node->drag->track, point.x - input.dragOffset.x, point.y - input.dragOffset.y,
                              &heading);
        at = {q.x + input.dragOffset.x, q.y + input.dragOffset.y};
      }
      // The step is counted from the last limited position, not from the last pointer position.
      // Otherwise the shape would move by steps it never took and drift away from the pointer at
      // the edge of its range.
      const int32_t dx = at.x - input.dragPosition.x, dy = at.y - input.dragPosition.y;
      node->GetShape()->Offset(int32_t(int64_t(dx) * 8), int32_t(int64_t(dy) * 8));
      // A media node with a device keeps a rectangle of its own in whole pixels, which has to move
      // along with the shape.
      if (MciNODE* m = node->AsMedia(); m && m->device != kNoMediaDevice) m->rectangle = {m->rectangle.left + dx, m->rectangle.top + dy, m->rectangle.right + dx, m->rectangle.bottom + dy};
      // Old and new area are redrawn together, so the place the shape has left is painted over as
      // well.
      RefreshRect(UnionRect(oldArea, GetNodeRedrawRect(node)));
      input.dragPosition = at;
      if (FeedbackSCRIPT* a = node->FindEventAction(kEventDrag)) RunEventAction(a, node->page, node);
    } else if (input.pressedButton) {
      TrackPressedButton(point);
    }
  } else {
    // Leave actions run before the new node under the pointer is looked for, so a change they make
    // to the page already counts in that search.
    while (PlayNODE* left = TakeLeftHoverNode(point)) {
      input.lastEventPoint = point;
      if (FeedbackSCRIPT* a = left->FindEventAction(kEventCursorLeave)) RunEventAction(a, left->page, left);
    }
    PlayNODE* under = HitTestNode(point);
    if (!under) {
      // -1 stands for the plain arrow in OnSetCursor.
      input.cursorId = -1;
    } else if (under->eventsOn && HitHotText(under, point)) {
      input.cursorId = kCursorHotText;
    } else if (under->eventsOn && (under->flags & kNodeHasMouseAction) && under->Script()) {
      input.cursorId = kCursorBase + under->Script()->CursorIndex;
    } else {
      input.cursorId = -1;
    }
    if (under && under->Script() && under->Script()->CursorOuter) AddHoverNode(under);
    FeedbackSCRIPT* action;
    PlayNODE* node;
    PlayPAGE* page;
    MatchEvent(kEventCursorEnter, 0, &point, &action, &node, &page);
    const uint32_t matchedId = node ? node->id : 0;
    const bool fresh = matchedId != g_lastCursorEnterId;
    // MatchEvent gives a node only with an action, so passing over anything else stores 0 and the
    // next entry fires again. The id is stored before the action runs, so resting on the node does
    // not repeat it.
    g_lastCursorEnterId = matchedId;
    if (fresh && action) {
      input.lastEventPoint = point;
      RunEventAction(action, page, node);
    }
  }
  // Cleared before OnTick, so a move that arrives during the tick is not refused.
  input.mouseMoveBusy = 0;
  OnTick();
}

BOOL PlayFRAME::OnSetCursor(HWND window, UINT hitTest) {
  if (window != window_ || hitTest != HTCLIENT) return FALSE;
  HCURSOR cursor = nullptr;
  // Any instance names the program's own cursors of the resource library.
  static char resourceLibrary;
  if (input.cursorId >= 0)
    cursor = LoadCursor(reinterpret_cast<HINSTANCE>(&resourceLibrary), MAKEINTRESOURCE(input.cursorId));
  // Serves both the plain case and a cursor that could not be loaded.
  if (!cursor) cursor = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(cursor);
  return TRUE;
}

// ---- Keys and menu ---------------------------------------------------------------------------

void PlayFRAME::OnKeyDown(UINT virtualKey) {
  if (!input.on) return;
  // The key is recorded even when no action answers it; releases leave it alone.
  input.lastKey = int32_t(virtualKey);
  FeedbackSCRIPT* action;
  PlayPAGE* page;
  if (MatchEvent(kEventKeyDown, virtualKey, nullptr, &action, nullptr, &page)) RunEventAction(action, page, nullptr);
}

void PlayFRAME::OnKeyUp(UINT virtualKey) {
  if (!input.on) return;
  FeedbackSCRIPT* action;
  PlayPAGE* page;
  if (MatchEvent(kEventKeyUp, virtualKey, nullptr, &action, nullptr, &page)) RunEventAction(action, page, nullptr);
}

// Alt combinations and F10 arrive as system keys; their key-down actions fire like any other.
void PlayFRAME::OnSysKeyDown(UINT virtualKey) {
  if (!input.on) return;
  input.lastKey = int32_t(virtualKey);
  FeedbackSCRIPT* action;
  PlayPAGE* page;
  if (MatchEvent(kEventSysKeyDown, virtualKey, nullptr, &action, nullptr, &page)) RunEventAction(action, page, nullptr);
}

void PlayFRAME::OnSysKeyUp(UINT virtualKey) {
  if (!input.on) return;
  FeedbackSCRIPT* action;
  PlayPAGE* page;
  if (MatchEvent(kEventSysKeyUp, virtualKey, nullptr, &action, nullptr, &page)) RunEventAction(action, page, nullptr);
}

BOOL PlayFRAME::OnCommand(WPARAM wParam) {
  FeedbackSCRIPT* action;
  PlayPAGE* page;
  // Menu commands run without asking input.on, unlike the keys and mouse buttons. The low word
  // holds the command number, and TRUE is returned whether or not an item matched.
  if (MatchEvent(kEventMenuCommand, uint32_t(LOWORD(wParam)), nullptr, &action, nullptr, &page)) RunEventAction(action, page, nullptr);
  return TRUE;
}
