// The Windows metafile player. Records are walked from the header on, each a size in 16-bit
// words, a function number and 16-bit parameters (coordinate pairs mostly y before x); every
// coordinate goes through the player's mapping, never through the device's, and the records
// that change the window and viewport change that mapping instead of the context.

#include "media/wmffile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "media/metadib.h"
#include "platform/gdi/gdi_curves.h"
#include "platform/gdi/gdi_text.h"

namespace {

// Reads byte by byte, so neither alignment nor the byte order of the machine matters: the bytes 34
// 12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The high half is widened to unsigned 32 bits before the shift; as a plain int, a value of 0x8000
// or more would be shifted into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(Le16(p)) | uint32_t(Le16(p + 2)) << 16; }

// Record function numbers.
enum WmfFunction : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_REALIZEPALETTE = 0x0035,
  META_SETPALENTRIES = 0x0037,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETRELABS = 0x0105,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_SETTEXTCHAREXTRA = 0x0108,
  META_RESTOREDC = 0x0127,
  META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B,
  META_SELECTCLIPREGION = 0x012C,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_RESIZEPALETTE = 0x0139,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETTEXTJUSTIFICATION = 0x020A,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_OFFSETWINDOWORG = 0x020F,
  META_OFFSETVIEWPORTORG = 0x0211,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228,
  META_SETMAPPERFLAGS = 0x0231,
  META_SELECTPALETTE = 0x0234,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_SCALEVIEWPORTEXT = 0x0412,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_FLOODFILL = 0x0419,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_FRAMEREGION = 0x0429,
  META_ANIMATEPALETTE = 0x0436,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_EXTFLOODFILL = 0x0548,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_ESCAPE = 0x0626,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_BITBLT = 0x0922,
  // The high byte of this number and of META_DIBSTRETCHBLT is also data: DibBlitRecord compares it
  // with the record's parameter words to recognise the form that carries no bitmap.
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_STRETCHBLT = 0x0B23,
  META_DIBSTRETCHBLT = 0x0B41,
  META_SETDIBTODEV = 0x0D33,
  META_STRETCHDIB = 0x0F43,
};

constexpr uint16_t kMetafileTypeMemory = 1;
constexpr uint16_t kMetafileTypeDisk = 2;
// Six bytes: the size at byte 0, the function at byte 4, the parameters from byte 6. WalkRecords
// takes these words off the record's size.
constexpr uint32_t kRecordHeaderWords = 3;  // size (32 bits) and function (16 bits)

// Map modes of SETMAPMODE the mapping distinguishes.
constexpr int kMapModeIsotropic = 7;

// Text alignment bits.
constexpr uint16_t TA_UPDATECP = 0x0001;
constexpr uint16_t TA_RIGHT = 0x0002;
// Contains the TA_RIGHT bit, so the horizontal alignment has to be masked with TA_HORIZONTAL and
// compared whole; testing the TA_RIGHT bit alone would take centred text for right-aligned text.
constexpr uint16_t TA_CENTER = 0x0006;
constexpr uint16_t TA_HORIZONTAL = 0x0006;
constexpr uint16_t TA_BOTTOM = 0x0008;
// Contains the TA_BOTTOM bit and needs the same masked comparison, with TA_VERTICAL.
constexpr uint16_t TA_BASELINE = 0x0018;
constexpr uint16_t TA_VERTICAL = 0x0018;

// GetBounds' units of a plain file: metafile units per inch, the finer ones only when the
// coarser would not fit the screen.
constexpr int32_t kPlainUnits[3] = {576, 1000, 1440};

// A view of one record's parameters inside bytes owned elsewhere, so it must not outlive them. The
// accessors take indexes in 16-bit words and check nothing: a handler asks Has, or BytesFrom for
// byte data, before it reads. PatternBrushRecord fills this by position, so the order of the
// fields matters.
struct WmfRECORD {
  uint16_t function = 0;
  const uint8_t* params = nullptr;
  size_t words = 0;  // parameter words the record holds
  bool Has(size_t n) const { return words >= n; }
  // Signed reading for coordinates and sizes: 0xFFFF is -1 here and 65535 through U.
  int16_t S(size_t i) const { return int16_t(Le16(params + 2 * i)); }
  uint16_t U(size_t i) const { return Le16(params + 2 * i); }
  // The index counts words, not 32-bit values: D(1) joins words 1 and 2, so Has(3) must hold.
  uint32_t D(size_t i) const { return Le32(params + 2 * i); }
  const uint8_t* Bytes(size_t i) const { return params + 2 * i; }
  // Bytes left from word i to the end of the record, 0 when i is at or past it; without the test
  // the unsigned subtraction would wrap. With 5 words, i = 2 leaves 6 bytes.
  size_t BytesFrom(size_t i) const { return i < words ? (words - i) * 2 : 0; }
};

// Calls fn(record) for each whole record of the bits after the header, up to the metafile's
// size; stops at the closing record, a record too short to be one, or one that would reach
// past the bytes.
template <typename Fn>
void WalkRecords(const std::vector<uint8_t>& bits, const WmfHEADER& header, Fn fn) {
  // The header counts words and may claim more than the file holds, so the smaller limit wins. The
  // doubling is done in 64 bits because a large 32-bit count would overflow.
  const size_t end = std::min<uint64_t>(uint64_t(header.sizeWords) * 2, bits.size());
  // Record offsets count from the standard header, which is why OpenBytes stores the bits without
  // the placeable prefix.
  size_t at = size_t(header.headerWords) * 2;
  while (at + kRecordHeaderWords * 2 <= end) {
    const uint32_t sizeWords = Le32(bits.data() + at);
    // A size below three words would make the parameter count wrap, and a size of zero would keep
    // the loop on the same record for ever. The loop condition has shown that at is not past end,
    // so the subtraction cannot wrap.
    if (sizeWords < kRecordHeaderWords || uint64_t(sizeWords) * 2 > end - at) return;
    WmfRECORD r;
    r.function = Le16(bits.data() + at + 4);
    if (r.function == META_EOF) return;
    r.params = bits.data() + at + 6;
    // A record of 5 words in all has 2 parameter words.
    r.words = sizeWords - kRecordHeaderWords;
    // A callback ends the walk early by returning false; the record is then the last one seen.
    if (!fn(r)) return;
    at += size_t(sizeWords) * 2;
  }
}

// Replays one metafile into one device context. Run sets up the mapping and saves the context,
// then hands each record to a handler found through Dispatch; the handlers turn coordinates into
// device units with the file's mapping and call GDI. What the handlers share is the mapping (kept
// in file_), the object table, the text alignment and the stacks of saved states. In mask mode the
// handlers paint in black and replace blits by filled boxes, to give the silhouette of the
// picture.
class WmfPLAYER {
 public:
  // The object count comes from the file's header and sizes the table. The file is held by
  // reference, since the play changes its mapping.
  WmfPLAYER(CWmfFile& file, HDC dc, const RECT& rect, bool mask, size_t objectCount)
      : file_(file), dc_(dc), rect_(rect), mask_(mask), objects_(objectCount) {}

  void Run(const std::vector<uint8_t>& bits, const WmfHEADER& header);

 private:
  using Handler = void (WmfPLAYER::*)(const WmfRECORD&);
  // The whole function number is stored beside the handler so that Run can reject a record that
  // merely shares the low byte.
  struct ENTRY {
    uint16_t function;
    Handler run;
  };
  static const std::array<ENTRY, 256>& Dispatch();

  // Steps of the replay, one per kind of record.
  void StateRecord(const WmfRECORD& r);
  void ColourRecord(const WmfRECORD& r);
  void MappingRecord(const WmfRECORD& r);
  void ScaleExtRecord(const WmfRECORD& r);
  void SaveRestoreRecord(const WmfRECORD& r);
  void ClipRecord(const WmfRECORD& r);
  void LineRecord(const WmfRECORD& r);
  void PolyRecord(const WmfRECORD& r);
  void PolyPolygonRecord(const WmfRECORD& r);
  void BoxRecord(const WmfRECORD& r);
  void ArcRecord(const WmfRECORD& r);
  void PixelRecord(const WmfRECORD& r);
  void TextOutRecord(const WmfRECORD& r);
  void ExtTextOutRecord(const WmfRECORD& r);
  void ObjectRecord(const WmfRECORD& r);
  void CreatePenRecord(const WmfRECORD& r);
  void CreateBrushRecord(const WmfRECORD& r);
  void CreateFontRecord(const WmfRECORD& r);
  void CreatePaletteRecord(const WmfRECORD& r);
  void PatternBrushRecord(const WmfRECORD& r);
  void DibPatternBrushRecord(const WmfRECORD& r);
  void RegionRecord(const WmfRECORD& r);
  void PatBltRecord(const WmfRECORD& r);
  void DibBlitRecord(const WmfRECORD& r);
  void BitmapBlitRecord(const WmfRECORD& r);

