// The clock's tick and the painting of the player window through its back buffer.

#include <algorithm>

#include "media/medialayer.h"
#include "player/mediacall.h"
#include "model/corvanedoc.h"
#include "platform/gdi/memorydc.h"
#include "player/playerdc.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "player/transitions.h"
#include "media/imagecache.h"
#include "media/vectorimport.h"
#include "shapes/media_draw.h"
#include "shapes/picture_fill.h"
#include "text/text_objects.h"

namespace {

// Process-wide guards shared by every player window.
bool g_tickRunning = false;
// While this is set, OnPaint returns before BeginPaint, so the shared back-buffer work in
// PaintRect is not entered a second time from inside itself.
bool g_painting = false;

// IntersectRect reports false when either rectangle is empty, so a node whose redraw rectangle is
// empty never passes this test.
bool Meets(const RECT& a, const RECT& b) {
  RECT r;
  return IntersectRect(&r, a, b);
}

// Whether a stored object has anything to draw (the rule behind flag 0x800).
bool ObjectDraws(uint16_t code, ScriptBASE* raw) {
  auto* shape = raw ? raw->AsDrawOBJ() : nullptr;
  switch (code) {
    case kClassShapeTxtFRAME:
    case kClassGraphTEXT:
    case kClassShapeIMAGE:
    case kClassObjectANIMATE:
    case kClassShapeBUTTON:
    case kClassObjectFRAME: return true;
    case kClassObjectSOUND: return false;
    // A movie counts as drawing only when it can be overlaid and its image is not hidden; a failed
    // cast counts as nothing to draw.
    case kClassObjectMOVIE: {
      auto* movie = dynamic_cast<ObjectANIMATE*>(raw);
      return movie && movie->CanOverlay && !movie->HideImage;
    }
    // One drawing member is enough, and nested groups are searched the same way. A group with no
    // list or no members draws nothing.
    case kClassShapeGROUP: {
      ObjectLIST* list = raw ? raw->GroupObjectList(false) : nullptr;
      if (!list) return false;
      for (LayoutOBJECT* n = list->First(); n; n = LayoutLIST::Next(n))
        if (auto* o = dynamic_cast<ObjectNODE*>(n); o && ObjectDraws(o->classCode, o->GetShapeRaw())) return true;
      return false;
    }
    // Other shapes draw through their pen, their end setting or their fill; with none of the three
    // there is nothing to see.
    default: {
      if (!shape) return false;
      FillSTRUCT* fill = shape->GetFill();
      return shape->GetPenWidth() > 0 || shape->GetEnd() != 0 || (fill && fill->Type != kFillNone);
    }
  }
}

// These classes are refused by both tests below, whatever their fill is.
bool NeverDirectOrThrough(uint16_t code) {
  return code == kClassShapeTxtFRAME || code == kClassShapeIMAGE || code == kClassObjectANIMATE || code == kClassShapeBUTTON;
}

// Decides whether DrawNode may run the shape's own drawing code instead of blitting cached
// bitmaps. A group qualifies only if every member does, and an empty one qualifies.
bool ObjectDrawnDirect(uint16_t code, ScriptBASE* raw) {
  if (NeverDirectOrThrough(code)) return false;
  if (code == kClassShapeLINE || code == kClassShapePolyLINE) return true;
  if (code == kClassShapeGROUP) {
    ObjectLIST* list = raw ? raw->GroupObjectList(false) : nullptr;
    if (!list) return true;
    for (LayoutOBJECT* n = list->First(); n; n = LayoutLIST::Next(n))
      if (auto* o = dynamic_cast<ObjectNODE*>(n); o && !ObjectDrawnDirect(o->classCode, o->GetShapeRaw())) return false;
    return true;
  }
  auto* shape = raw ? raw->AsDrawOBJ() : nullptr;
  FillSTRUCT* fill = shape ? shape->GetFill() : nullptr;
  // A solid fill still allows direct drawing, while ObjectClickThrough accepts only a missing or
  // empty fill. A solid shape is therefore drawn direct but still catches clicks.
  return !fill || fill->Type == kFillNone || fill->Type == kFillSolid;
}

// Follows the same pattern as ObjectDrawnDirect, but sounds always pass and lines get no special
// treatment, so a line with a fill is not click-through.
bool ObjectClickThrough(uint16_t code, ScriptBASE* raw) {
  if (code == kClassObjectSOUND) return true;
  if (NeverDirectOrThrough(code)) return false;
  if (code == kClassShapeGROUP) {
    ObjectLIST* list = raw ? raw->GroupObjectList(false) : nullptr;
    if (!list) return true;
    for (LayoutOBJECT* n = list->First(); n; n = LayoutLIST::Next(n))
      if (auto* o = dynamic_cast<ObjectNODE*>(n); o && !ObjectClickThrough(o->classCode, o->GetShapeRaw())) return false;
    return true;
  }
  auto* shape = raw ? raw->AsDrawOBJ() : nullptr;
  FillSTRUCT* fill = shape ? shape->GetFill() : nullptr;
  return !fill || fill->Type == kFillNone;
}

// The caller owns the returned bitmap and must free it with DeleteObject. A missing or empty
// surface gives null, which DrawNode takes as a reason to draw directly.
HBITMAP SurfaceToBitmap(const MaskBITMAP& surface) {
  return surface && !surface->empty() ? platform::CreateBitmapFromSurface(*surface) : nullptr;
}

// Draws an upright cross and a diagonal one that change in opposite directions as step goes from 0
// to 10. In a 30 pixel square, step 4 gives a = c = 6: the upright arms stop 6 pixels short of the
// edges and the diagonals reach 6 pixels from the centre. At step 0 only the upright cross has
// length, at step 10 only the diagonal one.
void DrawStarMark(HDC dc, const RECT& square, COLORREF colour, int step) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour & 0x00FFFFFF);
  HGDIOBJ old = SelectObject(dc, pen);
  const int a = step * (square.bottom - square.top) / 20, c = step * (square.right - square.left) / 20;
  const int cx = (square.left + square.right) / 2, cy = (square.top + square.bottom) / 2;
  MoveToEx(dc, square.left + c, cy, nullptr);
  LineTo(dc, square.right - c, cy);
  MoveToEx(dc, cx, square.top + a, nullptr);
  LineTo(dc, cx, square.bottom - a);
  MoveToEx(dc, cx - c, cy - a, nullptr);
  LineTo(dc, cx + c, cy + a);
  MoveToEx(dc, cx - c, cy + a, nullptr);
  LineTo(dc, cx + c, cy - a);
  // The pen has to leave the DC before it is deleted, since GDI objects must not be deleted while
  // selected.
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// Gives the area a node can touch on screen, which DrawNodesInRect uses to skip nodes. An empty
// result means the node is not painted at all.
RECT PlayFRAME::GetNodeRedrawRect(PlayNODE* node) const {
  DrawOBJ* shape = node ? node->GetShape() : nullptr;
  if (!shape) return RECT{};
  if ((node->flags & kNodeNothingToDraw) && !(node->flags & kNodeCornerMarks)) return RECT{};
  RECT r = shape->GetBoundsPixels();
  // DrawNode insets the marks' anchor by 5 pixels and draws 30 pixel squares outward from it, so
  // they reach 25 pixels beyond the box. Change this margin together with those numbers, or marks
  // will be cut off or leave traces.
  if (node->flags & kNodeCornerMarks) r = {r.left - 25, r.top - 25, r.right + 25, r.bottom + 25};
  return r;
}

