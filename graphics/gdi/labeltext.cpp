/*
 * Measures, draws and fits short label strings that mix single-byte text, double-byte characters
 * and three-byte escapes. Text in the label font is split by WalkRuns, which sends single-byte
 * runs to GDI and double-byte runs to the dot fonts; other text is converted whole by
 * LabelTextToDotCode and goes to the dot fonts. SetLabelTextServices has to install the run
 * scanners first, or WalkRuns yields width 0 and draws nothing. Conversion and run copies use
 * static buffers, so calls must not overlap across threads.
 */
#include "graphics/gdi/labeltext.h"

#include <cstring>

#include "graphics/gdi/charcode.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/uifont.h"
#include "graphics/gdi/windc.h"

namespace {

LabelTextSERVICES g_label;
// Each conversion overwrites this buffer, so a pointer from LabelTextToDotCode holds good only
// until the next call, and measuring a run counts as one.
uint8_t g_dotCode[kLabelDotCodeBytes];

constexpr uint32_t kFormMask = 0x0100000F;
constexpr uint32_t kAlignMask = 0xF0000;

bool IsUiLabelFont(uint32_t font) { return int(font & 0xFF) == UiLabelFont(); }

// Bytes of the label character at p: 1, 2, or 3 for the escapes; 0 when cut off.
int LabelCharLength(const uint8_t* p) {
  // Bytes are tested in order, so nothing past the NUL is read. 0x80 0x21 0x41 is a three-byte
  // escape, but 0x80 0x20 is an ordinary pair, because its second byte is not above 32.
  if (p[0] < 0x80) return p[0] ? 1 : 0;
  if (!p[1]) return 0;
  if ((p[0] == 0x80 && p[1] > 32) || p[0] == 0xFF) return p[2] ? 3 : 0;
  return 2;
}

// LabelTextToDotCode stops only at a NUL, so the run is copied out and terminated first; a run
// longer than the buffer is cut.
int DotWidthOfRun(const uint8_t* begin, const uint8_t* end, uint32_t font) {
  static uint8_t run[kLabelDotCodeBytes];
  const size_t n = std::min(size_t(end - begin), sizeof run - 1);
  std::memcpy(run, begin, n);
  run[n] = 0;
  return GetDotTextWidth(LabelTextToDotCode(run), font, nullptr);
}

void DrawDotRun(WinDC* dc, int x, int y, const uint8_t* begin, const uint8_t* end, uint32_t font, uint32_t flags,
                uint32_t colour) {
  static uint8_t run[kLabelDotCodeBytes];
  const size_t n = std::min(size_t(end - begin), sizeof run - 1);
  std::memcpy(run, begin, n);
  run[n] = 0;
  DrawDotText(dc, x, y, LabelTextToDotCode(run), font, flags, colour, nullptr);
}

void SetLabelColour(WinDC* dc, uint32_t colour) {
  if (colour == 0xFFFFFFFF) {
    // On a multi-plane device disabled text gets its two colours from WalkRuns, run by run, so
    // none is set here.
    if (!IsMultiPlaneDevice(dc)) SetDeviceTextColour(dc, 0x808080);
  } else {
    SetDeviceTextColour(dc, colour);
  }
}

// Walks the runs of a label in the user-interface font: single-byte runs measured (and drawn when
// draw is set) with GDI, tabs to the next stop, double-byte runs through the dot fonts.
int WalkRuns(WinDC* dc, int x, int y, const uint8_t* text, uint32_t font, uint32_t flags, uint32_t colour,
             const int32_t* tabs, bool draw) {
  const int startX = x;
  // Without both scanners the text cannot be split, so the walk reports no width.
  if (!g_label.singleByteRun || !g_label.doubleByteRun || !text) return 0;
  HDC h = dc->hdc();
  const int uiHeight = g_uiFontMetrics.fontHeight;
  const uint8_t* p = text;
  while (*p) {
    if (*p == '\t') {
      x = NextTabStop(x, uiHeight, tabs);
      ++p;
      continue;
    }
    // A newline neither moves x nor starts a new line; a label stays on one line.
    if (*p == '\n') {
      ++p;
      continue;
    }
    if (*p >= 0x80) {
      const uint8_t* e = g_label.doubleByteRun(p);
      // A scanner that makes no progress ends the walk, which would otherwise loop forever.
      if (e <= p) break;
      // The alignment bits are cleared because DrawLabelText has already moved x and y for the
      // whole label; left in, they would shift each run again.
      if (draw) DrawDotRun(dc, x, y, p, e, font, flags & ~0xFF0000u, colour);
      // When drawing, the last run needs neither its width nor the text colour restored. The
      // returned width then leaves that run out, so only a measuring call gives the full width.
      if (*e || !draw) {
        if (draw) SetLabelColour(dc, colour);
        x += DotWidthOfRun(p, e, font);
      }
      p = e;
      continue;
    }
    const uint8_t* e = g_label.singleByteRun(p);
    if (e <= p) break;
    const int n = int(e - p);
    const char* bytes = reinterpret_cast<const char*>(p);
    if (draw) {
      // GDI output needs the device origin added; the dot runs are passed the plain x and y.
      const int ox = dc->deviceOriginX, oy = dc->deviceOriginY;
      // Disabled text is embossed here: white first, then grey over it one pixel up and to the
      // left. The order matters, since the grey copy must end on top.
      if (colour == 0xFFFFFFFF && IsMultiPlaneDevice(dc)) {
        SetDeviceTextColour(dc, 0xFFFFFF);
        TextOutA(h, x + ox, y + oy, bytes, n);
        SetDeviceTextColour(dc, 0x808080);
        TextOutA(h, x - 1 + ox, y - 1 + oy, bytes, n);
      } else {
        TextOutA(h, x + ox, y + oy, bytes, n);
      }
    }
    SIZE s{};
    GetTextExtentPoint32A(h, bytes, n, &s);
    x += s.cx;
    p = e;
  }
  return x - startX;
}

}  // namespace

