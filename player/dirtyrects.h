#pragma once
// The four areas a tick repaints. An empty RECT is a free slot.

#include "platform/win/wintypes.h"

struct DirtyRECTS {
  RECT slot[4] = {};

  void Clear();
  // Keeps the rectangle: nothing when a slot already holds it, else the first free slot, else
  // the slot whose centre lies nearest takes the union (the lower slot on a tie).
  void Add(const RECT& r);
  // Union of the slots that meet the client area; a slot wholly outside is emptied and left
  // out, one that meets it counts whole.
  RECT UnionInClient(const RECT& client);
};

bool IsRectEmpty(const RECT& r);
bool IntersectRect(RECT* out, const RECT& a, const RECT& b);
RECT UnionRect(const RECT& a, const RECT& b);
bool EqualRect(const RECT& a, const RECT& b);