void PlayFRAME::TogglePause() {
  const uint32_t tick = GetTickCount();
  if (!clock.play.paused) {
    // The input state is saved rather than assumed, so that resuming brings back input that was
    // already off before the pause.
    input.savedOn = input.on;
    input.on = 0;
    clock.play.Pause(tick);
    for (MciNODE* s : media.channels)
      if (s && s->device != kNoMediaDevice) MediaCallOk([&] { MediaPauseSound(s->device); });
    PauseAnimations(true);
    RefreshRect(ClientRect());
  } else {
    input.on = input.savedOn;
    clock.play.Resume(tick);
    for (MciNODE* s : media.channels)
      if (s && s->device != kNoMediaDevice) MediaCallOk([&] { MediaResumeSound(s->device); });
    PauseAnimations(false);
    // The clock must be resumed before this call, because OnTick returns at once while paused.
    OnTick();
  }
}

// Runs one step of play: conditions, animations, timed links and events, then queued commands, and
// finally one synchronous repaint of everything that became dirty. It does nothing when paused,
// before the title starts, or when the next tick is not yet due.
LRESULT PlayFRAME::OnTick() {
  if (clock.play.paused || !title.started) return 0;
  const uint32_t now = GetPlayTime();
  if (!TickIsDue(now, &clock.lastTick)) return 0;
  // The guard covers the whole process, so a tick arriving while another is running, even in
  // another player window, is dropped instead of nested.
  if (g_tickRunning) return 0;
  g_tickRunning = true;
  FreeRemovedNodes(nullptr);
  UpdateObjectConditions();
  RECT rect{};
  StepAnimations(now, &rect);
  CheckTimedPageLinks(now);
  CheckTimedEvents(now);
  RunCommandQueue();
  // The animated area joins the dirty list only now, after events and commands have run, so the
  // single union below covers their changes as well.
  if (!IsRectEmpty(rect)) AddDirtyRect(rect);
  const RECT area = paint.dirty.UnionInClient(ClientRect());
  // RefreshRect paints before it returns, and PaintRect reads this value, so the picture shows the
  // same moment the animations were stepped to. It goes back to zero afterwards so that other
  // paints use the current play time.
  clock.paintTime = now;
  RefreshRect(area);
  clock.paintTime = 0;
  ClearDirtyRects();
  // The time taken at the start of the tick is stored, so the work done during the tick counts
  // towards the next interval.
  clock.lastTick = int32_t(now);
  g_tickRunning = false;
  return 0;
}

