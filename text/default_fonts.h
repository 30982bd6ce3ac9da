#pragma once
// The default font ids of the system font provider (text/system_fonts.cpp): the engine's own
// ids until the font scan has run, then the ids of the installed user-interface face and of
// "Times New Roman" and "Times New Roman Italic" where those are installed. New paragraph
// formats and the formula renderer take their fonts from here.

#include <cstdint>

constexpr uint32_t kCjkDefaultFontId = 0x40500000;
constexpr uint32_t kWesternDefaultFontId = 0x05FF0D2A;
constexpr uint32_t kWesternItalicDefaultFontId = 0x048F97AA;

uint32_t CjkDefaultFontId();
uint32_t WesternDefaultFontId();
uint32_t WesternItalicDefaultFontId();
