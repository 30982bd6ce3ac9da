/*
 * Plays FLC and FLI animations in numbered slots, each pairing the shared window and timer
 * handling with one reader that decodes frames. The exported calls look the slot up and then act
 * on its reader, on the slot table, or on both. During play the timer or the idle call leads to
 * Advance, which decodes the frames that are due and returns the area to repaint. Drawing waits
 * until the file has supplied colours and rebuilds the GDI palette first if they changed. The
 * reader's currentFrame and playing flag are the state that play, pause, stop and seek share.
 */
#include "media/flcdevice.h"

#include <vector>

#include "media/animframe.h"

namespace {

// An FLI header counts its speed in 1/70 s and an FLC header in milliseconds, so an FLI speed of 5
// gives 5 * 1000 / 70 = 71 ms. The product is taken in 64 bits because a large speed times 1000
// would not fit in 32.
uint32_t BaseDelayMs(const flcFILE* f) {
  return f->header.type == kFlicTypeFli ? uint32_t(uint64_t(f->header.speed) * 1000 / 70) : f->header.speed;
}

// The bitmap's colour table from the logical palette (quads store blue first).
void RefreshColourTable(flcFILE* f) {
  for (int i = 0; i < 256; ++i) f->colours[i] = RGBQUAD{f->palette[i].peBlue, f->palette[i].peGreen, f->palette[i].peRed, 0};
}

struct FlcSLOT : AnimSLOT {
  // The slot owns its reader and the palette it created. A palette set through mciFlcSetPalette
  // belongs to the caller and is not deleted here.
  ~FlcSLOT() override {
    if (created) DeleteObject(created);
    flcClose(reader);
  }
  bool Playing() const override { return reader->playing; }
  void RestartFrameTime() override { reader->frameStart = GetTickCount(); }
  RECT Advance(uint32_t device) override;
  // A colour chunk only raises paletteChanged; the GDI palette is rebuilt here, once per draw,
  // however many frames changed the colours in between.
  bool ReadyToDraw() override {
    if (!reader->paletteLoaded) return false;
    if (reader->paletteChanged) RebuildPalette();
    return true;
  }
  void SetUpDc(HDC dc) override { SetStretchBltMode(dc, COLORONCOLOR); }
  // The casts to BITMAPINFO hold because flcOpen places the 256 colours directly behind each
  // bitmap header.
  void Draw(HDC dc, const RECT& destination, const RECT& source) override {
    AnimBlitFrame(dc, destination, source, reinterpret_cast<const BITMAPINFO*>(reader->bitmapHeader), reader->pixels,
                  reader->maskHeader ? reinterpret_cast<const BITMAPINFO*>(reader->maskHeader) : nullptr,
                  reader->maskPixels);
  }
  void RebuildPalette();

  flcFILE* reader = nullptr;
  HPALETTE reported = nullptr;  // what mciFlcPalette answers
  HPALETTE created = nullptr;   // made by the device from the reader's palette
};

void FlcSLOT::RebuildPalette() {
  flcFILE* f = reader;
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = f->paletteVersion;
  log->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) log->palPalEntry[i] = f->palette[i];
  // This comparison has to come before the delete. It drops the old handle if the device's own
  // palette was being reported, so that the new one takes its place below, while a palette set by
  // the caller stays reported.
  if (reported == created) reported = nullptr;
  if (created) DeleteObject(created);
  created = CreatePalette(log);
  RefreshColourTable(f);
  f->paletteChanged = false;
  if (!reported) reported = created;
}

RECT FlcSLOT::Advance(uint32_t device) {
  flcFILE* f = reader;
  // mciFlcPlay leaves currentFrame at from + 1, so the first step of a play reports the whole
  // frame even if little has changed. Later steps start from an empty rectangle and collect only
  // what the decoded frames touched.
  RECT update = f->currentFrame <= from + 1 ? RECT{0, 0, frameWidth, frameHeight} : RECT{0, 0, 0, 0};
  // Decodes as many frames as are overdue. With a 100 ms delay and 250 ms gone, the first pass is
  // 150 ms late and the second 50; the third finds 50 ms left and stops. Passing the lateness on
  // keeps the schedule from drifting.
  for (int32_t late; (late = flcFrameTimeOut(f)) > 0;) {
    // currentFrame is the index of the next frame to decode, so exceeding `to` means frame `to`
    // has been decoded. The test runs only when another frame is due, which gives the last one its
    // full display time.
    if (f->currentFrame > to) {
      f->playing = false;
      if (notify) PostMessage(notify, MM_MCINOTIFY, kAnimNotifySuccessful, LPARAM(device));
      break;
    }
    RECT changed{};
    const int result = flcNextFrame(f, uint32_t(late), &changed);
    AnimUnionRect(&update, changed);
    if (result < 0) {
      // A frame that cannot be decoded ends the play as the end of the data does; stepping on
      // would fail (and tell) again on every step.
      f->playing = false;
      if (notify)
        PostMessage(notify, MM_MCINOTIFY, result == kFlcEndOfData ? kAnimNotifySuccessful : kAnimNotifyFailure,
                    LPARAM(device));
      break;
    }
  }
  return update;
}