// Passes one time and one rectangle through all the steps. OnTick hands in an empty rectangle and
// repaints whatever area it holds on return; the media idle call and the sound start contribute no
// area.
void PlayFRAME::StepAnimations(uint32_t t, RECT* rect) {
  if (pages.entering) StepEnterPage(t, rect);
  if (pages.leaving) StepLeavePage(t, rect);
  MediaIdle();
  // Sounds opened in their channels whose start time has come.
  StartDueSounds(t);
  PollAnimObjects(rect);
  StepMovingObjects(t, rect);
  StepObjectStates(t, rect);
  StepEffects(t, rect);
}

void PlayFRAME::RefreshRect(const RECT& r) {
  // The window check matters because InvalidateRect with a null handle would invalidate every
  // window on the desktop.
  if (IsRectEmpty(r) || !window_) return;
  // No background erase is requested, since PaintRect fills the background in the back buffer and
  // erasing on screen would flicker.
  InvalidateRect(window_, &r, FALSE);
  // UpdateWindow sends WM_PAINT straight to the window procedure instead of waiting for the
  // message queue, which OnTick relies on for its paint time.
  UpdateWindow(window_);
}

void PlayFRAME::OnPaint() {
  if (g_painting) return;
  g_painting = true;
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window_, &ps);
  PaintRect(dc, ps.rcPaint);
  EndPaint(window_, &ps);
  g_painting = false;
}

