#include "media/animdevice.h"

#include "media/animframe.h"

namespace {

// Window words: the slot index, then (ours) the slot table the window belongs to.
constexpr int kSlotWord = 0;
constexpr int kWindowExtraBytes = 8;
constexpr const char* kOwnWindowCaption = "???";

}  // namespace

int AnimSLOTS::FreeSlot() const {
  for (int i = 0; i < kAnimSlots; ++i)
    if (!slots_[i]) return i;
  return -1;
}

void AnimSLOTS::Install(int slot, AnimSLOT* s) {
  slots_[slot] = s;
  ++openCount_;
}

void AnimSLOTS::Remove(int slot) {
  AnimSLOT* s = Find(slot);
  if (!s) return;
  if (s->ownWindow && IsWindow(s->ownWindow)) DestroyWindow(s->ownWindow);
  slots_[slot] = nullptr;
  delete s;
  if (--openCount_ == 0 && timerId_) {
    KillTimer(nullptr, timerId_);
    timerId_ = 0;
  }
}

bool AnimSLOTS::RegisterClassOnce() {
  if (classRegistered_) return true;
  WNDCLASS wc{};
  wc.style = CS_CLASSDC;
  wc.lpfnWndProc = WindowProc;
  wc.cbWndExtra = kWindowExtraBytes;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = className_;
  classRegistered_ = RegisterClass(&wc) != 0;
  return classRegistered_;
}

bool AnimSLOTS::MakeOwnWindow(int slot, AnimSLOT* s) {
  if (!RegisterClassOnce()) return false;
  HWND w = CreateWindowEx(WS_EX_TRANSPARENT, className_, kOwnWindowCaption, s->style & 0x7FFFFFFF, 0, 0,
                          s->frameWidth, s->frameHeight, s->parent, nullptr, nullptr, nullptr);
  if (!w) return false;
  SetWindowLong(w, kSlotWord, LONG(slot));
  SetWindowLongPtr(w, GWLP_USERDATA, LONG_PTR(this));
  s->ownWindow = s->window = w;
  s->ownWindowFlag = true;
  return true;
}

LRESULT AnimSLOTS::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<AnimSLOTS*>(GetWindowLongPtr(window, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(window, &ps);
      if (self && dc) self->update_(int(GetWindowLong(window, kSlotWord)), dc, &ps.rcPaint);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

void AnimSLOTS::StartTimer() {
  if (!timerId_) timerId_ = SetTimer(nullptr, 0, kAnimTimerMs, timer_);
}

RECT AnimSLOTS::MapFrameRect(const AnimSLOT& s, const RECT* frame) {
  if (!frame) return s.destination;
  const RECT& d = s.destination;
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  // The readers refuse empty frames, so the sizes divide safely.
  const int64_t w = s.frameWidth > 0 ? s.frameWidth : 1, h = s.frameHeight > 0 ? s.frameHeight : 1;
  const int left = int(d.left + frame->left * dw / w), top = int(d.top + frame->top * dh / h);
  const int width = int((frame->right - frame->left) * dw / w + 2), height = int((frame->bottom - frame->top) * dh / h + 2);
  return RECT{left, top, left + width, top + height};
}

void AnimSLOTS::RepaintWindow(int slot, const RECT* frame) {
  AnimSLOT* s = Find(slot);
  if (!s || !s->window || !IsWindow(s->window)) return;
  RECT area;
  if (frame) area = MapFrameRect(*s, frame);
  else GetClientRect(s->window, &area);
  HDC dc = GetDC(s->window);
  if (!dc) return;
  update_(slot, dc, &area);
  ReleaseDC(s->window, dc);
}

void AnimSLOTS::SendFrameNotice(int slot, const RECT* frame) {
  AnimSLOT* s = Find(slot);
  if (!s || !s->notify) return;
  RECT mapped = MapFrameRect(*s, frame);
  SendMessage(s->notify, WM_ANIM_FRAME, WPARAM(DeviceId(slot)), LPARAM(&mapped));
}
