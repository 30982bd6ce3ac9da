/*
 * Works out the top-left corner of a window on a screen and builds menu texts with a shortcut
 * after a tab. The two jobs share no state and need no order of calls; the menu text takes its key
 * names from a linear scan of a constant table.
 */
#include "player/windowplace.h"

namespace {

struct KeyName {
  int32_t code;
  const char* text;
};

// Code 0 has a blank as its name, so a hot key holding modifiers alone, such as 0x40000000, gives
// "Ctrl+ " after the tab.
constexpr KeyName kKeyNames[] = {
    {0, " "},        {65, "A"},      {66, "B"},    {67, "C"},     {68, "D"},    {69, "E"},      {70, "F"},
    {71, "G"},       {72, "H"},      {73, "I"},    {74, "J"},     {75, "K"},    {76, "L"},      {77, "M"},
    {78, "N"},       {79, "O"},      {80, "P"},    {81, "Q"},     {82, "R"},    {83, "S"},      {84, "T"},
    {85, "U"},       {86, "V"},      {87, "W"},    {88, "X"},     {89, "Y"},    {90, "Z"},      {48, "0"},
    {49, "1"},       {50, "2"},      {51, "3"},    {52, "4"},     {53, "5"},    {54, "6"},      {55, "7"},
    {56, "8"},       {57, "9"},      {112, "F1"},  {113, "F2"},   {114, "F3"},  {115, "F4"},    {116, "F5"},
    {117, "F6"},     {118, "F7"},    {119, "F8"},  {120, "F9"},   {121, "F10"}, {122, "F11"},   {123, "F12"},
    {13, "Enter"},   {27, "ESC"},    {32, "SpaceBar"}, {8, "BackSpace"}, {33, "PgUp"}, {34, "PgDn"}, {35, "End"},
    {36, "Home"},    {37, "Left"},   {39, "Right"}, {38, "Up"},   {40, "Down"}, {45, "Ins"},    {46, "Del"},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 63);

}  // namespace

POINT PlaceWindow(int32_t pos, int32_t sw, int32_t sh, int32_t w, int32_t h) {
  // A window larger than the screen gives negative values: with sw 800 and w 1000, r is -200 and
  // cx is -100.
  const int32_t cx = (sw - w) / 2, cy = (sh - h) / 2, r = sw - w, b = sh - h;
  switch (pos) {
    case 0: return {cx, cy};
    case 1: return {0, 0};
    case 2: return {cx, 0};
    case 3: return {r, 0};
    case 4: return {0, cy};
    case 5: return {r, cy};
    case 6: return {0, b};
    case 7: return {cx, b};
    case 8: return {r, b};
    default: return {0, 0};
  }
}

const char* KeyNameText(int32_t vk) {
  for (const KeyName& k : kKeyNames)
    if (k.code == vk) return k.text;
  return nullptr;
}

std::string MenuItemText(const std::string& label, uint32_t hot_key) {
  std::string text = label + "\t";
  if (hot_key == 0) return text;
  if (hot_key & 0x80000000u) text += "Alt+";
  if (hot_key & 0x40000000u) text += "Ctrl+";
  if (hot_key & 0x20000000u) text += "Shift+";
  // The mask keeps the modifier bits out of the lookup: 0x40000070 looks up 112 and gives
  // "Ctrl+F1".
  if (const char* name = KeyNameText(int32_t(hot_key & 0xFFFF))) text += name;
  return text;
}
