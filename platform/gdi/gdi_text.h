#pragma once
// Fonts of the graphics device interface: logical fonts made with CreateFont, measured and drawn
// with the Windows text calls. Windows face names are answered by metric-compatible free fonts
// (fontconfig finds the files, FreeType renders them) and metrics follow the Windows rules:
// ascent and descent from the font's Windows ascender and descender, internal leading the part
// of the cell above the em. Glyphs are drawn with two-level pixels, never anti-aliased, so that
// text can go into masks.
//
// Byte strings are in the code page of the font's character set (GB2312 fonts take GBK
// double-byte text, Western fonts Windows-1252).

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"

struct LOGFONTA {
  LONG lfHeight;  // negative: character (em) height; positive: cell height; 0: default
  LONG lfWidth;   // average character width; 0: by the height
  LONG lfEscapement;   // tenths of a degree, counter-clockwise
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[32];
};
static_assert(sizeof(LOGFONTA) == 60);

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE HANGUL_CHARSET = 129;
constexpr BYTE GB2312_CHARSET = 134;
constexpr BYTE CHINESEBIG5_CHARSET = 136;
// lfPitchAndFamily: the pitch in the low four bits, the family in the high four.
constexpr BYTE kPitchMask = 0x0F;
constexpr BYTE kFamilyMask = 0xF0;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE TMPF_FIXED_PITCH = 0x01;  // set for variable pitch, as Windows has it
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
HFONT CreateFontIndirectA(const LOGFONTA* font);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// cx: the sum of the advances; cy: the cell height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int count, SIZE* size);
// The reference point is the top-left of the cell; the pen does not move.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
// advances: one per byte (the entry of a double-byte character's first byte is its advance, the
// second byte's entry is added too, as Windows does); null: the font's advances.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const int* advances);
int GetTextFaceA(HDC dc, int count, char* face);

namespace platform {

// Text the system itself shows (file names as the file system has them), in UTF-8 rather than
// in the code page of the font's character set; otherwise as ExtTextOutA and
// GetTextExtentPoint32A with the font's own advances. Damaged UTF-8 shows U+FFFD.
bool TextOutUtf8(HDC dc, int x, int y, UINT options, const RECT* rect, std::string_view utf8);
bool GetTextExtentUtf8(HDC dc, std::string_view utf8, SIZE* size);

// What SelectObject answered for a font, or the stock system font when the context had none
// selected yet, so that selecting it back always deselects the caller's font.
HFONT PreviousFontOrStock(HGDIOBJ previous);
// The logical font behind a font handle; false for anything else.
bool GetLogFont(HFONT font, LOGFONTA* out);
// The family name and file that answer a face name for a character set (the alias table, then
// fontconfig); false when no font file is found at all.
bool ResolveFontFace(const char* faceName, BYTE charSet, int weight, bool italic, std::string* family,
                     std::string* file);

}  // namespace platform
