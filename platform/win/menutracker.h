#pragma once
// A user working a window's menu bar with mouse and keys: which popups are open, which items lit,
// and the command chosen (posted to the window as WM_COMMAND). The back end feeds it input in
// the drawing area (the bar strip at the top, the client area below it) before the window sees
// the input, and draws what it shows (platform/win/menupaint.h). No display needed.

#include <vector>

#include "platform/win/menulayout.h"

namespace platform {

class MenuTracker {
 public:
  MenuTracker(HWND window, MenuStyle style);

  // The drawing area's size: the bar's width, and the room the popups must stay in.
  void SetArea(SIZE area) { area_ = area; }
  SIZE area() const { return area_; }
  const MenuStyle& style() const { return style_; }

  // Each returns true when the menu took the input, which then does not reach the window. Input
  // on the bar strip is always the menu's; while a popup is open, all input is.
  bool MouseDown(POINT point);
  bool MouseUp(POINT point);
  bool MouseMove(POINT point);
  bool Key(UINT virtualKey);

  // A bar item is lit (its popup open, or a command item of the bar pressed).
  bool IsOpen() const { return barHot_ >= 0; }
  void Close();
  // The window's menu bar as laid out now.
  MenuPanel Bar() const;
  int BarHot() const { return barHot_; }
  // The open popups, the bar's first; and the lit entry of each (-1 for none).
  const std::vector<MenuPanel>& Popups() const { return popups_; }
  const std::vector<int>& PopupHot() const { return hot_; }
  // True once after anything shown changed.
  bool TakeChanged();

 private:
  bool InBar(POINT p) const { return p.y >= 0 && p.y < style_.barHeight && p.x >= 0 && p.x < area_.cx; }
  void OpenBarItem(int index, bool selectFirst);
  void OpenSubPopup(size_t level, int entry, bool selectFirst);
  void CloseFrom(size_t level);
  // The deepest open popup holding the point, -1 for none.
  int PopupAt(POINT p) const;
  void Choose(const MenuEntry& entry);
  void MoveHot(int step);
  bool StillValid();

  HWND window_;
  MenuStyle style_;
  SIZE area_{0, 0};
  int barHot_ = -1;
  std::vector<MenuPanel> popups_;
  std::vector<int> hot_;
  bool changed_ = false;
};

}  // namespace platform
