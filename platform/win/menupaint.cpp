/*
 * Draws the menu bar and the open popups onto a surface with GDI calls, and measures menu text for
 * the layout. MenuPainter keeps one font and one measuring context, and Font() replaces both when
 * the text code page changes. Style() hands TextWidth to the layout code, so boxes are sized with
 * the font that Paint draws with. Paint takes its panels and highlighted entries from the tracker
 * and changes nothing there.
 */
#include "platform/win/menupaint.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_text.h"
#include "platform/win/uicolours.h"

namespace platform {

namespace {

constexpr COLORREF kGreyText = RGB(140, 140, 140);

// The character set whose fonts read texts of a code page.
BYTE CharSetOf(unsigned codePage) {
  switch (codePage) {
    case 936: return GB2312_CHARSET;
    case 950: return CHINESEBIG5_CHARSET;
    case 932: return SHIFTJIS_CHARSET;
    case 949: return HANGUL_CHARSET;
    default: return ANSI_CHARSET;
  }
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Frame(HDC dc, const RECT& r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// Centres a line of text by the height of the font selected in dc: a text 12 high in a row of 18
// starts 3 below the top.
int TextTop(HDC dc, const RECT& box) {
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  return box.top + (box.bottom - box.top - int(tm.tmHeight)) / 2;
}

void CheckMark(HDC dc, const RECT& box, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  int x = box.left + 5, y = (box.top + box.bottom) / 2;
  // Two strokes one pixel apart make the mark thicker. It spans about 9 pixels from 5 inside the
  // box, within the default checkMargin of 18.
  for (int thick = 0; thick < 2; ++thick) {
    MoveToEx(dc, x, y + thick - 1, nullptr);
    LineTo(dc, x + 3, y + thick + 2);
    LineTo(dc, x + 9, y + thick - 4);
  }
  // The pen must be out of the context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Arrow(HDC dc, const RECT& box, COLORREF color) {
  int x = box.right - 10, y = (box.top + box.bottom) / 2;
  // One-pixel columns of height 7, 5, 3 and 1 form a triangle pointing right.
  for (int i = 0; i < 4; ++i) Fill(dc, RECT{x + i, y - 3 + i, x + i + 1, y + 4 - i}, color);
}

}  // namespace

HFONT CreateUiFont() {
  BYTE charSet = CharSetOf(TextCodePage());
  // 9 points at 96 dots an inch, the usual menu font.
  return CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, charSet, 0, 0, 0, 0,
                     charSet == ANSI_CHARSET ? "MS Sans Serif" : "SimSun");
}

MenuPainter::MenuPainter() { measure_ = CreateSurfaceDC(&scratch_); }

MenuPainter::~MenuPainter() {
  // The context goes first, since font_ may still be selected in it.
  if (measure_) DeleteDC(measure_);
  if (font_) DeleteObject(font_);
}

// Returns the cached font, made anew when the code page has changed. The painter owns the handle,
// and a change of code page ends it, so callers should ask again for each use.
HFONT MenuPainter::Font() {
  unsigned codePage = TextCodePage();
  if (font_ && codePage == fontCodePage_) return font_;
  if (font_) {
    // A new context, so that the old font is selected nowhere when it goes.
    DeleteDC(measure_);
    measure_ = CreateSurfaceDC(&scratch_);
    DeleteObject(font_);
  }
  font_ = CreateUiFont();
  fontCodePage_ = codePage;
  SelectObject(measure_, font_);
  return font_;
}

int MenuPainter::TextWidth(std::string_view text) {
  if (text.empty() || !measure_) return 0;
  // Called for its effect: it leaves the current font selected in measure_, and may replace
  // measure_ itself.
  Font();
  SIZE size{0, 0};
  GetTextExtentPoint32A(measure_, text.data(), int(std::min<size_t>(text.size(), 4096)), &size);
  return int(size.cx);
}

MenuStyle MenuPainter::Style() {
  MenuStyle style;
  // The callback holds this painter's address, so the style and its copies must not be used after
  // the painter is gone.
  style.textWidth = [this](std::string_view text) { return TextWidth(text); };
  return style;
}

void MenuPainter::Paint(const MenuTracker& tracker, Surface* area) {
  if (!area || area->empty()) return;
  HDC dc = CreateSurfaceDC(area);
  if (!dc) return;
  HGDIOBJ oldFont = SelectObject(dc, Font());
  // Keeps the text from painting its own background over the highlight.
  SetBkMode(dc, TRANSPARENT);
  const MenuStyle& style = tracker.style();

  MenuPanel bar = tracker.Bar();
  Fill(dc, RECT{0, 0, area->width(), style.barHeight}, kUiFace);
  for (size_t i = 0; i < bar.entries.size(); ++i) {
    const MenuEntry& e = bar.entries[i];
    bool hot = int(i) == tracker.BarHot();
    if (hot) Fill(dc, e.box, kUiHot);
    // The highlight wins over grey, so a disabled entry under the selection is drawn in the hot
    // text colour.
    SetTextColor(dc, hot ? kUiHotText : e.enabled() ? kUiText : kGreyText);
    TextOutA(dc, e.box.left + style.barPadding, TextTop(dc, e.box), e.label.data(), int(e.label.size()));
  }

  const auto& popups = tracker.Popups();
  // Drawn from the first level on, so a deeper popup covers its parent where they overlap.
  for (size_t level = 0; level < popups.size(); ++level) {
    const MenuPanel& p = popups[level];
    Fill(dc, p.box, kUiFace);
    Frame(dc, p.box, kUiFrame);
    // A level without a recorded highlight gets -1, which matches no entry.
    int hot = level < tracker.PopupHot().size() ? tracker.PopupHot()[level] : -1;
    for (size_t i = 0; i < p.entries.size(); ++i) {
      const MenuEntry& e = p.entries[i];
      if (e.separator()) {
        int y = (e.box.top + e.box.bottom) / 2;
        Fill(dc, RECT{e.box.left + 2, y, e.box.right - 2, y + 1}, kUiFrame);
        continue;
      }
      bool lit = int(i) == hot;
      if (lit) Fill(dc, e.box, kUiHot);
      COLORREF ink = lit ? kUiHotText : e.enabled() ? kUiText : kGreyText;
      SetTextColor(dc, ink);
      int top = TextTop(dc, e.box);
      TextOutA(dc, e.box.left + style.checkMargin, top, e.label.data(), int(e.label.size()));
      if (!e.shortcut.empty()) {
        // Measured again to end the shortcut arrowMargin pixels before the right edge, the room
        // the layout kept for it.
        int w = TextWidth(e.shortcut);
        TextOutA(dc, e.box.right - style.arrowMargin - w, top, e.shortcut.data(), int(e.shortcut.size()));
      }
      if (e.checked()) CheckMark(dc, e.box, ink);
      if (e.popup) Arrow(dc, e.box, ink);
    }
  }
  // Takes font_ out of this context before the context goes, so that font_ can later be deleted.
  SelectObject(dc, oldFont);
  DeleteDC(dc);
}

}  // namespace platform