  void AddObject(HGDIOBJ object);
  // Keeps the RGB bytes and the two low flag bits, with which GDI marks palette-index and
  // palette-RGB colours, and drops the other high bits. In mask mode any colour becomes black.
  COLORREF Colour(uint32_t c) const { return mask_ ? 0 : COLORREF(c & 0x03FFFFFF); }
  // Takes x first, though most records store y first, so callers usually pass the higher word
  // index first.
  POINT Point(int16_t x, int16_t y) const { return {file_.MapX(x), file_.MapY(y)}; }
  // Maps the two corners separately and does not sort them: under a mirroring mapping left can
  // come out greater than right.
  RECT Box(int16_t left, int16_t top, int16_t right, int16_t bottom) const {
    return {file_.MapX(left), file_.MapY(top), file_.MapX(right), file_.MapY(bottom)};
  }
  void DrawText(int32_t x, int32_t y, UINT options, const RECT* clip, const uint8_t* text, size_t count);
  void FillMaskRect(int32_t x, int32_t y, int32_t w, int32_t h);
  void KeepWithinCallerClip();
  void ApplyMapMode();

  // Holds the current mapping, which the records change as they play. Run sets it afresh at the
  // start, so nothing from an earlier play carries over.
  CWmfFile& file_;
  HDC dc_;
  RECT rect_;
  bool mask_;
  MetaObjectTABLE objects_;
  // Size of the device in pixels, read in Run. It serves as the window extent until a record sets
  // one, and again when a record sets the extent 1 by 1; it is kept at 1 or more because it
  // becomes a divisor.
  int32_t deviceWidth_ = 1, deviceHeight_ = 1;
  int mapMode_ = 1;
  // Alignment from the records. It is not passed to the context; DrawText works out the position
  // from it, and the save and restore records must therefore stack it themselves.
  uint16_t textAlign_ = 0;
  // What SaveDC returned for the play's own saved state. The states the records save have the
  // levels above it, so level baseLevel_ + 1 is the first of them.
  int baseLevel_ = 0;
  // Grows and shrinks in step with savedAligns_; entry i belongs to the context's saved level
  // baseLevel_ + i + 1.
  std::vector<CMetaFile::MAPPING> savedMappings_;
  std::vector<uint16_t> savedAligns_;
  // The clip region the context had before the play, or null if it had none. Clip records may
  // narrow it but not draw outside it.
  HRGN callerClip_ = nullptr;
};

// Builds the table on the first call and keeps it for later plays. A record is found by the low
// byte of its number: 0x0940 sits in slot 0x40, and a record numbered 0x0340 would reach the same
// slot but fail Run's comparison of the whole number.
const std::array<WmfPLAYER::ENTRY, 256>& WmfPLAYER::Dispatch() {
  // The low byte of a function number is unique among the records; the whole number is checked.
  static const std::array<ENTRY, 256> table = [] {
    // The braces zero the table, so an unused slot has a null handler, which Run tests for.
    std::array<ENTRY, 256> t{};
    const ENTRY entries[] = {
        {META_SETBKMODE, &WmfPLAYER::StateRecord},
        {META_SETMAPMODE, &WmfPLAYER::StateRecord},
        {META_SETROP2, &WmfPLAYER::StateRecord},
        {META_SETPOLYFILLMODE, &WmfPLAYER::StateRecord},
        {META_SETSTRETCHBLTMODE, &WmfPLAYER::StateRecord},
        {META_SETTEXTALIGN, &WmfPLAYER::StateRecord},
        {META_SETBKCOLOR, &WmfPLAYER::ColourRecord},
        {META_SETTEXTCOLOR, &WmfPLAYER::ColourRecord},
        {META_SETWINDOWORG, &WmfPLAYER::MappingRecord},
        {META_SETWINDOWEXT, &WmfPLAYER::MappingRecord},
        {META_SETVIEWPORTORG, &WmfPLAYER::MappingRecord},
        {META_SETVIEWPORTEXT, &WmfPLAYER::MappingRecord},
        {META_OFFSETWINDOWORG, &WmfPLAYER::MappingRecord},
        {META_OFFSETVIEWPORTORG, &WmfPLAYER::MappingRecord},
        {META_SCALEWINDOWEXT, &WmfPLAYER::ScaleExtRecord},
        {META_SCALEVIEWPORTEXT, &WmfPLAYER::ScaleExtRecord},
        {META_SAVEDC, &WmfPLAYER::SaveRestoreRecord},
        {META_RESTOREDC, &WmfPLAYER::SaveRestoreRecord},
        {META_EXCLUDECLIPRECT, &WmfPLAYER::ClipRecord},
        {META_INTERSECTCLIPRECT, &WmfPLAYER::ClipRecord},
        {META_OFFSETCLIPRGN, &WmfPLAYER::ClipRecord},
        {META_SELECTCLIPREGION, &WmfPLAYER::ClipRecord},
        {META_MOVETO, &WmfPLAYER::LineRecord},
        {META_LINETO, &WmfPLAYER::LineRecord},
        {META_POLYGON, &WmfPLAYER::PolyRecord},
        {META_POLYLINE, &WmfPLAYER::PolyRecord},
        {META_POLYPOLYGON, &WmfPLAYER::PolyPolygonRecord},
        {META_RECTANGLE, &WmfPLAYER::BoxRecord},
        {META_ELLIPSE, &WmfPLAYER::BoxRecord},
        {META_ROUNDRECT, &WmfPLAYER::BoxRecord},
        {META_ARC, &WmfPLAYER::ArcRecord},
        {META_PIE, &WmfPLAYER::ArcRecord},
        {META_CHORD, &WmfPLAYER::ArcRecord},
        {META_SETPIXEL, &WmfPLAYER::PixelRecord},
        {META_FLOODFILL, &WmfPLAYER::PixelRecord},
        {META_EXTFLOODFILL, &WmfPLAYER::PixelRecord},
        {META_TEXTOUT, &WmfPLAYER::TextOutRecord},
        {META_EXTTEXTOUT, &WmfPLAYER::ExtTextOutRecord},
        {META_SELECTOBJECT, &WmfPLAYER::ObjectRecord},
        {META_DELETEOBJECT, &WmfPLAYER::ObjectRecord},
        {META_SELECTPALETTE, &WmfPLAYER::ObjectRecord},
        {META_REALIZEPALETTE, &WmfPLAYER::ObjectRecord},
        {META_CREATEPENINDIRECT, &WmfPLAYER::CreatePenRecord},
        {META_CREATEBRUSHINDIRECT, &WmfPLAYER::CreateBrushRecord},
        {META_CREATEFONTINDIRECT, &WmfPLAYER::CreateFontRecord},
        {META_CREATEPALETTE, &WmfPLAYER::CreatePaletteRecord},
        {META_CREATEPATTERNBRUSH, &WmfPLAYER::PatternBrushRecord},
        {META_DIBCREATEPATTERNBRUSH, &WmfPLAYER::DibPatternBrushRecord},
        {META_FILLREGION, &WmfPLAYER::RegionRecord},
        {META_FRAMEREGION, &WmfPLAYER::RegionRecord},
        {META_INVERTREGION, &WmfPLAYER::RegionRecord},
        {META_PAINTREGION, &WmfPLAYER::RegionRecord},
        {META_PATBLT, &WmfPLAYER::PatBltRecord},
        {META_DIBBITBLT, &WmfPLAYER::DibBlitRecord},
        {META_DIBSTRETCHBLT, &WmfPLAYER::DibBlitRecord},
        {META_STRETCHDIB, &WmfPLAYER::DibBlitRecord},
        {META_SETDIBTODEV, &WmfPLAYER::DibBlitRecord},
        {META_BITBLT, &WmfPLAYER::BitmapBlitRecord},
        {META_STRETCHBLT, &WmfPLAYER::BitmapBlitRecord},
    };
    // Of two entries with the same low byte the later would silently replace the earlier, so a new
    // entry needs a low byte not yet in the list.
    for (const ENTRY& e : entries) t[e.function & 0xFF] = e;
    return t;
  }();
  return table;
}

