#include "media/gifdevice.h"

#include "media/animframe.h"

namespace {

struct GifSLOT : AnimSLOT {
  GifFILE reader;
  bool playing = false;
};

void GifTimerProc(HWND, UINT, UINT_PTR id, DWORD);

AnimSLOTS& Slots() {
  static AnimSLOTS slots("GIF_WINDOW", kGifDeviceBase, mciGifUpdate, GifTimerProc);
  return slots;
}

GifSLOT* SlotOf(int slot) { return static_cast<GifSLOT*>(Slots().Find(slot)); }

void GifTimerStep() {
  AnimSLOTS& slots = Slots();
  if (!slots.Enter()) {
    slots.Leave();
    return;
  }
  int found = -1;
  for (int k = 0; k < kAnimSlots; ++k) {
    const int i = (slots.RoundRobin() + k) % kAnimSlots;
    GifSLOT* s = SlotOf(i);
    if (!s) continue;
    if (s->playing) {
      found = i;
      break;
    }
    s->reader.RestartFrameTime();
  }
  if (found < 0) {
    slots.RoundRobin() = 0;
    slots.Leave();
    return;
  }
  GifSLOT* s = SlotOf(found);
  const uint32_t device = slots.DeviceId(found);
  RECT update{};
  int32_t late;
  for (int n = 0; n < kGifMaxCatchUpFrames && (late = s->reader.FrameTimeOut()) > 0; ++n) {
    if (s->reader.Ended()) {
      if (s->notify) PostMessage(s->notify, MM_MCINOTIFY, kAnimNotifySuccessful, LPARAM(device));
      s->playing = false;
      break;
    }
    RECT changed{};
    const int result = s->reader.DecodeNext(uint32_t(late), &changed);
    AnimUnionRect(&update, changed);
    if (result < 0) {
      // A damaged image ends the play: stepping on would fail (and tell) again every step.
      if (s->notify) PostMessage(s->notify, MM_MCINOTIFY, kAnimNotifyFailure, LPARAM(device));
      s->playing = false;
      break;
    }
  }
  if (!AnimRectEmpty(update)) {
    if (s->window) slots.RepaintWindow(found, &update);
    else if (s->notify) slots.SendFrameNotice(found, &update);
  }
  // The notify window may have closed the slot while it handled 0x4C8: nothing of it is used
  // past this point.
  slots.RoundRobin() = found + 1;
  slots.Leave();
}

void GifTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (Slots().IsTimer(id)) GifTimerStep();
}

}  // namespace

GifFILE* GifReaderOf(int slot) {
  GifSLOT* s = SlotOf(slot);
  return s ? &s->reader : nullptr;
}

int mciGifOpen(const char* path, uint32_t flags, DWORD style, HWND parent, int32_t keyColour, int* slot) {
  const int index = Slots().FreeSlot();
  if (index < 0) return kAnimErrorDeviceNotReady;
  auto* s = new GifSLOT;
  if (const int opened = s->reader.Open(path, keyColour != -1, keyColour); opened != kGifOk) {
    delete s;
    return opened == kGifCannotOpen ? kAnimErrorFileNotFound : kAnimErrorInvalidFile;
  }
  s->parent = parent;
  s->style = style;
  s->reader.GetSize(&s->frameWidth, &s->frameHeight);
  s->destination = RECT{0, 0, s->frameWidth, s->frameHeight};
  if ((flags & kAnimOwnWindow) && !Slots().MakeOwnWindow(index, s)) {
    delete s;
    return kAnimErrorDeviceNotReady;
  }
  Slots().Install(index, s);
  *slot = index;
  return 0;
}

int mciGifClose(int slot) {
  if (!SlotOf(slot)) return kAnimErrorInvalidDevice;
  Slots().Remove(slot);
  return 0;
}

int mciGifWhere(int slot, RECT* rect, uint32_t flags) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (flags & kAnimWhereSource) *rect = RECT{0, 0, s->frameWidth, s->frameHeight};
  else if (flags & kAnimWhereDestination) *rect = s->destination;
  return 0;
}

int mciGifPut(int slot, const RECT* rect, uint32_t flags) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if ((flags & kAnimWhereDestination) && rect) s->destination = *rect;
  return 0;
}

