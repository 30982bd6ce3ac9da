#pragma once
// Where the items of a menu bar and of its popups lie when drawn, and which item a point hits.
// No display needed: the text width comes from the caller.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/winmenu.h"

namespace platform {

// Sizes in pixels.
struct MenuStyle {
  int barHeight = 19;
  int rowHeight = 18;
  int separatorHeight = 9;
  int barPadding = 7;       // each side of a bar item's text
  int popupBorder = 3;      // frame and margin around a popup's rows
  int checkMargin = 18;     // left of an item's text: the check mark
  int arrowMargin = 18;     // right of an item's text: the shortcut gap or the sub-popup arrow
  int minPopupWidth = 60;
  // The width of a text of code-page bytes.
  std::function<int(std::string_view)> textWidth;
};

struct MenuEntry {
  RECT box{};          // in the drawing area: the window's bar strip and client area below it
  int position = 0;    // in its menu
  UINT state = 0;      // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
  UINT id = 0;         // of a command item
  HMENU popup = nullptr;
  std::string label;     // code-page bytes, the '&' marks taken out
  std::string shortcut;  // the text after a tab, shown right-aligned

  bool separator() const { return (state & MF_SEPARATOR) != 0; }
  bool enabled() const { return !separator() && !(state & (MF_GRAYED | MF_DISABLED)); }
  bool checked() const { return (state & MF_CHECKED) != 0; }
};

struct MenuPanel {
  HMENU menu = nullptr;
  RECT box{};
  std::vector<MenuEntry> entries;
};

// A menu text as shown: '&' marks the next character as the mnemonic ("&&" is one '&'); a tab
// parts the label from the shortcut.
void SplitMenuText(std::string_view text, std::string* label, std::string* shortcut);

// The bar across the top of an area `width` wide, items left to right from x 0.
MenuPanel LayoutMenuBar(HMENU bar, int width, const MenuStyle& style);
// A popup under a bar item (`beside` false: below `anchor`), or next to an item of another popup
// (`beside` true: right of `anchor`, else left of it), moved to stay inside `area` where it fits.
MenuPanel LayoutPopup(HMENU popup, const RECT& anchor, bool beside, SIZE area, const MenuStyle& style);
// The index in panel.entries of the entry under a point, -1 for none.
int MenuEntryAt(const MenuPanel& panel, POINT point);
bool PointInRect(const RECT& r, POINT p);

}  // namespace platform