// Plays the records into the context and leaves its state as it was found. The order matters at
// both ends: the state is saved before a record runs, and at the end it is put back before the
// objects the records made are deleted.
void WmfPLAYER::Run(const std::vector<uint8_t>& bits, const WmfHEADER& header) {
  deviceWidth_ = std::max(1, GetDeviceCaps(dc_, HORZRES));
  deviceHeight_ = std::max(1, GetDeviceCaps(dc_, VERTRES));
  // The starting mapping spreads the full device over the target rectangle, numerator over
  // denominator being the scale. A rectangle 320 wide on a device 1280 wide gives 320/1280, a
  // quarter, until a record sets other extents.
  file_.SetMapping({rect_.left, rect_.top, 0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top, deviceWidth_,
                    deviceHeight_});
  // The whole state of the context is kept, clip included, so that nothing the records select
  // outlives the play; the records' own saved states stack above it.
  baseLevel_ = SaveDC(dc_);
  DcOBJECTS objects;
  SaveDcObjects(dc_, &objects);
  // GetClipRgn fills a region that already exists, so an empty one is made first.
  callerClip_ = CreateRectRgn(0, 0, 0, 0);
  // Only 1 means that a clip region was copied; 0 (no clip) and -1 (an error) both leave the play
  // without a caller's clip.
  if (GetClipRgn(dc_, callerClip_) != 1) {
    DeleteObject(callerClip_);
    callerClip_ = nullptr;
  }
  const auto& dispatch = Dispatch();
  WalkRecords(bits, header, [&](const WmfRECORD& r) {
    if (r.function == META_CREATEREGION) return true;  // makes no object and takes no slot
    const ENTRY& e = dispatch[r.function & 0xFF];
    // A function number with no handler, or one whose high byte differs from the table's, is
    // passed over and the walk goes on.
    if (e.run && e.function == r.function) (this->*e.run)(r);
    return true;
  });
  // Restoring to an absolute level also drops any states the records saved and never restored.
  RestoreDC(dc_, baseLevel_);
  RestoreDcObjects(dc_, objects);
  if (callerClip_) DeleteObject(callerClip_);
  // Has to come after the restore: GDI does not delete a pen, brush or font properly while it is
  // still selected in a context.
  objects_.DeleteAll();
}

// Handles the records with one word of state. Most go straight to the context, but text alignment
// and map mode stay in the player, because it computes text positions and coordinates itself.
void WmfPLAYER::StateRecord(const WmfRECORD& r) {
  if (!r.Has(1)) return;
  const int value = r.S(0);
  switch (r.function) {
    case META_SETBKMODE: SetBkMode(dc_, value); break;
    case META_SETROP2: SetROP2(dc_, value); break;
    case META_SETPOLYFILLMODE: SetPolyFillMode(dc_, value); break;
    case META_SETSTRETCHBLTMODE: SetStretchBltMode(dc_, value); break;
    case META_SETTEXTALIGN: textAlign_ = r.U(0); break;
    case META_SETMAPMODE:
      // The map mode shapes the player's mapping; the context keeps its own.
      mapMode_ = value;
      // Applied at once, since the extents may have been set by records before this one.
      ApplyMapMode();
      break;
    default: break;
  }
}

// A colour fills two words, low word first, hence the test for two.
void WmfPLAYER::ColourRecord(const WmfRECORD& r) {
  if (!r.Has(2)) return;
  if (r.function == META_SETBKCOLOR)
    SetBkColor(dc_, Colour(r.D(0)));
  else
    SetTextColor(dc_, Colour(r.D(0)));
}

// Evens out the two scales in isotropic mode by shrinking the numerator of the larger one; other
// modes leave the mapping alone. Extents 400 by 300 over 100 by 100 give scales 4 and 3, and
// numeratorX becomes 300 * 100 / 100 = 300. The factor of 1 or -1 keeps the axis's own direction:
// with -400 across the result is -300. The new numerator replaces the old one, so later records
// start from it.
void WmfPLAYER::ApplyMapMode() {
  if (mapMode_ != kMapModeIsotropic) return;
  // Isotropic: one unit is as long across as down, the smaller scale taking both directions.
  CMetaFile::MAPPING m = file_.GetMapping();
  // With a zero extent there is no scale to compare and the divisions below would fail, so the
  // mapping stays as recorded.
  if (m.denominatorX == 0 || m.denominatorY == 0) return;
  const double sx = double(m.numeratorX) / m.denominatorX, sy = double(m.numeratorY) / m.denominatorY;
  if (std::abs(sx) > std::abs(sy))
    m.numeratorX = int32_t(std::clamp<int64_t>(int64_t(m.numeratorY) * m.denominatorX / m.denominatorY *
                                                   ((sx < 0) == (sy < 0) ? 1 : -1),
                                               INT32_MIN, INT32_MAX));
  else if (std::abs(sy) > std::abs(sx))
    m.numeratorY = int32_t(std::clamp<int64_t>(int64_t(m.numeratorX) * m.denominatorY / m.denominatorX *
                                                   ((sx < 0) == (sy < 0) ? 1 : -1),
                                               INT32_MIN, INT32_MAX));
  file_.SetMapping(m);
}

// The window records set the source origin and the denominators, the viewport records the
// destination origin and the numerators. Parameters come y first.
void WmfPLAYER::MappingRecord(const WmfRECORD& r) {
  if (!r.Has(2)) return;
  const int32_t y = r.S(0), x = r.S(1);
  CMetaFile::MAPPING m = file_.GetMapping();
  switch (r.function) {
    case META_SETWINDOWORG: m.sourceX = x, m.sourceY = y; break;
    case META_SETWINDOWEXT:
      // A window of 1 by 1 is taken to mean the whole device, as at the start of the play, not a
      // window one unit wide.
      if (x == 1 && y == 1)
        m.denominatorX = deviceWidth_, m.denominatorY = deviceHeight_;
      else
        m.denominatorX = x, m.denominatorY = y;
      break;
    case META_SETVIEWPORTORG:
      // A viewport origin of 0, 0 stands for the corner of the target rectangle, so that a picture
      // which resets its viewport still lands in the place it was given.
      if (x == 0 && y == 0)
        m.destinationX = rect_.left, m.destinationY = rect_.top;
      else
        m.destinationX = x, m.destinationY = y;
      break;
    case META_SETVIEWPORTEXT:
      // Likewise a viewport extent of 1 by 1 stands for the size of the target rectangle.
      if (x == 1 && y == 1)
        m.numeratorX = rect_.right - rect_.left, m.numeratorY = rect_.bottom - rect_.top;
      else
        m.numeratorX = x, m.numeratorY = y;
      break;
    case META_OFFSETWINDOWORG: m.sourceX += x, m.sourceY += y; break;
    case META_OFFSETVIEWPORTORG: m.destinationX += x, m.destinationY += y; break;
    default: break;
  }
  // The new mapping must be stored before ApplyMapMode, which reads it back from the file.
  file_.SetMapping(m);
  ApplyMapMode();
}

// Multiplies an extent by a fraction for each axis. The words come as y denominator, y numerator,
// x denominator, x numerator; a zero denominator on either axis drops the whole record.
void WmfPLAYER::ScaleExtRecord(const WmfRECORD& r) {
  if (!r.Has(4)) return;
  const int32_t yDenom = r.S(0), yNum = r.S(1), xDenom = r.S(2), xNum = r.S(3);
  if (xDenom == 0 || yDenom == 0) return;
  // The extents scale within the player's mapping: the window's are its denominators, the
  // viewport's its numerators.
  CMetaFile::MAPPING m = file_.GetMapping();
  // The product is formed in 64 bits and the result held to the 32-bit range. An extent of 640 by
  // 3/2 gives 960; fractions are cut off, so 5 by 1/2 gives 2.
  auto scale = [](int32_t v, int32_t num, int32_t den) {
    return int32_t(std::clamp<int64_t>(int64_t(v) * num / den, INT32_MIN, INT32_MAX));
  };
  if (r.function == META_SCALEWINDOWEXT) {
    m.denominatorX = scale(m.denominatorX, xNum, xDenom);
    m.denominatorY = scale(m.denominatorY, yNum, yDenom);
  } else {
    m.numeratorX = scale(m.numeratorX, xNum, xDenom);
    m.numeratorY = scale(m.numeratorY, yNum, yDenom);
  }
  file_.SetMapping(m);
  ApplyMapMode();
}