void SetLabelTextServices(const LabelTextSERVICES& services) { g_label = services; }

const uint8_t* ScanSingleByteRun(const uint8_t* p) {
  while (*p && *p != '\t' && *p != '\n' && *p < 0x80) ++p;
  return p;
}

// Steps by whole characters, so a second byte below 0x80, as in 0x82 0x41, stays in the run
// instead of being taken for single-byte text.
const uint8_t* ScanDoubleByteRun(const uint8_t* p) {
  while (*p >= 0x80) {
    const int n = LabelCharLength(p);
    if (!n) {
      while (*p) ++p;  // a cut-off character ends the text
      break;
    }
    p += n;
  }
  return p;
}

const uint8_t* LabelTextToDotCode(const uint8_t* text) {
  size_t out = 0;
  // One byte is held back for the closing NUL.
  const size_t limit = kLabelDotCodeBytes - 1;
  for (const uint8_t* p = text; p && *p;) {
    uint32_t unit;
    const int n = LabelCharLength(p);
    if (!n) break;
    if (n == 1) {
      unit = *p;
    } else if (p[0] == 0x80 && n == 3) {
      // Each step of the second byte covers 222 codes, counted from 33: 33, 98 gives 33 × 222 + 98
      // − 7359 = 65, and 34, 33 gives 222.
      unit = (uint32_t(p[1]) * 222 + p[2] - 7359) & 0xFFFF;
    } else if (p[0] == 0xFF) {
      // The same layout with a different base: bytes 33, 33 give 7326 + 33 + 13121 = 20480, which
      // is 0x5000.
      unit = (uint32_t(p[1]) * 222 + p[2] + 13121) & 0xFFFF;
    } else {
      // With no charset driver installed, a double-byte character becomes an ideographic space.
      unit = g_label.doubleByteCode ? g_label.doubleByteCode(uint16_t(p[0] << 8 | p[1])) : 0x3000;
    }
    p += n;
    const uint32_t v = UnicodeToInternalCode(uint16_t(unit));
    // Codes below 0x80 take one byte and codes up to 0xFFFF take two, high byte first. A larger
    // code keeps its low 16 bits behind a 0xFF marker.
    const int len = v < 0x80 ? 1 : v > 0xFFFF ? 3 : 2;
    if (out + size_t(len) > limit) break;
    if (len == 3) g_dotCode[out++] = 0xFF;
    if (len >= 2) g_dotCode[out++] = uint8_t(v >> 8);
    g_dotCode[out++] = uint8_t(v);
    if (v == 0) break;
  }
  g_dotCode[out] = 0;
  return g_dotCode;
}

