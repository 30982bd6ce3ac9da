/*
 * Matches font ids to faces and file entries, and reads glyphs, advances and kerning from vector
 * font files. LoadVectorFontDirectory must run before the Western faces can be used. Matching
 * works on tables sorted by id and falls back to a near id; its results point into those tables
 * and end when a table is set again or freed. Both glyph readers fill one scratch buffer described
 * by g_glyph, so a glyph lasts until the next read. The caches, current face and last match are
 * file globals, so calls must not overlap.
 */
#include "graphics/gdi/vectorfont.h"
#include "graphics/gdi/substitutescale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"

namespace {

// Asks for no particular font; in the file table it also marks the terminating entry.
constexpr uint32_t kAnyIdFont = 0xFFFFFFFF;
// A face whose range holds one of these uses the first file slot. 0x10E00 is
// SecondPlaneCode(0x4E00), the form used by faces numbered above 0xFFFF.
constexpr uint32_t kCjkSlotCodes[2] = {0x4E00, 0x10E00};
constexpr uint32_t kCjkFirstCode = 0x4E00;
constexpr uint32_t kLastCodeStoredWrong = 90022;  // a stored last code of 90,022 means 90,021
constexpr size_t kComponentLibraryMax = 20480;
constexpr int kCacheSlots = 4;

// Assembled byte by byte, so unaligned little-endian fields read alike on any host: 00 4E 00 00
// gives 0x4E00.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads exactly n bytes at offset; false on a short read.
bool ReadAt(int fd, uint64_t offset, void* out, size_t n) {
  size_t done = 0;
  // pread may return fewer bytes than asked, so the rest is asked for again; 0, the end of the
  // file, counts as failure.
  while (done < n) {
    ssize_t r = pread(fd, static_cast<uint8_t*>(out) + done, n - done, off_t(offset + done));
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

// A failed call gives 0, which makes the range checks against the size fail.
uint64_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
}

// "westfont.vct".
struct WESTERN_DIRECTORY {
  int fd = -1;
  uint64_t fileSize = 0;
  std::vector<VectorFaceRECORD> records;
  std::vector<FontFileENTRY> index;
  uint32_t largestKerning = 0;
  // The whole file, read at start-up when it is no larger than kWestFontInMemoryMax: glyphs
  // are then copied out without a system call each.
  std::vector<uint8_t> bytes;
} g_west;
constexpr uint64_t kWestFontInMemoryMax = 8u << 20;

// Reads from "westfont.vct", from memory when it is held there.
bool ReadWest(uint64_t offset, void* out, size_t n) {
  if (!g_west.bytes.empty()) {
    // Written as a subtraction because offset + n could wrap.
    if (offset > g_west.bytes.size() || n > g_west.bytes.size() - offset) return false;
    std::memcpy(out, g_west.bytes.data() + offset, n);
    return true;
  }
  return ReadAt(g_west.fd, offset, out, n);
}

// Advances of codes 32..255 and kerning tables of the most recently used faces.
struct ADVANCE_SLOT {
  const VectorFaceRECORD* face = nullptr;
  uint16_t entries[kAdvanceCacheEntries] = {};
};
// Slots are replaced in turn, whichever of them was used last.
ADVANCE_SLOT g_advanceSlots[kCacheSlots];
int g_nextAdvanceSlot = 0;
struct KERNING_SLOT {
  // Record number 0 is a real face, so an empty slot holds all ones.
  uintptr_t recordNumber = ~uintptr_t(0);
  std::vector<uint8_t> pairs;  // 4 bytes per pair
};
KERNING_SLOT g_kerningSlots[kCacheSlots];
int g_nextKerningSlot = 0;

VectorFontFILE g_spc;
bool g_spcOpen = false;
// Name of the file whose library was tried last, so that opening it again skips the read.
std::string g_libraryName;
std::vector<uint8_t> g_library;
int g_libraryComponents = 0;

struct FILE_SLOT {
  VectorFontFILE file;
  const FontFaceENTRY* face = nullptr;
};
FILE_SLOT g_fileSlots[2];  // [0] CJK faces, [1] the others

std::vector<FontFaceENTRY> g_faces;
const FontFaceENTRY* g_currentFace = nullptr;
std::vector<FontFileENTRY> g_files;  // sorted, then the terminating entry when given
bool g_filesTerminated = false;

// The last answer of FindFontRecord. It is tied to the table searched, because the same id can
// match differently in the file table and the Western directory.
struct LAST_RECORD {
  const FontFileENTRY* table = nullptr;
  uint32_t id = 0, bit = 0;
  const FontFileENTRY* result = nullptr;
} g_lastRecord;
bool g_windowsMatch = false;

WindowsFontHOOKS g_hooks;
bool g_yen = false;
int g_glyphSet = 0;
uint8_t g_glyphScratch[kMaxGlyphBytes];
GlyphDATA g_glyph;

// Must run when the directory changes: advance slots and the last record may point into it, and
// kerning slots are keyed by its record numbers.
void ResetCaches() {
  for (ADVANCE_SLOT& s : g_advanceSlots) s.face = nullptr;
  for (KERNING_SLOT& s : g_kerningSlots) s.recordNumber = ~uintptr_t(0);
  g_lastRecord = {};
}

// A face entry's fields, each checked against the file.
bool ReadFaceEntry(const uint8_t* e, uint64_t fileSize, VectorFaceRECORD* r, uint32_t* fontId) {
  std::memcpy(r->name, e + 64, 64);
  r->name[63] = 0;
  *fontId = Get32(e + 140);
  r->reserved = Get32(e + 144);
  r->coverage = Get32(e + 148);
  r->firstCode = Get32(e + 152);
  r->glyphTable = Get32(e + 160);
  r->advanceTable = Get32(e + 164);
  r->kerningCount = Get32(e + 168);
  r->kerningTable = Get32(e + 172);
  std::memcpy(r->baseline, e + 176, 4);
  r->readSize = Get32(e + 180);
  // For the glyph and advance tables just the start is checked here; their entries are checked at
  // each read. The kerning sum is 64-bit so that a large count cannot wrap.
  return r->glyphTable < fileSize && r->advanceTable < fileSize && r->readSize <= kMaxGlyphBytes &&
         (r->kerningCount == 0 || uint64_t(r->kerningTable) + uint64_t(r->kerningCount) * 4 <= fileSize);
}

int FailDirectory(int fd, const char* message) {
  if (fd >= 0) close(fd);
  g_engineStatus.message = message;
  return 0;
}

// The glyph index of a code in a face; -1 when the face has none for it.
int64_t FaceGlyphIndex(const VectorFaceRECORD* face, uint32_t code) {
  if (face->IsLatin()) {
    if (code < 32 || code >= kLatinFirstCode) return -1;
    // With the setting on, glyph 133 takes the place of the backslash.
    if (g_yen && code == '\\') return 133;
    return LatinGlyphIndex(int(code));
  }
  // The upper end of the range is not tested: a code too high gives an index that the table reads
  // check against the file size.
  return code >= face->firstCode ? int64_t(code - face->firstCode) : -1;
}

// The u16 of a face table (advances) at a glyph index; false past the file.
bool ReadFaceWord(uint32_t table, int64_t index, uint16_t* out) {
  uint8_t b[2];
  if (index < 0 || uint64_t(table) + uint64_t(index) * 2 + 2 > g_west.fileSize) return false;
  if (!ReadWest(uint64_t(table) + uint64_t(index) * 2, b, 2)) return false;
  *out = Get16(b);
  return true;
}

bool ContainsCjkSlotCode(uint32_t first, uint32_t last) {
  for (uint32_t c : kCjkSlotCodes)
    if (c >= first && c <= last) return true;
  return false;
}

// Whether a face covers a code.
bool FaceCovers(const FontFaceENTRY& f, uint32_t code, uint32_t wantedId) {
  if (f.IsWindowsFont()) return g_hooks.glyphExists && g_hooks.glyphExists(&f, code, wantedId);
  // These codes pass for a vector face whatever its range, so they never rule out the wanted id.
  if (code < 0x2000 || (code >= 0x2100 && code <= 0x27FF)) return true;
  if (f.firstCode > 0xFFFF) {
    // Faces numbered above 0xFFFF use remapped codes, so 0x4E00 is looked for as 0x10E00.
    uint32_t c = SecondPlaneCode(code);
    return c >= f.firstCode && c <= f.lastCode;
  }
  return code >= f.firstCode && code <= f.lastCode;
}

bool Covers(const FontFileENTRY& e, uint32_t bit) { return (e.coverage & bit) != 0; }

}  // namespace

void SetWindowsFontHooks(const WindowsFontHOOKS& hooks) { g_hooks = hooks; }
const WindowsFontHOOKS& GetWindowsFontHooks() { return g_hooks; }
void SetYenSetting(bool on) { g_yen = on; }

namespace {
int32_t g_substituteCjkScale = kSubstituteCjkScaleNone;
}
void SetSubstituteCjkScale(int32_t scale) { g_substituteCjkScale = scale > 0 ? scale : kSubstituteCjkScaleNone; }
int32_t SubstituteCjkScale() { return g_substituteCjkScale; }

// Loads the directory in place of an earlier one. The descriptor goes into g_west after the checks
// have passed: until then FailDirectory closes it, afterwards FreeVectorFontDirectory does.
int LoadVectorFontDirectory() {
  FreeVectorFontDirectory();
  int fd = OpenFontFile("westfont.vct");
  if (fd < 0) return FailDirectory(-1, "Unable to open file WESTFONT.VCT !");
  uint8_t header[kWestFontHeaderBytes];
  const uint64_t size = FileSize(fd);
  if (!ReadAt(fd, 0, header, sizeof header) || Get32(header) != kWestFontSignature)
    return FailDirectory(fd, "Illegal file format: WESTFONT.VCT!");
  const uint32_t facesAt = Get32(header + 4), count = Get32(header + 8);
  // Checked before the vectors are sized, so that a false count cannot ask for more entries than
  // the file has room for.
  if (uint64_t(facesAt) + uint64_t(count) * kFaceEntryBytes > size)
    return FailDirectory(fd, "Illegal file format: WESTFONT.VCT!");
  std::vector<uint8_t> entries(size_t(count) * kFaceEntryBytes);
  if (!entries.empty() && !ReadAt(fd, facesAt, entries.data(), entries.size()))
    return FailDirectory(fd, "Illegal file format: WESTFONT.VCT!");
  // Full size from the start: the loop stores the addresses of the records, and growing the vector
  // would move them.
  g_west.records.resize(count);
  g_west.index.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    VectorFaceRECORD& r = g_west.records[i];
    uint32_t id = 0;
    if (!ReadFaceEntry(&entries[size_t(i) * kFaceEntryBytes], size, &r, &id)) {
      g_west.records.clear();
      g_west.index.clear();
      return FailDirectory(fd, "Illegal file format: WESTFONT.VCT!");
    }
    // i stays the position in the file after the sort and is the key of the kerning slots.
    g_west.index[i] = {id, r.reserved, &r, i, r.coverage};
    g_west.largestKerning = std::max(g_west.largestKerning, r.kerningCount);
  }
  // Stable, so of faces with equal ids the first in the file is found first.
  std::stable_sort(g_west.index.begin(), g_west.index.end(),
                   [](const FontFileENTRY& a, const FontFileENTRY& b) { return a.fontId < b.fontId; });
  g_west.fd = fd;
  g_west.fileSize = size;
  if (size <= kWestFontInMemoryMax) {
    g_west.bytes.resize(size_t(size));
    // If this read fails, the empty vector sends ReadWest back to the descriptor.
    if (!ReadAt(fd, 0, g_west.bytes.data(), g_west.bytes.size())) g_west.bytes.clear();
  }
  // Room for the largest table, so that filling a slot later needs no allocation.
  for (KERNING_SLOT& s : g_kerningSlots) s.pairs.reserve(size_t(g_west.largestKerning) * 4);
  ResetCaches();
  // The load succeeds without "spc.vct"; SpcFontFile then returns null.
  if (!g_spcOpen) g_spcOpen = OpenVectorFontFile("spc.vct", &g_spc) >= 0;
  return 1;
}