// Keeps three things in step: the context's saved states, the mapping and the text alignment. The
// last two belong to the player, so SaveDC and RestoreDC do not cover them.
void WmfPLAYER::SaveRestoreRecord(const WmfRECORD& r) {
  // Saved states stack above the play's own; a restore never reaches below it.
  const int depth = int(savedMappings_.size());
  if (r.function == META_SAVEDC) {
    SaveDC(dc_);
    savedMappings_.push_back(file_.GetMapping());
    savedAligns_.push_back(textAlign_);
    return;
  }
  if (!r.Has(1) || depth == 0) return;
  const int which = r.S(0);
  // Negative numbers count back from the newest state, positive ones from the first. With three
  // states saved, -1 gives 2 and restores the third, while 1 gives 0 and restores the first.
  const int keep = which < 0 ? depth + which : which - 1;  // saved states left after the restore
  // Rejects 0 (which gives -1), counts back past the first state and numbers above the depth. With
  // three saved, -4 gives -1 and 4 gives 3, and both are ignored.
  if (keep < 0 || keep >= depth) return;
  // Entry keep was saved at this level: for keep = 0 it is the level just above the play's own.
  RestoreDC(dc_, baseLevel_ + keep + 1);
  file_.SetMapping(savedMappings_[size_t(keep)]);
  textAlign_ = savedAligns_[size_t(keep)];
  // The restored state is used up together with those above it, as RestoreDC does with the
  // context's levels.
  savedMappings_.resize(size_t(keep));
  savedAligns_.resize(size_t(keep));
}

// Cuts the current clip back to the caller's region; without one it does nothing. It has to follow
// any call that could widen or move the clip.
void WmfPLAYER::KeepWithinCallerClip() {
  if (callerClip_) ExtSelectClipRgn(dc_, callerClip_, RGN_AND);
}

// Changes the clip, then ends in KeepWithinCallerClip. The early returns skip that step because
// they leave the clip untouched.
void WmfPLAYER::ClipRecord(const WmfRECORD& r) {
  switch (r.function) {
    case META_EXCLUDECLIPRECT:
    case META_INTERSECTCLIPRECT: {
      if (!r.Has(4)) return;
      // The record holds bottom, right, top, left in that order.
      const RECT b = Box(r.S(3), r.S(2), r.S(1), r.S(0));
      if (r.function == META_EXCLUDECLIPRECT)
        ExcludeClipRect(dc_, b.left, b.top, b.right, b.bottom);
      else
        IntersectClipRect(dc_, b.left, b.top, b.right, b.bottom);
      break;
    }
    case META_OFFSETCLIPRGN:
      if (!r.Has(2)) return;
      // An offset is a distance, so it is scaled without the origins that MapX and MapY bring in.
      OffsetClipRgn(dc_, file_.ScaleX(r.S(1)), file_.ScaleY(r.S(0)));
      break;
    case META_SELECTCLIPREGION: {
      if (!r.Has(1)) return;
      HGDIOBJ region = objects_.At(r.U(0));
      // A slot that holds no region gives null, with which SelectClipRgn removes the clip; the
      // caller's clip is then put back below.
      if (GetObjectType(region) != OBJ_REGION) region = nullptr;
      SelectClipRgn(dc_, HRGN(region));
      break;
    }
    default: return;
  }
  KeepWithinCallerClip();
}

// Both records work on the context's current position, which DrawText also reads and moves when
// the alignment asks for it.
void WmfPLAYER::LineRecord(const WmfRECORD& r) {
  if (!r.Has(2)) return;
  const POINT p = Point(r.S(1), r.S(0));
  if (r.function == META_MOVETO)
    MoveToEx(dc_, p.x, p.y, nullptr);
  else
    LineTo(dc_, p.x, p.y);
}

// The point count, then the points, here stored x first unlike the single-point records.
void WmfPLAYER::PolyRecord(const WmfRECORD& r) {
  if (!r.Has(1)) return;
  const size_t count = r.U(0);
  // Three points need 1 + 6 = 7 words; a record that promises more points than it holds is dropped
  // whole.
  if (count == 0 || !r.Has(1 + 2 * count)) return;
  std::vector<POINT> points(count);
  for (size_t i = 0; i < count; ++i) points[i] = Point(r.S(1 + 2 * i), r.S(2 + 2 * i));
  if (r.function == META_POLYGON)
    Polygon(dc_, points.data(), int(count));
  else
    Polyline(dc_, points.data(), int(count));
}

// The number of polygons, the point count of each, then the points of all of them in one run, x
// first.
void WmfPLAYER::PolyPolygonRecord(const WmfRECORD& r) {
  if (!r.Has(1)) return;
  const size_t polygons = r.U(0);
  if (polygons == 0 || !r.Has(1 + polygons)) return;
  std::vector<int> counts(polygons);
  size_t total = 0;
  for (size_t i = 0; i < polygons; ++i) total += counts[i] = r.U(1 + i);
  const size_t first = 1 + polygons;
  // The sum of the counts is checked against the record before memory is taken for the points, so
  // false counts cannot cause a large allocation.
  if (!r.Has(first + 2 * total)) return;
  std::vector<POINT> points(total);
  for (size_t i = 0; i < total; ++i) points[i] = Point(r.S(first + 2 * i), r.S(first + 2 * i + 1));
  // Polygons of fewer than two points draw nothing and are left out.
  std::vector<POINT> kept;
  std::vector<int> keptCounts;
  size_t at = 0;
  for (int n : counts) {
    if (n >= 2) {
      kept.insert(kept.end(), points.begin() + ptrdiff_t(at), points.begin() + ptrdiff_t(at + size_t(n)));
      keptCounts.push_back(n);
    }
    // Moves on past left-out polygons too. With counts 1 and 3 the second polygon starts at point
    // 1, whether or not the first was kept.
    at += size_t(n);
  }
  if (!keptCounts.empty()) PolyPolygon(dc_, kept.data(), keptCounts.data(), int(keptCounts.size()));
}

void WmfPLAYER::BoxRecord(const WmfRECORD& r) {
  // A rounded rectangle puts the height and width of its corner ellipse before the box, which
  // shifts the box by two words.
  const size_t base = r.function == META_ROUNDRECT ? 2 : 0;
  if (!r.Has(base + 4)) return;
  const RECT b = Box(r.S(base + 3), r.S(base + 2), r.S(base + 1), r.S(base));
  switch (r.function) {
    case META_RECTANGLE: Rectangle(dc_, b.left, b.top, b.right, b.bottom); break;
    case META_ELLIPSE: Ellipse(dc_, b.left, b.top, b.right, b.bottom); break;
    case META_ROUNDRECT:
      // The corner sizes are distances and come out negative under a mirrored mapping, hence the
      // absolute values.
      RoundRect(dc_, b.left, b.top, b.right, b.bottom, std::abs(file_.ScaleX(r.S(1))), std::abs(file_.ScaleY(r.S(0))));
      break;
    default: break;
  }
}

// The words run backwards from the call's arguments: end point, start point, then bottom, right,
// top, left, with y before x in each pair.
void WmfPLAYER::ArcRecord(const WmfRECORD& r) {
  if (!r.Has(8)) return;
  const POINT end = Point(r.S(1), r.S(0)), start = Point(r.S(3), r.S(2));
  const RECT b = Box(r.S(7), r.S(6), r.S(5), r.S(4));
  // The arcs run counter-clockwise in the metafile's own orientation; a mapping that mirrors
  // one axis turns them the other way on the device.
  const CMetaFile::MAPPING m = file_.GetMapping();
  // The sign of numerator times denominator is the sign of the scale, found without dividing.
  // Mirroring both axes is a half turn and keeps the direction, so only a difference between the
  // two signs counts.
  const bool mirrored = (int64_t(m.numeratorX) * m.denominatorX < 0) != (int64_t(m.numeratorY) * m.denominatorY < 0);
  const int previous = SetArcDirection(dc_, mirrored ? AD_CLOCKWISE : AD_COUNTERCLOCKWISE);
  switch (r.function) {
    case META_ARC: Arc(dc_, b.left, b.top, b.right, b.bottom, start.x, start.y, end.x, end.y); break;
    case META_PIE: Pie(dc_, b.left, b.top, b.right, b.bottom, start.x, start.y, end.x, end.y); break;
    case META_CHORD: Chord(dc_, b.left, b.top, b.right, b.bottom, start.x, start.y, end.x, end.y); break;
    default: break;
  }
  // The previous direction is put back so that the change does not reach the records that follow.
  SetArcDirection(dc_, previous);
}

