#include "player/playerdc.h"

#include <algorithm>

namespace {

PlayerDC* Self(DeviceINFO* d) { return static_cast<PlayerDC*>(d); }

uint32_t Combine(uint32_t dst, uint32_t src, int mode) {
  switch (mode & 7) {
    case kModeNotXor: return ~(dst ^ src) & 0xFFFFFF;
    case kModeAnd: return dst & src & 0xFFFFFF;
    case kModeOr: return (dst | src) & 0xFFFFFF;
    case kModeCopy: return src & 0xFFFFFF;
    case kModeNotCopy: return ~src & 0xFFFFFF;
    case kModeXor: return (dst ^ src) & 0xFFFFFF;
    case kModeAndNot: return dst & ~src & 0xFFFFFF;
    default: return (dst | ~src) & 0xFFFFFF;
  }
}

void Span(DeviceINFO* d, int x1, int x2, int y, int mode, uint32_t colour) {
  PlayerDC* dc = Self(d);
  platform::Surface* s = dc->surface();
  const RectREGION* c = dc->clip;
  if (x1 > x2) std::swap(x1, x2);
  if (y < c->top || y > c->bottom || y < 0 || y >= s->height()) return;
  x1 = std::max({x1, int(c->left), 0});
  x2 = std::min({x2, int(c->right), s->width() - 1});
  if (x1 > x2) return;
  platform::Pixel32* row = s->row(y);
  if ((mode & 7) == kModeCopy) {
    std::fill(row + x1, row + x2 + 1, colour & 0xFFFFFF);
    return;
  }
  for (int x = x1; x <= x2; ++x) row[x] = Combine(row[x], colour, mode);
}

void Pixel(DeviceINFO* d, int x, int y, int mode, uint32_t colour) { Span(d, x, x, y, mode, colour); }

void Rect(DeviceINFO* d, int x1, int y1, int x2, int y2, int mode, uint32_t colour) {
  if (y1 > y2) std::swap(y1, y2);
  const RectREGION* c = d->clip;
  y1 = std::max(y1, int(c->top));
  y2 = std::min(y2, int(c->bottom));
  for (int y = y1; y <= y2; ++y) Span(d, x1, x2, y, mode, colour);
}

int MapPalette(DeviceINFO*, int count, const uint32_t* colours, void* out) {
  if (!out) return count * 4;
  auto* o = static_cast<uint32_t*>(out);
  for (int i = 0; i < count; ++i) o[i] = colours[i] & 0xFFFFFF;
  return count * 4;
}

void Mono(DeviceINFO* d, int x, int y, const MonoBAND* band, int mode, uint32_t colour) {
  if (!band || band->width <= 0 || band->height <= 0) return;
  const int rowBytes = (band->width + 7) / 8;
  for (int r = 0; r < band->height; ++r) {
    const uint8_t* row = band->Rows() + size_t(r) * size_t(rowBytes);
    for (int c = 0; c < band->width; ++c)
      if (row[c >> 3] & (0x80 >> (c & 7))) Span(d, x + c, x + c, y + r, mode, colour);
  }
}

uint32_t BandPixel(const ImageBandHEAD* b, const uint8_t* row, int c) {
  switch (b->format) {
    case 0: return (row[c >> 3] & (0x80 >> (c & 7))) ? 0xFFFFFF : 0;
    case 1: return b->palette ? b->palette[(row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15] & 0xFFFFFF : 0;
    case 2: return b->palette ? b->palette[row[c]] & 0xFFFFFF : 0;
    case 3: return uint32_t(row[3 * c]) | (uint32_t(row[3 * c + 1]) << 8) | (uint32_t(row[3 * c + 2]) << 16);
    default: return uint32_t(row[4 * c]) | (uint32_t(row[4 * c + 1]) << 8) | (uint32_t(row[4 * c + 2]) << 16);
  }
}

void Band(DeviceINFO* d, int x, int y, const ImageBandHEAD* band, int mode, uint32_t) {
  if (!band || band->width <= 0 || band->rows <= 0 || band->stride <= 0) return;
  for (int r = 0; r < band->rows; ++r) {
    const uint8_t* row = band->Rows() + size_t(r) * size_t(band->stride);
    for (int c = 0; c < band->width; ++c) Span(d, x + c, x + c, y + r, mode, BandPixel(band, row, c));
  }
}

}  // namespace

PlayerDC::PlayerDC(platform::Surface* surface, HDC dc) : surface_(surface) {
  bitsPerPixel = 32;
  planes = 1;
  flags = kDevEngineFills | kDevGdi;
  buffer = dc;
  width = surface->width();
  height = surface->height();
  PutPixel = Pixel;
  PutSpan = Span;
  PutRect = Rect;
  MapPalette = ::MapPalette;
  PutMonoBitmap = Mono;
  PutImageBand = Band;
  InitRectRegion(&region_, 0, 0, width - 1, height - 1);
  clip = &region_;
}

PlayerDC::~PlayerDC() { clip = nullptr; }

void PlayerDC::SetClipArea(const RECT& area) {
  InitRectRegion(&region_, std::max<int>(area.left, 0), std::max<int>(area.top, 0),
                 std::min<int>(area.right, width) - 1, std::min<int>(area.bottom, height) - 1);
}