// Declared ahead because Slots() hands this procedure to the table, while its body calls Slots()
// itself.
void FlcTimerProc(HWND, UINT, UINT_PTR id, DWORD);

AnimSLOTS& Slots() {
  static AnimSLOTS slots("FLC_WINDOW", kFlcDeviceBase, mciFlcUpdate, FlcTimerProc);
  return slots;
}

// The downcast holds because mciFlcOpen puts nothing but FlcSLOT objects into this table.
FlcSLOT* SlotOf(int slot) { return static_cast<FlcSLOT*>(Slots().Find(slot)); }

void FlcTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (Slots().IsTimer(id)) Slots().TimerStep();
}

}  // namespace

flcFILE* FlcReaderOf(int slot) {
  FlcSLOT* s = SlotOf(slot);
  return s ? s->reader : nullptr;
}

int mciFlcOpen(const char* path, uint32_t flags, DWORD style, HWND parent, int32_t keyColour, int* slot) {
  // A slot is found before the file is opened, so a full table leaves no reader to release.
  const int index = Slots().FreeSlot();
  if (index < 0) return kAnimErrorDeviceNotReady;
  // A key colour of -1 means no transparency, and the reader then builds no mask.
  flcFILE* reader = flcOpen(path, kFlcReadBufferBytes, keyColour != -1, keyColour);
  if (!reader) return kAnimErrorFileNotFound;
  auto* s = new FlcSLOT;
  s->reader = reader;
  s->frameWidth = reader->header.width;
  s->frameHeight = reader->header.height;
  return Slots().Open(index, s, flags, style, parent, slot);
}

int mciFlcClose(int slot) { return Slots().Close(slot); }

int mciFlcWhere(int slot, RECT* rect, uint32_t flags) { return Slots().Where(slot, rect, flags); }

int mciFlcPut(int slot, const RECT* rect, uint32_t flags) { return Slots().Put(slot, rect, flags); }

int mciFlcUpdate(int slot, HDC dc, const RECT* clip) { return Slots().Update(slot, dc, clip); }

int mciFlcPlay(int slot, int32_t from, int32_t to, uint32_t flags, HWND notify) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (!Slots().KeepOwnWindow(slot, s)) return kAnimErrorDeviceNotReady;
  flcFILE* f = s->reader;
  const int32_t frames = int32_t(f->header.frames);
  RECT last{};
  if (flcFirstFrame(f, &last) != kFlcOk) return kAnimErrorInvalidFile;
  if (flags & kAnimFrom) {
    if (from > frames) return kAnimErrorOutOfRange;
    // Frames are changes to the picture before them, so the start is reached by decoding every
    // frame on the way. The first frame leaves currentFrame at 1; with from = 3 three more follow
    // and it ends at 4.
    for (int32_t i = 1; i <= from; ++i) {
      const int result = flcNextFrame(f, 0, &last);
      if (result == kFlcEndOfData) return 0;
      if (result != kFlcOk) return kAnimErrorInvalidFile;
    }
  } else {
    from = 0;
  }
  s->from = from;
  if (flags & kAnimTo) {
    if (to > frames) return kAnimErrorOutOfRange;
  } else {
    to = frames - 1;
  }
  s->to = to;
  f->playing = true;
  // A false result means the slot is gone along with its reader, so neither s nor f may be touched
  // after it.
  if (!Slots().StartPlay(slot, last, flags, notify)) return 0;  // closed by the notify window
  if (flags & kAnimWait) {
    RECT all{};
    // The waiting play decodes on the caller's thread and sleeps until each frame is due: a
    // timeout of -40 sleeps 40 ms. The changed areas are united and repainted once after the last
    // frame.
    while (f->currentFrame <= s->to) {
      const int32_t late = flcFrameTimeOut(f);
      if (late <= 0) {
        Sleep(uint32_t(-late));
        continue;
      }
      RECT changed{};
      const int result = flcNextFrame(f, uint32_t(late), &changed);
      if (result < 0) {
        f->playing = false;
        return kAnimErrorInvalidDevice;
      }
      AnimUnionRect(&all, changed);
    }
    f->playing = false;
    Slots().RepaintWindow(slot, &all);
  }
  return 0;
}

