/*
 * Keeps a stack of clip paths for a drawing context and turns it into lists of writable spans for
 * each pixel row. A push stores the path in device units and narrows the clip rectangle; while all
 * paths are rectangles that rectangle is enough, otherwise the record is marked as needing a row
 * mask. Rows are computed on demand: GetClipRowSpans has ComputeClipRows scan a band of the first
 * path and intersect the later paths into it. The band's buffer lives from the first push to the
 * last pop, and a push or pop in between makes its rows stale.
 */
#include "graphics/core/clippath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"
#include "graphics/core/scanconv.h"
#include "graphics/core/workarena.h"

ClipBOUNDS g_clipBounds;

// Never called: their addresses tell the clip record's kind.
void ClipRectMarker(int, int, int, int, void*) {}
void ClipRowMask(int, int, int, int, void*) {}

namespace {

// 32768 bytes hold 8192 values, for example 2048 rows at a stride of 4.
constexpr uint32_t kSpanBlockBytes = 32768;
constexpr int kIntersectScratch = 640;  // values: 320 intervals

// An empty row range makes the next lookup compute its band again; the buffer itself stays.
void InvalidateRows(DeviceCONTEXT* dc) {
  dc->clipSpans.firstRow = -1;
  dc->clipSpans.endRow = -1;
}

bool AllRectangles(const ClipPathNODE* n) {
  for (; n; n = n->previous)
    if (!IsRectanglePath(n->points, n->types, n->count)) return false;
  return true;
}

// The types lie in the same allocation as the points, so a single free covers both.
void FreeNode(ClipPathNODE* node) {
  std::free(node->points);
  node->points = nullptr;
  node->types = nullptr;
  node->count = 0;
  delete node;
}

}  // namespace

// Accepts four corners with either the first side horizontal or the first side vertical, such as
// (0,0) (8,0) (8,8) (0,8). The closing side is implied, and the type of the first point is not
// checked.
bool IsRectanglePath(const POINT* p, const uint8_t* t, int count) {
  if (count != 4 || !t) return false;
  if (MaskedPathType(t, 1) != kPathLineTo || MaskedPathType(t, 2) != kPathLineTo || MaskedPathType(t, 3) != kPathLineTo)
    return false;
  return (p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x) ||
         (p[0].x == p[1].x && p[2].x == p[3].x && p[0].y == p[3].y && p[1].y == p[2].y);
}

// The result is the shared g_clipBounds, which the next call overwrites. An empty path gives a
// maximum below its minimum.
const ClipBOUNDS& GetPathBounds(const POINT* p, const uint8_t* t, int count) {
  ClipBOUNDS& b = g_clipBounds;
  if (count <= 0) {
    b = {0, -1, 0, -1};
    return b;
  }
  b = {p[0].x, p[0].x, p[0].y, p[0].y};
  auto add = [&](const POINT& q) {
    b.minX = std::min(b.minX, q.x);
    b.maxX = std::max(b.maxX, q.x);
    b.minY = std::min(b.minY, q.y);
    b.maxY = std::max(b.maxY, q.y);
  };
  for (int i = 1; i < count; ++i) {
    // Ten points describe three cubics that share their ends. A curve stays within the hull of its
    // control points, so these give a tighter box than the original controls without cutting the
    // curve. A cubic lacking its last points is taken point by point.
    if (t && t[i] == kPathCubicTo && i + 2 < count) {
      POINT ten[10];
      SplitCubicThirds(ten, p[i - 1], p[i], p[i + 1], p[i + 2]);
      for (const POINT& q : ten) add(q);
      i += 2;
    } else {
      add(p[i]);
    }
  }
  return b;
}

