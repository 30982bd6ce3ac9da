#pragma once
// Where the player window goes on the screen, and the texts of the title menu.

#include <cstdint>
#include <string>

#include "platform/win/wintypes.h"

// Top-left corner of a W x H window for the title's PosInScreen on an SW x SH screen.
POINT PlaceWindow(int32_t pos_in_screen, int32_t screen_w, int32_t screen_h, int32_t w, int32_t h);

// Menu text of a virtual-key code, or nullptr when the key-name table has none.
const char* KeyNameText(int32_t vk);

// A menu item's text: its String, a tab, then the modifiers and key name of HotKey (bit 31
// Alt, bit 30 Ctrl, bit 29 Shift, key code in the low 16 bits) when HotKey is not 0.
std::string MenuItemText(const std::string& label, uint32_t hot_key);
