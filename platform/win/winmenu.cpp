/*
 * Keeps menus as trees of items, where an item is a command, a separator or a popup that is itself
 * a menu. A registry of live handles backs the lookups, so a destroyed menu's handle is refused
 * before it is dereferenced. Calls that address an item go through one search, by position in the
 * given menu or by command id through its popups as well. Destroying a menu takes its popups with
 * it and detaches it from windows that use it as their bar.
 */
#include "platform/win/winmenu.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/win/win_internal.h"
#include "platform/win/winqueue.h"

struct MenuObject {
  struct Item {
    UINT flags = 0;
    UINT_PTR id = 0;
    // Owned once the item holds it: deleting the item or destroying the menu destroys this popup.
    HMENU popup = nullptr;
    std::string text;
  };
  bool isPopup = false;
  std::vector<Item> items;
};

namespace {

std::unordered_set<HMENU>& Menus() {
  static std::unordered_set<HMENU> menus;
  return menus;
}

// Looks the pointer up without reading through it, so a stale handle gives null.
MenuObject* Get(HMENU menu) { return menu && Menus().count(menu) ? menu : nullptr; }

MenuObject::Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuObject::Item item;
  // MF_BYPOSITION says how the call addresses an item and is no property of the item, so it is not
  // stored.
  item.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP) item.popup = reinterpret_cast<HMENU>(idOrPopup);
  else if (!(flags & MF_SEPARATOR)) item.id = idOrPopup;
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  return item;
}

// Finds an item by position or by command id (searching popups too).
MenuObject::Item* Find(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr, size_t* index = nullptr) {
  MenuObject* m = Get(menu);
  if (!m) return nullptr;
  // A position counts only the items directly in this menu; popups are not entered.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = menu;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuObject::Item& it = m->items[i];
    if (it.popup) {
      // Depth first: an id inside a popup is found before the same id in a later item. A popup
      // item itself cannot be found by id.
      if (MenuObject::Item* inner = Find(it.popup, item, flags, owner, index)) return inner;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = menu;
      if (index) *index = i;
      return &it;
    }
  }
  return nullptr;
}

}  // namespace

HMENU CreateMenu() {
  auto* m = new MenuObject;
  Menus().insert(m);
  return m;
}

HMENU CreatePopupMenu() {
  HMENU m = CreateMenu();
  m->isPopup = true;
  return m;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuObject* m = Get(menu);
  if (!m) return FALSE;
  if ((flags & MF_POPUP) && !Get(reinterpret_cast<HMENU>(idOrPopup))) return FALSE;
  m->items.push_back(MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuObject* m = Get(menu);
  if (!m) return FALSE;
  if ((flags & MF_POPUP) && !Get(reinterpret_cast<HMENU>(idOrPopup))) return FALSE;
  size_t at = m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: 9 in a menu of 3 items inserts at 3.
    at = std::min<size_t>(position, m->items.size());
  } else {
    HMENU owner = nullptr;
    size_t index = 0;
    // An id that is not found falls back to appending to the menu passed in.
    if (!Find(menu, position, 0, &owner, &index)) return AppendMenu(menu, flags, idOrPopup, text);
    // The id may sit in a nested popup; the new item then goes into that popup, just before the
    // match.
    m = Get(owner);
    at = index;
  }
  m->items.insert(m->items.begin() + ptrdiff_t(at), MakeItem(flags, idOrPopup, text));
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  HMENU owner = nullptr;
  size_t index = 0;
  MenuObject::Item* item = Find(menu, position, flags, &owner, &index);
  if (!item) return FALSE;
  // Done while the item still exists, since erasing it would lose the only handle to its popup.
  // The index stays good because destroying the popup does not remove items from this menu.
  if (item->popup) DestroyMenu(item->popup);
  Get(owner)->items.erase(Get(owner)->items.begin() + ptrdiff_t(index));
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  MenuObject* m = Get(menu);
  if (!m) return FALSE;
  // Unregistered before the popups are visited, so a popup that leads back to this menu finds it
  // gone and cannot delete it twice.
  Menus().erase(menu);
  for (auto& item : m->items)
    if (item.popup) DestroyMenu(item.popup);
  // A window whose bar this was loses it.
  platform::ForEachWindow([&](HWND h) {
    if (platform::detail::WindowMenuField(h) == menu) platform::detail::SetWindowMenuField(h, nullptr);
  });
  delete m;
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Get(menu) ? TRUE : FALSE; }

BOOL SetMenu(HWND window, HMENU menu) {
  if (!IsWindow(window) || (menu && !Get(menu))) return FALSE;
  // Child windows cannot have a menu bar.
  if (GetWindowLong(window, GWL_STYLE) & WS_CHILD) return FALSE;
  platform::detail::SetWindowMenuField(window, menu);
  return TRUE;
}

HMENU GetMenu(HWND window) { return platform::detail::WindowMenuField(window); }

BOOL DrawMenuBar(HWND window) {
  if (!IsWindow(window)) return FALSE;
  platform::CurrentBackend().OnWindowChanged(window);
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  MenuObject* m = Get(menu);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  MenuObject* m = Get(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return UINT(-1);
  const auto& item = m->items[size_t(position)];
  // Popups and separators have no command id; they give the same -1 as a position out of range.
  if (item.popup || (item.flags & MF_SEPARATOR)) return UINT(-1);
  return UINT(item.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
  MenuObject* m = Get(menu);
  if (!m || position < 0 || size_t(position) >= m->items.size()) return nullptr;
  return m->items[size_t(position)].popup;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int bufferSize, UINT flags) {
  MenuObject::Item* it = Find(menu, item, flags);
  if (!it) return 0;
  // Without a buffer the result is the full text length, not counting the terminating zero.
  if (!buffer || bufferSize <= 0) return int(it->text.size());
  // One byte is kept for the zero: "Open" into a buffer of 4 gives "Ope" and returns 3.
  size_t n = std::min(size_t(bufferSize) - 1, it->text.size());
  std::memcpy(buffer, it->text.data(), n);
  buffer[n] = 0;
  return int(n);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuObject::Item* it = Find(menu, item, flags);
  if (!it) return UINT(-1);
  UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
  // A popup's item count goes above the low byte: 3 items with no other flags give 0x0310.
  if (it->popup) state |= UINT(GetMenuItemCount(it->popup)) << 8;
  return state;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  MenuObject::Item* it = Find(menu, item, enable & MF_BYPOSITION);
  if (!it) return UINT(-1);
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so passing it clears both bits; other flags such as the check mark survive.
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  MenuObject::Item* it = Find(menu, item, check & MF_BYPOSITION);
  if (!it) return DWORD(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

namespace platform {

bool ChooseMenuCommand(HWND window, UINT id) {
  HMENU bar = GetMenu(window);
  MenuObject::Item* it = Find(bar, id, MF_BYCOMMAND);
  // A window without a menu ends here too, as the search of a null menu finds nothing.
  if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) return false;
  // Posted, not sent: the handler runs when the window's queue is processed, after this call has
  // returned.
  return PostMessage(window, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0) != FALSE;
}

}  // namespace platform
