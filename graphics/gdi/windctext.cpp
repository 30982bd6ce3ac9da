#include "graphics/gdi/windctext.h"

#include <cmath>
#include <cstring>

#include "graphics/core/fixed.h"
#include "graphics/gdi/windc.h"

namespace {

WinTextSERVICES g_services;

// The pending batch: bytes of one line drawn by one ExtTextOutA. Room for 255 bytes, one more
// character and its terminating zero.
struct TextBATCH {
  WinDcTXT* owner = nullptr;
  int32_t startX = 0, startY = 0;
  int32_t count = 0;
  int32_t lastX = 0;
  int32_t lastStart = 0;
  char bytes[kTextBatchBytes + 4] = {};
  int advances[kTextBatchBytes + 4] = {};
};
TextBATCH g_batch;

int32_t SafeMulDiv(int32_t a, int32_t b, int32_t c) { return c ? MulDiv64(a, b, c) : a; }

int32_t ResolveStyle(uint8_t attribute, uint8_t fallback) {
  if (attribute >= 100 && attribute <= 200) return int32_t(attribute) - 160;
  return int32_t(fallback) + int32_t(int8_t(attribute)) - 160;
}

// Angle in tenths of a degree of atan2(y, x), 0..3599.
int32_t TenthsOf(double y, double x) {
  return int32_t(std::atan2(y, x) * 1800.0 / M_PI + 3600.5) % 3600;
}

}  // namespace

void SetWinTextServices(const WinTextSERVICES& services) { g_services = services; }
const WinTextSERVICES& GetWinTextServices() { return g_services; }

TextBatchVIEW PendingTextBatch() {
  return TextBatchVIEW{g_batch.owner, g_batch.startX, g_batch.startY, g_batch.count, g_batch.lastX};
}

WinDcTXT::WinDcTXT(HDC dev, WinDC* own, void (*before)(WinDcTXT*))
    : beforeDraw(before), device(dev), owner(own) {
  if (own) {
    xResolution = own->xResolution;
    yResolution = own->yResolution;
  }
}

WinDcTXT::~WinDcTXT() {
  // A batch must not outlive its hook.
  if (g_batch.owner == this) FlushTextBatch();
}

void WinDcTXT::BeginTextBatch() { flags |= 0x80; }

void WinDcTXT::FlushTextBatch() {
  if (g_batch.owner != this) return;
  if (g_batch.count > 0) {
    g_batch.bytes[g_batch.count] = 0;
    g_batch.advances[g_batch.count] = 0;
    g_batch.advances[g_batch.count - 1] = 0;
    ExtTextOutA(device, g_batch.startX, g_batch.startY, 0, nullptr, g_batch.bytes, UINT(g_batch.count),
                g_batch.advances);
  }
  g_batch.count = 0;
  g_batch.owner = nullptr;
}

void WinDcTXT::EndTextBatch() {
  FlushTextBatch();
  flags &= 0x7F;
}

void WinDcTXT::ReleaseFont() {
  if (originalFont) {
    SelectObject(device, originalFont);
    if (font_) DeleteObject(font_);
    font_ = nullptr;
  }
  originalFont = nullptr;
}