// Composes the area in the back buffer from bottom to top: background, next page's background,
// nodes, leaving page, entering page. The result is then copied to target, or straight to the
// window's surface when target is null.
void PlayFRAME::PaintRect(HDC target, const RECT& rect) {
  RECT area;
  if (!paint.backDC || !IntersectRect(&area, rect, ClientRect())) return;
  const ImageResolverSCOPE resolver(title.document);
  const FillPictureDocumentSCOPE fillPictures(title.document);
  const uint32_t t = clock.paintTime ? clock.paintTime : GetPlayTime();
  HRGN clip = CreateRectRgnIndirect(&area);
  SelectClipRgn(paint.backDC, clip);
  // SelectClipRgn works on a copy of the region, so the handle can be deleted right away.
  DeleteObject(clip);
  // The earlier image clip is kept and put back at the end, so any new early return after this
  // point must restore it too.
  const RECT* previousClip = SetImageClipRect(&area);
  FillRect(paint.backDC, &area, paint.backgroundBrush);
  // Copies the whole bitmap at its own size; the clip region set above confines it to the area
  // being painted.
  auto blitBitmap = [&](HBITMAP bitmap, int x, int y) {
    MemoryDC memory(paint.backDC, bitmap);
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    BitBlt(paint.backDC, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
  };
  if (pages.nextBackground) blitBitmap(pages.nextBackground, 0, 0);
  const bool wholeEntering =
      pages.entering && pages.entering->option == kSequenceWholePage && pages.entering->pageImage;
  // When a whole page enters over a snapshot, that snapshot is blitted over everything further
  // down, so drawing the nodes here would be wasted.
  if (!(wholeEntering && pages.entering->background))
    DrawNodesInRect(paint.backDC, area, t,
                    pages.entering && pages.entering->background && pages.entering->option > kSequenceWholePage);
  const bool wholeLeaving = pages.leaving && pages.leaving->option == kSequenceWholePage && pages.leaving->pageImage;
  const bool enteringOverSnapshot = pages.entering && pages.entering->background;
  // An entering page drawn at once over the whole of the leaving one hides it anyway.
  const bool leavingCovered = wholeEntering && wholeLeaving &&
                              DispModeKind(pages.entering->effect) == kDispKindImmediate &&
                              EqualRect(UnionRect(pages.entering->bounds, pages.leaving->bounds), pages.entering->bounds);
  // The leaving page is painted first so that the entering one lies on top. It is left out when a
  // snapshot is in use or when the entering page would cover it completely.
  if ((wholeLeaving && !enteringOverSnapshot && !leavingCovered) || wholeEntering) {
    HDC source = CreateCompatibleDC(paint.backDC);
    if (wholeLeaving && !enteringOverSnapshot && !leavingCovered)
      PaintPageTransition(paint.backDC, source, t, *pages.leaving, true);
    if (wholeEntering) {
      if (pages.entering->background) blitBitmap(pages.entering->background, 0, 0);
      PaintPageTransition(paint.backDC, source, t, *pages.entering, false);
    }
    DeleteDC(source);
  }
  if (target) {
    SelectClipRgn(paint.backDC, nullptr);
    BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, paint.backDC, area.left,
           area.top, SRCCOPY);
  } else if (platform::Surface* s = platform::GetWindowSurface(window_)) {
    // The surface may be smaller than the client area, so the copy is clamped to it. With an area
    // ending at 800 and a surface 640 wide, x2 becomes 640; if nothing remains, the x1 < x2 test
    // stops the loop.
    const int x1 = std::max<int>(area.left, 0), x2 = std::min<int>(area.right, s->width());
    for (int y = std::max<int>(area.top, 0); y < std::min<int>(area.bottom, s->height()) && x1 < x2; ++y)
      std::copy(paint.backSurface.row(y) + x1, paint.backSurface.row(y) + x2, s->row(y) + x1);
  }
  SelectClipRgn(paint.backDC, nullptr);
  SetImageClipRect(previousClip);
}

// Paints the shown nodes in list order, which makes later nodes cover earlier ones. With
// enteringBackground set, a snapshot stands in for the nodes listed before the entering page's
// first node.
void PlayFRAME::DrawNodesInRect(HDC buffer, const RECT& area, uint32_t t, bool enteringBackground) {
  bool snapshotDrawn = !enteringBackground;
  auto drawSnapshot = [&] {
    MemoryDC memory(buffer, pages.entering->background);
    BitBlt(buffer, area.left, area.top, area.right - area.left, area.bottom - area.top, memory, area.left, area.top,
           SRCCOPY);
    snapshotDrawn = true;
  };
  for (PlayNODE* node = nodes.objects.First(); node; node = PlayLIST::Next(node)) {
    if (!snapshotDrawn) {
      // For nodes A and B of the old page followed by C of the entering page, A and B are skipped,
      // the snapshot is drawn, then C. This test comes before the visibility test, so a hidden C
      // still brings in the snapshot.
      if (node->page != pages.entering->page) continue;
      drawSnapshot();
    }
    DrawOBJ* shape = node->GetShape();
    if (!shape || !(node->flags & kNodeShown)) continue;
    if (!Meets(GetNodeRedrawRect(node), area)) continue;
    PaintObjectTransition(buffer, node, t);
  }
  // An entering page without any node in the list never triggers the snapshot in the loop, so it
  // is drawn here.
  if (!snapshotDrawn && pages.entering && pages.entering->background) drawSnapshot();
}

