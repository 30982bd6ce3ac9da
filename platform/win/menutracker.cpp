/*
 * Keeps the state of an open menu and changes it as input arrives. MouseDown, MouseUp, MouseMove
 * and Key first call StillValid, then work on the laid-out panels and open, close or choose
 * through the private helpers. popups_ and hot_ grow and shrink together, so one level indexes
 * both, and barHot_ is -1 while the menu is closed. Opening a popup sends a message to the window,
 * whose code may alter menus before the call returns.
 */
#include "platform/win/menutracker.h"

#include <utility>

#include "platform/win/winmessages.h"
#include "platform/win/winkeys.h"
#include "platform/win/winqueue.h"
#include "platform/win/winwindow.h"

namespace platform {

namespace {

// Popups open to one level below the bar's.
constexpr size_t kMaxPopups = 2;

}  // namespace

MenuTracker::MenuTracker(HWND window, MenuStyle style) : window_(window), style_(std::move(style)) {}

MenuPanel MenuTracker::Bar() const { return LayoutMenuBar(GetMenu(window_), int(area_.cx), style_); }

bool MenuTracker::TakeChanged() { return std::exchange(changed_, false); }

// Marks a change only if something was lit or open, so closing a closed menu reports nothing.
void MenuTracker::Close() {
  if (barHot_ >= 0 || !popups_.empty()) changed_ = true;
  barHot_ = -1;
  popups_.clear();
  hot_.clear();
}

// Keeps the first level popups and drops the deeper ones: with two open, CloseFrom(1) leaves the
// bar's popup and CloseFrom(2) changes nothing.
void MenuTracker::CloseFrom(size_t level) {
  if (popups_.size() > level) changed_ = true;
  popups_.resize(std::min(popups_.size(), level));
  hot_.resize(popups_.size());
}

// The menus may change or go under an open popup (the window's code runs meanwhile).
bool MenuTracker::StillValid() {
  if (barHot_ < 0) return true;
  bool ok = IsWindow(window_) && GetMenu(window_);
  for (const MenuPanel& p : popups_) ok = ok && IsMenu(p.menu);
  if (!ok) Close();
  return ok;
}

void MenuTracker::OpenBarItem(int index, bool selectFirst) {
  MenuPanel bar = Bar();
  if (index < 0 || size_t(index) >= bar.entries.size()) return;
  // The popup of this item is already up; going on would close it and lose its lit entry.
  if (index == barHot_ && !popups_.empty()) return;
  Close();
  changed_ = true;
  barHot_ = index;
  const MenuEntry& e = bar.entries[size_t(index)];
  // A command or greyed item stays lit without a popup; MouseUp then decides what becomes of it.
  if (!e.popup || !e.enabled()) return;
  // The window may set checks and greying now, as it would before any popup shows.
  SendMessage(window_, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(e.popup)), LPARAM(e.position));
  if (!IsMenu(e.popup)) return;
  popups_.push_back(LayoutPopup(e.popup, e.box, false, area_, style_));
  hot_.push_back(-1);
  if (selectFirst) MoveHot(1);
}

void MenuTracker::OpenSubPopup(size_t level, int entry, bool selectFirst) {
  // With kMaxPopups at 2, an entry at level 0 may open a submenu, while at level 1 the test 1 + 1
  // >= 2 stops it.
  if (level >= popups_.size() || level + 1 >= kMaxPopups) return;
  const MenuEntry& e = popups_[level].entries[size_t(entry)];
  if (!e.popup || !e.enabled()) return;
  // Moving within the entry must not close and reopen its submenu.
  if (popups_.size() > level + 1 && popups_[level + 1].menu == e.popup) return;
  CloseFrom(level + 1);
  SendMessage(window_, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(e.popup)), LPARAM(e.position));
  if (!IsMenu(e.popup) || level >= popups_.size()) return;
  RECT anchor = popups_[level].entries[size_t(entry)].box;
  popups_.push_back(LayoutPopup(e.popup, anchor, true, area_, style_));
  hot_.push_back(-1);
  changed_ = true;
  if (selectFirst) MoveHot(1);
}

int MenuTracker::PopupAt(POINT p) const {
  for (int level = int(popups_.size()) - 1; level >= 0; --level)
    if (PointInRect(popups_[size_t(level)].box, p)) return level;
  return -1;
}

void MenuTracker::Choose(const MenuEntry& entry) {
  // entry may lie inside popups_, which Close empties, so the id is copied first.
  UINT id = entry.id;
  Close();
  ChooseMenuCommand(window_, id);
}

// Steps from the lit entry, wrapping at the ends and passing over separators; greyed entries can
// be lit. Of 4 entries, step 1 from 3 gives (3 + 1 + 4) % 4 = 0, and step -1 from 0 gives 3. The
// limit of n tries ends the loop when a popup holds separators alone.
void MenuTracker::MoveHot(int step) {
  if (popups_.empty()) return;
  const MenuPanel& panel = popups_.back();
  int n = int(panel.entries.size());
  int& hot = hot_.back();
  for (int tries = 0, at = hot; tries < n; ++tries) {
    at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
    if (!panel.entries[size_t(at)].separator()) {
      hot = at;
      changed_ = true;
      return;
    }
  }
}

