#pragma once
// The GIF animation device: the FLC device's operation set (media/flcdevice.h) over the GIF
// reader, addressed by slot (device id 0x9000 + slot). A GIF has no frame positions: play and
// seek start again at the first image, the end is the end of the file's data, the length is 1
// and the position 0.

#include <cstdint>

#include "media/animdevice.h"
#include "media/giffile.h"

// At most this many images are decoded in one timer step to catch up.
constexpr int kGifMaxCatchUpFrames = 4;

int mciGifOpen(const char* path, uint32_t flags, DWORD style, HWND parent, int32_t keyColour, int* slot);
int mciGifClose(int slot);
int mciGifWhere(int slot, RECT* rect, uint32_t flags);
int mciGifPut(int slot, const RECT* rect, uint32_t flags);
int mciGifUpdate(int slot, HDC dc, const RECT* clip);
int mciGifPlay(int slot, int32_t from, int32_t to, uint32_t flags, HWND notify);
int mciGifStop(int slot);
int mciGifWindow(int slot, HWND window, int16_t showCommand, const char* caption);
int mciGifGetHwnd(int slot, HWND* window);
int mciGifStatus(int slot, uint32_t item, int32_t* value);
int mciGifSeek(int slot, int32_t frame, uint32_t flags);
int mciGifPause(int slot);
int mciGifResume(int slot);
int mciGifPalette(int slot, HPALETTE* palette);
int mciGifSetPalette(int slot, HPALETTE palette);
int mciGifScaleSpeed(int slot, int32_t percent);
int mciGifGetDibs(int slot, BITMAPINFOHEADER** header, uint8_t** pixels, BITMAPINFOHEADER** maskHeader,
                  uint8_t** maskPixels);
int mciGifPopulorColor(int slot, COLORREF* colour);
void OnGifIdle();

// The reader of an open slot, or null (for tests).
GifFILE* GifReaderOf(int slot);