// Unlike pause, which keeps the current picture, stop goes back and decodes the first frame again.
int mciFlcStop(int slot) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->reader->playing = false;
  RECT r{};
  if (flcFirstFrame(s->reader, &r) != kFlcOk) return kAnimErrorInvalidFile;
  Slots().RepaintWindow(slot, nullptr);
  return 0;
}

int mciFlcWindow(int slot, HWND window, int16_t showCommand, const char* caption) {
  return Slots().Window(slot, window, showCommand, caption);
}

int mciFlcGetHwnd(int slot, HWND* window) { return Slots().GetHwnd(slot, window); }

// The length is the reader's frame count, which is one more than the number stored in the file. An
// item not handled here leaves *value untouched and still returns 0.
int mciFlcStatus(int slot, uint32_t item, int32_t* value) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  if (item == kAnimStatusLength) *value = int32_t(s->reader->header.frames);
  else if (item == kAnimStatusPosition) *value = s->reader->currentFrame;
  else if (item == kAnimStatusMode) *value = int32_t(s->reader->playing ? kAnimModePlay : kAnimModeStop);
  return 0;
}

int mciFlcSeek(int slot, int32_t frame, uint32_t flags) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  flcFILE* f = s->reader;
  const int32_t frames = int32_t(f->header.frames);
  // The range is checked before the flags are looked at, so the frame must lie in 0..frames even
  // for a seek to the start or end.
  if (frame < 0 || frame > frames) return kAnimErrorOutOfRange;
  int result;
  // The flags are compared as whole values, not tested as bits, so a combination of them is an
  // unrecognized command.
  if (flags == kAnimSeekToStart) result = flcSeekFirstFrame(f);
  else if (flags == kAnimSeekToEnd) result = flcSeekToFrame(f, frames - 1);
  else if (flags == kAnimTo) result = flcSeekToFrame(f, frame);
  else return kAnimErrorUnrecognizedCommand;
  if (result != kFlcOk) return kAnimErrorInvalidFile;
  Slots().RepaintWindow(slot, nullptr);
  f->playing = false;
  return 0;
}

int mciFlcPause(int slot) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->reader->playing = false;
  return 0;
}

int mciFlcResume(int slot) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  s->reader->playing = true;
  return 0;
}

int mciFlcPalette(int slot, HPALETTE* palette) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  *palette = s->reported;
  return 0;
}

int mciFlcSetPalette(int slot, HPALETTE palette) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  // A null palette here makes the next RebuildPalette report the device's own again.
  s->reported = palette;
  return 0;
}

int mciFlcScaleSpeed(int slot, int32_t percent) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  const uint32_t base = BaseDelayMs(s->reader);
  // The new delay is worked out from the file's speed, not the current delay, so repeated calls do
  // not compound. At 200 percent a base of 71 ms becomes 35; 0 restores the base, and the sign is
  // ignored.
  s->reader->frameDelayMs = percent == 0 ? base : uint32_t(uint64_t(base) * 100 / uint32_t(percent < 0 ? -percent : percent));
  return 0;
}

int mciFlcGetDibs(int slot, BITMAPINFOHEADER** header, uint8_t** pixels, BITMAPINFOHEADER** maskHeader,
                  uint8_t** maskPixels) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  flcFILE* f = s->reader;
  // The colours may have changed since the last draw, so the table behind the header is brought up
  // to date first. The pointers handed out lead into the reader's own storage and end with the
  // slot.
  RefreshColourTable(f);
  if (header) *header = f->bitmapHeader;
  if (pixels) *pixels = f->pixels;
  if (maskHeader) *maskHeader = f->maskHeader;
  if (maskPixels) *maskPixels = f->maskPixels;
  return 0;
}

int mciFlcPopulorColor(int slot, COLORREF* colour) {
  FlcSLOT* s = SlotOf(slot);
  if (!s) return kAnimErrorInvalidDevice;
  // The colour search reads its answer from the bitmap's colour table, not the logical palette, so
  // the table must be current.
  RefreshColourTable(s->reader);
  *colour = flcMostPopulorColor(s->reader);
  return 0;
}

// Extra calls do not hurry the play, because Advance decodes a frame only once its delay has run
// out.
void OnFlcIdle() { Slots().TimerStep(); }