void WmfPLAYER::PixelRecord(const WmfRECORD& r) {
  if (r.function == META_EXTFLOODFILL) {
    if (!r.Has(5)) return;
    // The fill mode is word 0 and the colour words 1 and 2, which puts y in word 3 and x in word
    // 4.
    const POINT p = Point(r.S(4), r.S(3));
    // The colour names the border or the surface: mask mode keeps it, since it is compared
    // with what the earlier records drew in mask colours.
    ExtFloodFill(dc_, p.x, p.y, mask_ ? 0 : COLORREF(r.D(1)), r.U(0));
    return;
  }
  // Here the colour comes first, in words 0 and 1, followed by y and x.
  if (!r.Has(4)) return;
  const POINT p = Point(r.S(3), r.S(2));
  if (r.function == META_SETPIXEL)
    SetPixelV(dc_, p.x, p.y, Colour(r.D(0)));
  else
    FloodFill(dc_, p.x, p.y, mask_ ? 0 : COLORREF(r.D(0)));
}

// Draws text for both text records. It measures the string, moves the given position to the
// top-left corner of the text according to textAlign_, and draws from there. The position is in
// device units already.
void WmfPLAYER::DrawText(int32_t x, int32_t y, UINT options, const RECT* clip, const uint8_t* text, size_t count) {
  // With this bit the text starts at the context's current position and the one in the record is
  // ignored.
  if (textAlign_ & TA_UPDATECP) {
    POINT cp{};
    GetCurrentPositionEx(dc_, &cp);
    x = cp.x, y = cp.y;
  }
  SIZE extent{};
  GetTextExtentPoint32A(dc_, reinterpret_cast<const char*>(text), int(count), &extent);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc_, &metrics);
  // Our text calls place the top-left of the cell; the alignment says which point of the text
  // the position names.
  int32_t left = x, top = y;
  // With x = 200 and a text 60 wide, right alignment starts at 140 and centring at 170.
  switch (textAlign_ & TA_HORIZONTAL) {
    case TA_RIGHT: left = x - extent.cx; break;
    case TA_CENTER: left = x - extent.cx / 2; break;
    default: break;
  }
  // With y = 100, an ascent of 12 and a height of 16, baseline alignment puts the top at 88 and
  // bottom alignment at 84. Any other value leaves y as the top.
  switch (textAlign_ & TA_VERTICAL) {
    case TA_BASELINE: top = y - metrics.tmAscent; break;
    case TA_BOTTOM: top = y - metrics.tmHeight; break;
    default: break;
  }
  // No spacing array is given, so the characters advance by the font's own widths, the same ones
  // the extent above was measured with.
  ExtTextOutA(dc_, left, top, options, clip, reinterpret_cast<const char*>(text), UINT(count), nullptr);
  // Moves the current position on from the reference point, not from the shifted corner, so that
  // the next string continues this one; right-aligned text runs to the left.
  if (textAlign_ & TA_UPDATECP) {
    const int32_t advance = (textAlign_ & TA_HORIZONTAL) == TA_RIGHT ? -extent.cx : extent.cx;
    MoveToEx(dc_, x + advance, y, nullptr);
  }
}

void WmfPLAYER::TextOutRecord(const WmfRECORD& r) {
  if (!r.Has(1)) return;
  const size_t count = r.U(0);
  // The text is padded to whole words and the position follows it: 5 characters take 3 words, so y
  // is word 4 and x word 5.
  const size_t textWords = (count + 1) / 2;
  if (!r.Has(1 + textWords + 2)) return;
  const POINT p = Point(r.S(1 + textWords + 1), r.S(1 + textWords));
  DrawText(p.x, p.y, 0, nullptr, r.Bytes(1), count);
}

// Position, count and options come first, then a rectangle if the options call for one, then the
// text.
void WmfPLAYER::ExtTextOutRecord(const WmfRECORD& r) {
  if (!r.Has(4)) return;
  const POINT p = Point(r.S(1), r.S(0));
  const size_t count = r.U(2);
  const UINT options = r.U(3);
  size_t at = 4;
  RECT clip{};
  // The four rectangle words are present only with one of these options, so the start of the text
  // depends on them.
  const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
  if (hasRect) {
    if (!r.Has(at + 4)) return;
    clip = {r.S(at), r.S(at + 1), r.S(at + 2), r.S(at + 3)};
    file_.MapRects(&clip, 1);
    at += 4;
  }
  // Counted in bytes, since the last character of an odd count takes half a word.
  if (r.BytesFrom(at) < count) return;
  // Only the opaque and clip options are passed on; any other bits in the record are dropped.
  DrawText(p.x, p.y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &clip : nullptr, r.Bytes(at), count);
}

void WmfPLAYER::ObjectRecord(const WmfRECORD& r) {
  // Handled before the length test, because this record has no parameters.
  if (r.function == META_REALIZEPALETTE) {
    RealizePalette(dc_);
    return;
  }
  if (!r.Has(1)) return;
  const size_t slot = r.U(0);
  switch (r.function) {
    case META_DELETEOBJECT: objects_.Delete(slot); break;
    case META_SELECTPALETTE:
      // TRUE selects it as a background palette. A slot that is empty or holds something else is
      // ignored.
      if (HGDIOBJ p = objects_.At(slot); GetObjectType(p) == OBJ_PAL) SelectPalette(dc_, HPALETTE(p), TRUE);
      break;
    case META_SELECTOBJECT:
      if (HGDIOBJ o = objects_.At(slot)) {
        // Selecting a region means clipping to it, so it needs the caller's clip applied again,
        // just as in ClipRecord.
        if (GetObjectType(o) == OBJ_REGION) {
          SelectClipRgn(dc_, HRGN(o));
          KeepWithinCallerClip();
        } else if (GetObjectType(o) != OBJ_PAL) {
          SelectObject(dc_, o);
        }
      }
      break;
    default: break;
  }
}

// Hands the object over to the table, which Run empties at the end. The create handlers call it
// once on each path, even with null, because later records name objects by slot number: a missing
// slot would make them pick the wrong object.
void WmfPLAYER::AddObject(HGDIOBJ object) {
  // An object that does not fit the table is deleted at once; one that could not be made still
  // takes its slot.
  if (!AddMetaObject(objects_, object) && object) DeleteObject(object);
}

void WmfPLAYER::CreatePenRecord(const WmfRECORD& r) {
  if (!r.Has(5)) {
    AddObject(nullptr);
    return;
  }
  // The words are style, width, an unused second width and the colour in words 3 and 4.
  const UINT style = r.U(0);
  // The width is in device pixels as the record has it, as the pen of the original drawing.
  const int width = std::clamp<int>(r.S(1), 0, 1024);
  // A wide pen that names its caps and joins is drawn as the geometric pen it stands for.
  if ((style & (PS_ENDCAP_MASK | PS_JOIN_MASK)) && width > 1) {
    // Extended pens take their colour from a brush, so a null pen needs a hollow brush to match.
    const LOGBRUSH brush{(style & PS_STYLE_MASK) == PS_NULL ? BS_NULL : BS_SOLID, Colour(r.D(3)), 0};
    // Caps and joins apply to geometric pens only, hence the added type bit.
    AddObject(ExtCreatePen((style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)) | PS_GEOMETRIC, DWORD(width),
                           &brush, 0, nullptr));
    return;
  }
  // Plain or thin pens: only the line style is kept, since CreatePen knows no cap or join bits.
  AddObject(CreatePen(int(style & 0x0F), width, Colour(r.D(3))));
}

