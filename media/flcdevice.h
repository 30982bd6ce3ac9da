#pragma once
// The FLC/FLI animation device: the operation set over the FLIC reader, addressed by slot
// (device id 0x8000 + slot). Each call returns 0 or an error number (see media/animdevice.h).
// Frames advance on the shared 60 ms timer (or OnFlcIdle); a step that changed pixels repaints
// the slot's window or sends 0x4C8 (0x8000 + slot, RECT*) to the notify window, and the end of
// play posts MM_MCINOTIFY (1, or 8 for a frame that could not be decoded).

#include <cstdint>

#include "media/animdevice.h"
#include "media/flcfile.h"

int mciFlcOpen(const char* path, uint32_t flags, DWORD style, HWND parent, int32_t keyColour, int* slot);
int mciFlcClose(int slot);
int mciFlcWhere(int slot, RECT* rect, uint32_t flags);
int mciFlcPut(int slot, const RECT* rect, uint32_t flags);
int mciFlcUpdate(int slot, HDC dc, const RECT* clip);
int mciFlcPlay(int slot, int32_t from, int32_t to, uint32_t flags, HWND notify);
int mciFlcStop(int slot);
int mciFlcWindow(int slot, HWND window, int16_t showCommand, const char* caption);
int mciFlcGetHwnd(int slot, HWND* window);
int mciFlcStatus(int slot, uint32_t item, int32_t* value);
int mciFlcSeek(int slot, int32_t frame, uint32_t flags);
int mciFlcPause(int slot);
int mciFlcResume(int slot);
int mciFlcPalette(int slot, HPALETTE* palette);
int mciFlcSetPalette(int slot, HPALETTE palette);
int mciFlcScaleSpeed(int slot, int32_t percent);
int mciFlcGetDibs(int slot, BITMAPINFOHEADER** header, uint8_t** pixels, BITMAPINFOHEADER** maskHeader,
                  uint8_t** maskPixels);
int mciFlcPopulorColor(int slot, COLORREF* colour);
void OnFlcIdle();

// The reader of an open slot, or null (for tests and the benchmark).
flcFILE* FlcReaderOf(int slot);
