#include "graphics/gdi/windctext.h"

#include <cmath>
#include <cstring>

#include "graphics/core/fixed.h"
#include "graphics/gdi/textstate.h"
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

void WinDcTXT::BeginTextBatch() { flags |= kTextHookBatching; }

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
  flags &= uint8_t(~kTextHookBatching);
}

void WinDcTXT::ReleaseFont() {
  if (originalFont) {
    SelectObject(device, originalFont);
    if (font_) DeleteObject(font_);
    font_ = nullptr;
  }
  originalFont = nullptr;
}

// ---- DrawText and its steps -------------------------------------------------------------------

// The attribute record's style byte (textFlags[kTextStyle]).
constexpr uint8_t kStyleVertical = 0x01;  // vertical text
constexpr uint8_t kStyleMirrored = 0x40;  // mirrored glyphs, which GDI cannot draw
constexpr int kStyleTurnShift = 4;        // bits 4-5: quarter turns

// The Windows-font record that draws the code (which may become the Yen sign) and its mapped
// code, or null when the engine must draw the character itself.
const WindowsFontRECORD* WinDcTXT::FindFontRecord(const DeviceCONTEXT* state, uint32_t* code, uint32_t* mapped) const {
  const WinTextSERVICES& sv = g_services;
  if (!sv.codeMapping || !sv.findWindowsFont) return nullptr;
  *mapped = sv.codeMapping(*code);
  const WindowsFontRECORD* rec = sv.findWindowsFont(state, *code, *mapped);
  if (!rec) return nullptr;
  if (*mapped > 0xFFFF && *mapped > 0xFF0000 && sv.substitute) *mapped = sv.substitute(*mapped - 0xFF0000, *code);
  if (*mapped > 0xFFFF) return nullptr;
  if (!owner && !(rec->flags & kFontRecordAnyDevice)) return nullptr;
  if (*code == 0x5C && sv.yenSetting && (rec->flags & kFontRecordYen)) {
    *code = 0xA5;
    *mapped = sv.codeMapping(*code);
    if (*mapped > 0xFFFF) return nullptr;
  }
  return rec;
}