int mciGifUpdate(int slot, HDC dc, const RECT* clip) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (clip && AnimRectEmpty(*clip)) return 0;
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  const RECT& d = s->destination;
  RECT destination = d, source{0, 0, s->frameWidth, s->frameHeight};
  if (d.right - d.left == s->frameWidth && d.bottom - d.top == s->frameHeight) {
    destination = clip ? AnimIntersectRect(d, *clip) : d;
    if (AnimRectEmpty(destination)) return 0;
    source = RECT{destination.left - d.left, destination.top - d.top, destination.right - d.left,
                  destination.bottom - d.top};
  }
  s->reader.Draw(dc, destination, source, s->reader.MaskPixels() != nullptr);
  return 0;
}

int mciGifPlay(int slot, int32_t, int32_t, uint32_t flags, HWND notify) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (s->ownWindowFlag && !IsWindow(s->ownWindow) && !Slots().MakeOwnWindow(slot, s)) return kAnimErrorDeviceNotReady;
  RECT first{};
  if (s->reader.Rewind(&first) < 0) return kAnimErrorInvalidFile;
  s->playing = true;
  if (s->window) Slots().RepaintWindow(slot, &first);
  if (flags & kAnimNotify) {
    s->notify = notify;
    Slots().StartTimer();
    Slots().SendFrameNotice(slot, &first);
    if (!(s = SlotOf(slot))) return 0;  // closed by the notify window
  }
  if (flags & kAnimWait) {
    RECT all{};
    while (!s->reader.Ended()) {
      const int32_t late = s->reader.FrameTimeOut();
      if (late <= 0) {
        Sleep(uint32_t(-late));
        continue;
      }
      RECT changed{};
      if (s->reader.DecodeNext(uint32_t(late), &changed) < 0) {
        s->playing = false;
        return kAnimErrorInvalidDevice;
      }
      AnimUnionRect(&all, changed);
    }
    s->playing = false;
    Slots().RepaintWindow(slot, &all);
  }
  return 0;
}

int mciGifStop(int slot) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->playing = false;
  RECT r{};
  if (s->reader.Rewind(&r) < 0) return kAnimErrorInvalidFile;
  Slots().RepaintWindow(slot, nullptr);
  return 0;
}

int mciGifWindow(int slot, HWND window, int16_t showCommand, const char* caption) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (!window || !IsWindow(window)) return kAnimErrorNoWindow;
  s->window = window;
  ShowWindow(window, showCommand);
  SetWindowText(window, caption ? caption : "");
  if (IsWindowVisible(window)) Slots().RepaintWindow(slot, nullptr);
  return 0;
}

int mciGifGetHwnd(int slot, HWND* window) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  *window = s->window;
  return 0;
}

int mciGifStatus(int slot, uint32_t item, int32_t* value) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (item == kAnimStatusLength) *value = 1;
  else if (item == kAnimStatusPosition) *value = 0;
  else if (item == kAnimStatusMode) *value = int32_t(s->playing ? kAnimModePlay : kAnimModeStop);
  return 0;
}

int mciGifSeek(int slot, int32_t, uint32_t) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  RECT r{};
  return s->reader.Rewind(&r) < 0 ? kAnimErrorInvalidFile : 0;
}

int mciGifPause(int slot) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->playing = false;
  return 0;
}

int mciGifResume(int slot) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->playing = true;
  return 0;
}

int mciGifPalette(int slot, HPALETTE* palette) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  *palette = s->reader.GetPalette();
  return 0;
}

int mciGifSetPalette(int slot, HPALETTE) { return SlotOf(slot) ? 0 : kAnimErrorInvalidDevice; }

int mciGifScaleSpeed(int slot, int32_t percent) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->reader.SetSpeedPercent(percent);
  return 0;
}

int mciGifGetDibs(int slot, BITMAPINFOHEADER** header, uint8_t** pixels, BITMAPINFOHEADER** maskHeader,
                  uint8_t** maskPixels) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (header) *header = s->reader.FrameHeader();
  if (pixels) *pixels = s->reader.Pixels();
  if (maskHeader) *maskHeader = s->reader.MaskHeader();
  if (maskPixels) *maskPixels = s->reader.MaskPixels();
  return 0;
}

int mciGifPopulorColor(int slot, COLORREF* colour) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  *colour = s->reader.MostPopulorColor();
  return 0;
}

void OnGifIdle() { GifTimerStep(); }
