// Per-tick motion and life cycle of the shown objects: motions along tracks and in place, the
// orbit of rotate steps, the hold emphasis (blinking, inverting, corner marks), the end of a
// limited hold and the end of a disappearance. Every position is computed from the elapsed
// time, so the picture does not depend on how many ticks ran.

#include <cmath>

#include "media/medialayer.h"
#include "model/actions.h"
#include "model/settings.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"
#include "shapes/moving_track.h"
#include "shapes/shaperect.h"

namespace {

// The signed reading of the 32-bit difference survives a wrap of the tick counter: now 5 and since
// 0xFFFFFFFB give 10. A start that still lies ahead gives a negative result, which the motion
// steps take as not yet begun.
int64_t Elapsed(uint32_t now, uint32_t since) { return int32_t(now - since); }

void Mark(PlayFRAME* f, const RECT& r, RECT* acc) {
  if (IsRectEmpty(r)) return;
  f->AddDirtyRect(r);
  if (acc) *acc = UnionRect(*acc, r);
}

// Shape coordinates hold eight units to a pixel, so positions are divided by 8 here and offsets
// multiplied by 8 on the way back.
POINT CentrePixels(DrawOBJ* shape) {
  const POINT c = shape->GetCenter();
  return {c.x / 8, c.y / 8};
}

// Turns a shape by `delta` radians about its own centre.
void TurnShape(PlayNODE* node, DrawOBJ* shape, double delta) {
  if (delta == 0) return;
  if (node->ClassCode() == kClassShapeGROUP && (node->flags & kNodeDrawnDirect)) {
    shape->MoveTo(delta, 0);
  } else {
    const POINT c = shape->GetCenter();
    shape->Rotate(c.x, c.y, delta, 0, 0);
  }
}

// The four 30 x 30 squares of the corner marks around the pixel rectangle shrunk by 5.
enum { kTopRight, kBottomLeft, kTopLeft, kBottomRight };
// Each square touches a corner of the shrunk rectangle from outside. For pixels 100,100 to 200,200
// the corners lie at 105 and 195, and the top right square is 195,75 to 225,105.
RECT CornerSquare(const RECT& pixels, int which) {
  const int32_t l = pixels.left + 5, t = pixels.top + 5, r = pixels.right - 5, b = pixels.bottom - 5;
  switch (which) {
    case kTopRight: return {r, t - 30, r + 30, t};
    case kBottomLeft: return {l - 30, b, l, b + 30};
    case kTopLeft: return {l - 30, t - 30, l, t};
    default: return {r, b, r + 30, b + 30};
  }
}

// Phase 0 covers all four squares, phase 1 leaves out the top right one and phase 2 the bottom
// left one as well.
void MarkPhaseSquares(PlayFRAME* f, const RECT& pixels, int phase, RECT* acc) {
  static constexpr int kPhase0[] = {kTopRight, kBottomLeft, kTopLeft, kBottomRight};
  static constexpr int kPhase1[] = {kBottomLeft, kTopLeft, kBottomRight};
  static constexpr int kPhase2[] = {kTopLeft, kBottomRight};
  if (phase == 0)
    for (int s : kPhase0) Mark(f, CornerSquare(pixels, s), acc);
  else if (phase == 1)
    for (int s : kPhase1) Mark(f, CornerSquare(pixels, s), acc);
  else
    for (int s : kPhase2) Mark(f, CornerSquare(pixels, s), acc);
}

}  // namespace