void WmfPLAYER::CreateBrushRecord(const WmfRECORD& r) {
  if (!r.Has(4)) {
    AddObject(nullptr);
    return;
  }
  // The colour is not blackened here through Colour; mask mode is dealt with below, once the style
  // is settled.
  LOGBRUSH brush{r.U(0), COLORREF(r.D(1) & 0x03FFFFFF), r.U(3)};
  // A hatch number outside the six standard ones falls back to horizontal lines.
  if (brush.lbStyle == BS_HATCHED && brush.lbHatch > HS_DIAGCROSS) brush.lbHatch = HS_HORIZONTAL;
  // This record carries no bitmap, so a pattern style becomes a solid brush in the recorded
  // colour.
  if (brush.lbStyle != BS_SOLID && brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED) brush.lbStyle = BS_SOLID;
  // In mask mode every brush that paints paints black; a hollow brush stays hollow, so that the
  // mask covers what the picture covers.
  if (mask_ && brush.lbStyle != BS_NULL) brush = {BS_SOLID, 0, 0};
  AddObject(CreateBrushIndirect(&brush));
}

// Nine words of measures and flags, then the face name as bytes. Height and width are scaled by
// the mapping in force now, so a later change of mapping does not resize the font.
void WmfPLAYER::CreateFontRecord(const WmfRECORD& r) {
  if (!r.Has(9)) {
    AddObject(nullptr);
    return;
  }
  LOGFONTA font{};
  // The sign is kept, because GDI takes a negative height as the character height and a positive
  // one as the cell height.
  font.lfHeight = file_.ScaleY(r.S(0));
  font.lfWidth = std::abs(file_.ScaleX(r.S(1)));
  // The width was given but scaled down to nothing. Zero would tell GDI to choose a width itself,
  // so 5/12 of the height is used: a height of -24 gives 10.
  if (font.lfWidth == 0 && r.S(1) != 0) font.lfWidth = std::abs(font.lfHeight) * 5 / 12;
  font.lfEscapement = r.S(2);
  font.lfOrientation = r.S(3);
  font.lfWeight = r.S(4);
  // From here each word holds two one-byte fields, the low byte first.
  font.lfItalic = r.Bytes(5)[0];
  font.lfUnderline = r.Bytes(5)[1];
  font.lfStrikeOut = r.Bytes(6)[0];
  font.lfCharSet = r.Bytes(6)[1];
  font.lfOutPrecision = r.Bytes(7)[0];
  font.lfClipPrecision = r.Bytes(7)[1];
  font.lfQuality = r.Bytes(8)[0];
  font.lfPitchAndFamily = r.Bytes(8)[1];
  // Leaves room for the closing zero. A name that is too long is cut, and a record without one
  // gives an empty name.
  const size_t faceBytes = std::min<size_t>(r.BytesFrom(9), sizeof(font.lfFaceName) - 1);
  if (faceBytes) std::memcpy(font.lfFaceName, r.Bytes(9), faceBytes);
  font.lfFaceName[faceBytes] = 0;
  AddObject(CreateFontIndirectA(&font));
}

void WmfPLAYER::CreatePaletteRecord(const WmfRECORD& r) {
  // The order of the tests matters: the count in word 1 is read only once two words are known to
  // be there. Each entry takes two words.
  if (!r.Has(2) || r.U(1) == 0 || !r.Has(2 + 2 * size_t(r.U(1)))) {
    AddObject(nullptr);
    return;
  }
  const size_t count = r.U(1);
  // One 32-bit unit for the version and count and one for each four-byte entry, which also aligns
  // the structure: 16 colours take 17 units.
  std::vector<uint32_t> storage(1 + count);
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  // The version CreatePalette expects, set here rather than taken from the record.
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(count);
  std::memcpy(palette->palPalEntry, r.Bytes(2), count * sizeof(PALETTEENTRY));
  AddObject(CreatePalette(palette));
}

// A 16-bit device bitmap of 4, 8, 16, 24 or 32 bits per pixel (width, height, row bytes,
// planes and bits per pixel in the low and high byte of the fifth word; its rows top-down,
// each of row bytes) as a packed top-down DIB of the same depth. The bitmap has no colours of its
// own: 4 bits take the sixteen standard colours, 8 bits the system palette. False for a form
// the device never made (several planes) or rows cut short.
bool Bitmap16Dib(HDC dc, const WmfRECORD& r, size_t word, std::vector<uint32_t>* packed) {
  // The word argument is where the bitmap header starts, so that a blit can pass its own record
  // with the bitmap behind its fields. On failure the output is left untouched.
  if (!r.Has(word + 5)) return false;
  const int width = r.S(word + 1), height = r.S(word + 2), rowBytes = r.S(word + 3);
  const int planes = r.Bytes(word + 4)[0], bitsPixel = r.Bytes(word + 4)[1];
  if (planes != 1 || (bitsPixel != 4 && bitsPixel != 8 && bitsPixel != 16 && bitsPixel != 24 && bitsPixel != 32) ||
      width <= 0 || height <= 0 || width > 4096 || height > 4096)
    return false;
  // Bytes of a row that carry pixels: 10 pixels of 4 bits use 5. The source row may be longer, and
  // the padding is not copied.
  const size_t usedRow = (size_t(width) * size_t(bitsPixel) + 7) / 8;
  // A row size of zero or less is ruled out before it is used as a divisor. Dividing the bytes
  // left by it gives the number of whole rows present.
  if (rowBytes <= 0 || size_t(rowBytes) < usedRow || r.BytesFrom(word + 5) / size_t(rowBytes) < size_t(height))
    return false;
  static constexpr uint8_t kStandard16[16][3] = {
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
      {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0}, {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  const size_t colours = bitsPixel == 4 ? 16 : bitsPixel == 8 ? 256 : 0;
  // DIB rows end on a 32-bit boundary: the same 10 pixels take (40 + 31) / 32 * 4 = 8 bytes.
  const size_t dibRow = (size_t(width) * size_t(bitsPixel) + 31) / 32 * 4;
  const size_t headerBytes = sizeof(BITMAPINFOHEADER) + colours * 4;
  // Stored as 32-bit units to align the header. The extra unit covers rounding, and the zero fill
  // settles the row padding and the unused byte of each colour.
  packed->assign((headerBytes + dibRow * size_t(height)) / 4 + 1, 0);
  auto* bytes = reinterpret_cast<uint8_t*>(packed->data());
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  // A negative height marks the rows as top-down, the order in which they are copied.
  header.biHeight = -height;
  header.biPlanes = 1;
  header.biBitCount = WORD(bitsPixel);
  header.biCompression = BI_RGB;
  header.biClrUsed = DWORD(colours);
  std::memcpy(bytes, &header, sizeof header);
  uint8_t* table = bytes + sizeof header;
  if (bitsPixel == 4) {
    // The colour table stores blue, green, red, while the constants above are red, green, blue.
    for (size_t i = 0; i < 16; ++i)
      table[4 * i] = kStandard16[i][2], table[4 * i + 1] = kStandard16[i][1], table[4 * i + 2] = kStandard16[i][0];
  } else if (bitsPixel == 8) {
    PALETTEENTRY entries[256]{};
    GetSystemPaletteEntries(dc, 0, 256, entries);
    for (size_t i = 0; i < 256; ++i)
      table[4 * i] = entries[i].peBlue, table[4 * i + 1] = entries[i].peGreen, table[4 * i + 2] = entries[i].peRed;
  }
  const uint8_t* src = r.Bytes(word + 5);
  for (int y = 0; y < height; ++y)
    std::memcpy(bytes + headerBytes + size_t(y) * dibRow, src + size_t(y) * size_t(rowBytes), usedRow);
  return true;
}

void WmfPLAYER::PatternBrushRecord(const WmfRECORD& r) {
  // A 16-bit bitmap header (type, width, height, row bytes, planes and bits per pixel in one
  // word), 18 bytes the format reserves, then the rows.
  constexpr size_t kBitsWord = 5 + 9;
  // A mask needs no pattern, only coverage, so a black brush takes the slot.
  if (mask_ || !r.Has(kBitsWord)) {
    AddObject(mask_ ? CreateSolidBrush(0) : nullptr);
    return;
  }
  const int width = r.S(1), height = r.S(2), rowBytes = r.S(3);
  const int bitsPixel = r.Bytes(4)[1];
  if (bitsPixel != 1) {
    // Deeper patterns: the bitmap header then the rows, after the reserved bytes.
    std::vector<uint8_t> copy(r.Bytes(0), r.Bytes(0) + 10);
    // The reserved bytes are left out of the copy, since Bitmap16Dib looks for the rows right
    // after the five header words.
    const size_t rows = r.BytesFrom(kBitsWord);
    copy.insert(copy.end(), r.Bytes(kBitsWord), r.Bytes(kBitsWord) + rows);
    // Looks into the copy, which therefore has to stay alive until the DIB is built.
    WmfRECORD bitmap{r.function, copy.data(), copy.size() / 2};
    std::vector<uint32_t> packed;
    AddObject(Bitmap16Dib(dc_, bitmap, 0, &packed) ? CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS) : nullptr);
    return;
  }
  // One-bit rows are padded to 16 bits: a width of 10 needs 2 bytes and a width of 17 needs 4. A
  // smaller or negative row size fails, so the multiplication that follows works on positive
  // values.
  if ( width <= 0 || height <= 0 || width > 64 || height > 64 || rowBytes < (width + 15) / 16 * 2 ||
      r.BytesFrom(kBitsWord) < size_t(rowBytes) * size_t(height)) {
    AddObject(nullptr);
    return;
  }
  std::vector<uint8_t> rows(size_t((width + 15) / 16 * 2) * size_t(height));
  const size_t outRow = size_t((width + 15) / 16 * 2);
  // Drops any padding beyond the 16-bit boundary, because CreateBitmap takes no row size and
  // assumes rows of this length.
  for (int y = 0; y < height; ++y) std::memcpy(&rows[size_t(y) * outRow], r.Bytes(kBitsWord) + size_t(y) * rowBytes, outRow);
  HBITMAP bitmap = CreateBitmap(width, height, 1, 1, rows.data());
  AddObject(bitmap ? CreatePatternBrush(bitmap) : nullptr);
  // The brush does not depend on the bitmap once it is made, so the bitmap can go at once.
  if (bitmap) DeleteObject(bitmap);
}

// Word 1 says how the colour table is to be read, and the DIB starts at word 2. A DIB that cannot
// be read still takes its slot, as null.
void WmfPLAYER::DibPatternBrushRecord(const WmfRECORD& r) {
  if (mask_) {
    AddObject(GetStockObject(BLACK_BRUSH));
    return;
  }
  MetaDIB dib;
  if (!r.Has(2) || !dib.Read(r.Bytes(2), r.BytesFrom(2), r.U(1))) {
    AddObject(nullptr);
    return;
  }
  AddObject(CreateDIBPatternBrushPt(dib.Packed(), r.U(1)));
}

void WmfPLAYER::RegionRecord(const WmfRECORD& r) {
  if (!r.Has(1)) return;
  // Gives null for an empty slot or another kind of object, and the record is then skipped.
  auto region = [&](size_t i) {
    HGDIOBJ o = objects_.At(r.U(i));
    return GetObjectType(o) == OBJ_REGION ? HRGN(o) : HRGN(nullptr);
  };
  // Mask mode uses the stock black brush whatever the slot holds, so a missing brush does not
  // leave a hole in the mask.
  auto brush = [&](size_t i) {
    HGDIOBJ o = objects_.At(r.U(i));
    if (mask_) return HBRUSH(GetStockObject(BLACK_BRUSH));
    return GetObjectType(o) == OBJ_BRUSH ? HBRUSH(o) : HBRUSH(nullptr);
  };
  switch (r.function) {
    case META_INVERTREGION:
      if (HRGN g = region(0)) InvertRgn(dc_, g);
      break;
    case META_PAINTREGION:
      if (HRGN g = region(0)) PaintRgn(dc_, g);
      break;
    case META_FILLREGION:
      if (!r.Has(2)) return;
      if (HRGN g = region(0); g && brush(1)) FillRgn(dc_, g, brush(1));
      break;
    case META_FRAMEREGION:
      if (!r.Has(4)) return;
      if (HRGN g = region(0); g && brush(1)) FrameRgn(dc_, g, brush(1), r.S(3), r.S(2));
      break;
    default: break;
  }
}

// Stands in for a blit in mask mode: the whole destination is covered, whatever the raster
// operation. Sizes may be negative under a mirrored mapping, so the edges are sorted: x = 100 with
// w = -40 fills 60 to 100. The sums are made in 64 bits and clamped.
void WmfPLAYER::FillMaskRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t x2 = int64_t(x) + w, y2 = int64_t(y) + h;
  auto clamp = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const RECT box{clamp(std::min<int64_t>(x, x2)), clamp(std::min<int64_t>(y, y2)), clamp(std::max<int64_t>(x, x2)),
                 clamp(std::max<int64_t>(y, y2))};
  FillRect(dc_, &box, HBRUSH(GetStockObject(BLACK_BRUSH)));
}