int WinDcTXT::DrawText(int x, int y, const DeviceCONTEXT* state, uint32_t code, uint32_t callerFlags) {
  flags |= uint8_t(callerFlags & 6);
  if (!state) return 0;
  const uint8_t style = state->textFlags[0];
  if (state->textEffectStyle != 1 || (callerFlags & kTextHookEngineOnly) || code == 0 || (style & 0x40)) return 0;
  const WinTextSERVICES& sv = g_services;
  if (!sv.codeMapping || !sv.findWindowsFont) return 0;
  uint32_t mapped = sv.codeMapping(code);
  const WindowsFontRECORD* rec = sv.findWindowsFont(state, code, mapped);
  if (!rec) return 0;
  if (mapped > 0xFFFF && mapped > 0xFF0000 && sv.substitute) mapped = sv.substitute(mapped - 0xFF0000, code);
  if (mapped > 0xFFFF) return 0;
  if (!owner && !(rec->flags & 0x9)) return 0;
  if (code == 0x5C && sv.yenSetting && (rec->flags & 0x2)) {
    code = 0xA5;
    mapped = sv.codeMapping(code);
    if (mapped > 0xFFFF) return 0;
  }

  // Geometry of the text matrix.
  if (flags & 0x2) {
    glyphWidth = state->charWidth;
    glyphHeight = state->charHeight;
    angle = 0;
    oblique = 0;
    const int32_t m0 = state->textMatrix[0], m1 = state->textMatrix[1], m2 = state->textMatrix[2],
                  m3 = state->textMatrix[3];
    if (m1 != 0 || m2 != 0) {
      const double ratio = double(xResolution) / double(yResolution ? yResolution : 1);
      const double u = m1 * ratio, v = m3 * ratio;
      angle = TenthsOf(-u, m0);
      const int32_t second = TenthsOf(-v, m2);
      const int32_t diff = int32_t(double(angle - second) + 3600.5) % 3600;
      oblique = (diff == 900 || diff == 2700) ? 0 : 1;
      const double B = std::sqrt(double(m0) * m0 + u * u) / 65536.0;
      const double C = std::sqrt(double(m2) * m2 + v * v) / 65536.0;
      glyphWidth = int32_t(glyphWidth * B + 0.5);
      glyphHeight = int32_t(glyphHeight * C + 0.5);
      matrixTerms[0] = B ? int32_t(m0 / B) : 0;
      matrixTerms[1] = B ? int32_t(m1 / B) : 0;
      matrixTerms[2] = C ? int32_t(m2 / C) : 0;
      matrixTerms[3] = C ? int32_t(m3 / C) : 0;
    } else {
      glyphWidth = MulShift64(glyphWidth, m0, 16);
      glyphHeight = MulShift64(glyphHeight, SafeMulDiv(m3, xResolution, yResolution), 16);
      matrixTerms[0] = matrixTerms[3] = 0x10000;
      matrixTerms[1] = matrixTerms[2] = 0;
      if (m0 < 0) {
        matrixTerms[0] = matrixTerms[3] = -0x10000;
        angle = 1800;
        glyphWidth = -glyphWidth;
        glyphHeight = -glyphHeight;
      }
    }
  }
  if (oblique) return 0;

  int kind = 0;
  if ((rec->logFont.lfPitchAndFamily & 0xF) == 1) kind |= 1;
  if (rec->flags & 0x4) kind |= 2;
  if ((rec->flags & 0x9) && !owner) kind |= 4;
  int32_t offsets[2] = {0, 0};
  const int result = sv.glyphHook ? sv.glyphHook(code, mapped, kind, state, offsets, rec) : 0;
  if ((result & 0xF) == 2) return 0;
  const bool wantVertical = (result & 0x10) != 0;
  const uint8_t q = uint8_t(((style >> 4) - (result & 0xF)) & 3);
  if (!owner && beforeDraw) beforeDraw(this);
  const int32_t sizeAlong = (q & 1) ? glyphHeight : glyphWidth;
  const int32_t sizeAcross = (q & 1) ? glyphWidth : glyphHeight;

  // A new GDI font only when something it depends on changed.
  if ((flags & 0x6) || uint8_t(wantVertical) != verticalFace || q != quarterTurns || rec != fontRecord) {
    FlushTextBatch();
    verticalFace = wantVertical;
    quarterTurns = q;
    fontRecord = rec;
    LOGFONTA lf = rec->logFont;
    lf.lfEscapement = (q * 900 + angle) % 3600;
    lf.lfOrientation = 0;
    if (wantVertical) {
      char face[32];
      face[0] = '@';
      std::memcpy(face + 1, rec->logFont.lfFaceName, 30);
      face[31] = 0;
      std::memcpy(lf.lfFaceName, face, 32);
    }
    const int32_t h = SafeMulDiv(sizeAcross, yResolution, xResolution);
    lf.lfHeight = -h;
    if (sizeAlong == h && xResolution == yResolution) {
      lf.lfWidth = 0;
    } else if (rec->logFont.lfWidth == 0) {
      lf.lfWidth = sizeAlong / 2;
    } else if (xResolution == yResolution) {
      LOGFONTA probe = lf;
      probe.lfHeight = -sizeAlong;
      probe.lfWidth = 0;
      HFONT pf = CreateFontIndirectA(&probe);
      HGDIOBJ old = SelectObject(device, pf);
      TEXTMETRICA tm{};
      GetTextMetricsA(device, &tm);
      SelectObject(device, platform::PreviousFontOrStock(old));
      DeleteObject(pf);
      lf.lfWidth = tm.tmAveCharWidth;
    } else {
      lf.lfWidth = SafeMulDiv(rec->logFont.lfWidth, sizeAlong, rec->referenceWidth);
    }
    HFONT nf = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(device, nf);
    if (!originalFont) originalFont = platform::PreviousFontOrStock(old);
    else if (font_) DeleteObject(font_);
    font_ = nf;
    ascentOffset = rec->storedAscent;
    const bool measure = (!owner || (owner->flags & kDevUnclamped)) && !(rec->flags & 0x9) &&
                         !(rec->logFont.lfCharSet >= 0x80 && rec->logFont.lfCharSet <= 0x9F) &&
                         xResolution == yResolution;
    if (measure && lf.lfHeight) {
      TEXTMETRICA tm{};
      GetTextMetricsA(device, &tm);
      ascentOffset = MulDiv64(tm.tmAscent, 0x10000, lf.lfHeight) + 0xCCCC;
    }
  }

  // Colour.
  const uint32_t colour = state->layerColours[0] & 0xFFFFFF;
  uint32_t& cache = owner ? owner->textColour : lastColour;
  if (cache != colour) {
    FlushTextBatch();
    cache = colour;
  }
  SetTextColor(device, GdiColour(colour));
  flags &= 0x80;

  // The bytes and the cell placement.
  char bytes[2];
  int byteCount;
  if ((mapped >> 8) == 0 || (mapped >> 8) == 0x80) {
    bytes[0] = char(mapped & 0xFF);
    byteCount = 1;
  } else {
    bytes[0] = char(mapped >> 8);
    bytes[1] = char(mapped & 0xFF);
    byteCount = 2;
  }
  int32_t s = 0;
  if (byteCount == 1 && code < 0x3000) {
    const int cls = (code < 0x100 && sv.baselineClass) ? sv.baselineClass(code) & 3 : 0;
    s = MulDiv64(ResolveStyle(state->baselineBytes[cls], rec->baselineBytes[cls]), 0x10000, 200);
  }
  const int32_t dy0 = MulShift64(sizeAcross, ascentOffset + s, 16);
  const bool centre = (!(style & 1) && (q & 1)) || ((style & 1) && !(q & 1));
  const int D = (state->referenceCorner + q) & 3;
  int32_t A = 0, o = 0;
  if (D == 1 || D == 2 || centre) {
    A = sv.charMetrics ? sv.charMetrics(rec, code, sizeAlong, sizeAcross) : sizeAlong;
    if (centre) {
      o = (A - sizeAlong) >> 1;
      A = o + sizeAlong;
    }
  }
  int32_t dx = MulShift64(offsets[0], sizeAlong, 16) - ((D == 0 || D == 3) ? o : A);
  int32_t dy = MulShift64(offsets[1], sizeAcross, 16) + dy0 - (D > 1 ? sizeAcross : 0);
  switch (q) {
    case 1: std::swap(dx, dy), dy = -dy; break;
    case 2: dx = -dx, dy = -dy; break;
    case 3: std::swap(dx, dy), dx = -dx; break;
    default: break;
  }
  x += int32_t((int64_t(dx) * matrixTerms[0] + int64_t(dy) * matrixTerms[2]) >> 16);
  y += int32_t((int64_t(dx) * matrixTerms[1] + int64_t(dy) * matrixTerms[3]) >> 16);

  // Batching of one line.
  if ((flags & 0x80) && !(owner && (owner->flags & kDevUnclamped)) && (mapped >> 8) != 0x80 && angle == 0 &&
      q == 0) {
    if (g_batch.owner && (y != g_batch.startY || x <= g_batch.lastX)) FlushTextBatch();
    if (!g_batch.owner) {
      g_batch.owner = this;
      g_batch.startX = x;
      g_batch.startY = y;
      g_batch.lastX = x;
      std::memcpy(g_batch.bytes, bytes, size_t(byteCount));
      g_batch.count = byteCount;
      g_batch.lastStart = 0;
      return 1;
    }
    if (g_batch.owner == this) {
      std::memcpy(g_batch.bytes + g_batch.count, bytes, size_t(byteCount));
      g_batch.advances[g_batch.lastStart] = x - g_batch.lastX;
      g_batch.advances[g_batch.lastStart + 1] = 0;
      g_batch.lastX = x;
      g_batch.lastStart = g_batch.count;
      g_batch.count += byteCount;
      if (g_batch.count > kTextBatchBytes) FlushTextBatch();
      return 1;
    }
    TextOutA(device, x, y, bytes, byteCount);
    return 1;
  }
  FlushTextBatch();
  TextOutA(device, x, y, bytes, byteCount);
  return 1;
}
