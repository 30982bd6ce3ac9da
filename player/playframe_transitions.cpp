// The painters of page and object transitions: the effect of the record or node at the frame's
// play time, through its generator (player/transitions.h).

#include <algorithm>
#include <tuple>
#include <vector>

#include "model/corvanedoc.h"
#include "player/effect_blit.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "player/transition_paint.h"
#include "player/transitions.h"
#include "media/imagecache.h"
#include "shapes/shape_media.h"

namespace {

// The elapsed time of a running effect, kept in [0, D]: a paint may arrive between the effect's
// end and the tick that retires it (a > D), or before its start (a < 0); a kind-3 generator
// would then give negative sizes and draw mirrored outside the area.
int32_t ClampElapsed(int64_t a, int32_t duration) { return int32_t(std::clamp<int64_t>(a, 0, duration)); }

// Joins rectangles that share both vertical (or both horizontal) edges and touch or overlap
// along the other axis. Every raster operation of the effect blits gives the same pixel however
// often it is applied from the same place of the picture, so the fewer, joined rectangles copy
// the same pixels as the generator's cells at a fraction of the blits.
void JoinAlong(std::vector<RECT>* rects, bool vertical) {
  if (rects->size() < 2) return;
  auto key = [vertical](const RECT& r) {
    return vertical ? std::tuple(r.left, r.right, r.top, r.bottom) : std::tuple(r.top, r.bottom, r.left, r.right);
  };
  std::sort(rects->begin(), rects->end(), [&](const RECT& a, const RECT& b) { return key(a) < key(b); });
  size_t out = 0;
  for (size_t i = 1; i < rects->size(); ++i) {
    RECT& last = (*rects)[out];
    const RECT& r = (*rects)[i];
    if (vertical && r.left == last.left && r.right == last.right && r.top <= last.bottom) {
      last.bottom = std::max(last.bottom, r.bottom);
    } else if (!vertical && r.top == last.top && r.bottom == last.bottom && r.left <= last.right) {
      last.right = std::max(last.right, r.right);
    } else {
      (*rects)[++out] = r;
    }
  }
  rects->resize(out + 1);
}

// The rectangles of a kind-2 generator, joined, each copied by EffectBlitPiece. The list is kept
// between frames: a 60 x 60 grid names up to 3600 cells a frame.
void FillJoined(const DispModeDESC* row, int32_t a, int32_t D, const RECT& area, int32_t blockRate,
                const EffectBlitSOURCE& blit) {
  static thread_local std::vector<RECT> rects;
  rects.clear();
  row->fill(a, D, area, blockRate,
            [&](int32_t x, int32_t y, int32_t w, int32_t h) { rects.push_back(RECT{x, y, x + w, y + h}); });
  // Columns of cells first (the comets fill column by column), then rows of those, then the
  // columns the joined rows leave.
  JoinAlong(&rects, true);
  JoinAlong(&rects, false);
  JoinAlong(&rects, true);
  const EffectBlitSourceSCOPE source(blit);
  for (const RECT& r : rects) EffectBlitPiece(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

// The engine draws shapes clipped to the clip's bounding box only, so the node is drawn into a
// copy of the area first and copied back through the region.
void PlayFRAME::DrawNodeThroughRegion(HDC target, PlayNODE* node, const RECT& area, HRGN region, HBRUSH brush) {
  DrawOBJ* shape = node->GetShape();
  // Only the part of the area being painted is copied: a title's object may be far larger than
  // the window.
  RECT clipBox{}, visible{};
  if (!shape || GetClipBox(target, &clipBox) == RGN_ERROR || !IntersectRect(&visible, area, clipBox)) return;
  const int w = visible.right - visible.left, h = visible.bottom - visible.top;
  const RECT box = NormalizedRect(shape->GetRectPixels());
  platform::Surface copy(w, h, platform::MakePixel(255, 255, 255));
  HDC copyDc = platform::CreateSurfaceDC(&copy);
  BitBlt(copyDc, 0, 0, w, h, target, visible.left, visible.top, SRCCOPY);
  DrawNode(copyDc, box.left - visible.left, box.top - visible.top, kPictureOwnSize, kPictureOwnSize, node, brush);
  {
    const EffectClipSCOPE clip(target, region);
    BitBlt(target, visible.left, visible.top, w, h, copyDc, 0, 0, SRCCOPY);
  }
  DeleteDC(copyDc);
}

RECT PlayFRAME::PageTransitionArea(const EnterPAGE& record, bool leaving) const {
  if (!leaving) return record.bounds;
  // The leaving page's picture was taken of its bounds inside the window.
  RECT area{};
  IntersectRect(&area, record.bounds, ClientRect());
  return area;
}

void PaintEffectPicture(HDC target, HDC source, const RECT& area, int32_t a, int32_t D, int32_t effect, bool fade,
                        int32_t blockRate) {
  const int32_t W = area.right - area.left, H = area.bottom - area.top;
  a = ClampElapsed(a, D);
  const int32_t kind = DispModeKind(effect);
  const DispModeDESC* row = FindDispMode(effect);
  EffectBlitSOURCE blit{target, source, nullptr, nullptr, area.left, area.top};
  auto whole = [&] {
    const EffectBlitSourceSCOPE source(blit);
    EffectBlitPiece(area.left, area.top, W, H);
  };
  // An empty area, or none of the effect left: the whole picture at once.
  if (kind == kDispKindImmediate || a >= D || D <= 0 || W <= 0 || H <= 0) return whole();
  blit.brush = fade ? FadeBrushAt(a, D) : nullptr;
  switch (kind) {
    case kDispKindRegion: {
      HRGN region = row->region(a, D, area, blockRate);
      {
        const EffectClipSCOPE clip(target, region);
        whole();
      }
      if (region) DeleteObject(region);
      return;
    }
    case kDispKindFill:
      FillJoined(row, a, D, area, blockRate, blit);
      return;
    case kDispKindPieces: {
      const DispPiecePTR pieces(row->pieces(a, D, area, blockRate));
      if (!pieces) return;
      for (const DispPIECE& piece : pieces->pieces) {
        const ResolvedPIECE p = ResolvePiece(piece, area);
        const EffectClipSCOPE clip(target, piece.region);
        EffectBlitStretched(blit, p.x, p.y, p.width, p.height, p.sourceX, p.sourceY, p.sourceWidth, p.sourceHeight);
      }
      return;
    }
    default:
      return;  // kind 0: nothing until the duration is over
  }
}

void PlayFRAME::PaintPageTransition(HDC target, HDC source, uint32_t t, const EnterPAGE& record, bool leaving) {
  if (!record.pageImage || !target || !source) return;
  HGDIOBJ oldPicture = SelectObject(source, record.pageImage);
  const int32_t D = record.duration;
  int32_t a = ClampElapsed(int64_t(int32_t(t - record.startTime)), D);
  // Leaving runs the entering motion backward.
  if (leaving) a = D - a;
  PaintEffectPicture(target, source, PageTransitionArea(record, leaving), a, D, record.effect, record.fade != 0,
                     record.blockRate);
  SelectObject(source, oldPicture);
}

void PlayFRAME::PaintObjectTransition(HDC target, PlayNODE* node, uint32_t t) {
  DrawOBJ* shape = node->GetShape();
  if (!shape) return;
  RECT area = shape->GetBoundsPixels();
  const RECT box = NormalizedRect(shape->GetRectPixels());
  auto plain = [&] { DrawNode(target, box.left, box.top, kPictureOwnSize, kPictureOwnSize, node, nullptr); };
  if (node->state != kStateAppearing && node->state != kStateDisappearing) return plain();
  auto* picture = node->ClassCode() == kClassShapeIMAGE ? dynamic_cast<ShapeIMAGE*>(shape) : nullptr;
  const int64_t sinceStart = int32_t(t - node->stateTime);
  const bool appearing = node->state == kStateAppearing;
  if (sinceStart < 0) {
    if (!appearing) plain();
    return;
  }
  ObjectSCRIPT* os = node->Script();
  const EnterSCRIPT* setting = os ? (appearing ? os->EnterScript.get() : os->ExitScript.get()) : nullptr;
  const int32_t D = node->stateDuration;
  const int32_t effect = setting ? setting->Mode : 0;
  const int32_t kind = DispModeKind(effect);
  const int32_t a = ClampElapsed(appearing ? sinceStart : int64_t(D) - sinceStart, D);
  if (kind == kDispKindImmediate || a >= D || D <= 0) return plain();
  if (picture) {
    // A picture without its cached image draws nothing while its effect runs.
    if (!picture->image) return;
    if (picture->DispAttr == 0)
      area = RECT{box.left, box.top, box.left + picture->image->drawnWidth, box.top + picture->image->drawnHeight};
  }
  const int32_t W = area.right - area.left, H = area.bottom - area.top;
  if (W <= 0 || H <= 0) return plain();
  const DispModeDESC* row = FindDispMode(effect);
  HBRUSH brush = setting->Fade ? FadeBrushAt(a, D) : nullptr;
  const int32_t blockRate = setting->BlockRate;

  // The bitmaps kind-2 and kind-3 effects copy from: the cached image (with its mask when the
  // picture is transparent), else the shape's cached bitmap and mask.
  HBITMAP colour = nullptr, mask = nullptr;
  POINT origin{area.left, area.top};
  if (picture) {
    colour = picture->image->colour;
    mask = picture->Transparent ? picture->image->mask : nullptr;
    origin = POINT{box.left, box.top};
  } else {
    colour = node->colourBitmap;
    mask = node->maskBitmap;
  }
  switch (kind) {
    case kDispKindRegion: {
      HRGN region = row->region(a, D, area, blockRate);
      DrawNodeThroughRegion(target, node, area, region, brush);
      if (region) DeleteObject(region);
      return;
    }
    case kDispKindFill: {
      if (!colour) {
        // No cached bitmap to copy from: the same rectangles as a clip of the plain drawing.
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        row->fill(a, D, area, blockRate, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
          HRGN cell = CreateRectRgn(x, y, x + w, y + h);
          CombineRgn(region, region, cell, RGN_OR);
          DeleteObject(cell);
        });
        DrawNodeThroughRegion(target, node, area, region, brush);
        DeleteObject(region);
        return;
      }
      HDC pictureDc = CreateCompatibleDC(target), maskDc = mask ? CreateCompatibleDC(target) : nullptr;
      HGDIOBJ oldColour = SelectObject(pictureDc, colour), oldMask = mask ? SelectObject(maskDc, mask) : nullptr;
      const EffectBlitSOURCE blit{target, pictureDc, maskDc, brush, int(origin.x), int(origin.y)};
      FillJoined(row, a, D, area, blockRate, blit);
      SelectObject(pictureDc, oldColour);
      DeleteDC(pictureDc);
      if (maskDc) {
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
      }
      return;
    }
    case kDispKindPieces: {
      const DispPiecePTR pieces(row->pieces(a, D, area, blockRate));
      if (!pieces) return;
      HDC pictureDc = colour ? CreateCompatibleDC(target) : nullptr,
          maskDc = mask ? CreateCompatibleDC(target) : nullptr;
      HGDIOBJ oldColour = colour ? SelectObject(pictureDc, colour) : nullptr;
      HGDIOBJ oldMask = mask ? SelectObject(maskDc, mask) : nullptr;
      const EffectBlitSOURCE blit{target, pictureDc, maskDc, brush, int(origin.x), int(origin.y)};
      for (const DispPIECE& piece : pieces->pieces) {
        const ResolvedPIECE p = ResolvePiece(piece, area);
        const EffectClipSCOPE clip(target, piece.region);
        if (colour) {
          // The picture's top-left lies at the origin, the area's may lie inside it.
          const int ox = area.left - origin.x, oy = area.top - origin.y;
          EffectBlitStretched(blit, p.x, p.y, p.width, p.height, p.sourceX + ox, p.sourceY + oy, p.sourceWidth,
                              p.sourceHeight);
        } else if (p.width > 0 && p.height > 0) {
          // Drawn by the engine at the piece's place and size (no source rectangle to take).
          DrawNode(target, p.x, p.y, p.width, p.height, node, brush);
        }
      }
      if (pictureDc) {
        SelectObject(pictureDc, oldColour);
        DeleteDC(pictureDc);
      }
      if (maskDc) {
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
      }
      return;
    }
    default:
      return;  // kind 0: nothing until the duration is over
  }
}