// Glyph sizes, angle and normalised terms of the state's 16.16 text matrix; oblique when the
// matrix is not a plain rotation.
void WinDcTXT::TakeTextMatrix(const DeviceCONTEXT* state) {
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

// lfWidth of the new font: 0 when the cell is square on a square-pixel device, else by the
// record's width, measured on the device where the record gives none to scale.
int32_t WinDcTXT::FontWidth(const WindowsFontRECORD* rec, const LOGFONTA& lf, int32_t sizeAlong, int32_t height) {
  if (sizeAlong == height && xResolution == yResolution) return 0;
  if (rec->logFont.lfWidth == 0) return sizeAlong / 2;
  if (xResolution != yResolution) return SafeMulDiv(rec->logFont.lfWidth, sizeAlong, rec->referenceWidth);
  LOGFONTA probe = lf;
  probe.lfHeight = -sizeAlong;
  probe.lfWidth = 0;
  HFONT pf = CreateFontIndirectA(&probe);
  HGDIOBJ old = SelectObject(device, pf);
  TEXTMETRICA tm{};
  GetTextMetricsA(device, &tm);
  SelectObject(device, platform::PreviousFontOrStock(old));
  DeleteObject(pf);
  return tm.tmAveCharWidth;
}

// Makes and selects the GDI font of the record at these sizes and turns (the pending batch goes
// out first) and sets the ascent offset that places its cell.
void WinDcTXT::SelectFont(const WindowsFontRECORD* rec, bool wantVertical, uint8_t q, int32_t sizeAlong,
                          int32_t sizeAcross) {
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
  lf.lfWidth = FontWidth(rec, lf, sizeAlong, h);
  HFONT nf = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(device, nf);
  if (!originalFont) originalFont = platform::PreviousFontOrStock(old);
  else if (font_) DeleteObject(font_);
  font_ = nf;
  ascentOffset = rec->storedAscent;
  const bool measure = (!owner || (owner->flags & kDevUnclamped)) && !(rec->flags & kFontRecordAnyDevice) &&
                       !(rec->logFont.lfCharSet >= 0x80 && rec->logFont.lfCharSet <= 0x9F) &&
                       xResolution == yResolution;
  if (measure && lf.lfHeight) {
    TEXTMETRICA tm{};
    GetTextMetricsA(device, &tm);
    ascentOffset = MulDiv64(tm.tmAscent, 0x10000, lf.lfHeight) + 0xCCCC;
  }
}

// The state's text colour on the device; a change of colour ends the pending batch.
void WinDcTXT::UseTextColour(const DeviceCONTEXT* state) {
  const uint32_t colour = state->layerColours[0] & 0xFFFFFF;
  uint32_t& cache = owner ? owner->textColour : lastColour;
  if (cache != colour) {
    FlushTextBatch();
    cache = colour;
  }
  SetTextColor(device, GdiColour(colour));
}

// Draws the character's bytes at the cell position, or adds them to the batch of one line: while
// batching is on, on a clamped device, for an unrotated cell and not for the codes 0x80xx.
void WinDcTXT::OutputCharacter(int x, int y, const char* bytes, int byteCount, uint32_t mapped, uint8_t q) {
  if ((flags & kTextHookBatching) && !(owner && (owner->flags & kDevUnclamped)) && (mapped >> 8) != 0x80 &&
      angle == 0 && q == 0) {
    if (g_batch.owner && (y != g_batch.startY || x <= g_batch.lastX)) FlushTextBatch();
    if (!g_batch.owner) {
      g_batch.owner = this;
      g_batch.startX = x;
      g_batch.startY = y;
      g_batch.lastX = x;
      std::memcpy(g_batch.bytes, bytes, size_t(byteCount));
      g_batch.count = byteCount;
      g_batch.lastStart = 0;
      return;
    }
    if (g_batch.owner == this) {
      std::memcpy(g_batch.bytes + g_batch.count, bytes, size_t(byteCount));
      g_batch.advances[g_batch.lastStart] = x - g_batch.lastX;
      g_batch.advances[g_batch.lastStart + 1] = 0;
      g_batch.lastX = x;
      g_batch.lastStart = g_batch.count;
      g_batch.count += byteCount;
      if (g_batch.count > kTextBatchBytes) FlushTextBatch();
      return;
    }
    // Another hook's batch stays pending.
    TextOutA(device, x, y, bytes, byteCount);
    return;
  }
  FlushTextBatch();
  TextOutA(device, x, y, bytes, byteCount);
}

namespace {

// What places one character cell.
struct CellPLACE {
  const DeviceCONTEXT* state;
  const WindowsFontRECORD* rec;
  uint32_t code;
  int byteCount;
  uint8_t style, q;
  int32_t sizeAlong, sizeAcross, ascentOffset;
  const int32_t* offsets;      // the glyph hook's, 16.16 of the sizes
  const int32_t* matrixTerms;  // the hook's normalised text matrix
};

// Moves (x, y) from the character origin to the top-left of its GDI cell: baseline shift,
// reference corner, centring of vertical text, turned by q and the text matrix.
void PlaceCell(const CellPLACE& c, int* x, int* y) {
  const WinTextSERVICES& sv = g_services;
  int32_t s = 0;
  if (c.byteCount == 1 && c.code < 0x3000) {
    const int cls = (c.code < 0x100 && sv.baselineClass) ? sv.baselineClass(c.code) & 3 : 0;
    s = MulDiv64(ResolveStyle(c.state->baselineBytes[cls], c.rec->baselineBytes[cls]), 0x10000, 200);
  }
  const int32_t dy0 = MulShift64(c.sizeAcross, c.ascentOffset + s, 16);
  const bool vertical = c.style & kStyleVertical;
  const bool centre = (!vertical && (c.q & 1)) || (vertical && !(c.q & 1));
  const int D = (c.state->referenceCorner + c.q) & 3;
  int32_t A = 0, o = 0;
  if (D == 1 || D == 2 || centre) {
    A = sv.charMetrics ? sv.charMetrics(c.rec, c.code, c.sizeAlong, c.sizeAcross) : c.sizeAlong;
    if (centre) {
      o = (A - c.sizeAlong) >> 1;
      A = o + c.sizeAlong;
    }
  }
  int32_t dx = MulShift64(c.offsets[0], c.sizeAlong, 16) - ((D == 0 || D == 3) ? o : A);
  int32_t dy = MulShift64(c.offsets[1], c.sizeAcross, 16) + dy0 - (D > 1 ? c.sizeAcross : 0);
  switch (c.q) {
    case 1: std::swap(dx, dy), dy = -dy; break;
    case 2: dx = -dx, dy = -dy; break;
    case 3: std::swap(dx, dy), dx = -dx; break;
    default: break;
  }
  const int32_t* t = c.matrixTerms;
  *x += int32_t((int64_t(dx) * t[0] + int64_t(dy) * t[2]) >> 16);
  *y += int32_t((int64_t(dx) * t[1] + int64_t(dy) * t[3]) >> 16);
}

}  // namespace

int WinDcTXT::DrawText(int x, int y, const DeviceCONTEXT* state, uint32_t code, uint32_t callerFlags) {
  flags |= uint8_t(callerFlags & kTextHookChanged);
  if (!state) return 0;
  const uint8_t style = state->textFlags[kTextStyle];
  if (state->textEffectStyle != 1 || (callerFlags & kTextHookEngineOnly) || code == 0 || (style & kStyleMirrored))
    return 0;
  uint32_t mapped = 0;
  const WindowsFontRECORD* rec = FindFontRecord(state, &code, &mapped);
  if (!rec) return 0;
  if (flags & kTextHookGeometryChanged) TakeTextMatrix(state);
  if (oblique) return 0;

  const WinTextSERVICES& sv = g_services;
  int kind = 0;
  if ((rec->logFont.lfPitchAndFamily & kPitchMask) == FIXED_PITCH) kind |= kGlyphKindFixedPitch;
  if (rec->flags & kFontRecordHookKind) kind |= kGlyphKindFlagged;
  if ((rec->flags & kFontRecordAnyDevice) && !owner) kind |= kGlyphKindNoDevice;
  int32_t offsets[2] = {0, 0};
  const int result = sv.glyphHook ? sv.glyphHook(code, mapped, kind, state, offsets, rec) : 0;
  if ((result & kGlyphPlacementMask) == kGlyphNotThroughGdi) return 0;
  const bool wantVertical = (result & kGlyphVerticalFace) != 0;
  const uint8_t q = uint8_t(((style >> kStyleTurnShift) - (result & kGlyphPlacementMask)) & 3);
  if (!owner && beforeDraw) beforeDraw(this);
  const int32_t sizeAlong = (q & 1) ? glyphHeight : glyphWidth;
  const int32_t sizeAcross = (q & 1) ? glyphWidth : glyphHeight;

  // A new GDI font only when something it depends on changed.
  if ((flags & kTextHookChanged) || uint8_t(wantVertical) != verticalFace || q != quarterTurns || rec != fontRecord)
    SelectFont(rec, wantVertical, q, sizeAlong, sizeAcross);
  UseTextColour(state);
  flags &= kTextHookBatching;

  // One byte, or a double-byte character high byte first; codes 0x80xx are single bytes too.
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
  PlaceCell(CellPLACE{state, rec, code, byteCount, style, q, sizeAlong, sizeAcross, ascentOffset, offsets, matrixTerms},
            &x, &y);
  OutputCharacter(x, y, bytes, byteCount, mapped, q);
  return 1;
}