void FreeVectorFontDirectory() {
  if (g_west.fd >= 0) close(g_west.fd);
  g_west = WESTERN_DIRECTORY{};
  for (KERNING_SLOT& s : g_kerningSlots) s.pairs = {};
  if (g_spcOpen) CloseVectorFontFile(&g_spc);
  g_spcOpen = false;
  CloseCachedFontFiles();
  g_library.clear();
  g_libraryName.clear();
  g_libraryComponents = 0;
  ResetCaches();
}

// The pointer holds until the directory is loaded or freed again.
const FontFileENTRY* VectorFaceIndex(int* count) {
  *count = int(g_west.index.size());
  return g_west.index.data();
}

VectorFontFILE* SpcFontFile() { return g_spcOpen ? &g_spc : nullptr; }

const uint8_t* ComponentLibrary(size_t* size, int* components) {
  *size = g_library.size();
  *components = g_libraryComponents;
  return g_library.data();
}

// Opens a file whose signature stands at its start or at a fixed distance from its end. Returns
// the descriptor, also kept in file, or -1 with nothing left open.
int OpenVectorFontFile(const char* name, VectorFontFILE* file) {
  *file = VectorFontFILE{};
  int fd = OpenFontFile(name);
  if (fd < 0) return -1;
  const uint64_t size = FileSize(fd);
  uint8_t sig[4];
  uint64_t at = 0;
  if (!ReadAt(fd, 0, sig, 4) || std::memcmp(sig, kVct3Signature, 4) != 0) {
    // This is the base for finding the header; the offsets stored in the header are still counted
    // from the start of the file.
    at = size >= kVct3TailSignature ? size - kVct3TailSignature : 0;
    if (size < kVct3TailSignature || !ReadAt(fd, at, sig, 4) || std::memcmp(sig, kVct3Signature, 4) != 0) {
      close(fd);
      return -1;
    }
  }
  uint8_t h[kVct3HeaderBytes];
  if (!ReadAt(fd, at + kVct3HeaderGap, h, sizeof h)) {
    close(fd);
    return -1;
  }
  file->fd = fd;
  file->fileSize = size;
  file->firstCode = Get32(h);
  file->lastCode = Get32(h + 4);
  if (file->lastCode == kLastCodeStoredWrong) file->lastCode = kLastCodeStoredWrong - 1;
  file->libraryOffset = Get32(h + 8);
  file->librarySize = Get32(h + 12);
  for (int s = 0; s < 4; ++s) file->setTables[s] = Get32(h + 16 + 4 * s);
  // The fifth table's offset lies after the flags; a file with 0 there uses the table of the
  // second set.
  file->setTables[4] = Get32(h + 44) ? Get32(h + 44) : file->setTables[1];
  file->flags = Get32(h + 40);
  if (file->firstCode == kCjkFirstCode && file->librarySize != 0 && g_libraryName != name) {
    // The component library is read whole and must lie in the file; its component count is
    // the smallest offset of at least 1,024, divided by 4.
    g_libraryName = name;
    // The name is stored before the read, so a library that fails is not tried again each time the
    // same file is opened.
    g_library.clear();
    g_libraryComponents = 0;
    const size_t n = std::min<size_t>(file->librarySize, kComponentLibraryMax);
    if (uint64_t(file->libraryOffset) + n <= size) {
      g_library.resize(n);
      if (!ReadAt(fd, file->libraryOffset, g_library.data(), n)) g_library.clear();
      uint32_t smallest = uint32_t(g_library.size());
      // The offsets end where the first component begins. If the smallest is 2048, the loop stops
      // at i = 2048 and there are 512 components.
      for (size_t i = 0; i + 4 <= g_library.size() && i * 1 < smallest; i += 4) {
        uint32_t off = Get32(&g_library[i]);
        if (off >= 1024) smallest = std::min(smallest, off);
      }
      g_libraryComponents = int(std::min<size_t>(smallest, g_library.size()) / 4);
    }
  }
  return fd;
}