// Returns 1 when a level was added and 0 when memory ran out, with the stack as it was. Null
// points or a negative count still push an empty path, which blocks all drawing until it is
// popped.
int DeviceCONTEXT::PushClipPath(const POINT* points, const uint8_t* types, int count,
                                int fillRule, const FixedXFORM* mapping) {
  if (count < 0 || !points) count = 0;
  count = std::min(count, kMaxPathPoints);
  ClipPathNODE* node = new (std::nothrow) ClipPathNODE{};
  if (!node) return 0;
  // Eight bytes for each point and one for its type: 10 points put the types at offset 80. The
  // extra 9 keep the size above zero for an empty path.
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(count) * 9 + 9));
  if (!block) {
    delete node;
    return 0;
  }
  node->points = reinterpret_cast<POINT*>(block);
  node->types = block + size_t(count) * 8;
  node->count = count;
  node->fillRule = fillRule ? 1 : 0;
  if (count) std::memcpy(node->points, points, size_t(count) * sizeof(POINT));
  for (int i = 0; i < count; ++i) node->types[i] = MaskedPathType(types, i);
  if (mapping) {
    const int32_t m[4] = {mapping->m0, mapping->m1, mapping->m2, mapping->m3};
    MapPointsFixed(node->points, m, mapping->ox, mapping->oy, mapping->dx, mapping->dy, count);
  }
  if (transformKind != kTransformNone) TransformPoints(node->points, worldTransform, count);
  if (warpStack && count) {
    POINT* p = node->points;
    uint8_t* t = node->types;
    // Warping may change the number of points and may hand back another block, which then replaces
    // the node's own.
    int n = ApplyPointWarps(warpStack, &p, &t, count, 1, 1);
    if (p != node->points) {
      std::free(node->points);
      node->points = p;
      node->types = t;
    }
    node->count = count = n;
  }
  LogicalToDevice24(node->points, count);

  // A context without a clip record gets one of its own for the time paths are pushed.
  if (!clip) {
    ownedClip = static_cast<RectREGION*>(std::malloc(sizeof(RectREGION)));
    if (!ownedClip) {
      FreeNode(node);
      return 0;
    }
    InitRectRegion(ownedClip, 0, 0, width - 1, height - 1);
    clip = ownedClip;
  }
  if (clipDepth == 0) {
    clipSpans.buffer = static_cast<int32_t*>(std::malloc(kSpanBlockBytes));
    if (!clipSpans.buffer) {
      FreeNode(node);
      if (ownedClip) {
        std::free(ownedClip);
        ownedClip = nullptr;
        clip = nullptr;
      }
      return 0;
    }
    clipSpans.sizeBytes = kSpanBlockBytes;
  }

  RECT c;
  // Read before the record is overwritten below, so each level narrows the one beneath it.
  GetClipRect(&c, 0);
  const ClipBOUNDS& pb = GetPathBounds(node->points, node->types, count);
  int32_t l = PixelOf24(pb.minX), r = PixelOf24(pb.maxX), t = PixelOf24(pb.minY), b = PixelOf24(pb.maxY);
  if (count == 0 || r < c.left || c.right < l || b < c.top || c.bottom < t) {
    // A path that misses the clip leaves nothing writable, not even one pixel.
    node->left = node->top = 0;
    node->right = node->bottom = -1;
  } else {
    // The node keeps the narrowed rectangle so that a later pop can restore it: a clip of 0..99
    // and a path over 20..150 give 20..99.
    node->left = std::max<int32_t>(c.left, l);
    node->top = std::max<int32_t>(c.top, t);
    node->right = std::min<int32_t>(c.right, r);
    node->bottom = std::min<int32_t>(c.bottom, b);
  }
  clip->left = node->left;
  clip->top = node->top;
  clip->right = node->right;
  clip->bottom = node->bottom;
  if (clipDepth == 0) {
    firstClipNode = lastClipNode = node;
    clip->rowRoutine = kClipRectMarker;
  } else {
    node->previous = lastClipNode;
    lastClipNode->next = node;
    lastClipNode = node;
  }
  // One path that is no rectangle is enough to need the mask, and rectangles pushed on top of it
  // do not lift that.
  if (clip->rowRoutine != kClipRowMask && !IsRectanglePath(node->points, node->types, count))
    clip->rowRoutine = kClipRowMask;
  InvalidateRows(this);
  ++clipDepth;
  return 1;
}