// Draws one node with its box moved to x, y, which lets the same code serve the window buffer and
// page images with another origin. A brush selects the patterned blits, and kPictureOwnSize for
// either dimension means the shape's own width and height.
void PlayFRAME::DrawNode(HDC buffer, int x, int y, int w, int h, PlayNODE* node, HBRUSH brush) {
  if (node->flags & kNodeBlinkedOff) return;
  DrawOBJ* shape = node->GetShape();
  if (!shape) return;
  SetBkMode(buffer, OPAQUE);
  SetBkColor(buffer, 0xFFFFFF);
  SetTextColor(buffer, 0);
  const uint16_t code = node->ClassCode();
  const RECT box = NormalizedRect(shape->GetRectPixels());
  const bool ownSize = w == kPictureOwnSize || h == kPictureOwnSize;
  if (ownSize) {
    w = box.right - box.left;
    h = box.bottom - box.top;
  }
  // The shift from the shape's stored place to the requested one. A box at left 40 drawn at x 100
  // gives dx 60, and everything placed by shape coordinates below must add it.
  const int dx = x - box.left, dy = y - box.top;
  platform::Surface* surface = platform::SurfaceOfDC(buffer);
  bool drewMask = false;
  if (!(node->flags & kNodeNothingToDraw) && code != kClassObjectSOUND && code != kClassObjectFLASH) {
    if (code == kClassObjectANIMATE) {
      MciNODE* media = node->AsMedia();
      if (media && media->device != kNoMediaDevice) {
        // Drawn where the node is drawn into this buffer (a page image has its own origin).
        const RECT at{x, y, x + w, y + h};
        MediaCallOk([&] {
          MediaSetAnimRect(media->device, media->kind, at);
          MediaUpdateAnim(media->device, media->kind, buffer, at);
        });
      } else if (auto* anim = dynamic_cast<ObjectANIMATE*>(shape); anim && anim->stillImage) {
        DrawCachedImage(buffer, x, y, w, h, anim->stillImage, anim->Transparent, 0, brush, 0, 0, kPictureOwnSize,
                        kPictureOwnSize);
      }
      if (media) media->rectangle = RECT{};
    } else if (auto* picture = dynamic_cast<ShapeIMAGE*>(shape); picture && code == kClassShapeIMAGE) {
      // The product is computed in 64 bits because 50000 by 50000 already overflows an int. Opaque
      // pictures over the limit are loaded from their file at each draw instead of being held as
      // an image.
      if (int64_t(w) * h > kMaxCachedPicturePixels && !picture->Transparent) {
        if (surface) {
          PlayerDC engine(surface, buffer);
          LoadImageToDC(&engine, RECT{x, y, x + w, y + h}, picture->FileName);
        }
      } else if (picture->image) {
        DrawCachedImage(buffer, x, y, w, h, picture->image, picture->Transparent, 0, brush, 0, 0, kPictureOwnSize,
                        kPictureOwnSize);
        drewMask = picture->Transparent && picture->image->mask;
      }
    } else if (auto* button = dynamic_cast<ShapeBUTTON*>(shape); button && button->UseImage) {
      // Only state 1 shows the pressed face; all other states use the up image.
      ImageBuffNODE* face = button->CurState == 1 ? button->downImage : button->upImage;
      if (face) DrawCachedImage(buffer, x, y, w, h, face, 0, 0, brush, 0, 0, kPictureOwnSize, kPictureOwnSize);
    } else if ((!brush && (node->flags & kNodeDrawnDirect) && ownSize) || !node->colourBitmap || !node->maskBitmap) {
      // Drawn straight through the engine (also while no cached bitmaps could be made).
      if (surface) {
        PlayerDC engine(surface, buffer);
        RECT clipBox{};
        // The engine gets the surface itself, so the DC's clipping is handed over explicitly.
        // GetClipBox yields only the bounding rectangle, so a more complex clip region is widened
        // to its box.
        if (GetClipBox(buffer, &clipBox) != RGN_ERROR) engine.SetClipArea(clipBox);
        const int32_t oldMin = GetMinPenWidth();
        SetMinPenWidth(1);
        // Shape coordinates run at eight units to the pixel, so a dx of 3 moves the shape by 24.
        // The same amount must be taken off after drawing, because this is the node's own shape
        // and the shift would otherwise add up with each paint.
        if (dx || dy) shape->Offset(dx * 8, dy * 8);
        shape->Draw(&engine, 0, 0);
        if (dx || dy) shape->Offset(-dx * 8, -dy * 8);
        SetMinPenWidth(oldMin);
      }
    } else {
      MemoryDC colourDc(buffer, node->colourBitmap), maskDc(buffer, node->maskBitmap);
      // The cached bitmaps cover the drawing bounds, which can differ from the box, and are
      // blitted unscaled; w and h have no effect in this branch.
      const RECT bounds = shape->GetBoundsPixels();
      const int bx = bounds.left + dx, by = bounds.top + dy;
      const int bw = bounds.right - bounds.left, bh = bounds.bottom - bounds.top;
      // The brush must be selected into the buffer because the raster codes used with it take the
      // pattern as a third input.
      HGDIOBJ oldBrush = brush ? SelectObject(buffer, brush) : nullptr;
      // XOR, AND, XOR puts the shape on the buffer without a temporary copy. With background 0x5A
      // and colour 0x3C the first step gives 0x66; a mask of 0xFF keeps it and the last XOR
      // restores 0x5A, while a mask of 0x00 clears it and the last XOR leaves 0x3C. The order of
      // the three blits cannot change.
      BitBlt(buffer, bx, by, bw, bh, colourDc, 0, 0, brush ? 0xA60706 : SRCINVERT);
      BitBlt(buffer, bx, by, bw, bh, maskDc, 0, 0, brush ? 0xA803A9 : SRCAND);
      BitBlt(buffer, bx, by, bw, bh, colourDc, 0, 0, brush ? 0xA60706 : SRCINVERT);
      if (brush) SelectObject(buffer, oldBrush);
      // Blinking is done through the mask here, and drewMask then stops the plain inversion of the
      // whole rectangle further down.
      if (node->flags & kNodeBlinkedInverted) BitBlt(buffer, bx, by, bw, bh, maskDc, 0, 0, 0x990066);
      drewMask = true;
    }
    if ((node->flags & kNodeBlinkedInverted) && !drewMask) PatBlt(buffer, x, y, w, h, DSTINVERT);
  }
  // This stands outside the block above, so a running movie is updated even when its node is
  // flagged as having nothing to draw. The corner marks come later and end up on top.
  if (code == kClassObjectMOVIE)
    if (MciNODE* media = node->AsMedia(); media && media->state == kMediaStarted && media->device != kNoMediaDevice)
      MediaUpdateAnim(media->device, media->kind, buffer, RECT{x, y, x + w, y + h});
  if (node->flags & kNodeCornerMarks) {
    const RECT r{box.left + dx + 5, box.top + dy + 5, box.right + dx - 5, box.bottom + dy - 5};
    const COLORREF c = COLORREF(node->markColour);
    switch (node->markPhase) {
      case 0: DrawStarMark(buffer, {r.right, r.top - 30, r.right + 30, r.top}, c, node->markStep); break;
      case 1: DrawStarMark(buffer, {r.left - 30, r.bottom, r.left, r.bottom + 30}, c, node->markStep); break;
      default:
        DrawStarMark(buffer, {r.left - 30, r.top - 30, r.left, r.top}, c, node->markStep);
        // The opposite corner runs the animation backwards: at step 3 the first star is drawn with
        // 3 and this one with 7.
        DrawStarMark(buffer, {r.right, r.bottom, r.right + 30, r.bottom + 30}, c, 10 - node->markStep);
        break;
    }
  }
}