void CloseVectorFontFile(VectorFontFILE* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
}

// Two slots let text that alternates between a CJK face and another keep both files open. The
// result holds until another face takes the slot or the slots are closed.
VectorFontFILE* GetFaceFontFile(const FontFaceENTRY* face) {
  if (!face || face->IsWindowsFont()) return nullptr;
  FILE_SLOT& slot = g_fileSlots[ContainsCjkSlotCode(face->firstCode, face->lastCode) ? 0 : 1];
  if (slot.face == face && slot.file.fd >= 0) return &slot.file;
  CloseVectorFontFile(&slot.file);
  // Set even when the open fails; the descriptor is then -1, so the next call tries again.
  slot.face = face;
  if (OpenVectorFontFile(face->fileName, &slot.file) < 0) return nullptr;
  return &slot.file;
}

void CloseCachedFontFiles() {
  for (FILE_SLOT& s : g_fileSlots) {
    CloseVectorFontFile(&s.file);
    s.face = nullptr;
  }
}

// The entries are copied, and pointers to the earlier copies end here. The file slots are keyed by
// such pointers, so they are emptied too.
void SetFontFaces(const FontFaceENTRY* entries, int count) {
  g_faces.assign(entries, entries + std::max(count, 0));
  std::stable_sort(g_faces.begin(), g_faces.end(),
                   [](const FontFaceENTRY& a, const FontFaceENTRY& b) { return a.fontId < b.fontId; });
  g_currentFace = g_faces.empty() ? nullptr : &g_faces[0];
  CloseCachedFontFiles();
}