void DeviceCONTEXT::PopClipPath() {
  if (clipDepth == 0 || !lastClipNode) return;
  --clipDepth;
  ClipPathNODE* node = lastClipNode;
  if (clipDepth == 0) {
    firstClipNode = lastClipNode = nullptr;
    std::free(clipSpans.buffer);
    clipSpans = ClipSpanBLOCK{};
    if (ownedClip) {
      std::free(ownedClip);
      ownedClip = nullptr;
      clip = nullptr;
    } else if (clip) {
      // The caller's own record had its bounds overwritten by the pushes, so they are worked out
      // anew from the region.
      RecomputeRegionBounds(clip);
      clip->rowRoutine = nullptr;
    }
  } else {
    lastClipNode = node->previous;
    lastClipNode->next = nullptr;
    if (clip) {
      clip->left = lastClipNode->left;
      clip->top = lastClipNode->top;
      clip->right = lastClipNode->right;
      clip->bottom = lastClipNode->bottom;
      if (clip->rowRoutine == kClipRowMask && AllRectangles(lastClipNode))
        clip->rowRoutine = kClipRectMarker;
    }
    InvalidateRows(this);
  }
  FreeNode(node);
}

// Both inputs are ascending pairs of inclusive ends, closed by kSpanEnd or by their length. {0,9,
// 20,29} with {5,24} gives {5,9, 20,24}. Returns the number of values written and adds no end
// mark.
int IntersectSpans(int32_t* out, const int32_t* a, int na, const int32_t* b, int nb, int limit) {
  int ia = 0, ib = 0, w = 0;
  int32_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  auto loadA = [&] {
    if (ia + 1 < na && a[ia] != kSpanEnd) {
      a1 = a[ia];
      a2 = a[ia + 1];
      return true;
    }
    return false;
  };
  auto loadB = [&] {
    if (ib + 1 < nb && b[ib] != kSpanEnd) {
      b1 = b[ib];
      b2 = b[ib + 1];
      return true;
    }
    return false;
  };
  bool haveA = loadA(), haveB = loadB();
  while (haveA && haveB) {
    int32_t lo = std::max(a1, b1), hi = std::min(a2, b2);
    if (lo <= hi) {
      // Touching intervals are joined, so 5..9 and 10..12 become 5..12. The sum is 64-bit so that
      // adding 1 cannot overflow.
      if (w >= 2 && int64_t(lo) <= int64_t(out[w - 1]) + 1) {
        out[w - 1] = std::max(out[w - 1], hi);
      } else {
        if (w + 2 > limit) break;
        out[w++] = lo;
        out[w++] = hi;
      }
    }
    // The interval that ends first can meet nothing further, so only that side moves on.
    if (a2 < b2) {
      ia += 2;
      haveA = loadA();
    } else {
      ib += 2;
      haveB = loadB();
    }
  }
  return w;
}

// Narrows the held rows in place; level points at the spans for row first. It may widen the stride
// and lower endRow, so callers must read both again.
void IntersectSpanRows(ClipSpanBLOCK* blk, const int32_t* level, int first, int end, int levelStride) {
  int32_t scratch[kIntersectScratch];
  for (int i = first; i < end && i < blk->endRow; ++i) {
    int32_t* row = blk->buffer + size_t(i - blk->firstRow) * size_t(blk->stride);
    int n = IntersectSpans(scratch, row, blk->stride, level, levelStride, kIntersectScratch);
    if (n > blk->stride) {
      // The 4 spare values save another layout for slightly fuller rows. With n = 8 the stride
      // becomes 12, and 32768 bytes then hold 682 rows; rows beyond that are dropped.
      const int newStride = n + 4;
      int64_t fit = int64_t(blk->sizeBytes) / (4 * int64_t(newStride));
      fit = std::min<int64_t>(fit, int64_t(blk->endRow) - blk->firstRow);
      if (i - blk->firstRow < fit) {
        // Lay the held rows out again with the wider stride, last row first.
        for (int64_t k = fit - 1; k >= 0; --k) {
          // Each row moves to a higher address, so going upward would overwrite rows not yet
          // moved. A row can overlap its own new place, hence memmove.
          int32_t* src = blk->buffer + size_t(k) * size_t(blk->stride);
          int32_t* dst = blk->buffer + size_t(k) * size_t(newStride);
          std::memmove(dst, src, size_t(blk->stride) * 4);
          for (int j = blk->stride; j < newStride; ++j) dst[j] = kSpanEnd;
        }
        blk->stride = newStride;
        blk->endRow = Low32(blk->firstRow + fit);
        row = blk->buffer + size_t(i - blk->firstRow) * size_t(blk->stride);
      } else if (i > blk->firstRow) {
        // This row and the ones after it are computed again in a later band.
        blk->endRow = i;
        return;
      } else {
        n = blk->stride;  // not even one row fits: keep what the old stride holds
      }
    }
    std::memcpy(row, scratch, size_t(n) * 4);
    // A row that fills the stride has no end mark; readers must stop at the stride too.
    if (n < blk->stride) row[n] = kSpanEnd;
    level += levelStride;
  }
}