bool MenuTracker::MouseDown(POINT p) {
  if (!StillValid()) return InBar(p);
  if (InBar(p)) {
    int i = MenuEntryAt(Bar(), p);
    if (i < 0 || (i == barHot_ && !popups_.empty())) Close();  // a second click on the item closes it
    else OpenBarItem(i, false);
    return true;
  }
  if (!IsOpen()) return false;
  int level = PopupAt(p);
  if (level < 0) {
    // A click outside only closes the menu.
    Close();
    return true;
  }
  // A press closes deeper popups and opens the entry's own; a command waits for the release.
  CloseFrom(size_t(level) + 1);
  int entry = MenuEntryAt(popups_[size_t(level)], p);
  if (entry != hot_[size_t(level)]) changed_ = true;
  hot_[size_t(level)] = entry;
  if (entry >= 0) OpenSubPopup(size_t(level), entry, false);
  return true;
}

bool MenuTracker::MouseUp(POINT p) {
  if (!StillValid()) return InBar(p);
  if (!IsOpen()) return InBar(p);
  if (InBar(p)) {
    MenuPanel bar = Bar();
    int i = MenuEntryAt(bar, p);
    // Released on a lit bar item that shows no popup: a command is chosen, a greyed item lets go.
    if (i >= 0 && i == barHot_ && popups_.empty()) {
      const MenuEntry& e = bar.entries[size_t(i)];
      if (!e.popup && e.enabled()) Choose(e);
      else Close();
    }
    return true;
  }
  int level = PopupAt(p);
  if (level < 0) return true;
  int entry = MenuEntryAt(popups_[size_t(level)], p);
  if (entry < 0) return true;
  const MenuEntry& e = popups_[size_t(level)].entries[size_t(entry)];
  if (!e.popup && e.enabled()) Choose(e);
  return true;
}

bool MenuTracker::MouseMove(POINT p) {
  if (!StillValid()) return InBar(p);
  if (!IsOpen()) return InBar(p);
  if (InBar(p)) {
    // Sliding along the bar moves the open popup with it.
    int i = MenuEntryAt(Bar(), p);
    // While a command item is lit no popup is open, so sliding along the bar changes nothing.
    if (i >= 0 && i != barHot_ && !popups_.empty()) OpenBarItem(i, false);
    return true;
  }
  int level = PopupAt(p);
  if (level < 0) return true;
  int entry = MenuEntryAt(popups_[size_t(level)], p);
  if (entry != hot_[size_t(level)]) changed_ = true;
  hot_[size_t(level)] = entry;
  if (entry >= 0 && popups_[size_t(level)].entries[size_t(entry)].popup) OpenSubPopup(size_t(level), entry, false);
  else CloseFrom(size_t(level) + 1);
  return true;
}

// Takes no key while the menu is closed; once open it takes each one, even those without effect
// here.
bool MenuTracker::Key(UINT vk) {
  if (!StillValid() || !IsOpen()) return false;
  int barCount = int(Bar().entries.size());
  switch (vk) {
    case VK_ESCAPE:
      if (popups_.size() > 1) CloseFrom(popups_.size() - 1);
      else Close();
      break;
    case VK_UP:
      MoveHot(-1);
      break;
    case VK_DOWN:
      if (popups_.empty()) OpenBarItem(barHot_, true);
      else MoveHot(1);
      break;
    case VK_RIGHT: {
      int hot = hot_.empty() ? -1 : hot_.back();
      // An entry with a submenu opens it; otherwise the next bar item opens, wrapping: of 3 items,
      // 2 leads to (2 + 1) % 3 = 0.
      if (hot >= 0 && popups_.back().entries[size_t(hot)].popup && popups_.back().entries[size_t(hot)].enabled())
        OpenSubPopup(popups_.size() - 1, hot, true);
      else if (barCount > 0)
        OpenBarItem((barHot_ + 1) % barCount, true);
      break;
    }
    case VK_LEFT:
      if (popups_.size() > 1) CloseFrom(popups_.size() - 1);
      else if (barCount > 0) OpenBarItem((barHot_ + barCount - 1) % barCount, true);
      break;
    case VK_RETURN: {
      if (popups_.empty()) {
        MenuPanel bar = Bar();
        // The bar is laid out afresh and may have fewer items than when barHot_ was set.
        if (barHot_ < int(bar.entries.size()) && bar.entries[size_t(barHot_)].enabled()) Choose(bar.entries[size_t(barHot_)]);
        break;
      }
      int hot = hot_.back();
      if (hot < 0) break;
      const MenuEntry& e = popups_.back().entries[size_t(hot)];
      if (e.popup) OpenSubPopup(popups_.size() - 1, hot, true);
      else if (e.enabled()) Choose(e);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace platform