void SetFontFiles(const FontFileENTRY* entries, int count) {
  g_files.assign(entries, entries + std::max(count, 0));
  // The terminating entry is recognised only as the last one of the input. It is kept out of the
  // sort and stays last.
  g_filesTerminated = !g_files.empty() && g_files.back().fontId == kAnyIdFont;
  std::stable_sort(g_files.begin(), g_files.end() - (g_filesTerminated ? 1 : 0),
                   [](const FontFileENTRY& a, const FontFileENTRY& b) { return a.fontId < b.fontId; });
  g_lastRecord = {};
}

// Null begins the walk, then the last result continues it. That result must point into the sorted
// copy, since the next entry is found by adding one.
const FontFaceENTRY* NextCjkFont(const FontFaceENTRY* entry) {
  const FontFaceENTRY* p = entry ? entry + 1 : g_faces.data();
  for (; p && p < g_faces.data() + g_faces.size(); ++p)
    if (p->IsWindowsFont() || ContainsCjkSlotCode(p->firstCode, p->lastCode)) return p;
  return nullptr;
}

const FontFileENTRY* NextFontFile(const FontFileENTRY* entry) {
  const FontFileENTRY* p = entry ? entry + 1 : g_files.data();
  return p && p < g_files.data() + g_files.size() ? p : nullptr;
}

// --- matching ---

const FontFaceENTRY* FindFontFace(uint32_t fontId, uint32_t code, FontFaceCHECK check) {
  if (g_faces.empty()) return nullptr;
  if (fontId == 0) fontId = kDefaultRangeFontId;
  auto ok = [&](const FontFaceENTRY& f, uint32_t id) { return FaceCovers(f, code, id) && (!check || check(&f, code)); };
  // Keeps the face in use while it has the wanted id and covers the code, even if an earlier entry
  // with that id would do as well.
  if (g_currentFace && g_currentFace->fontId == fontId && ok(*g_currentFace, fontId)) return g_currentFace;
  const FontFaceENTRY* begin = g_faces.data();
  const FontFaceENTRY* end = begin + g_faces.size();
  for (uint32_t wanted = fontId;;) {
    // First entry not below the wanted id: exact ids start here, and the two searches for a
    // substitute walk away from it in both directions.
    const FontFaceENTRY* place =
        std::lower_bound(begin, end, wanted, [](const FontFaceENTRY& f, uint32_t id) { return f.fontId < id; });
    for (const FontFaceENTRY* p = place; p < end && p->fontId == wanted; ++p)
      if (ok(*p, wanted)) return g_currentFace = p;
    // Above 0x5FFFFFFF a substitute must share the top six bits of the id.
    const bool restrictTop = wanted > 0x5FFFFFFF;
    auto acceptable = [&](const FontFaceENTRY* p) {
      return ok(*p, wanted) && (!restrictTop || (p->fontId >> 26) == (wanted >> 26));
    };
    const FontFaceENTRY* below = nullptr;
    for (const FontFaceENTRY* p = place; p > begin;)
      if (acceptable(--p)) {
        below = p;
        break;
      }
    const FontFaceENTRY* above = nullptr;
    for (const FontFaceENTRY* p = place; p < end; ++p)
      if (acceptable(p)) {
        above = p;
        break;
      }
    const FontFaceENTRY* best = below && above ? (IsCloserFontId(below->fontId, above->fontId, wanted) ? below : above)
                                               : below ? below : above;
    if (best) return g_currentFace = best;
    if (!restrictTop) return nullptr;
    // No face of the wanted family: look again among the code-range faces of its digits.
    const uint32_t again = (wanted & 0x03FFFFFF) | 0x50000000;
    if (again == wanted) return nullptr;
    // 0x64000123 becomes 0x50000123. That is not above 0x5FFFFFFF, so the second round may take a
    // near face with other top bits and is the last one.
    wanted = again;
  }
}

