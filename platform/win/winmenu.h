#pragma once
// Menus: a menu bar of popups, each holding command items, separators and popups of their own.
// Choosing a command item sends the window WM_COMMAND with the item's id in the low word.

#include <string>

#include "platform/win/wintypes.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// MF_POPUP: `idOrPopup` is the popup's handle, which the menu then owns.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
// Destroys the menu and the popups it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// The menu bar of a top-level window; its client area shrinks or grows by the bar.
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);
int GetMenuItemCount(HMENU menu);
// The id of the command item at a position; -1 (as UINT) for a popup or separator.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int bufferSize, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Both give the item's previous state, or -1 (as UINT/DWORD) when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);

namespace platform {

// The user chose the command item `id` of the window's menu bar (in any popup): WM_COMMAND is
// posted to the window. False for a missing or disabled item.
bool ChooseMenuCommand(HWND window, UINT id);

}  // namespace platform
