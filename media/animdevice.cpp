/*
 * Runs one player's table of animation slots: their windows, placement, repainting and timing,
 * while each slot's virtual methods decode and draw. Open prepares a slot and installs it,
 * StartPlay shows the first frame and, with kAnimNotify, starts the shared timer, and TimerStep
 * then advances one playing slot per call. Repaints leave through the player's update_ callback,
 * and Update turns a clip rectangle into the areas given to the slot's Draw. Close frees the slot,
 * and the timer ends with the last one.
 */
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
  // The window goes while the slot is still in the table, so messages sent during its destruction
  // still find a live slot. IsWindow covers a window that is already gone, for instance destroyed
  // with its parent.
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
  // The mask clears the top style bit, WS_POPUP, so the window cannot be created as a popup.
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
      // self is null until MakeOwnWindow has stored the table pointer, after creation. BeginPaint
      // and EndPaint run even then, because they validate the area and stop WM_PAINT from
      // repeating.
      if (self && dc) self->update_(int(GetWindowLong(window, kSlotWord)), dc, &ps.rcPaint);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return 0;
    default: return DefWindowProc(window, message, wParam, lParam);
  }
}

void AnimSLOTS::StartTimer() {
  // A timer without a window gets its id from the system, so the id is kept both for KillTimer and
  // as the sign that the timer runs.
  if (!timerId_) timerId_ = SetTimer(nullptr, 0, kAnimTimerMs, timer_);
}

RECT AnimSLOTS::MapFrameRect(const AnimSLOT& s, const RECT* frame) {
  if (!frame) return s.destination;
  const RECT& d = s.destination;
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  // The readers refuse empty frames, so the sizes divide safely.
  const int64_t w = s.frameWidth > 0 ? s.frameWidth : 1, h = s.frameHeight > 0 ? s.frameHeight : 1;
  const int left = int(d.left + frame->left * dw / w), top = int(d.top + frame->top * dh / h);
  // Position and size are each rounded down, which together can lose almost 2 pixels, hence the 2
  // added. With a 320 wide frame shown 160 wide at 0, columns 11 to 20 give left 5 and width 4 +
  // 2, so the right edge is 11 and covers the exact 10. The result may reach slightly past the
  // destination.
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
  // SendMessage returns only after the handler has run, so passing the address of a local is
  // valid. The handler may close the slot, so s must not be used afterwards.
  SendMessage(s->notify, WM_ANIM_FRAME, WPARAM(DeviceId(slot)), LPARAM(&mapped));
}

bool AnimSLOTS::KeepOwnWindow(int slot, AnimSLOT* s) {
  return !s->ownWindowFlag || IsWindow(s->ownWindow) || MakeOwnWindow(slot, s);
}

int AnimSLOTS::Open(int index, AnimSLOT* s, uint32_t flags, DWORD style, HWND parent, int* slot) {
  s->parent = parent;
  s->style = style;
  s->destination = RECT{0, 0, s->frameWidth, s->frameHeight};
  // MakeOwnWindow fails only when no window exists, and the slot is not yet in the table, so
  // deleting it is the whole cleanup.
  if ((flags & kAnimOwnWindow) && !MakeOwnWindow(index, s)) {
    delete s;
    return kAnimErrorDeviceNotReady;
  }
  Install(index, s);
  *slot = index;
  return 0;
}

int AnimSLOTS::Close(int slot) {
  if (!Find(slot)) return kAnimErrorInvalidDevice;
  Remove(slot);
  return 0;
}

int AnimSLOTS::Where(int slot, RECT* rect, uint32_t flags) const {
  AnimSLOT* s = Find(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (flags & kAnimWhereSource) *rect = RECT{0, 0, s->frameWidth, s->frameHeight};
  else if (flags & kAnimWhereDestination) *rect = s->destination;
  return 0;
}

int AnimSLOTS::Put(int slot, const RECT* rect, uint32_t flags) {
  AnimSLOT* s = Find(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if ((flags & kAnimWhereDestination) && rect) s->destination = *rect;
  return 0;
}

int AnimSLOTS::Update(int slot, HDC dc, const RECT* clip) const {
  AnimSLOT* s = Find(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (!s->ReadyToDraw()) return 0;
  if (clip && AnimRectEmpty(*clip)) return 0;
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  // Runs after the common settings so that the reader's own can override them.
  s->SetUpDc(dc);
  const RECT& d = s->destination;
  RECT destination = d, source{0, 0, s->frameWidth, s->frameHeight};
  // Unstretched, only the clipped part is drawn; a stretched frame is drawn whole.
  if (d.right - d.left == s->frameWidth && d.bottom - d.top == s->frameHeight) {
    destination = clip ? AnimIntersectRect(d, *clip) : d;
    if (AnimRectEmpty(destination)) return 0;
    // The source is the clipped area moved back by the destination's origin. A 320 by 200 frame at
    // (10, 10) with clip (50, 60, 100, 90) draws source (40, 50, 90, 80).
    source = RECT{destination.left - d.left, destination.top - d.top, destination.right - d.left,
                  destination.bottom - d.top};
  }
  s->Draw(dc, destination, source);
  return 0;
}

int AnimSLOTS::Window(int slot, HWND window, int16_t showCommand, const char* caption) {
  AnimSLOT* s = Find(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (!window || !IsWindow(window)) return kAnimErrorNoWindow;
  // Only the drawing target changes; ownWindow keeps the device's own window, which Remove
  // destroys later.
  s->window = window;
  ShowWindow(window, showCommand);
  SetWindowText(window, caption ? caption : "");
  if (IsWindowVisible(window)) RepaintWindow(slot, nullptr);
  return 0;
}

int AnimSLOTS::GetHwnd(int slot, HWND* window) const {
  AnimSLOT* s = Find(slot);
  if (!s) return kAnimErrorInvalidDevice;
  *window = s->window;
  return 0;
}

AnimSLOT* AnimSLOTS::StartPlay(int slot, const RECT& first, uint32_t flags, HWND notify) {
  AnimSLOT* s = Find(slot);
  if (s->window) RepaintWindow(slot, &first);
  if (flags & kAnimNotify) {
    s->notify = notify;
    // The timer must start before the notice: if the handler closes the last slot, Remove can then
    // stop it.
    StartTimer();
    SendFrameNotice(slot, &first);
    s = Find(slot);
  }
  return s;
}

void AnimSLOTS::TimerStep() {
  // Enter counts even a refused call, so every way out needs its Leave, or later steps would all
  // be refused.
  if (!Enter()) {
    Leave();
    return;
  }
  int found = -1;
  for (int k = 0; k < kAnimSlots; ++k) {
    // After slot 19 has played, roundRobin_ is 20, and the remainder brings the search back to
    // slot 0.
    const int i = (roundRobin_ + k) % kAnimSlots;
    AnimSLOT* s = Find(i);
    if (!s) continue;
    if (s->Playing()) {
      found = i;
      break;
    }
    s->RestartFrameTime();
  }
  if (found < 0) {
    roundRobin_ = 0;
    Leave();
    return;
  }
  AnimSLOT* s = Find(found);
  const RECT update = s->Advance(DeviceId(found));
  if (!AnimRectEmpty(update)) {
    if (s->window) RepaintWindow(found, &update);
    else if (s->notify) SendFrameNotice(found, &update);
  }
  // The notify window may have closed the slot while it handled 0x4C8: nothing of it is used
  // past this point.
  roundRobin_ = found + 1;
  Leave();
}