const FontFileENTRY* FindFontRecord(uint32_t fontId, uint32_t bit, const FontFileENTRY* first,
                                    const FontFileENTRY* last) {
  if (first >= last) return nullptr;
  // A repeat of the last request, or a request for the id just found, needs no search. A
  // remembered null does not count, so that request is searched again.
  if (g_lastRecord.table == first && g_lastRecord.result &&
      ((g_lastRecord.id == fontId && g_lastRecord.bit == bit) ||
       (g_lastRecord.result->fontId == fontId && Covers(*g_lastRecord.result, bit))))
    return g_lastRecord.result;
  const uint32_t asked = fontId;
  if (fontId == kAnyIdFont && first == g_files.data() && g_filesTerminated) return &g_files.back();
  if (fontId == kAnyIdFont || fontId == 0) fontId = kDefaultWesternFontId;
  auto remember = [&](const FontFileENTRY* r) {
    g_lastRecord = {first, asked, bit, r};
    return r;
  };
  const FontFileENTRY* place =
      std::lower_bound(first, last, fontId, [](const FontFileENTRY& e, uint32_t id) { return e.fontId < id; });
  for (const FontFileENTRY* p = place; p < last && p->fontId == fontId; ++p)
    if (Covers(*p, bit)) return remember(p);
  // The nearer covering entry on each side decides how many digits the match must share.
  int level = -1;
  for (const FontFileENTRY* p = place; p > first;)
    if (Covers(*--p, bit)) {
      level = FontIdSimilarity(p->fontId, fontId);
      break;
    }
  for (const FontFileENTRY* p = place; p < last; ++p)
    if (Covers(*p, bit)) {
      level = std::max(level, FontIdSimilarity(p->fontId, fontId));
      break;
    }
  if (level < 0) return remember(nullptr);
  std::vector<const FontFileENTRY*> group;
  // Takes in entries farther away by number too, as long as they are at least as similar by
  // digits.
  for (const FontFileENTRY* p = first; p < last; ++p)
    if (Covers(*p, bit) && FontIdSimilarity(p->fontId, fontId) >= level) group.push_back(p);
  int want[kFontIdDigits];
  SplitFontId(fontId, want);
  // Each digit in turn keeps the entries nearest in it. For wanted digits 2, 5 and candidates 2-3,
  // 2-9 and 4-5, the first digit drops 4-5 and the second leaves 2-3.
  for (int d = 0; d < kFontIdDigits && group.size() > 1; ++d) {
    int nearest = 1 << 30;
    for (const FontFileENTRY* p : group) {
      int digits[kFontIdDigits];
      SplitFontId(p->fontId, digits);
      nearest = std::min(nearest, std::abs(digits[d] - want[d]));
    }
    std::erase_if(group, [&](const FontFileENTRY* p) {
      int digits[kFontIdDigits];
      SplitFontId(p->fontId, digits);
      return std::abs(digits[d] - want[d]) != nearest;
    });
  }
  // Entries that tie in every digit are settled by table order. The group cannot be empty, because
  // each step keeps the entry that gave the nearest distance.
  return remember(group.front());
}

// Searches the file table when the outline hook is set and the caller allows it, else the Western
// directory. LastMatchWasWindowsFont tells about the latest call, so it must be asked before the
// next one.
const FontFileENTRY* FindVectorFont(uint32_t westernId, uint32_t fontId, uint32_t bit, int useFileTable) {
  g_windowsMatch = false;
  if (westernId == kAnyIdFont) {
    if (g_hooks.outline && bit == 0x100) {
      const FontFaceENTRY* f = FindFontFace(fontId, kCjkFirstCode, nullptr);
      if (f && f->IsWindowsFont()) {
        // The face stands in for a file entry; its record is the engine's font record.
        static FontFileENTRY faceAsFile;
        // Held in a static, so the next such match overwrites it. The record is null and the
        // record number carries a pointer, so callers test LastMatchWasWindowsFont before using
        // either.
        faceAsFile = {f->fontId, 0, nullptr, reinterpret_cast<uintptr_t>(f->fileName), 0};
        g_windowsMatch = true;
        return &faceAsFile;
      }
    }
    westernId = kDefaultWesternFontId;
  }
  if (g_hooks.outline && useFileTable && !g_files.empty()) {
    // The terminating entry is left out of the range, so it cannot be picked as a near match.
    const FontFileENTRY* r =
        FindFontRecord(westernId, bit, g_files.data(), g_files.data() + g_files.size() - (g_filesTerminated ? 1 : 0));
    if (r) g_windowsMatch = r->IsWindowsFont();
    return r;
  }
  return FindFontRecord(westernId, bit, g_west.index.data(), g_west.index.data() + g_west.index.size());
}