// Recomputes the flags that painting and mouse handling depend on from the node's stored copy. A
// visible value of 1 shows the node, 0 hides it, and any other value leaves its visibility alone.
void PlayFRAME::ClassifyNode(PlayNODE* node, int visible) {
  const uint16_t code = node->ClassCode();
  ScriptBASE* raw = node->copy ? node->copy->GetShapeRaw() : nullptr;
  // Cleared first because the code below only sets these flags; kNodeShown is left out so that it
  // survives when visible is neither 0 nor 1.
  node->flags &= ~(kNodeNothingToDraw | kNodeDrawnDirect | kNodeClickThrough | kNodeHasMouseAction);
  if (!ObjectDraws(code, raw)) node->flags |= kNodeNothingToDraw;
  else if (ObjectDrawnDirect(code, raw)) node->flags |= kNodeDrawnDirect;
  if (ObjectClickThrough(code, raw)) node->flags |= kNodeClickThrough;
  if (visible == 1) node->flags |= kNodeShown;
  else if (visible == 0) node->flags &= ~kNodeShown;
  if (ObjectSCRIPT* s = node->Script()) {
    // Right button release and double click count as mouse actions only for buttons.
    if (s->LBDown || s->LBUp || s->LBDbClk || s->RBDown || s->CursorEnter || s->CursorOuter || s->DragDrop ||
        (code == kClassShapeBUTTON && (s->RBUp || s->RBDbClk)))
      node->flags |= kNodeHasMouseAction;
    // The condition is compiled once and then kept, so calling this again does not replace an
    // existing one.
    if (!node->condition && !s->InterActCondition.empty())
      node->condition = CompileCondition(s->InterActCondition, node->object ? node->object->name : std::string(),
                                         kTextInCondition);
  }
}

