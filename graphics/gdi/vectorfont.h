#pragma once
// The program's vector font files and the font directory: "westfont.vct" (the Western faces,
// open from start-up to exit), the VCT3 files (CJK and symbol ranges, two open at a time),
// face matching by font id and character, advances and kerning pairs. The glyph data read
// here is decoded into outlines by the glyph outline code.
//
// Every field read from a file is checked against the file before it is used: a damaged
// directory is refused with its message, a damaged glyph entry reads as no glyph.

#include <cstddef>
#include <cstdint>

#include "graphics/gdi/fontid.h"
#include "graphics/gdi/glyphcodec.h"
#include "platform/win/wintypes.h"

// The glyph-related text attributes of a context, as the metric queries read them.
struct TextATTRIBUTES {
  int32_t charWidth = 16, charHeight = 16;
  uint32_t fontId = 0;     // matched against the face table (code-range faces)
  uint32_t fontStyle = 0;  // the Western face id, matched against the face index
  uint8_t variant = 0;     // high nibble CJK variant selector, low nibble glyph set (0 automatic)
  uint8_t layout = 0;      // 1, 2 compact CJK layouts; above 2 proportional layouts
  uint8_t style = 0;       // bit 0 vertical, bit 1 rotated Latin, bits 4-5 quarter turns, bit 6 mirrored
  uint8_t textState = 0;   // bit 0 mirrored text
  int32_t textMatrix[4] = {0x10000, 0, 0, 0x10000};  // 16.16
  uint8_t baseline[4] = {0, 0, 0, 0};
};

// A face of "westfont.vct" as held in memory.
struct VectorFaceRECORD {
  char name[64];
  uint32_t reserved;
  uint32_t coverage;
  uint32_t firstCode;  // below 8192: a Latin face
  uint32_t glyphTable, advanceTable;
  uint32_t kerningCount, kerningTable;
  uint8_t baseline[4];
  uint32_t readSize;
  bool IsLatin() const { return firstCode < kLatinFirstCode; }
};

// The face index (and the handed-in file table): record numbers of 1,024 or more stand for a
// Windows font (the text engine's font record).
constexpr uintptr_t kWindowsFontRecordMin = 1024;
struct FontFileENTRY {
  uint32_t fontId;
  uint32_t reserved;
  const VectorFaceRECORD* record;
  uintptr_t recordNumber;
  uint32_t coverage;
  bool IsWindowsFont() const { return recordNumber >= kWindowsFontRecordMin; }
};

// The text engine's face table. firstCode 0xFF0000 marks a Windows font, whose glyphs come
// through the hooks; fileName then is the address of the engine's font record.
constexpr uint32_t kWindowsFaceFirstCode = 0xFF0000;
struct FontFaceENTRY {
  uint32_t fontId;
  uint32_t engineWords[2];
  const char* fileName;
  uint32_t firstCode, lastCode;
  bool IsWindowsFont() const { return firstCode == kWindowsFaceFirstCode; }
};

// One open VCT3 file.
struct VectorFontFILE {
  int fd = -1;
  uint64_t fileSize = 0;
  uint32_t firstCode = 0, lastCode = 0;
  uint32_t libraryOffset = 0, librarySize = 0;
  uint32_t setTables[5] = {};
  uint32_t flags = 0;
};
constexpr uint32_t kVct3FlagHinting = 0x1;
constexpr uint32_t kVct3FlagReversed = 0x4;
constexpr uint32_t kVct3FlagTallIdeographs = 0x8;
constexpr uint32_t kVct3FlagPlainSomeGlyphs = 0x100;
constexpr int kVct3SetFlagShift = 20;

// Windows-font hooks (installed by the text engine; all null until then).
struct TextOutlineMETRICS;
struct WindowsFontHOOKS {
  int (*glyphExists)(const FontFaceENTRY* face, uint32_t code, uint32_t wantedId) = nullptr;
  int32_t (*advance)(const void* entry, uint32_t code, const TextATTRIBUTES* attributes) = nullptr;
  // Writes at most capacity points and types; returns the count (0 = none).
  int (*outline)(const void* entry, POINT* points, uint8_t* types, int capacity, uint32_t code,
                 const TextATTRIBUTES* attributes, TextOutlineMETRICS* metrics, int* flags, int32_t boxWidth,
                 int32_t boxHeight) = nullptr;
  int32_t (*kerning)(const FontFileENTRY* entry, uint32_t first, uint32_t second,
                     const TextATTRIBUTES* attributes) = nullptr;
};
void SetWindowsFontHooks(const WindowsFontHOOKS& hooks);
const WindowsFontHOOKS& GetWindowsFontHooks();
void SetYenSetting(bool on);  // the backslash drawn and measured as the Yen sign

// --- directory and files ---
// 1, or 0 with the status message set ("westfont.vct" missing or damaged).
int LoadVectorFontDirectory();
void FreeVectorFontDirectory();
// The face index, sorted by font id.
const FontFileENTRY* VectorFaceIndex(int* count);

int OpenVectorFontFile(const char* name, VectorFontFILE* file);
void CloseVectorFontFile(VectorFontFILE* file);
VectorFontFILE* GetFaceFontFile(const FontFaceENTRY* face);
void CloseCachedFontFiles();
VectorFontFILE* SpcFontFile();  // "spc.vct", or null when it could not be opened
// The component library of the CJK file opened last (empty when none) and its component count.
const uint8_t* ComponentLibrary(size_t* size, int* components);

void SetFontFaces(const FontFaceENTRY* entries, int count);
void SetFontFiles(const FontFileENTRY* entries, int count);
const FontFaceENTRY* NextCjkFont(const FontFaceENTRY* entry);
const FontFileENTRY* NextFontFile(const FontFileENTRY* entry);

// --- matching ---
using FontFaceCHECK = bool (*)(const FontFaceENTRY* face, uint32_t code);
const FontFaceENTRY* FindFontFace(uint32_t fontId, uint32_t code, FontFaceCHECK check);
const FontFileENTRY* FindFontRecord(uint32_t fontId, uint32_t coverageBit, const FontFileENTRY* first,
                                    const FontFileENTRY* last);
const FontFileENTRY* FindVectorFont(uint32_t westernId, uint32_t fontId, uint32_t coverageBit, int useFileTable);
bool LastMatchWasWindowsFont();

// --- glyph data ---
// The glyph read last: its offset-table entry and data (in the static scratch area, valid until
// the next read), and the flags of the VCT3 file it came from (0 for "westfont.vct").
struct GlyphDATA {
  uint32_t entry = 0;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  uint32_t fileFlags = 0;
  uint8_t TypeByte() const { return uint8_t(entry >> 24); }
};
const GlyphDATA& LastGlyphData();
void SetCurrentGlyphSet(int set);  // 0 automatic, 1..5
int ReadVct3Glyph(VectorFontFILE* file, uint32_t code);
// A glyph of a "westfont.vct" face; 1 when read.
int ReadWesternGlyph(const VectorFaceRECORD* face, uint32_t code);
// The 16-bit code's place in a file whose first code is above 0xFFFF.
uint32_t SecondPlaneCode(uint32_t code);

// --- metrics ---
int32_t GetCharAdvance(uint32_t code, const TextATTRIBUTES* attributes);
int32_t GetKerningPair(uint32_t first, uint32_t second, const TextATTRIBUTES* attributes);
uint32_t GetCharClassFlags(uint32_t code);
int ResolveStyleByte(uint8_t requested, uint8_t faceValue);