// Fills the block from row a, with b as the last row wanted, and returns the row after the last
// one held, which may come well before b. Without clip paths it returns b and computes nothing.
int ComputeClipRows(DeviceCONTEXT* dc, int a, int b) {
  if (dc->clipDepth == 0 || !dc->firstClipNode) return b;
  ClipSpanBLOCK& blk = dc->clipSpans;
  ClipPathNODE* n = dc->firstClipNode;
  SetScanBuffer(blk.buffer, blk.sizeBytes);
  int end = ScanPathBand(a, b, n->points, n->types, n->count, n->fillRule);
  blk.firstRow = a;
  if (ScanFitFailed()) {
    // The clip path has a row too complex for the block: that row covers nothing.
    blk.stride = 2;
    blk.buffer[0] = kSpanEnd;
    blk.endRow = a + 1;
    return blk.endRow;
  }
  blk.stride = FinishScanBand();
  blk.endRow = end;
  for (n = n->next; n && blk.endRow > a; n = n->next) {
    uint32_t size = 1048576;
    void* temp = AllocWorkBuffer(&size);
    if (!temp) {
      blk.endRow = a;  // nothing can be held: the caller sees no rows and draws nothing
      break;
    }
    SetScanBuffer(temp, size);
    // The work buffer may hold fewer rows than the block, so a level can take several bands. The
    // intersection may lower endRow, which is why the condition reads it afresh.
    for (int d = a; d < blk.endRow;) {
      int next = ScanPathBand(d, blk.endRow - 1, n->points, n->types, n->count, n->fillRule);
      if (ScanFitFailed()) {
        // Rows of this level that fit nowhere cover nothing.
        for (int i = d; i < blk.endRow; ++i)
          blk.buffer[size_t(i - blk.firstRow) * size_t(blk.stride)] = kSpanEnd;
        break;
      }
      int stride = FinishScanBand();
      IntersectSpanRows(&blk, ScanBandRow(d), d, std::min(next, blk.endRow), stride);
      d = next;
    }
    ReleaseWorkBuffer(temp);
  }
  return blk.endRow;
}

// Null means that no row mask applies and leaves stride unset. Otherwise the spans stay valid
// until another band is computed or a path is pushed or popped.
const int32_t* GetClipRowSpans(DeviceCONTEXT* dc, int row, int* stride) {
  static const int32_t kNothing[2] = {kSpanEnd, kSpanEnd};
  if (!dc->clip || dc->clip->rowRoutine != kClipRowMask || dc->clipDepth == 0) return nullptr;
  ClipSpanBLOCK& blk = dc->clipSpans;
  if (row < blk.firstRow || row >= blk.endRow) {
    if (row < dc->clip->top || row > dc->clip->bottom) {
      *stride = 2;
      return kNothing;
    }
    ScanSAVE saved;
    // The computation points the scan converter at other buffers, so the state of a scan already
    // under way is put back afterwards.
    SaveScanState(&saved);
    // The band starts at the row asked for, so drawing downward reuses it, while a step above it
    // computes a new one.
    ComputeClipRows(dc, row, dc->clip->bottom);
    RestoreScanState(&saved);
    if (row < blk.firstRow || row >= blk.endRow) {
      *stride = 2;
      return kNothing;
    }
  }
  *stride = blk.stride;
  return blk.buffer + size_t(row - blk.firstRow) * size_t(blk.stride);
}