bool LastMatchWasWindowsFont() { return g_windowsMatch; }

// --- glyph data ---

const GlyphDATA& LastGlyphData() { return g_glyph; }
// 1 to 5 pick a set. 0 lets ReadVct3Glyph choose by the file's flags and keep that choice for
// later reads, from other files too.
void SetCurrentGlyphSet(int set) { g_glyphSet = set; }

// Replaces the row byte and keeps the low byte: 0x4E01 has row 0x4E, which maps to 0x0E, and gives
// 0x10E01. Bits above the low 16 are dropped.
uint32_t SecondPlaneCode(uint32_t code) {
  static constexpr uint8_t kRows[256] = {
      0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c, 0x6d, 0x6e, 0x6f, 0x70, 0x71, 0x72,
      0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x7b, 0x7c, 0x7d, 0x7e, 0x7f, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02,
      0x01, 0x00, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x08, 0x09, 0x0a, 0x0b, 0x88, 0x89, 0x8a, 0x8b, 0x8c,
      0x8d, 0x8e, 0x8f, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0x9b, 0x9c, 0x9d, 0x9e, 0x9f,
      0xa0, 0xa1, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e,
      0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x2f, 0x30, 0x31,
      0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x44,
      0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
      0x58, 0x59, 0x5a, 0x5b, 0x5c, 0x5d, 0x5e, 0x5f, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac,
      0xad, 0xae, 0xaf, 0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xbb, 0xbc, 0xbd, 0xbe, 0xbf,
      0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xcb, 0xcc, 0xcd, 0xce, 0xcf, 0xd0, 0xd1, 0xd2,
      0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xdb, 0xdc, 0xdd, 0xde, 0xdf, 0xe0, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5,
      0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xeb, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
      0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff, 0x0c, 0x0d};
  return 0x10000 + (uint32_t(kRows[(code >> 8) & 0xFF]) << 8) + (code & 0xFF);
}

// Reads a glyph into the shared buffer and describes it in g_glyph. On a 0 result g_glyph is not
// updated, so it must not be taken for the glyph asked for.
int ReadVct3Glyph(VectorFontFILE* file, uint32_t code) {
  if (!file || file->fd < 0) return 0;
  if (file->firstCode > 0xFFFF) code = SecondPlaneCode(code);
  if (code < file->firstCode || code > file->lastCode) return 0;
  static constexpr int kRegionOrder[5] = {1, 2, 5, 3, 4};
  int set = g_glyphSet;
  // Without a valid choice the first set in kRegionOrder that the file flags is used, or set 1 if
  // it flags none.
  if (set < 1 || set > 5) {
    set = 1;
    if (((file->flags >> kVct3SetFlagShift) & 0x1F) != 0)
      for (int s : kRegionOrder)
        if (file->flags & (1u << (kVct3SetFlagShift + s - 1))) {
          set = s;
          break;
        }
    if (g_glyphSet == 0 && ((file->flags >> kVct3SetFlagShift) & 0x1F) != 0) g_glyphSet = set;
  }
  const uint64_t table = file->setTables[set - 1];
  const uint64_t at = table + uint64_t(code - file->firstCode) * 4;
  // The entry after the last code is not part of the table: the last glyph is read as long.
  const bool last = code == file->lastCode;
  uint8_t e[8];
  // An entry is read together with the one after it, whose offset gives the length.
  if (at + (last ? 4 : 8) > file->fileSize || !ReadAt(file->fd, at, e, last ? 4 : 8)) return 0;
  const uint32_t entry = Get32(e);
  if (entry == 0) return 0;
  const uint32_t offset = entry & kGlyphOffsetMask;
  // Offsets 1000 and 1120 give 120 bytes. The maximum stands when the next offset is absent, not
  // higher, or too far away; the end of the file may still cut it.
  uint32_t length = kMaxGlyphBytes;
  if (!last) {
    const uint32_t next = Get32(e + 4) & kGlyphOffsetMask;
    if (next > offset && next - offset <= kMaxGlyphBytes) length = next - offset;
  }
  if (offset >= file->fileSize) return 0;
  length = uint32_t(std::min<uint64_t>(length, file->fileSize - offset));
  if (!ReadAt(file->fd, offset, g_glyphScratch, length)) return 0;
  g_glyph = {entry, g_glyphScratch, length, file->flags};
  return 1;
}

int ReadWesternGlyph(const VectorFaceRECORD* face, uint32_t code) {
  if (g_west.fd < 0 || !face) return 0;
  const int64_t index = FaceGlyphIndex(face, code);
  // An index of -1 wraps here, but it is tested below before the position is used.
  const uint64_t at = uint64_t(face->glyphTable) + uint64_t(index) * 4;
  uint8_t e[4];
  if (index < 0 || at + 4 > g_west.fileSize || !ReadWest(at, e, 4)) return 0;
  const uint32_t entry = Get32(e), offset = entry & kGlyphOffsetMask;
  if (entry == 0 || offset >= g_west.fileSize) return 0;
  // No length is worked out per glyph: the face's fixed read size is taken, cut at the end of the
  // file. ReadFaceEntry held it to kMaxGlyphBytes, so it fits the buffer.
  const uint32_t length = uint32_t(std::min<uint64_t>(face->readSize, g_west.fileSize - offset));
  if (length == 0 || !ReadWest(offset, g_glyphScratch, length)) return 0;
  g_glyph = {entry, g_glyphScratch, length, 0};
  return 1;
}