// Moves the shape by the difference between where it is and where the elapsed time puts it. A
// result of 1 makes StepMovingObjects drop the motion, which also happens when there is no shape;
// 0 keeps it, including before its start time.
int PlayFRAME::StepMotion(PlayNODE* node, MoveINFO* motion, uint32_t now, RECT* rect) {
  DrawOBJ* shape = node ? node->GetShape() : nullptr;
  if (!shape || !motion) return 1;
  const int64_t t = Elapsed(now, motion->startTime);
  if (t < 0) return 0;
  // Taken before the shape moves and later joined with the new area, so the place it leaves is
  // repainted too.
  RECT area = GetNodeRedrawRect(node);
  const RECT pixels = NormalizedRect(shape->GetRectPixels());

  const int64_t D = motion->cycleMs > 0 ? motion->cycleMs : 1;
  const int64_t k = t / D, r = t % D, count = motion->repeatCount;
  // A repeat count of 0 or less never ends. With D 1000, count 3 and t 1300, k is 1 and r is 300:
  // mode 0 gives 1000, mode 1 gives 1300, mode 2 gives 300 and the default, running back, 700.
  // From t 3000 on they rest at 1000, 3000, 0 and 1000.
  const bool ended = count > 0 && k >= count;
  int64_t at;
  switch (motion->repeatMode) {
    case 0: at = ended || k > 0 ? D : t; break;
    case 1: at = ended ? D * count : t; break;
    case 2: at = ended ? 0 : r; break;
    default:
      // After the last cycle the object rests where that cycle ended.
      if (ended)
        at = (count % 2) ? D : 0;
      else
        at = (k % 2) ? D - r : r;
      break;
  }
  at = std::clamp<int64_t>(at, 0, 0xFFFFFFFF);

  // Without a track the target stays the shape's own centre, so the object can still spin in
  // place.
  POINT target = CentrePixels(shape);
  double heading = 0;
  if (motion->track && motion->track->count > 0)
    TrackPositionAt(&target, *motion->track, motion->speed, uint32_t(at), &heading);

  if (motion->rotateOption == kRotateWithTrack) {
    // The shape keeps its earlier turns, so just the change since the last step is applied.
    TurnShape(node, shape, heading - motion->lastAngle);
    motion->lastAngle = heading;
  } else if (motion->rotateOption == kRotateSpin) {
    // Spin follows the raw elapsed time rather than the cycle time, so it does not jump back when
    // a cycle restarts. The factor 0.001 turns milliseconds into seconds.
    const double angle = double(t) * motion->rotateSpeed * 0.001;
    TurnShape(node, shape, -(angle - motion->lastAngle));
    motion->lastAngle = angle;
  }

  // Read again after the turn, so that a centre shifted by turning is corrected by the same
  // offset.
  const POINT c = CentrePixels(shape);
  const int32_t dx = target.x - c.x, dy = target.y - c.y;
  if (dx || dy) shape->Offset(int32_t(int64_t(dx) * 8), int32_t(int64_t(dy) * 8));

  MciNODE* media = node->AsMedia();
  if (media && node->ClassCode() == kClassObjectANIMATE && media->device != kNoMediaDevice) {
    // Built from the rectangle measured before the turn, so the animation keeps its size while the
    // shape rotates.
    media->rectangle = {pixels.left + dx, pixels.top + dy, pixels.right + dx, pixels.bottom + dy};
  } else if (media && node->ClassCode() == kClassObjectMOVIE) {
    // A movie window follows the object once movies have windows of their own.
  } else if (!(node->flags & (kNodeDrawnDirect | kNodeNothingToDraw)) && (dx || dy || motion->rotateOption != kRotateNone)) {
    PrepareNodeBitmaps(node, false);
  }
  area = UnionRect(area, GetNodeRedrawRect(node));
  Mark(this, area, rect);
  return ended ? 1 : 0;
}

// Places the shape on a circle around another node's centre, which is read afresh so the orbit
// follows a moving centre. It reports the end with 1, also when the centre node is missing or
// parked. The rotation itself must not be null.
int PlayFRAME::StepCircularMotion(PlayNODE* node, RotateINFO* rotation, uint32_t now, RECT* rect) {
  DrawOBJ* shape = node ? node->GetShape() : nullptr;
  PlayNODE* centre = FindNodeById(rotation->centreNodeId);
  DrawOBJ* centreShape = centre && !(centre->flags & kNodeParked) ? centre->GetShape() : nullptr;
  if (!shape || !centreShape) return 1;
  const int64_t t = Elapsed(now, rotation->startTime);
  if (t < 0) return 0;
  const double a = double(t) * rotation->speed * 0.001;
  // With start angle 0, radius 100 and a speed of half pi per second, the shape is 100 pixels
  // along positive y from the centre after 1000 ms.
  const double th = rotation->startAngle + a;
  const POINT c = CentrePixels(centreShape);
  const POINT orbit{c.x + TruncToInt32(std::cos(th) * rotation->radius),
                    c.y + TruncToInt32(std::sin(th) * rotation->radius)};
  RECT area = GetNodeRedrawRect(node);
  TurnShape(node, shape, -(a - rotation->work[0]));
  const POINT own = CentrePixels(shape);
  const int32_t dx = orbit.x - own.x, dy = orbit.y - own.y;
  if (dx || dy) shape->Offset(int32_t(int64_t(dx) * 8), int32_t(int64_t(dy) * 8));
  if (!(node->flags & (kNodeDrawnDirect | kNodeNothingToDraw))) PrepareNodeBitmaps(node, false);
  area = UnionRect(area, GetNodeRedrawRect(node));
  Mark(this, area, rect);
  // Remembers the angle already applied, from which the next step works out its own share of the
  // turn.
  rotation->work[0] = a;
  return t > rotation->durationMs ? 1 : 0;
}