// The raster operation in words 0 and 1, then height, width, y and x.
void WmfPLAYER::PatBltRecord(const WmfRECORD& r) {
  if (!r.Has(6)) return;
  const POINT p = Point(r.S(5), r.S(4));
  const int32_t w = file_.ScaleX(r.S(3)), h = file_.ScaleY(r.S(2));
  if (mask_) {
    FillMaskRect(p.x, p.y, w, h);
    return;
  }
  PatBlt(dc_, p.x, p.y, w, h, r.D(0));
}

// Brings five record layouts to one set of fields, then draws them in one place. Destination
// values are mapped to device units, while source values stay in the DIB's own pixels.
void WmfPLAYER::DibBlitRecord(const WmfRECORD& r) {
  // Parameters of each form, in words: where the DIB starts and the positions of the
  // destination and source fields.
  int32_t dx = 0, dy = 0, dw = 0, dh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
  DWORD rop = SRCCOPY;
  UINT usage = DIB_RGB_COLORS;
  size_t dibWord = 0;
  // The high byte of the function number is the parameter count of the form without a bitmap: 9
  // words for 0x0940, 11 for 0x0B41. That form has one extra word after the source position, so
  // its destination fields sit one word later.
  const bool withoutBitmap = r.words == size_t(r.function >> 8);
  switch (r.function) {
    case META_DIBBITBLT:
      if (withoutBitmap) {
        if (!r.Has(9)) return;
        rop = r.D(0), sy = r.S(2), sx = r.S(3), dh = r.S(5), dw = r.S(6), dy = r.S(7), dx = r.S(8);
      } else {
        if (!r.Has(8)) return;
        rop = r.D(0), sy = r.S(2), sx = r.S(3), dh = r.S(4), dw = r.S(5), dy = r.S(6), dx = r.S(7), dibWord = 8;
      }
      // This record has no source size. The unscaled destination size is used, so one unit of the
      // picture shows one pixel of the source.
      sw = dw, sh = dh;
      break;
    case META_DIBSTRETCHBLT:
      if (withoutBitmap) {
        if (!r.Has(11)) return;
        rop = r.D(0), sh = r.S(2), sw = r.S(3), sy = r.S(4), sx = r.S(5), dh = r.S(7), dw = r.S(8), dy = r.S(9),
        dx = r.S(10);
      } else {
        if (!r.Has(10)) return;
        rop = r.D(0), sh = r.S(2), sw = r.S(3), sy = r.S(4), sx = r.S(5), dh = r.S(6), dw = r.S(7), dy = r.S(8),
        dx = r.S(9), dibWord = 10;
      }
      break;
    case META_STRETCHDIB:
      if (!r.Has(11)) return;
      rop = r.D(0), usage = r.U(2), sh = r.S(3), sw = r.S(4), sy = r.S(5), sx = r.S(6), dh = r.S(7), dw = r.S(8),
      dy = r.S(9), dx = r.S(10), dibWord = 11;
      break;
    case META_SETDIBTODEV:
      if (!r.Has(9)) return;
      usage = r.U(0), sy = r.S(3), sx = r.S(4), sh = dh = r.S(5), sw = dw = r.S(6), dy = r.S(7), dx = r.S(8);
      dibWord = 9;
      break;
    default: return;
  }
  const POINT p = Point(int16_t(dx), int16_t(dy));
  const int32_t w = file_.ScaleX(dw), h = file_.ScaleY(dh);
  if (mask_) {
    FillMaskRect(p.x, p.y, w, h);
    return;
  }
  // Zero can mark the absence of a DIB because the fields come first and no DIB starts at word 0.
  // The raster operation then works with the selected brush.
  if (dibWord == 0) {
    PatBlt(dc_, p.x, p.y, w, h, rop);
    return;
  }
  MetaDIB dib;
  if (!dib.Read(r.Bytes(dibWord), r.BytesFrom(dibWord), usage)) return;
  if (r.function == META_SETDIBTODEV) {
    // The rows given count from the bottom of the DIB; the DIB is drawn whole as a stretch of
    // the given part, so that it scales with the rest of the picture.
    StretchDIBits(dc_, p.x, p.y, w, h, sx, sy, sw, sh, dib.Bits(), dib.Info(), usage, SRCCOPY);
    return;
  }
  StretchDIBits(dc_, p.x, p.y, w, h, sx, sy, sw, sh, dib.Bits(), dib.Info(), usage, rop);
}

