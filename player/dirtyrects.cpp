/*
 * Gathers the areas to repaint in four slots and gives one rectangle for all of them. An empty
 * rectangle is neutral throughout: Add ignores it, UnionRect returns the other side, and a slot
 * holding one is free. Clear frees all slots, while UnionInClient frees only those outside the
 * client area.
 */
#include "player/dirtyrects.h"

#include <algorithm>
#include <cstdint>

bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool EqualRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  // Right and bottom are exclusive, so 0 to 10 and 10 to 20 only touch and give an empty result,
  // stored as all zeros. The local copy lets out point to a or b.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (IsRectEmpty(r)) r = RECT{};
  *out = r;
  return !IsRectEmpty(r);
}

RECT UnionRect(const RECT& a, const RECT& b) {
  if (IsRectEmpty(a)) return b;
  if (IsRectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void DirtyRECTS::Clear() {
  for (RECT& r : slot) r = RECT{};
}

void DirtyRECTS::Add(const RECT& r) {
  if (IsRectEmpty(r)) return;
  for (const RECT& s : slot) {
    RECT both;
    if (IntersectRect(&both, s, r) && EqualRect(both, r)) return;
  }
  for (RECT& s : slot) {
    if (IsRectEmpty(s)) {
      s = r;
      return;
    }
  }
  auto centre = [](const RECT& q, int64_t* x, int64_t* y) {
    *x = (int64_t(q.left) + q.right) / 2;
    *y = (int64_t(q.top) + q.bottom) / 2;
  };
  int64_t rx, ry;
  centre(r, &rx, &ry);
  int best = 0;
  int64_t best_d = INT64_MAX;
  for (int i = 0; i < 4; ++i) {
    int64_t sx, sy;
    centre(slot[i], &sx, &sy);
    // Squared distance is enough for comparing, and 64 bits keep large coordinates from
    // overflowing.
    int64_t d = (sx - rx) * (sx - rx) + (sy - ry) * (sy - ry);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  slot[best] = UnionRect(slot[best], r);
}

RECT DirtyRECTS::UnionInClient(const RECT& client) {
  RECT all{};
  for (RECT& s : slot) {
    RECT meet;
    if (!IntersectRect(&meet, s, client)) {
      s = RECT{};
      continue;
    }
    all = UnionRect(all, s);
  }
  return all;
}