// --- metrics ---

uint32_t GetCharClassFlags(uint32_t c) {
  struct RANGE {
    uint16_t first, last;
    uint8_t flags;
  };
  static constexpr RANGE kRanges[] = {
      {0x2010, 0x2015, 0x10}, {0x2018, 0x2018, 0x0A}, {0x2019, 0x2019, 0x09}, {0x201A, 0x201A, 0x0A},
      {0x201B, 0x201B, 0x09}, {0x201C, 0x201C, 0x0A}, {0x201D, 0x201D, 0x09}, {0x201E, 0x201E, 0x0A},
      {0x201F, 0x201F, 0x09}, {0x2025, 0x2026, 0x10}, {0x2032, 0x2037, 0x09}, {0x2070, 0x209F, 0x10},
      {0x3001, 0x3002, 0x0D}, {0x301C, 0x301C, 0x10}, {0x301D, 0x301D, 0x0A}, {0x301E, 0x301E, 0x01},
      {0x301F, 0x301F, 0x09}, {0x30FB, 0x30FB, 0x41}, {0xFE50, 0xFE55, 0x0D}, {0xFE56, 0xFE57, 0x08},
      {0xFF01, 0xFF01, 0x0C}, {0xFF02, 0xFF02, 0x09}, {0xFF07, 0xFF07, 0x09}, {0xFF08, 0xFF08, 0x12},
      {0xFF09, 0xFF09, 0x11}, {0xFF0C, 0xFF0C, 0x0D}, {0xFF0E, 0xFF0E, 0x0D}, {0xFF1A, 0xFF1B, 0x2D},
      {0xFF1C, 0xFF1E, 0x10}, {0xFF1F, 0xFF1F, 0x0C}, {0xFF3B, 0xFF3B, 0x12}, {0xFF5B, 0xFF5B, 0x12},
      {0xFF3D, 0xFF3D, 0x11}, {0xFF5D, 0xFF5D, 0x11}};
  for (const RANGE& r : kRanges)
    if (c >= r.first && c <= r.last) return r.flags;
  static constexpr uint16_t kOpening[] = {0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018, 0x301A,
                                          0xFE59, 0xFE5B, 0xFE5D};
  for (uint16_t o : kOpening) {
    if (c == o) return 0x12;
    if (c == uint32_t(o) + 1) return 0x11;  // each closing bracket follows its opening one
  }
  static constexpr uint16_t kSmallKana[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
                                            0x3087, 0x308E, 0x3095, 0x3096, 0x30A1, 0x30A3, 0x30A5, 0x30A7,
                                            0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6};
  for (uint16_t k : kSmallKana)
    if (c == k) return 0x08;
  return 0;
}

int ResolveStyleByte(uint8_t requested, uint8_t faceValue) {
  // 100 to 200 is an absolute value. Other bytes are signed steps from the face's value: 251 means
  // 5 less, 20 means 20 more.
  if (requested >= 100 && requested <= 200) return requested - kBaselineNeutral;
  return faceValue + int(int8_t(requested)) - kBaselineNeutral;
}

namespace {

bool HalfWidthPunctuation(uint32_t code, const TextATTRIBUTES* a) {
  const uint32_t f = GetCharClassFlags(code);
  if (!(f & 3)) return false;
  // Bit 5 belongs to the fullwidth colon and semicolon, which keep their full width when style bit
  // 0 is set and bit 1 is not.
  const bool verticalNotRotated = (a->style & 1) && !(a->style & 2);
  return !((f & 0x20) && verticalNotRotated);
}

// The advance entry of a face for a code; false when it cannot be read.
bool FaceAdvance(const VectorFaceRECORD* face, uint32_t code, uint16_t* entry) {
  const int64_t index = FaceGlyphIndex(face, code);
  // The yen setting moves the backslash to another glyph, so it goes past this cache, which is
  // looked up by plain code.
  if (face->IsLatin() && code >= 32 && code < 256 && !(g_yen && code == '\\')) {
    ADVANCE_SLOT* slot = nullptr;
    for (ADVANCE_SLOT& s : g_advanceSlots)
      if (s.face == face) slot = &s;
    if (!slot) {
      slot = &g_advanceSlots[g_nextAdvanceSlot];
      g_nextAdvanceSlot = (g_nextAdvanceSlot + 1) % kCacheSlots;
      slot->face = face;
      // The whole block is read at the first miss. An unreadable entry becomes 0, which
      // GetCharAdvance treats as no stored width.
      for (int i = 0; i < kAdvanceCacheEntries; ++i)
        if (!ReadFaceWord(face->advanceTable, i, &slot->entries[i])) slot->entries[i] = 0;
    }
    *entry = slot->entries[code - 32];
    return true;
  }
  return ReadFaceWord(face->advanceTable, index, entry);
}

}  // namespace