void PlayFRAME::StepMovingObjects(uint32_t now, RECT* rect) {
  auto step = [&](PlayNODE* n) {
    // A dragged object keeps its motion while its start time stands, so after the drag it
    // continues from where the elapsed time puts it.
    if (!n->motion || n == input.draggedNode) return;
    if (StepMotion(n, n->motion.get(), now, rect) == 1) n->motion.reset();
  };
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n)) step(n);
  for (MciNODE* n = media.animations.First(); n; n = MciLIST::Next(n)) step(n);
  for (MciNODE* n = media.flashObjects.First(); n; n = MciLIST::Next(n)) step(n);
}

// Takes objects from holding to disappearing and then to hidden, each stage timed from stateTime.
// Emphasis is worked out while an object holds and is cleared when its limited hold runs out.
void PlayFRAME::StepObjectStates(uint32_t now, RECT* rect) {
  constexpr uint32_t kEmphasis = kNodeBlinkedOff | kNodeBlinkedInverted | kNodeCornerMarks;
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n)) {
    ObjectSCRIPT* os = n->Script();
    const int64_t d = Elapsed(now, n->stateTime);
    if (n->state == kStateHolding) {
      const HoldSCRIPT* hold = os ? os->HoldScript.get() : nullptr;
      if (hold && hold->LimitTime && d >= n->stateDuration) {
        MciNODE* media = n->AsMedia();
        // The frame shown now stays as the still picture.
        if (media && n->ClassCode() == kClassObjectANIMATE) KeepShownFrame(media);
        const EnterSCRIPT* exit = os->ExitScript.get();
        n->state = kStateDisappearing;
        // Restarts the timer for the disappearance; the exit motion below takes the same start so
        // that both run together.
        n->stateTime = now;
        n->stateDuration = TenthsToMsAtLeast10(exit ? exit->During : 0);
        n->flags &= ~kEmphasis;
        if (exit && exit->NeedSound) PlaySettingSound(exit->Sound.get(), n->page, now);
        n->motion = PlayNODE::CreateMoveInfo(n, exit, true, ClientRect());
        if (n->motion) n->motion->startTime = n->stateTime;
        Mark(this, GetNodeRedrawRect(n), rect);
      } else if (hold && hold->Mode == kHoldEmphasised && d < n->stateDuration) {
        if (hold->FlashMode == kFlashBlink || hold->FlashMode == kFlashInvert) {
          const uint32_t flag = hold->FlashMode == kFlashBlink ? kNodeBlinkedOff : kNodeBlinkedInverted;
          // Saved before the drawn-direct flag is cleared, so that this change alone also causes a
          // redraw.
          const uint32_t before = n->flags;
          if (hold->FlashMode == kFlashInvert) n->flags &= ~uint32_t(kNodeDrawnDirect);
          // The flag is on from 0 to 299 ms, off from 300 to 599, and so on.
          if ((d / 300) % 2 == 0)
            n->flags |= flag;
          else
            n->flags &= ~flag;
          if (n->flags != before) Mark(this, GetNodeRedrawRect(n), rect);
        } else if (hold->FlashMode == kFlashCornerMarks) {
          DrawOBJ* shape = n->GetShape();
          const RECT pixels = shape ? NormalizedRect(shape->GetRectPixels()) : RECT{};
          // Phases last a third of a second and are split into ten steps. At d 500, d * 3 is 1500,
          // giving phase 1 and step 5.
          const int phase = int((d * 3 / 1000) % 3);
          const bool wasMarked = (n->flags & kNodeCornerMarks) != 0;
          // The squares of the former phase must be marked before markPhase is overwritten, or
          // those the new phase lacks would stay on the screen.
          if (wasMarked && phase != n->markPhase) MarkPhaseSquares(this, pixels, n->markPhase, rect);
          n->flags |= kNodeCornerMarks;
          n->markPhase = uint8_t(phase);
          n->markStep = uint8_t(((d * 3) % 1000) * 10 / 1000);
          n->markColour = hold->FlashColor;
          MarkPhaseSquares(this, pixels, phase, rect);
        }
      }
      if (MciNODE* media = n->AsMedia(); media && n->ClassCode() == kClassObjectANIMATE)
        Mark(this, media->rectangle, rect);
    } else if (n->state == kStateDisappearing && (n->flags & kNodeShown)) {
      // Taken before the shown flag goes, so that the last tick still repaints the place the
      // object occupied.
      const RECT area = GetNodeRedrawRect(n);
      if (d >= n->stateDuration) n->flags &= ~uint32_t(kNodeShown);
      Mark(this, area, rect);
    }
  }
}