bool IsMultiPlaneDevice(const DeviceINFO* device) { return device && device->planes > 1; }

int WinDC::GetTextWidth(const uint8_t* text, uint32_t font, const int32_t* tabs) {
  if (!text) return 0;
  if (!IsUiLabelFont(font)) return GetDotTextWidth(LabelTextToDotCode(text), font, tabs);
  // The font must be selected before WalkRuns, whose GDI measurements use whatever font the device
  // context holds; the previous one is put back afterwards.
  HGDIOBJ old = SelectObject(hdc(), g_uiFontMetrics.fonts[font & 0xF]);
  const int w = WalkRuns(this, 0, 0, text, font, 0, 0, tabs, false);
  SelectObject(hdc(), platform::PreviousFontOrStock(old));
  return w;
}

void DrawLabelText(WinDC* dc, int x, int y, const uint8_t* text, uint32_t font, uint32_t flags, uint32_t colour,
                   const int32_t* tabs) {
  if (!dc || !text) return;
  // GDI output needs both the label font and form 3 with bit 0x1000000 clear.
  if (!IsUiLabelFont(font) || (flags & kFormMask) != 3) {
    DrawDotText(dc, x, y, LabelTextToDotCode(text), font, flags, colour, tabs);
    return;
  }
  const int uiHeight = g_uiFontMetrics.fontHeight;
  if (flags & 0x100000) y -= uiHeight / 2;
  else if (flags & 0x200000) y -= uiHeight;
  // With a width of 60, centring moves x left by 30 and right alignment by 60; if several bits are
  // set, 0x10000 wins.
  if (flags & kAlignMask) {
    const int w = dc->GetTextWidth(text, font, tabs);
    x -= (flags & 0x10000) ? w / 2 : w;
  }
  HGDIOBJ old = SelectObject(dc->hdc(), g_uiFontMetrics.fonts[font & 0xF]);
  // WalkRuns does not set an ordinary colour before its first single-byte run, so it has to be in
  // place here.
  SetLabelColour(dc, colour);
  WalkRuns(dc, x, y, text, font, flags, colour, tabs, true);
  SelectObject(dc->hdc(), platform::PreviousFontOrStock(old));
}

// Returns a length in bytes that ends on a whole character. The growing prefix is measured afresh
// at each step, so the cost rises with the square of the length.
int FitLabelText(WinDC* dc, const uint8_t* text, uint32_t font, int width) {
  if (!dc || !text) return 0;
  static uint8_t prefix[kLabelDotCodeBytes];
  size_t used = 0;
  int last = 0;
  for (const uint8_t* p = text; *p;) {
    const int n = LabelCharLength(p);
    if (!n || used + size_t(n) >= sizeof prefix) break;
    std::memcpy(prefix + used, p, size_t(n));
    prefix[used + size_t(n)] = 0;
    const int w = dc->GetTextWidth(prefix, font, nullptr);
    // With width 100 and 90 already used, a prefix of 108 still counts (18 <= 20), but one of 112
    // does not (22 > 20). The result can therefore be wider than the limit.
    if (w >= width) {
      // The next character still counts when it is at most twice the room left.
      if (w - last <= 2 * (width - last)) used += size_t(n);
      break;
    }
    used += size_t(n);
    last = w;
    p += n;
  }
  return int(used);
}