// Fixed rules come before font lookups, and the first that applies decides. The order matters: a
// halved superscript digit, for example, must be turned into its plain digit before a face is
// searched.
int32_t GetCharAdvance(uint32_t code, const TextATTRIBUTES* a) {
  const int32_t w = a->charWidth;
  if (code >= 0x2000 && code <= 0x200F) {
    if (code == 0x2007) code = '0';
    else if (code == 0x2008) code = ',';
    else {
      static constexpr uint8_t kDen[16] = {2, 1, 2, 1, 3, 4, 6, 0, 0, 8, 16, 0, 0, 0, 0, 0};
      // Divisors of the full width: 0x2004 has 3, so a width of 300 gives 100. A divisor of 0
      // means no advance, as at 0x200B.
      const uint32_t d = kDen[code - 0x2000];
      return d ? w / int32_t(d) : 0;
    }
  }
  if (a->style & 0x10) return w;
  bool halve = false;
  if (code >= 0x2070 && code <= 0x209F) {
    // 0x2075 becomes '5' and gets half of that digit's advance.
    code = uint8_t("0123456789+-=()n"[code & 0xF]);
    halve = true;
  }
  auto result = [&](int32_t v) { return halve ? v / 2 : v; };
  if (g_hooks.advance && (code > 0x23FF || (code >= 0x2010 && code <= 0x218F) || (code > 0x1FFF && (a->fontId & 0xFF)))) {
    // Codes 0x4E00 to 0xDFFF are looked up as one code, so that a run of them can keep the current
    // face.
    const uint32_t asked = code >= 0x4E00 && code <= 0xDFFF ? 0x4E00 : code;
    const FontFaceENTRY* f = FindFontFace(a->fontId, asked, nullptr);
    if (f && f->IsWindowsFont()) {
      if (a->layout > 2 && HalfWidthPunctuation(code, a)) return result(g_hooks.advance(f, 0x4F69, a) / 2);
      if ((code >= 0x4E00 && code <= 0xEFFF) || ((a->layout == 1 || a->layout == 2) && (GetCharClassFlags(code) & 4)))
        code = 0x4E00;
      return result(g_hooks.advance(f, code, a));
    }
  }
  if (code == '\\' && g_yen) code = 0xA5;
  if ((code >= 0xFF60 && code <= 0xFF9F) || code < 32) return result(w / 2);
  if (a->layout > 2 && HalfWidthPunctuation(code, a)) return result(w / 2);
  if (code > 0x27FF || (code >= 0x2000 && code <= 0x20FF)) return result(w);
  const FontFileENTRY* e = FindVectorFont(a->fontStyle, a->fontId, GetCoverageBit(code), 1);
  if (!e) return result(w);
  if (LastMatchWasWindowsFont()) return result(g_hooks.advance ? g_hooks.advance(e, code, a) : w);
  uint16_t entry = 0;
  if (!e->record || !FaceAdvance(e->record, code, &entry)) return result(w / 2);
  // 0 means no stored width: Latin faces then take half the character width, others the full one.
  if (entry == 0) return result(e->record->IsLatin() ? w / 2 : w);
  // Entries are 256ths of the character width: 128 at a width of 20 gives 10.
  return result(int32_t((int64_t(entry) * w) >> 8));
}

int32_t GetKerningPair(uint32_t first, uint32_t second, const TextATTRIBUTES* a) {
  if (first >= 8192 || second >= 8192) return 0;
  const FontFileENTRY* e = FindVectorFont(a->fontStyle, a->fontId, 0x100, 1);
  if (!e) return 0;
  if (LastMatchWasWindowsFont()) return g_hooks.kerning ? g_hooks.kerning(e, first, second, a) : 0;
  const VectorFaceRECORD* face = e->record;
  if (!face || face->kerningCount == 0) return 0;
  KERNING_SLOT* slot = nullptr;
  for (KERNING_SLOT& s : g_kerningSlots)
    if (s.recordNumber == e->recordNumber) slot = &s;
  if (!slot) {
    slot = &g_kerningSlots[g_nextKerningSlot];
    g_nextKerningSlot = (g_nextKerningSlot + 1) % kCacheSlots;
    slot->recordNumber = e->recordNumber;
    // The count was checked against the file when the directory was loaded.
    slot->pairs.resize(size_t(face->kerningCount) * 4);
    // After a failed read the slot stays with no pairs, so the face has no kerning until the slot
    // is filled anew.
    if (!ReadWest(face->kerningTable, slot->pairs.data(), slot->pairs.size())) slot->pairs.clear();
  }
  // The second code fills the high byte: 65 and 86 give 65 + 86 * 256 = 22081. The search needs
  // the stored pairs in ascending order of this key.
  const uint16_t key = uint16_t(first + second * 256);
  size_t lo = 0, hi = slot->pairs.size() / 4;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const uint16_t k = Get16(&slot->pairs[mid * 4]);
    // The value is signed, in 256ths of the character width: -16 at a width of 32 gives -2.
    if (k == key) return int32_t((int64_t(int16_t(Get16(&slot->pairs[mid * 4 + 2]))) * a->charWidth) >> 8);
    if (k < key) lo = mid + 1;
    else hi = mid;
  }
  return 0;
}
