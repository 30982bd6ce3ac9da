/*
 * Turns menu handles into panels of boxes ready for drawing and hit testing. ReadEntry copies an
 * item's state, submenu, id and split text out of the menu; the two layout functions measure those
 * texts through the style's callback and place the boxes. MenuEntryAt then searches the finished
 * boxes. A panel is a snapshot, so a later change to the menu shows up only in a new layout.
 */
#include "platform/win/menulayout.h"

#include <algorithm>

namespace platform {

namespace {

MenuEntry ReadEntry(HMENU menu, int position) {
  MenuEntry e;
  e.position = position;
  UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION);
  e.state = state == UINT(-1) ? 0 : state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  e.popup = GetSubMenu(menu, position);
  // The submenu handle decides whether the entry is a popup, whatever the state bits said.
  if (e.popup) e.state |= MF_POPUP;
  else e.state &= ~MF_POPUP;
  if (e.separator()) return e;
  if (!e.popup) e.id = GetMenuItemID(menu, position);
  // The first call asks for the length alone; the buffer gets one byte more for the closing zero,
  // which the second resize cuts off again.
  int n = GetMenuString(menu, UINT(position), nullptr, 0, MF_BYPOSITION);
  std::string text(size_t(std::max(n, 0)) + 1, '\0');
  n = GetMenuString(menu, UINT(position), text.data(), int(text.size()), MF_BYPOSITION);
  text.resize(size_t(std::max(n, 0)));
  SplitMenuText(text, &e.label, &e.shortcut);
  return e;
}

int Width(const MenuStyle& style, std::string_view text) {
  return text.empty() || !style.textWidth ? 0 : std::max(0, style.textWidth(text));
}

}  // namespace

bool PointInRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// "&Open\tCtrl+O" gives "Open" and "Ctrl+O", and "A && B" gives "A & B". A lone '&' at the end is
// dropped, and a second tab stays in the shortcut. The outputs are cleared first, so text must not
// point into them.
void SplitMenuText(std::string_view text, std::string* label, std::string* shortcut) {
  label->clear();
  shortcut->clear();
  size_t tab = text.find('\t');
  std::string_view head = text.substr(0, tab);
  if (tab != std::string_view::npos) *shortcut = std::string(text.substr(tab + 1));
  // '&' and the tab are below 0x40, so they are never the second byte of a double-byte character.
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '&') {
      if (i + 1 < head.size() && head[i + 1] == '&') *label += '&', ++i;
      continue;
    }
    *label += head[i];
  }
}

MenuPanel LayoutMenuBar(HMENU bar, int width, const MenuStyle& style) {
  MenuPanel panel;
  panel.menu = bar;
  panel.box = RECT{0, 0, std::max(width, 0), style.barHeight};
  int count = GetMenuItemCount(bar);
  int x = 0;
  for (int i = 0; i < count; ++i) {
    MenuEntry e = ReadEntry(bar, i);
    // Skipping makes an entry's index differ from its menu position; e.position keeps the latter.
    if (e.separator()) continue;  // a bar has no separators to show
    int w = Width(style, e.label) + 2 * style.barPadding;
    e.box = RECT{x, 0, x + w, style.barHeight};
    x += w;
    panel.entries.push_back(std::move(e));
  }
  return panel;
}

MenuPanel LayoutPopup(HMENU popup, const RECT& anchor, bool beside, SIZE area, const MenuStyle& style) {
  MenuPanel panel;
  panel.menu = popup;
  int count = GetMenuItemCount(popup);
  int labelWidth = 0, shortcutWidth = 0, height = 0;
  for (int i = 0; i < count; ++i) {
    MenuEntry e = ReadEntry(popup, i);
    labelWidth = std::max(labelWidth, Width(style, e.label));
    shortcutWidth = std::max(shortcutWidth, Width(style, e.shortcut));
    height += e.separator() ? style.separatorHeight : style.rowHeight;
    panel.entries.push_back(std::move(e));
  }
  // Label 50 and shortcut 40 in the default style give 18 + 50 + 18 + 40 + 18 = 144, and 150 with
  // both borders. MenuPainter places its texts by the same margins.
  int inner = style.checkMargin + labelWidth + (shortcutWidth ? style.arrowMargin + shortcutWidth : 0) + style.arrowMargin;
  int w = std::max(style.minPopupWidth, inner + 2 * style.popupBorder);
  int h = height + 2 * style.popupBorder;
  int x, y;
  if (!beside) {
    x = anchor.left;
    y = anchor.bottom;
    if (x + w > area.cx) x = area.cx - w;
    // Moved up at most to the anchor's lower edge, so the popup does not cover the bar item it
    // hangs from.
    if (y + h > area.cy) y = std::max(anchor.bottom, int(area.cy) - h);
  } else {
    x = anchor.right - style.popupBorder;
    // Shifted by the border so that the first row lines up with the anchor's top.
    y = anchor.top - style.popupBorder;
    if (x + w > area.cx) x = anchor.left + style.popupBorder - w;
    if (y + h > area.cy) y = int(area.cy) - h;
  }
  // In an area too small for the popup, its top left corner stays in view.
  x = std::max(x, 0);
  y = std::max(y, 0);
  panel.box = RECT{x, y, x + w, y + h};
  int rowTop = y + style.popupBorder;
  // A second pass, because the row width is known only after the texts have been measured.
  for (MenuEntry& e : panel.entries) {
    int rowHeight = e.separator() ? style.separatorHeight : style.rowHeight;
    e.box = RECT{x + style.popupBorder, rowTop, x + w - style.popupBorder, rowTop + rowHeight};
    rowTop += rowHeight;
  }
  return panel;
}

// Boxes leave out their right and bottom edges, so neighbouring rows cannot both match. Separators
// and disabled entries are found too; a point on the popup's border gives -1.
int MenuEntryAt(const MenuPanel& panel, POINT point) {
  for (size_t i = 0; i < panel.entries.size(); ++i)
    if (PointInRect(panel.entries[i].box, point)) return int(i);
  return -1;
}

}  // namespace platform
