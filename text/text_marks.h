#pragma once
// What the run drawer draws beside the characters: underline spans (straight, double-weight and
// wavy), emphasis marks, tab leaders, the grey rectangle runs of text too small to read, the
// marks drawn as little strings (paragraph and line-break marks), the context's culling bounds
// and the type-area marks of a page.

#include <cstdint>

#include "platform/win/wintypes.h"
#include "text/text_draw.h"

class DeviceCONTEXT;
class SorrelDocINFO;

// --- grey runs ---
struct RectRunBatch {
  static void Begin(TextDrawCTX& ctx);
  // Joins the cell to the pending run when it continues it along a row (or down a column) within
  // the tolerance, else flushes the run and starts a new one.
  static void AddRect(TextDrawCTX& ctx, int32_t x, int32_t y, int32_t width, int32_t height, int32_t tolerance);
  static void AddRectRecord(TextDrawCTX& ctx, const RECT& rect, int32_t tolerance);
  static void Flush(TextDrawCTX& ctx);
  static void End(TextDrawCTX& ctx);
};
// The pixel rectangle grown by a pixel each way, in logical units.
void ComputeTextDrawBounds(TextDrawCTX& ctx);

// --- underlines ---
constexpr int kUnderlineBits = 16;
constexpr int kUnderlineWavyFirst = 6, kUnderlineWavySecond = 7, kUnderlineHeavy = 14;
// Where underline `bit` lies below the cell top, in 1/128 of the character height.
int32_t UnderlineOffset(int bit, bool vertical);

// An open underline span: x from left to right on the cell of that top and height.
struct UnderlineSPAN {
  static constexpr int32_t kNone = 2147483647;
  int32_t left = kNone, top = 0, right = 0, height = 0;
  int32_t offset = 0;  // 1/128 of the height below the top
  int bit = 0;
  uint32_t colour = 0;
  bool Open() const { return left != kNone; }
};
// The pen of underlines and outlined marks: 29/1024 of the height, scaled by the world
// transform's size when there is one; at least 1 for a height of 6 or more.
int32_t UnderlinePenWidth(const DeviceCONTEXT* dc, int32_t height);
void DrawUnderline(DeviceCONTEXT* dc, const UnderlineSPAN& span, bool mask);

// --- emphasis marks ---
constexpr int kEmphasisFirst = 16, kEmphasisLast = 30;
constexpr int kEmphasisCircle = 22, kEmphasisTriangle = 23;
// Offset of kind 16-30's centre from the cell centre, and its radius, in 1/128 of the size.
int32_t EmphasisOffset(int kind);
int32_t EmphasisRadius(int kind);
// A mark of `kind` about the cell centre (x, y) of a cell width × height.
void DrawEmphasisMark(DeviceCONTEXT* dc, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height, int kind,
                      bool vertical);

// --- tab leaders ---
// Leader units along a tab of tabWidth from x, at the positions that are multiples of the step
// (the unit's advance plus spacing × character width in 2.14); (x, y) is the cell's top-left in
// layout units, turned by the caller's `place` for vertical text.
struct LeaderCELL {
  int32_t x, y;
};
using LeaderPlaceFn = LeaderCELL (*)(const void* user, int32_t x, int32_t y);
int DrawTabLeader(DeviceCONTEXT* dc, int32_t x, int32_t y, int32_t tabWidth, int32_t charWidth, int32_t charHeight,
                  uint16_t leaderUnit, int32_t leaderSpacing, LeaderPlaceFn place, const void* user);

// --- strings in one size ---
// The zero-terminated string (16-bit units, or the internal multibyte code) at (x, y) in
// `size`, optionally turned by `angle` (1/10000 degree) about (x, y); answers the last advance.
int32_t DrawEffectGlyphs(DeviceCONTEXT* dc, int32_t x, int32_t y, int32_t size, const void* string, bool multibyte,
                         uint32_t fontId, uint32_t secondFontId, int32_t angle, uint32_t colour);

// --- page marks ---
// The page outline of the document's page description and 7-pixel ticks at the corners of its
// type area (page less margins), in the context's logical units.
void DrawFrameCornerMarks(DeviceCONTEXT* dc, const SorrelDocINFO& doc, int32_t page, uint32_t colour);
