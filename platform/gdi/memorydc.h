#pragma once
// A memory device context for the length of a scope: created compatible with a device, with one
// bitmap selected into it; on leaving, the context's first bitmap goes back in, the context is
// deleted and, when the context was given the bitmap to keep, the bitmap after it.

#include "platform/gdi/gdi.h"

class MemoryDC {
 public:
  // Who deletes the selected bitmap: its caller or the memory context.
  enum class BitmapOwner { kCaller, kContext };

  // `like` null: compatible with the screen. `bitmap` null: the context keeps its own 1x1 bitmap.
  explicit MemoryDC(HDC like, HBITMAP bitmap = nullptr, BitmapOwner owner = BitmapOwner::kCaller)
      : dc_(CreateCompatibleDC(like)), bitmap_(bitmap), owner_(owner) {
    if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
  }
  ~MemoryDC() {
    if (dc_) {
      if (previous_) SelectObject(dc_, previous_);
      DeleteDC(dc_);
    }
    if (owner_ == BitmapOwner::kContext && bitmap_) DeleteObject(bitmap_);
  }
  MemoryDC(const MemoryDC&) = delete;
  MemoryDC& operator=(const MemoryDC&) = delete;

  operator HDC() const { return dc_; }
  HDC get() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_ = nullptr;
  BitmapOwner owner_;
};