void WmfPLAYER::BitmapBlitRecord(const WmfRECORD& r) {
  // The 16-bit bitmap forms: the destination only (rop with no source), or a device bitmap; a
  // one-bit one takes the context's colours as a monochrome source does.
  const bool stretch = r.function == META_STRETCHBLT;
  const size_t fields = stretch ? 10 : 8;
  if (!r.Has(fields)) return;
  const DWORD rop = r.D(0);
  const int32_t sh = stretch ? r.S(2) : 0, sw = stretch ? r.S(3) : 0;
  // The stretch form has the source height and width in words 2 and 3, which moves the fields they
  // share to word 4.
  const size_t o = stretch ? 4 : 2;
  const int32_t sy = r.S(o), sx = r.S(o + 1), dh = r.S(o + 2), dw = r.S(o + 3), dy = r.S(o + 4), dx = r.S(o + 5);
  const POINT p = Point(int16_t(dx), int16_t(dy));
  const int32_t w = file_.ScaleX(dw), h = file_.ScaleY(dh);
  if (mask_) {
    FillMaskRect(p.x, p.y, w, h);
    return;
  }
  const size_t bitmapWord = fields;
  constexpr size_t kBitmap16Words = 5;
  // With too few words left for a bitmap header this is the form without a source.
  if (!r.Has(bitmapWord + kBitmap16Words)) {
    PatBlt(dc_, p.x, p.y, w, h, rop);
    return;
  }
  const int bw = r.S(bitmapWord + 1), bh = r.S(bitmapWord + 2), rowBytes = r.S(bitmapWord + 3);
  const int bitsPixel = r.Bytes(bitmapWord + 4)[1];
  const size_t outRow = size_t((bw + 15) / 16 * 2);
  if (bitsPixel != 1) {
    std::vector<uint32_t> packed;
    if (!Bitmap16Dib(dc_, r, bitmapWord, &packed)) return;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
    // The pixels follow the header and the colour table, whose length Bitmap16Dib put in
    // biClrUsed: a 4-bit bitmap has 40 + 16 * 4 = 104 bytes before them.
    const size_t headerBytes = sizeof(BITMAPINFOHEADER) + info->bmiHeader.biClrUsed * 4;
    StretchDIBits(dc_, p.x, p.y, w, h, sx, sy, stretch ? sw : dw, stretch ? sh : dh,
                  reinterpret_cast<const uint8_t*>(packed.data()) + headerBytes, info, DIB_RGB_COLORS, rop);
    return;
  }
  if ( bw <= 0 || bh <= 0 || bw > 4096 || bh > 4096 || size_t(rowBytes) < outRow ||
      r.BytesFrom(bitmapWord + kBitmap16Words) < size_t(rowBytes) * size_t(bh))
    return;
  std::vector<uint8_t> rows(outRow * size_t(bh));
  const uint8_t* src = r.Bytes(bitmapWord + kBitmap16Words);
  // Repacked to 16-bit row padding for CreateBitmap, as in PatternBrushRecord.
  for (int y = 0; y < bh; ++y) std::memcpy(&rows[size_t(y) * outRow], src + size_t(y) * rowBytes, outRow);
  HBITMAP bitmap = CreateBitmap(bw, bh, 1, 1, rows.data());
  HDC source = CreateCompatibleDC(dc_);
  HGDIOBJ previous = SelectObject(source, bitmap);
  StretchBlt(dc_, p.x, p.y, w, h, source, sx, sy, stretch ? sw : dw, stretch ? sh : dh, rop);
  // The bitmap has to be out of the memory context before it is deleted, since GDI does not delete
  // a bitmap that is still selected.
  SelectObject(source, previous);
  DeleteDC(source);
  DeleteObject(bitmap);
}

}  // namespace

// Takes a file's bytes, with or without the placeable header in front, and keeps a copy from the
// standard header on. The old contents are cleared first, so after a failure bits is empty, which
// is what GetBoundsOn and Play test.
bool CWmfFile::OpenBytes(std::span<const uint8_t> bytes) {
  bits.clear();
  placeableCopy = false;
  placeable = {};
  header = {};
  size_t start = 0;
  if (bytes.size() >= 4 && Le32(bytes.data()) == kPlaceableKey) {
    if (bytes.size() < kPlaceableHeaderBytes) return false;
    const uint8_t* p = bytes.data();
    placeable = {kPlaceableKey, Le16(p + 4), int16_t(Le16(p + 6)), int16_t(Le16(p + 8)), int16_t(Le16(p + 10)),
                 int16_t(Le16(p + 12)), Le16(p + 14), Le32(p + 16), Le16(p + 20)};
    start = kPlaceableHeaderBytes;
    placeableCopy = true;
  }
  // Cannot wrap: start is either 0 or a length the bytes were just shown to have.
  if (bytes.size() - start < kWmfHeaderBytes) return false;
  const uint8_t* h = bytes.data() + start;
  // The 32-bit size at byte 6 and the largest record at byte 12 are not on 4-byte boundaries, so
  // the fields are read one at a time instead of copying the structure.
  header = {Le16(h), Le16(h + 2), Le16(h + 4), Le32(h + 6), Le16(h + 10), Le32(h + 12), Le16(h + 16)};
  // Accepts the two known types and versions 1.0 and 3.0 only. The check on the header's length
  // also fixes where WalkRecords starts.
  if ((header.type != kMetafileTypeMemory && header.type != kMetafileTypeDisk) ||
      header.headerWords * 2u != kWmfHeaderBytes || (header.version != 0x0100 && header.version != 0x0300))
    return false;
  // The header's size may exceed what the file holds; the records are walked within both.
  bits.assign(bytes.begin() + ptrdiff_t(start), bytes.end());
  return true;
}

// Gives the picture's size in pixels for a screen. A placeable header states its box and units:
// 2880 units at 1440 per inch and 96 pixels per inch make 192 pixels. Without one, the window
// records are searched, the last of each kind counting, and a unit is chosen to fit the screen.
bool CWmfFile::GetBoundsOn(const MetaSCREEN& screen, RECT* out) const {
  if (bits.empty()) return false;
  const int64_t ppi = screen.pixelsPerInch;
  if (placeableCopy) {
    if (placeable.unitsPerInch == 0) return false;
    *out = {LONG(placeable.left * ppi / placeable.unitsPerInch), LONG(placeable.top * ppi / placeable.unitsPerInch),
            LONG(placeable.right * ppi / placeable.unitsPerInch), LONG(placeable.bottom * ppi / placeable.unitsPerInch)};
    return true;
  }
  int32_t orgX = 0, orgY = 0, extX = 0, extY = 0;
  WalkRecords(bits, header, [&](const WmfRECORD& r) {
    if (r.Has(2) && r.function == META_SETWINDOWORG) orgY = r.S(0), orgX = r.S(1);
    if (r.Has(2) && r.function == META_SETWINDOWEXT) extY = r.S(0), extX = r.S(1);
    return true;
  });
  const int64_t width = ppi * std::abs(int64_t(extX) - orgX), height = ppi * std::abs(int64_t(extY) - orgY);
  int32_t unit = kPlainUnits[0];
  // Tries the units from coarse to fine. A product of 960000 gives 1666 pixels at 576, too wide
  // for a 1280 screen, but 960 at 1000, which is taken if the height fits too. If none fits, the
  // last unit stays.
  for (int32_t u : kPlainUnits) {
    unit = u;
    if (width / u <= screen.width && height / u <= screen.height) break;
  }
  *out = {0, 0, LONG(width / unit), LONG(height / unit)};
  return true;
}

// Draws the picture into the rectangle, or its black silhouette when mask is true. It does nothing
// without a context, a rectangle or an opened file. A new player serves each call, so objects and
// saved states do not pass from one play to the next.
void CWmfFile::Play(HDC dc, const RECT* rect, bool mask) {
  if (!rect || bits.empty() || !dc) return;
  WmfPLAYER player(*this, dc, *rect, mask, header.objectCount);
  player.Run(bits, header);
}
