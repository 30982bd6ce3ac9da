/*
 * Opens, plays and draws GIF animations by slot number, with a GifSLOT holding the reader and the
 * playing flag of each open file. The table behind Slots() is given the timer procedure and the
 * update call, and reaches the images through GifSLOT's overrides. mciGifOpen has to fill a slot
 * before SlotOf can find it. Play, stop and seek go back to the first image through the reader's
 * Rewind, while pause and resume just flip the flag.
 */
#include "media/gifdevice.h"

#include "media/animframe.h"

namespace {

struct GifSLOT : AnimSLOT {
  bool Playing() const override { return playing; }
  void RestartFrameTime() override { reader.RestartFrameTime(); }
  RECT Advance(uint32_t device) override;
  void Draw(HDC dc, const RECT& destination, const RECT& source) override {
    reader.Draw(dc, destination, source, reader.MaskPixels() != nullptr);
  }

  GifFILE reader;
  bool playing = false;
};

// DecodeNext backdates the new image by the lateness passed in, so time still owed carries into
// the next turn. With 50 ms delays and a start 120 ms late, it decodes at 120, 70 and 20 and stops
// at -30.
RECT GifSLOT::Advance(uint32_t device) {
  RECT update{};
  int32_t late;
  for (int n = 0; n < kGifMaxCatchUpFrames && (late = reader.FrameTimeOut()) > 0; ++n) {
    // The end is tested before decoding, so success is posted at a later timeout than the one
    // whose decode ran out of data. That decode itself is no failure, as kGifEnded is positive.
    if (reader.Ended()) {
      if (notify) PostMessage(notify, MM_MCINOTIFY, kAnimNotifySuccessful, LPARAM(device));
      playing = false;
      break;
    }
    RECT changed{};
    const int result = reader.DecodeNext(uint32_t(late), &changed);
    AnimUnionRect(&update, changed);
    if (result < 0) {
      // A damaged image ends the play: stepping on would fail (and tell) again every step.
      if (notify) PostMessage(notify, MM_MCINOTIFY, kAnimNotifyFailure, LPARAM(device));
      playing = false;
      break;
    }
  }
  return update;
}

void GifTimerProc(HWND, UINT, UINT_PTR id, DWORD);

AnimSLOTS& Slots() {
  static AnimSLOTS slots("GIF_WINDOW", kGifDeviceBase, mciGifUpdate, GifTimerProc);
  return slots;
}

// The downcast holds because mciGifOpen puts nothing but GifSLOT objects into this table.
GifSLOT* SlotOf(int slot) { return static_cast<GifSLOT*>(Slots().Find(slot)); }

void GifTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (Slots().IsTimer(id)) Slots().TimerStep();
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
  // The test is against kGifOk because a file ending inside its header gives kGifEnded, which is
  // not negative. The slot is not in the table yet, so it is deleted here.
  if (const int opened = s->reader.Open(path, keyColour != -1, keyColour); opened != kGifOk) {
    delete s;
    return opened == kGifCannotOpen ? kAnimErrorFileNotFound : kAnimErrorInvalidFile;
  }
  s->reader.GetSize(&s->frameWidth, &s->frameHeight);
  return Slots().Open(index, s, flags, style, parent, slot);
}

int mciGifClose(int slot) { return Slots().Close(slot); }

int mciGifWhere(int slot, RECT* rect, uint32_t flags) { return Slots().Where(slot, rect, flags); }

int mciGifPut(int slot, const RECT* rect, uint32_t flags) { return Slots().Put(slot, rect, flags); }

int mciGifUpdate(int slot, HDC dc, const RECT* clip) { return Slots().Update(slot, dc, clip); }

int mciGifPlay(int slot, int32_t, int32_t, uint32_t flags, HWND notify) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (!Slots().KeepOwnWindow(slot, s)) return kAnimErrorDeviceNotReady;
  RECT first{};
  if (s->reader.Rewind(&first) < 0) return kAnimErrorInvalidFile;
  s->playing = true;
  // After a false return the slot may be gone, so s must not be touched again.
  if (!Slots().StartPlay(slot, first, flags, notify)) return 0;  // closed by the notify window
  if (flags & kAnimWait) {
    RECT all{};
    // Waiting decodes in the caller's thread and gathers the changes for one repaint after the
    // end. A lateness of -30 sleeps 30 ms.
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
  return Slots().Window(slot, window, showCommand, caption);
}

int mciGifGetHwnd(int slot, HWND* window) { return Slots().GetHwnd(slot, window); }

int mciGifStatus(int slot, uint32_t item, int32_t* value) {
  GifSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  // A paused slot reports the stop mode, since both share one flag. An item not handled here
  // leaves *value alone and still returns 0.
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

// The handle stays the reader's: Rewind, or an image with its own colour table, deletes it and
// makes another, so callers must not keep or delete it.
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

// The pointers lead into the reader's own buffers, so they end with the slot and later decodes
// change the pixels under them. Without a mask, both mask results are null.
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

void OnGifIdle() { Slots().TimerStep(); }