// Gets ready what DrawNode needs: a picture's image, a button's faces, or the mask and colour
// bitmaps. With keep set, whatever already exists is reused; otherwise it is released and made
// again.
void PlayFRAME::PrepareNodeBitmaps(PlayNODE* node, bool keep) {
  if (node->flags & kNodeNothingToDraw) return;
  DrawOBJ* shape = node->GetShape();
  if (!shape) return;
  const uint16_t code = node->ClassCode();
  if (auto* picture = dynamic_cast<ShapeIMAGE*>(shape); picture && code == kClassShapeIMAGE) {
    if (keep && picture->image) return;
    // The old image is released before the purge so that it no longer counts as used by this node
    // when the cache is cleared, ahead of loading the new one.
    picture->ReleaseImage();
    PictureCache().PurgeUnused();
    picture->AcquireImage(title.document);
    return;
  }
  // Unlike the picture branch this does not return, so a button with images goes on to get mask
  // bitmaps as well.
  if (auto* button = dynamic_cast<ShapeBUTTON*>(shape); button && button->UseImage) {
    if (!(keep && button->upImage)) {
      button->ReleaseImages();
      PictureCache().PurgeUnused();
      button->AcquireImages(title.document);
    }
  }
  if (keep && node->colourBitmap && node->maskBitmap) return;
  // Pictures inside the group have to be acquired before BuildMasks draws the members.
  if (code == kClassShapeGROUP) GroupAcquireImages(shape, title.document);
  const ImageResolverSCOPE resolver(title.document);
  const FillPictureDocumentSCOPE fillPictures(title.document);
  // Pictures drawn into the shape that are not where they are named are looked for in the
  // title's picture folder.
  const SearchFolderSCOPE searchFolder(
      title.document ? title.document->ResolveMediaPath(kMediaFolderPicture, "*.*") : std::string());
  const int32_t oldMin = GetMinPenWidth();
  SetMinPenWidth(1);
  if (node->colourBitmap) DeleteObject(node->colourBitmap);
  if (node->maskBitmap) DeleteObject(node->maskBitmap);
  // Both handles are cleared before rebuilding, so if a surface comes back empty the node holds
  // null rather than a deleted bitmap, and DrawNode falls back to direct drawing.
  node->colourBitmap = node->maskBitmap = nullptr;
  MaskBITMAP andMask, orMask;
  // The AND mask becomes maskBitmap and the OR mask colourBitmap, the pair that DrawNode combines.
  // The minimum pen width of 1 matches the one used for direct drawing.
  shape->BuildMasks(&andMask, &orMask, 0);
  node->maskBitmap = SurfaceToBitmap(andMask);
  node->colourBitmap = SurfaceToBitmap(orMask);
  SetMinPenWidth(oldMin);
}
