// The enhanced metafile player. Records are walked by their sizes within the file (the header's
// record count is only an upper bound); each is a type, a size and 32-bit fields. Coordinates go
// through the record's world transform and then the player's mapping; the records that set
// window, viewport, map mode and world transform change those instead of the context.

#include "media/emffile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "media/metadib.h"
#include "platform/gdi/gdi_curves.h"
#include "platform/gdi/memorydc.h"
#include "platform/gdi/gdi_text.h"

namespace {

// The bytes are put together one by one, so records may start at any address and the result does
// not depend on the machine's byte order.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The bits are copied rather than cast, since reading an integer through a float pointer would
// break the aliasing rules.
float LeFloat(const uint8_t* p) {
  const uint32_t v = Le32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// The values are the type numbers stored in the file, and they also index the dispatch table,
// whose size follows from EMR_LAST. A type listed here without an entry in that table is stepped
// over.
enum EmfType : uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_SETBRUSHORGEX = 13, EMR_EOF = 14, EMR_SETPIXELV = 15,
  EMR_SETMAPPERFLAGS = 16, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27, EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46, EMR_PIE = 47, EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49,
  EMR_REALIZEPALETTE = 52, EMR_EXTFLOODFILL = 53, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57, EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63, EMR_STROKEPATH = 64, EMR_FLATTENPATH = 65, EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_FILLRGN = 71, EMR_FRAMERGN = 72, EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76, EMR_STRETCHBLT = 77, EMR_MASKBLT = 78,
  EMR_PLGBLT = 79, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91,
  EMR_POLYDRAW16 = 92, EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95,
  EMR_POLYTEXTOUTA = 96, EMR_POLYTEXTOUTW = 97, EMR_LAST = 122,
};

// An object index with this bit set names a stock object instead of a slot in the picture's own
// table; the rest of the value is the stock number, so 0x80000004 is BLACK_BRUSH.
constexpr uint32_t kStockObjectBit = 0x80000000;

// b - a held within int32's range (a damaged header's bounds may span more).
int32_t Extent(int32_t a, int32_t b) { return int32_t(std::clamp<int64_t>(int64_t(b) - a, INT32_MIN, INT32_MAX)); }
// The sum is taken in 64 bits because two large coordinates of the same sign would overflow 32.
// The halving truncates towards zero, so -3 and 0 give -1.
int32_t Middle(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) / 2); }
LONG Clamped(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The type and the size take the first 8 bytes, which is why the handlers read their first field
// at offset 8.
constexpr uint32_t kRecordHeaderBytes = 8;
constexpr int kMwtIdentity = 1, kMwtLeftMultiply = 2, kMwtRightMultiply = 3, kMwtSet = 4;
constexpr int kMapModeIsotropic = 7;
// The alignments are values within a field, not single flags: TA_CENTER holds the bit of TA_RIGHT,
// and TA_BASELINE that of TA_BOTTOM. They must be compared after masking with TA_HORIZONTAL or
// TA_VERTICAL.
constexpr uint32_t TA_UPDATECP = 0x0001, TA_RIGHT = 0x0002, TA_CENTER = 0x0006, TA_HORIZONTAL = 0x0006;
constexpr uint32_t TA_BOTTOM = 0x0008, TA_BASELINE = 0x0018, TA_VERTICAL = 0x0018;
// POLYDRAW point types.
constexpr uint8_t PT_CLOSEFIGURE = 0x01, PT_LINETO = 0x02, PT_BEZIERTO = 0x04, PT_MOVETO = 0x06;
// No record of a real picture holds more points; more is damage.
constexpr uint32_t kMaxPoints = 1u << 22;

// A view of one record inside the player's byte buffer; it owns nothing and lasts as long as that
// buffer stays unchanged. The field readers U, S and F do no checking, so a handler has to call
// Has for the furthest byte it reads before it uses them.
struct EmfRECORD {
  uint32_t type = 0;
  const uint8_t* data = nullptr;  // the record from its type on
  size_t size = 0;
  // The count runs from the start of the record, header included: a record with one field at
  // offset 8 needs Has(12).
  bool Has(size_t bytes) const { return size >= bytes; }
  uint32_t U(size_t at) const { return Le32(data + at); }
  int32_t S(size_t at) const { return int32_t(Le32(data + at)); }
  float F(size_t at) const { return LeFloat(data + at); }
  // A part of the record named by an offset and a length in the record's fields; null when it
  // does not lie within the record.
  const uint8_t* Part(uint32_t offset, uint32_t length) const {
    // Subtracting avoids the sum of offset and length, which could wrap in 32 bits. In a record of
    // 100 bytes, offset 90 with length 20 is refused because 20 is more than the 10 bytes left.
    if (offset > size || length > size - offset) return nullptr;
    return data + offset;
  }
};

struct XFORM {
  // Points are row vectors: x' = x * m11 + y * m21 + dx and y' = x * m12 + y * m22 + dy. The
  // defaults make the identity.
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  // this then b
  XFORM Then(const XFORM& b) const {
    // The linear parts multiply in the order of application, and this transform's shift goes
    // through b before b's own shift is added.
    return {m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22, m21 * b.m11 + m22 * b.m21,
            m21 * b.m12 + m22 * b.m22, dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy};
  }
  // Mirrors count as axial, as they only change signs. A quarter turn does not, though it too maps
  // boxes to boxes, because its terms lie off the diagonal.
  bool Axial() const { return m12 == 0 && m21 == 0; }
};

// A figure of the current path, in device pixels.
struct FIGURE {
  std::vector<POINT> points;
  // Marks the edge from the last point back to the first, which need not be in the points.
  // Stroking and widening add the first point again when this is set, and Figure joins no further
  // points to such a figure.
  bool closed = false;
};

// Plays one picture onto one device context. Run walks the records and hands each to the method
// its type has in the dispatch table; these turn coordinates into device pixels with Point and
// draw at once, or collect figures while a path is open. The window and viewport mapping lives in
// the file object, the world transform, text alignment and path live here, and pens, brushes,
// colours and clip live in the context. Save and restore must therefore handle all three together.
class EmfPLAYER {
 public:
  // The table gets at least one slot even when the header counts no handles. Slot 0 is not for the
  // picture's objects: the create handlers refuse it and so does deletion.
  EmfPLAYER(CEmfFile& file, HDC dc, const RECT& rect, bool mask)
      : file_(file), dc_(dc), rect_(rect), mask_(mask), objects_(std::max<size_t>(file.Header().handles, 1)) {}
  void Run(const std::vector<uint8_t>& bits);

 private:
  using Handler = void (EmfPLAYER::*)(const EmfRECORD&);
  static const std::array<Handler, EMR_LAST + 1>& Dispatch();

  void StateRecord(const EmfRECORD& r);
  void MappingRecord(const EmfRECORD& r);
  void TransformRecord(const EmfRECORD& r);
  void SaveRestoreRecord(const EmfRECORD& r);
  void ClipRecord(const EmfRECORD& r);
  void PointRecord(const EmfRECORD& r);
  void PolyRecord(const EmfRECORD& r);
  void PolyPolyRecord(const EmfRECORD& r);
  void PolyDrawRecord(const EmfRECORD& r);
  void BoxRecord(const EmfRECORD& r);
  void ArcRecord(const EmfRECORD& r);
  void PathRecord(const EmfRECORD& r);
  void WidenPath();
  void ObjectRecord(const EmfRECORD& r);
  void CreatePenRecord(const EmfRECORD& r);
  void CreateBrushRecord(const EmfRECORD& r);
  void PatternBrushRecord(const EmfRECORD& r);
  void CreateFontRecord(const EmfRECORD& r);
  void CreatePaletteRecord(const EmfRECORD& r);
  void TextRecord(const EmfRECORD& r);
  void OneText(const EmfRECORD& r, size_t at, bool wide);
  void RegionRecord(const EmfRECORD& r);
  void BlitRecord(const EmfRECORD& r);
  void DibRecord(const EmfRECORD& r);
  void PlgBltRecord(const EmfRECORD& r);
  void MaskedBlit(POINT p, int32_t w, int32_t h, const MetaDIB& source, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  UINT usage, DWORD foreground, DWORD background, const MetaDIB& mask, int32_t mx, int32_t my);

  // Takes a point through the world transform, rounds it and then applies the mapping. Halves
  // round upwards for both signs, 2.5 to 3 and -2.5 to -2, so a shape keeps its form when moved by
  // whole units. The limit of 1e9 keeps the conversion to 32 bits defined for extreme transforms.
  POINT Point(double x, double y) const {
    const double wx = x * world_.m11 + y * world_.m21 + world_.dx, wy = x * world_.m12 + y * world_.m22 + world_.dy;
    auto clamp = [](double v) { return int32_t(std::clamp(std::floor(v + 0.5), -1e9, 1e9)); };
    return {file_.MapX(clamp(wx)), file_.MapY(clamp(wy))};
  }
  // A length has no position, so the shift is left out. The factor is the length of the
  // transformed unit vector: m11 = 3 and m12 = 4 give 5, and a quarter turn with m11 = 0 still
  // gives a usable factor. The sign of the input survives the world part.
  int32_t LengthX(int32_t v) const { return file_.ScaleX(int32_t(std::clamp(v * std::hypot(world_.m11, world_.m12), -1e9, 1e9))); }
  int32_t LengthY(int32_t v) const { return file_.ScaleY(int32_t(std::clamp(v * std::hypot(world_.m21, world_.m22), -1e9, 1e9))); }
  // In mask mode every colour becomes black. Otherwise the low 26 bits are kept, which leaves room
  // above the 24 colour bits for the palette-index and palette-RGB forms of a COLORREF.
  COLORREF Colour(uint32_t c) const { return mask_ ? 0 : COLORREF(c & 0x03FFFFFF); }
  bool ReadPoints(const EmfRECORD& r, size_t at, uint32_t count, bool small, std::vector<POINT>* out) const;
  // Draws or, inside a path bracket, adds to the path.
  void Figure(std::vector<POINT> points, bool closed, bool filled);
  void BoxFigure(const RECT& box, uint32_t type, SIZE corner);
  void KeepWithinCallerClip();
  void ApplyMapMode();
  bool MirroredMapping() const;
  HGDIOBJ MaskStock(uint32_t index) const;
  void FillMaskPolygon(const POINT* points, int count);
  // The region of a region-data block (a 32-byte header, then its rectangles) in device units;
  // null when the block is cut short or counts more rectangles than it holds.
  HRGN RegionOf(const uint8_t* data, uint32_t bytes) const;
  void DrawText(POINT at, uint32_t options, const RECT* clip, const std::string& utf8);
  int TextTurn() const;

  // Not const because the mapping in force is stored in the file object: the mapping records
  // change it there and MapX, MapY and the scale calls are made on it.
  CEmfFile& file_;
  HDC dc_;
  RECT rect_;
  // When set, the picture's painted shape is drawn in black: colours become 0, painting brushes
  // and pens turn black, and images are replaced by filled polygons.
  bool mask_;
  MetaObjectTABLE objects_;
  XFORM world_;
  // Kept because the isotropic mode has to be enforced again whenever an extent changes later.
  int mapMode_ = 1;
  // Held here and not set on the context, because DrawText does the alignment itself and passes a
  // finished origin.
  uint32_t textAlign_ = 0;
  // The context's save level from the start of Run. The picture's own saves stack above it, so
  // entry k of saved_ belongs to context level baseLevel_ + k + 1.
  int baseLevel_ = 0;
  // The part of the drawing state that SaveDC does not know of. An entry is pushed together with
  // each SaveDC made for the picture, and the two stacks must stay in step.
  struct SAVED {
    CMetaFile::MAPPING mapping;
    XFORM world;
    uint32_t textAlign;
    int mapMode;
  };
  std::vector<SAVED> saved_;
  // A copy of the clip the caller had set, or null when there was none. Clip records may narrow
  // the drawing further but are cut back to this region.
  HRGN callerClip_ = nullptr;
  bool inPath_ = false;
  bool widened_ = false;  // the path is the outline of its stroke
  // Outlives the end of the path bracket: a later fill, stroke or clip record uses it up.
  std::vector<FIGURE> path_;
  POINT position_{0, 0};  // the current position in device pixels, kept for paths
};

// Builds the table on the first call and shares it between players. Entries not assigned here stay
// null, which Run takes as a record to skip, so supporting a new type means adding it here and in
// the switch of its handler.
const std::array<EmfPLAYER::Handler, EMR_LAST + 1>& EmfPLAYER::Dispatch() {
  static const std::array<Handler, EMR_LAST + 1> table = [] {
    std::array<Handler, EMR_LAST + 1> t{};
    for (uint32_t type : {EMR_SETBRUSHORGEX, EMR_SETMAPPERFLAGS, EMR_SETMAPMODE, EMR_SETBKMODE, EMR_SETPOLYFILLMODE,
                          EMR_SETROP2, EMR_SETSTRETCHBLTMODE, EMR_SETTEXTALIGN, EMR_SETTEXTCOLOR, EMR_SETBKCOLOR,
                          EMR_SETARCDIRECTION})
      t[type] = &EmfPLAYER::StateRecord;
    for (uint32_t type : {EMR_SETWINDOWEXTEX, EMR_SETWINDOWORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETVIEWPORTORGEX,
                          EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX})
      t[type] = &EmfPLAYER::MappingRecord;
    t[EMR_SETWORLDTRANSFORM] = t[EMR_MODIFYWORLDTRANSFORM] = &EmfPLAYER::TransformRecord;
    t[EMR_SAVEDC] = t[EMR_RESTOREDC] = &EmfPLAYER::SaveRestoreRecord;
    for (uint32_t type : {EMR_OFFSETCLIPRGN, EMR_EXCLUDECLIPRECT, EMR_INTERSECTCLIPRECT, EMR_EXTSELECTCLIPRGN,
                          EMR_SELECTCLIPPATH})
      t[type] = &EmfPLAYER::ClipRecord;
    for (uint32_t type : {EMR_MOVETOEX, EMR_LINETO, EMR_SETPIXELV, EMR_EXTFLOODFILL}) t[type] = &EmfPLAYER::PointRecord;
    for (uint32_t type : {EMR_POLYBEZIER, EMR_POLYGON, EMR_POLYLINE, EMR_POLYBEZIERTO, EMR_POLYLINETO,
                          EMR_POLYBEZIER16, EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIERTO16, EMR_POLYLINETO16})
      t[type] = &EmfPLAYER::PolyRecord;
    for (uint32_t type : {EMR_POLYPOLYLINE, EMR_POLYPOLYGON, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16})
      t[type] = &EmfPLAYER::PolyPolyRecord;
    t[EMR_POLYDRAW] = t[EMR_POLYDRAW16] = &EmfPLAYER::PolyDrawRecord;
    t[EMR_ELLIPSE] = t[EMR_RECTANGLE] = t[EMR_ROUNDRECT] = &EmfPLAYER::BoxRecord;
    for (uint32_t type : {EMR_ARC, EMR_CHORD, EMR_PIE, EMR_ARCTO, EMR_ANGLEARC}) t[type] = &EmfPLAYER::ArcRecord;
    for (uint32_t type : {EMR_BEGINPATH, EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH,
                          EMR_STROKEPATH, EMR_FLATTENPATH, EMR_WIDENPATH, EMR_ABORTPATH})
      t[type] = &EmfPLAYER::PathRecord;
    for (uint32_t type : {EMR_SELECTOBJECT, EMR_DELETEOBJECT, EMR_SELECTPALETTE, EMR_REALIZEPALETTE})
      t[type] = &EmfPLAYER::ObjectRecord;
    t[EMR_CREATEPEN] = t[EMR_EXTCREATEPEN] = &EmfPLAYER::CreatePenRecord;
    t[EMR_CREATEBRUSHINDIRECT] = &EmfPLAYER::CreateBrushRecord;
    t[EMR_CREATEMONOBRUSH] = t[EMR_CREATEDIBPATTERNBRUSHPT] = &EmfPLAYER::PatternBrushRecord;
    t[EMR_EXTCREATEFONTINDIRECTW] = &EmfPLAYER::CreateFontRecord;
    t[EMR_CREATEPALETTE] = &EmfPLAYER::CreatePaletteRecord;
    t[EMR_EXTTEXTOUTA] = t[EMR_EXTTEXTOUTW] = t[EMR_POLYTEXTOUTA] = t[EMR_POLYTEXTOUTW] = &EmfPLAYER::TextRecord;
    for (uint32_t type : {EMR_FILLRGN, EMR_FRAMERGN, EMR_INVERTRGN, EMR_PAINTRGN}) t[type] = &EmfPLAYER::RegionRecord;
    t[EMR_BITBLT] = t[EMR_STRETCHBLT] = t[EMR_MASKBLT] = &EmfPLAYER::BlitRecord;
    t[EMR_SETDIBITSTODEVICE] = t[EMR_STRETCHDIBITS] = &EmfPLAYER::DibRecord;
    t[EMR_PLGBLT] = &EmfPLAYER::PlgBltRecord;
    return t;
  }();
  return table;
}

// Sets up the mapping and the saved state, walks the records, then puts the context back. Damage
// in a record's size ends the walk, yet what was drawn before stays and the clean-up below still
// runs.
void EmfPLAYER::Run(const std::vector<uint8_t>& bits) {
  const EmfHEADER& h = file_.Header();
  // The starting mapping stretches the header's bounds over the caller's rectangle: bounds from 0
  // to 100 and a rectangle from 10 to 210 give destination 10, source 0 and the ratio 200/100.
  file_.SetMapping({rect_.left, rect_.top, h.bounds.left, h.bounds.top, Extent(rect_.left, rect_.right),
                    Extent(rect_.top, rect_.bottom), Extent(h.bounds.left, h.bounds.right),
                    Extent(h.bounds.top, h.bounds.bottom)});
  // One save covers everything the picture changes, including saves it makes without restoring
  // them: returning to this level drops those above it.
  baseLevel_ = SaveDC(dc_);
  DcOBJECTS objects;
  SaveDcObjects(dc_, &objects);
  callerClip_ = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn answers 1 only when the context has a clip region. In the other cases the empty
  // region made for it is dropped, since intersecting with it would hide the whole picture.
  if (GetClipRgn(dc_, callerClip_) != 1) {
    DeleteObject(callerClip_);
    callerClip_ = nullptr;
  }
  GetCurrentPositionEx(dc_, &position_);
  const auto& dispatch = Dispatch();
  size_t at = 0;
  // The walk starts at offset 0 with the header record, which has no handler and is passed over by
  // its own size like any unknown type. Both the record count and the bytes left limit the loop.
  for (uint32_t n = 0; n < h.records && at + kRecordHeaderBytes <= bits.size(); ++n) {
    EmfRECORD r;
    r.type = Le32(bits.data() + at);
    r.size = Le32(bits.data() + at + 4);
    // A size under 8 could keep the walk on the spot, and one beyond the remaining bytes would let
    // handlers read outside the buffer. As the next record is found through this size alone, a bad
    // one ends play instead of being skipped.
    if (r.size < kRecordHeaderBytes || r.size % 4 != 0 || r.size > bits.size() - at) break;
    if (r.type == EMR_EOF) break;
    r.data = bits.data() + at;
    if (r.type <= EMR_LAST && dispatch[r.type]) (this->*dispatch[r.type])(r);
    at += r.size;
  }
  // The order matters: objects made by the picture may still be selected, and GDI does not delete
  // a selected pen or brush. The context gets its earlier objects back first, then the table is
  // emptied.
  RestoreDC(dc_, baseLevel_);
  RestoreDcObjects(dc_, objects);
  if (callerClip_) DeleteObject(callerClip_);
  objects_.DeleteAll();
}

// Handles the records that set one value. Most go straight to the context, where later drawing
// finds them, such as the arc direction that ArcRecord reads back; text alignment and map mode are
// kept in the player.
void EmfPLAYER::StateRecord(const EmfRECORD& r) {
  if (!r.Has(12)) return;
  const int32_t v = r.S(8);
  switch (r.type) {
    case EMR_SETBKMODE: SetBkMode(dc_, v); break;
    case EMR_SETPOLYFILLMODE: SetPolyFillMode(dc_, v); break;
    case EMR_SETROP2: SetROP2(dc_, v); break;
    case EMR_SETSTRETCHBLTMODE: SetStretchBltMode(dc_, v); break;
    case EMR_SETTEXTALIGN: textAlign_ = r.U(8); break;
    case EMR_SETTEXTCOLOR: SetTextColor(dc_, Colour(r.U(8))); break;
    case EMR_SETBKCOLOR: SetBkColor(dc_, Colour(r.U(8))); break;
    case EMR_SETARCDIRECTION: SetArcDirection(dc_, v); break;
    case EMR_SETMAPMODE:
      mapMode_ = v;
      ApplyMapMode();
      break;
    // The one record here with two values, so it needs four more bytes than the check at the top
    // ensures.
    case EMR_SETBRUSHORGEX:
      if (r.Has(16)) SetBrushOrgEx(dc_, r.S(8), r.S(12), nullptr);
      break;
    default: break;
  }
}

// Makes both axes scale alike in isotropic mode by shrinking the viewport extent of the axis with
// the larger scale. It does nothing in other modes or while a window extent is 0, which could not
// be divided by.
void EmfPLAYER::ApplyMapMode() {
  if (mapMode_ != kMapModeIsotropic) return;
  CMetaFile::MAPPING m = file_.GetMapping();
  if (m.denominatorX == 0 || m.denominatorY == 0) return;
  const double sx = double(m.numeratorX) / m.denominatorX, sy = double(m.numeratorY) / m.denominatorY;
  // Mirrored axes stay mirrored: the sign makes up for the two scales having different signs. With
  // -200/100 across and 100/100 down, the new horizontal extent is 100 * 100 / 100 * -1 = -100.
  const int sign = (sx < 0) == (sy < 0) ? 1 : -1;
  // The scales are compared by size alone. A viewport of 200 by 100 over a window of 100 by 100
  // has scales 2 and 1, so the width becomes 100 * 100 / 100 = 100; equal scales need no change.
  if (std::abs(sx) > std::abs(sy))
    m.numeratorX = int32_t(std::clamp<int64_t>(int64_t(m.numeratorY) * m.denominatorX / m.denominatorY * sign, INT32_MIN, INT32_MAX));
  else if (std::abs(sy) > std::abs(sx))
    m.numeratorY = int32_t(std::clamp<int64_t>(int64_t(m.numeratorX) * m.denominatorY / m.denominatorX * sign, INT32_MIN, INT32_MAX));
  file_.SetMapping(m);
}

// Changes the file's mapping: window origin and extent are its source and denominator, viewport
// origin and extent its destination and numerator. The fields are edited in a copy that is stored
// at the end, so a record that fails a check leaves the mapping as it was.
void EmfPLAYER::MappingRecord(const EmfRECORD& r) {
  const EmfHEADER& h = file_.Header();
  CMetaFile::MAPPING m = file_.GetMapping();
  if (r.type == EMR_SCALEVIEWPORTEXTEX || r.type == EMR_SCALEWINDOWEXTEX) {
    if (!r.Has(24)) return;
    const int32_t xNum = r.S(8), xDenom = r.S(12), yNum = r.S(16), yDenom = r.S(20);
    if (xDenom == 0 || yDenom == 0) return;
    // Multiplying first in 64 bits keeps the precision: 300 * 2 / 3 is 200, while 2 / 3 worked out
    // first would be 0. Results beyond 32 bits stop at the limits.
    auto scale = [](int32_t v, int32_t num, int32_t den) {
      return int32_t(std::clamp<int64_t>(int64_t(v) * num / den, INT32_MIN, INT32_MAX));
    };
    if (r.type == EMR_SCALEWINDOWEXTEX)
      m.denominatorX = scale(m.denominatorX, xNum, xDenom), m.denominatorY = scale(m.denominatorY, yNum, yDenom);
    else
      m.numeratorX = scale(m.numeratorX, xNum, xDenom), m.numeratorY = scale(m.numeratorY, yNum, yDenom);
  } else {
    if (!r.Has(16)) return;
    const int32_t x = r.S(8), y = r.S(12);
    switch (r.type) {
      case EMR_SETWINDOWEXTEX:
        // An extent of 1 by 1 is replaced by the extent of the header's bounds, the value Run
        // began with. Other values are taken as they come, 0 included, which is why users of the
        // denominators test for it.
        if (x == 1 && y == 1)
          m.denominatorX = Extent(h.bounds.left, h.bounds.right), m.denominatorY = Extent(h.bounds.top, h.bounds.bottom);
        else
          m.denominatorX = x, m.denominatorY = y;
        break;
      case EMR_SETWINDOWORGEX:
        // A window origin of 0, 0 brings back the top left of the bounds, so the picture's corner
        // again falls on the destination's corner.
        if (x == 0 && y == 0)
          m.sourceX = h.bounds.left, m.sourceY = h.bounds.top;
        else
          m.sourceX = x, m.sourceY = y;
        break;
      case EMR_SETVIEWPORTEXTEX:
        // The viewport counterpart: 1 by 1 stands for the size of the caller's rectangle, which
        // keeps the picture filling it instead of shrinking to a pixel.
        if (x == 1 && y == 1)
          m.numeratorX = Extent(rect_.left, rect_.right), m.numeratorY = Extent(rect_.top, rect_.bottom);
        else
          m.numeratorX = x, m.numeratorY = y;
        break;
      case EMR_SETVIEWPORTORGEX:
        // Likewise an origin of 0, 0 means the corner of the caller's rectangle, not the corner of
        // the device.
        if (x == 0 && y == 0)
          m.destinationX = rect_.left, m.destinationY = rect_.top;
        else
          m.destinationX = x, m.destinationY = y;
        break;
      default: break;
    }
  }
  file_.SetMapping(m);
  // Any of the extents may have changed, so the equal scales of the isotropic mode have to be
  // worked out again.
  ApplyMapMode();
}

// Sets or combines the world transform. The record's six floats are checked as a whole before use:
// one that is infinite, not a number or beyond 1e9 drops the record and leaves the old transform,
// since every later point would go through it.
void EmfPLAYER::TransformRecord(const EmfRECORD& r) {
  if (!r.Has(32)) return;
  XFORM x{r.F(8), r.F(12), r.F(16), r.F(20), r.F(24), r.F(28)};
  for (double v : {x.m11, x.m12, x.m21, x.m22, x.dx, x.dy})
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return;
  // The world transform applies within the player's mapping: points go through it first.
  if (r.type == EMR_SETWORLDTRANSFORM) {
    world_ = x;
    return;
  }
  if (!r.Has(36)) return;
  switch (r.S(32)) {
    case kMwtIdentity: world_ = {}; break;
    // The order decides the result. With a world that shifts by 10 and a record that scales by 2,
    // x = 3 becomes 3 * 2 + 10 = 16 after the left multiplication and (3 + 10) * 2 = 26 after the
    // right one.
    case kMwtLeftMultiply: world_ = x.Then(world_); break;
    case kMwtRightMultiply: world_ = world_.Then(x); break;
    case kMwtSet: world_ = x; break;
    default: break;
  }
}

// Saves push the player's state beside the context's own save; a restore returns both to the same
// level.
void EmfPLAYER::SaveRestoreRecord(const EmfRECORD& r) {
  const int depth = int(saved_.size());
  if (r.type == EMR_SAVEDC) {
    SaveDC(dc_);
    saved_.push_back({file_.GetMapping(), world_, textAlign_, mapMode_});
    return;
  }
  if (!r.Has(12) || depth == 0) return;
  const int which = r.S(8);
  // Negative numbers count back from the newest save and positive ones from the first. With three
  // saves, -1 gives index 2, -3 gives 0 and 1 gives 0. Zero and numbers past the stack fall
  // outside the range tested next, and such a record is ignored.
  const int keep = which < 0 ? depth + which : which - 1;
  if (keep < 0 || keep >= depth) return;
  // The context counts its levels from the save made in Run, so index 0 is one level above that.
  // The range test before this keeps a picture from restoring into the caller's own saved states.
  RestoreDC(dc_, baseLevel_ + keep + 1);
  file_.SetMapping(saved_[size_t(keep)].mapping);
  world_ = saved_[size_t(keep)].world;
  textAlign_ = saved_[size_t(keep)].textAlign;
  mapMode_ = saved_[size_t(keep)].mapMode;
  // Drops the restored entry with all newer ones, as RestoreDC does for its levels.
  saved_.resize(size_t(keep));
}

void EmfPLAYER::KeepWithinCallerClip() {
  // Intersecting after the change works for all modes, even for those that enlarge the clip or
  // remove it.
  if (callerClip_) ExtSelectClipRgn(dc_, callerClip_, RGN_AND);
}

// Applies the records that alter the clip. A record that is cut short or gives no region returns
// early with the clip untouched; the others leave the switch and have their result cut to the
// caller's clip at the end.
void EmfPLAYER::ClipRecord(const EmfRECORD& r) {
  switch (r.type) {
    case EMR_EXCLUDECLIPRECT:
    case EMR_INTERSECTCLIPRECT: {
      if (!r.Has(24)) return;
      // The corners are sorted after mapping because a mirrored axis swaps them, and the clip
      // calls below are given left before right and top before bottom.
      const POINT a = Point(r.S(8), r.S(12)), b = Point(r.S(16), r.S(20));
      if (r.type == EMR_EXCLUDECLIPRECT)
        ExcludeClipRect(dc_, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
      else
        IntersectClipRect(dc_, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
      break;
    }
    case EMR_OFFSETCLIPRGN:
      if (!r.Has(16)) return;
      OffsetClipRgn(dc_, LengthX(r.S(8)), LengthY(r.S(12)));
      break;
    case EMR_EXTSELECTCLIPRGN: {
      // Region data: a 32-byte header (size, type, count, bytes, bounds) and the rectangles, in
      // the metafile's device units.
      if (!r.Has(16)) return;
      const uint32_t bytes = r.U(8), mode = r.U(12);
      const uint8_t* data = r.Part(16, bytes);
      // A copy without region data means no clip at all. It goes on to the end of the method
      // rather than returning, since removing the clip also removes the caller's, which has to be
      // put back.
      if (mode == RGN_COPY && (bytes < 32 || !data)) {
        SelectClipRgn(dc_, nullptr);
        break;
      }
      HRGN region = RegionOf(data, bytes);
      if (!region) return;
      ExtSelectClipRgn(dc_, region, int(mode));
      DeleteObject(region);
      break;
    }
    case EMR_SELECTCLIPPATH: {
      if (!r.Has(12)) return;
      std::vector<POINT> points;
      std::vector<int> counts;
      // Figures of fewer than three points enclose no area and are left out of the region.
      for (const FIGURE& f : path_)
        if (f.points.size() >= 3) {
          points.insert(points.end(), f.points.begin(), f.points.end());
          counts.push_back(int(f.points.size()));
        }
      path_.clear();
      inPath_ = false;
      if (counts.empty()) return;
      // The pieces of a widened path overlap and turn the same way, so the winding rule gives
      // their union; the alternate rule would punch holes where two of them overlap. Other paths
      // follow the fill mode of the context.
      HRGN region = CreatePolyPolygonRgn(points.data(), counts.data(), int(counts.size()),
                                         widened_ ? WINDING : GetPolyFillMode(dc_));
      widened_ = false;
      ExtSelectClipRgn(dc_, region, int(r.U(8)));
      DeleteObject(region);
      break;
    }
    default: return;
  }
  // Reached only after the clip was really changed.
  KeepWithinCallerClip();
}

// Tells whether shapes come out mirrored on the device. Each stage mirrors when exactly one of its
// axes is reversed, which for the world transform shows as a negative determinant; two mirrors
// cancel. The angle arc needs this because it computes its points in device pixels, where the
// mirror is not applied by itself.
bool EmfPLAYER::MirroredMapping() const {
  const CMetaFile::MAPPING m = file_.GetMapping();
  // A product has the same sign as the quotient, so no division is needed and a denominator of 0
  // does no harm.
  const bool mapMirror = (int64_t(m.numeratorX) * m.denominatorX < 0) != (int64_t(m.numeratorY) * m.denominatorY < 0);
  const bool worldMirror = world_.m11 * world_.m22 - world_.m12 * world_.m21 < 0;
  return mapMirror != worldMirror;
}

// The common exit of the line, curve and shape handlers: device points come in and are either
// added to the open path or drawn at once with the current pen and, when filled, the brush.
void EmfPLAYER::Figure(std::vector<POINT> points, bool closed, bool filled) {
  if (points.empty()) return;
  if (inPath_) {
    // A figure joins the last when it starts where that one ended and is open.
    if (!closed && !path_.empty() && !path_.back().closed && !path_.back().points.empty() &&
        path_.back().points.back().x == points.front().x && path_.back().points.back().y == points.front().y) {
      // The shared point is left out of the copy. After a move to A the path holds {A}; a line
      // given as {A, B} then makes it {A, B} instead of opening a second figure.
      path_.back().points.insert(path_.back().points.end(), points.begin() + 1, points.end());
    } else {
      path_.push_back({std::move(points), closed});
    }
    return;
  }
  // Outside a path the closed argument is not looked at: Polygon closes by itself, and a caller
  // that wants a closed line must repeat the first point at the end, as PolyDrawRecord does.
  if (filled)
    Polygon(dc_, points.data(), int(points.size()));
  else if (points.size() >= 2)
    Polyline(dc_, points.data(), int(points.size()));
}

bool EmfPLAYER::ReadPoints(const EmfRECORD& r, size_t at, uint32_t count, bool small, std::vector<POINT>* out) const {
  const size_t each = small ? 4 : 8;
  // Tested before the vector is sized, so a false count cannot ask for a huge block. Dividing
  // avoids an overflowing product: with 16 bytes left and 4 for a point, 4 points pass and 5 are
  // refused.
  if (count > kMaxPoints || at > r.size || (r.size - at) / each < count) return false;
  out->resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = r.data + at + each * i;
    // The 16-bit forms are signed and widened before mapping.
    const int32_t x = small ? int16_t(Le16(p)) : int32_t(Le32(p));
    const int32_t y = small ? int16_t(Le16(p + 2)) : int32_t(Le32(p + 4));
    (*out)[i] = Point(x, y);
  }
  return true;
}

// Handles the records that begin with one point. Moves and lines update the context's current
// position as well as position_, because handlers here start their figures from position_.
void EmfPLAYER::PointRecord(const EmfRECORD& r) {
  if (!r.Has(16)) return;
  const POINT p = Point(r.S(8), r.S(12));
  switch (r.type) {
    case EMR_MOVETOEX:
      MoveToEx(dc_, p.x, p.y, nullptr);
      // A move inside a path opens a figure of a single point, which the next line joins because
      // it starts there.
      if (inPath_) path_.push_back({{p}, false});
      position_ = p;
      break;
    case EMR_LINETO:
      // Drawn as a figure of two points, so that the same call serves for direct drawing and for a
      // path.
      Figure({position_, p}, false, false);
      MoveToEx(dc_, p.x, p.y, nullptr);
      position_ = p;
      break;
    case EMR_SETPIXELV:
      if (r.Has(20)) SetPixelV(dc_, p.x, p.y, Colour(r.U(16)));
      break;
    case EMR_EXTFLOODFILL:
      if (r.Has(24)) ExtFloodFill(dc_, p.x, p.y, mask_ ? 0 : COLORREF(r.U(16)), r.U(20));
      break;
    default: break;
  }
}

// Handles the records with one run of points. Curves are flattened to lines first, so from here on
// a path holds nothing but straight pieces. The forms ending in TO begin at the current position
// and move it to their last point; the others leave it alone.
void EmfPLAYER::PolyRecord(const EmfRECORD& r) {
  // Bounds (16 bytes), the count, the points.
  if (!r.Has(28)) return;
  const bool small = r.type >= EMR_POLYBEZIER16;
  std::vector<POINT> points;
  if (!ReadPoints(r, 28, r.U(24), small, &points) || points.empty()) return;
  // The 16-bit types lie 83 above their 32-bit partners in the same order, so 87 becomes 4, a
  // polyline, and one switch serves both.
  const uint32_t kind = small ? r.type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : r.type;
  switch (kind) {
    case EMR_POLYGON: Figure(std::move(points), true, true); break;
    case EMR_POLYLINE: Figure(std::move(points), false, false); break;
    case EMR_POLYLINETO:
      // The current position becomes the first point, and the new position is read before the
      // vector is moved away below.
      points.insert(points.begin(), position_);
      position_ = points.back();
      MoveToEx(dc_, position_.x, position_.y, nullptr);
      Figure(std::move(points), false, false);
      break;
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIERTO: {
      std::vector<POINT> flat;
      size_t i = 0;
      if (kind == EMR_POLYBEZIER) {
        flat.push_back(points[0]);
        i = 1;
      } else {
        flat.push_back(position_);
      }
      // Each curve takes three points and starts where the last one ended. With POLYBEZIER, 7
      // points give a start and two curves; an eighth point has no partners and is dropped by the
      // loop's condition.
      for (; i + 2 < points.size(); i += 3) platform::FlattenBezier(flat.back(), points[i], points[i + 1], points[i + 2], &flat);
      if (kind == EMR_POLYBEZIERTO) {
        position_ = flat.back();
        MoveToEx(dc_, position_.x, position_.y, nullptr);
      }
      Figure(std::move(flat), false, false);
      break;
    }
    default: break;
  }
}

// Handles several runs in one record. Counts and total are checked against each other and against
// the record before the points are cut up by them.
void EmfPLAYER::PolyPolyRecord(const EmfRECORD& r) {
  // Bounds, the number of polys, the total of points, the counts, the points.
  if (!r.Has(32)) return;
  const bool small = r.type >= EMR_POLYPOLYLINE16;
  const uint32_t polys = r.U(24), total = r.U(28);
  // The count table must fit into the record before space is taken for it.
  if (polys > kMaxPoints || (r.size - 32) / 4 < polys) return;
  std::vector<uint32_t> counts(polys);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < polys; ++i) sum += counts[i] = r.U(32 + 4 * size_t(i));
  // The sum is kept in 64 bits so that large counts cannot wrap round to the right total. Once it
  // equals the total, no run can reach past the points read below.
  if (sum != total) return;
  std::vector<POINT> points;
  if (!ReadPoints(r, 32 + 4 * size_t(polys), total, small, &points)) return;
  const bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
  // Polygons outside a path go to the device in one call, as the fill mode works across all of
  // them: drawn singly, a ring inside another would be painted over instead of left as a hole.
  if (polygon && !inPath_) {
    std::vector<int> intCounts;
    std::vector<POINT> kept;
    size_t at = 0;
    for (uint32_t c : counts) {
      // Runs of fewer than two points are left out, but the offset still moves past them to keep
      // later runs aligned.
      if (c >= 2) {
        kept.insert(kept.end(), points.begin() + ptrdiff_t(at), points.begin() + ptrdiff_t(at + c));
        intCounts.push_back(int(c));
      }
      at += c;
    }
    if (!intCounts.empty()) PolyPolygon(dc_, kept.data(), intCounts.data(), int(intCounts.size()));
    return;
  }
  size_t at = 0;
  for (uint32_t c : counts) {
    // Polylines, and polygons that go into a path, become one figure for each run. An empty run is
    // ignored by Figure.
    Figure(std::vector<POINT>(points.begin() + ptrdiff_t(at), points.begin() + ptrdiff_t(at + c)), polygon, false);
    at += c;
  }
}

// Walks points that each carry a type byte, gathering a figure until a move or a close ends it.
// The types form an array behind the points, one byte for each.
void EmfPLAYER::PolyDrawRecord(const EmfRECORD& r) {
  if (!r.Has(28)) return;
  const bool small = r.type == EMR_POLYDRAW16;
  const uint32_t count = r.U(24);
  std::vector<POINT> points;
  if (!ReadPoints(r, 28, count, small, &points)) return;
  const size_t typesAt = 28 + (small ? 4 : 8) * size_t(count);
  // ReadPoints has already shown that the points fit, so this subtraction cannot wrap; what is
  // left must hold a type for each point.
  if (r.size - typesAt < count) return;
  const uint8_t* types = r.data + typesAt;
  // The first figure starts at the current position, as a record may begin with a line or a curve
  // rather than a move.
  std::vector<POINT> figure{position_};
  auto flush = [&](bool closed) {
    // A figure that holds just its starting point has nothing to draw and is dropped. The points
    // are passed as a copy because the caller still reads the figure afterwards.
    if (figure.size() >= 2) Figure(figure, closed, false);
  };
  for (uint32_t i = 0; i < count; ++i) {
    // The closing bit is taken off before comparing. The rest is compared as a whole because
    // PT_MOVETO, 6, contains the bits of both PT_LINETO and PT_BEZIERTO.
    const uint8_t t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      flush(false);
      figure = {points[i]};
    } else if (t == PT_LINETO) {
      figure.push_back(points[i]);
    } else if (t == PT_BEZIERTO && i + 2 < count) {
      platform::FlattenBezier(figure.back(), points[i], points[i + 1], points[i + 2], &figure);
      // A curve uses three entries. Moving to the third one makes the test below look for the
      // closing bit there, at the curve's end point.
      i += 2;
    }
    if (types[std::min(i, count - 1)] & PT_CLOSEFIGURE) {
      // The first point is repeated so that the closing line shows even when the figure is drawn
      // directly. The next figure then starts from that same point.
      figure.push_back(figure.front());
      flush(true);
      figure = {figure.back()};
    }
  }
  flush(false);
  position_ = figure.back();
  MoveToEx(dc_, position_.x, position_.y, nullptr);
}

// Draws a rectangle, ellipse or rounded rectangle. The device's own calls draw at once and know
// only upright boxes, so they serve when the world does not turn and no path is open; otherwise
// the outline goes through Figure.
void EmfPLAYER::BoxFigure(const RECT& box, uint32_t type, SIZE corner) {
  // The box's corners as the metafile gives them: an axial world transform keeps the box a box
  // for the device's own calls; anything else draws the shape as a polygon.
  const POINT a = Point(box.left, box.top), b = Point(box.right, box.bottom);
  if (world_.Axial() && !inPath_) {
    // The corners are sorted, since a mirrored mapping or a record with swapped corners would give
    // them in reverse.
    const int l = std::min(a.x, b.x), t = std::min(a.y, b.y), rr = std::max(a.x, b.x), bb = std::max(a.y, b.y);
    switch (type) {
      case EMR_RECTANGLE: Rectangle(dc_, l, t, rr, bb); break;
      case EMR_ELLIPSE: Ellipse(dc_, l, t, rr, bb); break;
      case EMR_ROUNDRECT: RoundRect(dc_, l, t, rr, bb, std::abs(LengthX(corner.cx)), std::abs(LengthY(corner.cy))); break;
      default: break;
    }
    return;
  }
  std::vector<POINT> outline;
  if (type == EMR_ELLIPSE) {
    // The ellipse of the untransformed box, flattened, then each point transformed.
    std::vector<POINT> flat;
    // Both ends of the arc are the middle of the right edge, which asks for the whole turn.
    platform::FlattenArc(box.left, box.top, box.right, box.bottom, box.right, Middle(box.top, box.bottom), box.right,
                         Middle(box.top, box.bottom), false, &flat);
    for (const POINT& p : flat) outline.push_back(Point(p.x, p.y));
  } else {
    // All four corners are mapped one by one, because under a turned or sheared world two opposite
    // ones do not tell where the others lie.
    outline = {Point(box.left, box.top), Point(box.right, box.top), Point(box.right, box.bottom), Point(box.left, box.bottom)};
  }
  Figure(std::move(outline), true, true);
}

void EmfPLAYER::BoxRecord(const EmfRECORD& r) {
  if (!r.Has(24)) return;
  const RECT box{r.S(8), r.S(12), r.S(16), r.S(20)};
  SIZE corner{};
  if (r.type == EMR_ROUNDRECT) {
    // Only the rounded rectangle carries a corner size, 8 bytes behind the box.
    if (!r.Has(32)) return;
    corner = {r.S(24), r.S(28)};
  }
  BoxFigure(box, r.type, corner);
}

// Draws the five arc records as flattened lines. The angle arc has a centre, a radius and angles
// and is worked out in device pixels; the rest have a box and two points that set the start and
// end, and are flattened before mapping.
void EmfPLAYER::ArcRecord(const EmfRECORD& r) {
  if (r.type == EMR_ANGLEARC) {
    if (!r.Has(28)) return;
    const POINT c = Point(r.S(8), r.S(12));
    const float start = r.F(20), sweep = r.F(24);
    if (!std::isfinite(start) || !std::isfinite(sweep)) return;
    // The radius is unsigned in the record, so it is held to 2^30 before it becomes a signed
    // number. It is scaled for each axis on its own, which turns the circle into an ellipse under
    // an uneven mapping.
    const int32_t radius = std::abs(LengthX(int32_t(std::min<uint32_t>(r.U(16), 1u << 30))));
    const int32_t ry = std::abs(LengthY(int32_t(std::min<uint32_t>(r.U(16), 1u << 30))));
    std::vector<POINT> points{position_};
    // Angles come in degrees. The sweep is limited to ten full turns either way, which bounds the
    // work for absurd values.
    const double a0 = start * M_PI / 180, s = std::clamp(double(sweep), -3600.0, 3600.0) * M_PI / 180;
    // The steps grow with the sweep and the root of the radius: a quarter turn of radius 100 gives
    // 1.57 * 10 = 15, plus 8 makes 23. The limits keep small arcs round and large ones affordable.
    const int n = std::clamp(int(std::fabs(s) * std::sqrt(std::max(radius, 1))) + 8, 8, 4096);
    // Positive angles run counter-clockwise while device y grows downwards, so the sine is
    // subtracted; a mirrored mapping turns that round.
    const bool flip = MirroredMapping();
    for (int i = 0; i <= n; ++i) {
      const double t = a0 + s * i / n;
      points.push_back({LONG(c.x + std::lround(radius * std::cos(t))),
                        LONG(c.y + (flip ? 1 : -1) * std::lround(ry * std::sin(t)))});
    }
    position_ = points.back();
    MoveToEx(dc_, position_.x, position_.y, nullptr);
    Figure(std::move(points), false, false);
    return;
  }
  if (!r.Has(40)) return;
  const RECT box{r.S(8), r.S(12), r.S(16), r.S(20)};
  // Flattened in the metafile's own units and direction, then every point transformed.
  std::vector<POINT> local;
  // The direction is the one StateRecord set on the context; it is taken in the picture's units,
  // and mapping the points afterwards mirrors it where needed.
  const bool clockwise = GetArcDirection(dc_) == AD_CLOCKWISE;
  platform::FlattenArc(box.left, box.top, box.right, box.bottom, r.S(24), r.S(28), r.S(32), r.S(36), clockwise, &local);
  std::vector<POINT> points;
  for (const POINT& p : local) points.push_back(Point(p.x, p.y));
  if (points.empty()) return;
  switch (r.type) {
    case EMR_ARC: Figure(std::move(points), false, false); break;
    case EMR_ARCTO:
      // The line from the current position to the arc's start is part of this record, so the
      // position goes in front.
      points.insert(points.begin(), position_);
      position_ = points.back();
      MoveToEx(dc_, position_.x, position_.y, nullptr);
      Figure(std::move(points), false, false);
      break;
    case EMR_CHORD: Figure(std::move(points), true, true); break;
    case EMR_PIE:
      // A pie's outline passes through the centre between the arc's end and its start. The halves
      // are kept as doubles, so a box from 0 to 5 has its centre at 2.5 and rounding waits until
      // after the transform.
      points.push_back(Point((int64_t(box.left) + box.right) / 2.0, (int64_t(box.top) + box.bottom) / 2.0));
      Figure(std::move(points), true, true);
      break;
    default: break;
  }
}

// Opens and closes the path bracket, edits the path, or paints it. The editing records return
// inside the switch; the fill and stroke records go on below, where the fill comes before the
// stroke so that the outline lies on top.
void EmfPLAYER::PathRecord(const EmfRECORD& r) {
  switch (r.type) {
    case EMR_BEGINPATH:
      inPath_ = true;
      path_.clear();
      widened_ = false;
      return;
    // Ends the collecting but keeps the figures, as the record that paints them or clips to them
    // comes after this one.
    case EMR_ENDPATH: inPath_ = false; return;
    case EMR_ABORTPATH:
      inPath_ = false;
      path_.clear();
      return;
    case EMR_CLOSEFIGURE:
      if (!path_.empty() && !path_.back().points.empty()) path_.back().closed = true;
      return;
    case EMR_FLATTENPATH:  // the path holds lines only already
      return;
    case EMR_WIDENPATH: WidenPath(); return;
    default: break;
  }
  const bool fill = r.type == EMR_FILLPATH || r.type == EMR_STROKEANDFILLPATH;
  const bool stroke = r.type == EMR_STROKEPATH || r.type == EMR_STROKEANDFILLPATH;
  if (fill) {
    std::vector<POINT> points;
    std::vector<int> counts;
    for (const FIGURE& f : path_)
      if (f.points.size() >= 2) {
        // The figures are joined into one list with a count for each, because they must be filled
        // in a single call for holes to come out.
        points.insert(points.end(), f.points.begin(), f.points.end());
        counts.push_back(int(f.points.size()));
      }
    if (!counts.empty()) {
      // The fill has no outline of its own: the pen is put aside for it. A widened path is
      // the union of its pieces, which all turn the same way.
      HGDIOBJ pen = SelectObject(dc_, GetStockObject(NULL_PEN));
      const int fillMode = widened_ ? SetPolyFillMode(dc_, WINDING) : 0;
      PolyPolygon(dc_, points.data(), counts.data(), int(counts.size()));
      if (widened_) SetPolyFillMode(dc_, fillMode);
      // The picture's pen has to be back before the stroke below, which draws with it or asks the
      // context for its colour.
      SelectObject(dc_, pen);
    }
  }
  if (stroke && widened_) {
    // A widened path's outline is the border of the union of its pieces, one pixel wide in
    // the pen's colour.
    std::vector<POINT> points;
    std::vector<int> counts;
    for (const FIGURE& f : path_)
      if (f.points.size() >= 3) {
        points.insert(points.end(), f.points.begin(), f.points.end());
        counts.push_back(int(f.points.size()));
      }
    LOGPEN pen{};
    HGDIOBJ current = GetCurrentObject(dc_, OBJ_PEN);
    // A null pen draws nothing, so it leaves no frame either. The same holds when the pen's data
    // cannot be had as a LOGPEN.
    if (!counts.empty() && current && GetObject(current, sizeof pen, &pen) != 0 && pen.lopnStyle != PS_NULL) {
      HRGN region = CreatePolyPolygonRgn(points.data(), counts.data(), int(counts.size()), WINDING);
      HBRUSH ink = CreateSolidBrush(pen.lopnColor);
      FrameRgn(dc_, region, ink, 1, 1);
      DeleteObject(ink);
      DeleteObject(region);
    }
  } else if (stroke) {
    for (const FIGURE& f : path_) {
      std::vector<POINT> line = f.points;
      // Polyline does not close by itself, so a closed figure gets its first point once more at
      // the end.
      if (f.closed && line.size() >= 2) line.push_back(line.front());
      if (line.size() >= 2) Polyline(dc_, line.data(), int(line.size()));
    }
  }
  // Painting uses the path up, so a second fill or stroke record without a new path draws nothing.
  path_.clear();
  inPath_ = false;
  widened_ = false;
}

// A closed figure turning counter-clockwise on the device (negative area with y down).
void AddTurned(std::vector<FIGURE>* out, std::vector<POINT> points) {
  // The sum is twice the signed area. The square (0,0), (2,0), (2,2), (0,2) gives 0 + 4 + 4 + 0 =
  // 8, which is positive and so is reversed.
  int64_t area = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const POINT& a = points[i];
    const POINT& b = points[(i + 1) % points.size()];
    area += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
  }
  // A figure without area has no direction and would add nothing to a fill.
  if (area == 0) return;
  if (area > 0) std::reverse(points.begin(), points.end());
  out->push_back({std::move(points), true});
}

// Replaces path_ and sets widened_, which tells later fills, strokes and clips to use the winding
// rule. With no pen, or a null one, there is no stroke to outline and the path ends up empty.
void EmfPLAYER::WidenPath() {
  // The path becomes the outline of what the pen would stroke: a band of the pen's width about
  // each segment and a round join at each point, all turning one way so that a winding fill
  // takes their union.
  LOGPEN pen{};
  HGDIOBJ current = GetCurrentObject(dc_, OBJ_PEN);
  if (!current || GetObject(current, sizeof pen, &pen) == 0 || pen.lopnStyle == PS_NULL) {
    path_.clear();
    return;
  }
  // A width of 0 means the thinnest line, so it counts as 1 pixel and half of it is 0.5.
  const double half = std::max<LONG>(pen.lopnWidth.x, 1) / 2.0;
  constexpr int kJoinSides = 16;
  std::vector<FIGURE> out;
  auto join = [&](POINT c) {
    // Pens under 2 pixels have no visible corner to fill, so they get no joins.
    if (half < 1) return;
    std::vector<POINT> ring;
    for (int k = 0; k < kJoinSides; ++k) {
      const double t = 2 * M_PI * k / kJoinSides;
      ring.push_back({Clamped(std::lround(c.x + half * std::cos(t))), Clamped(std::lround(c.y + half * std::sin(t)))});
    }
    AddTurned(&out, std::move(ring));
  };
  for (const FIGURE& f : path_) {
    std::vector<POINT> line = f.points;
    if (f.closed && line.size() >= 2) line.push_back(line.front());
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      const POINT a = line[i], b = line[i + 1];
      const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, length = std::hypot(dx, dy);
      // Two equal points have no direction, and dividing by their distance of 0 would fail. The
      // join made for each point still covers the spot.
      if (length == 0) continue;
      // The normal scaled to half the width. From (0,0) to (10,0) with a pen of 4 it is (0, 2),
      // which gives the band (0,2), (10,2), (10,-2), (0,-2).
      const double nx = -dy / length * half, ny = dx / length * half;
      auto at = [](double x, double y) { return POINT{Clamped(std::llround(x)), Clamped(std::llround(y))}; };
      AddTurned(&out, {at(a.x + nx, a.y + ny), at(b.x + nx, b.y + ny), at(b.x - nx, b.y - ny), at(a.x - nx, a.y - ny)});
    }
    // The ends of an open line get a ring too, which makes them round like its corners.
    for (const POINT& p : line) join(p);
  }
  path_ = std::move(out);
  widened_ = true;
}

HGDIOBJ EmfPLAYER::MaskStock(uint32_t index) const {
  // In mask mode the painting stock brushes and pens paint black; the hollow ones stay hollow.
  if (!mask_) return GetStockObject(int(index));
  // Numbers 0 to 3 are the white and grey brushes and 4 is the black one. NULL_BRUSH and NULL_PEN
  // match neither test and reach the last line unchanged, so unfilled shapes stay open in the
  // mask.
  if (index <= DKGRAY_BRUSH || index == BLACK_BRUSH) return GetStockObject(BLACK_BRUSH);
  if (index == WHITE_PEN || index == BLACK_PEN) return GetStockObject(BLACK_PEN);
  return GetStockObject(int(index));
}

// Selects and deletes objects, whether from the picture's table or from stock. Realizing a palette
// comes first because that record has no index and would fail the size check.
void EmfPLAYER::ObjectRecord(const EmfRECORD& r) {
  if (r.type == EMR_REALIZEPALETTE) {
    RealizePalette(dc_);
    return;
  }
  if (!r.Has(12)) return;
  const uint32_t index = r.U(8);
  switch (r.type) {
    case EMR_SELECTOBJECT:
      if (index & kStockObjectBit) {
        // Palettes are kept out of both branches because GDI takes them through SelectPalette,
        // which has its own record.
        if (HGDIOBJ stock = MaskStock(index & ~kStockObjectBit); stock && GetObjectType(stock) != OBJ_PAL)
          SelectObject(dc_, stock);
      } else if (HGDIOBJ o = objects_.At(index); o && GetObjectType(o) != OBJ_PAL) {
        SelectObject(dc_, o);
      }
      break;
    case EMR_DELETEOBJECT:
      // Stock objects belong to the system and slot 0 to no object of the picture, so a record
      // naming either is ignored.
      if (index != 0 && !(index & kStockObjectBit)) objects_.Delete(index);
      break;
    case EMR_SELECTPALETTE:
      if (HGDIOBJ p = (index & kStockObjectBit) ? GetStockObject(DEFAULT_PALETTE) : objects_.At(index);
          GetObjectType(p) == OBJ_PAL)
        SelectPalette(dc_, HPALETTE(p), TRUE);
      break;
    default: break;
  }
}

// Reads the plain and the extended pen record into the same few values, then makes the pen in one
// of three ways and stores it in the slot the record names. Later select records find it by that
// slot.
void EmfPLAYER::CreatePenRecord(const EmfRECORD& r) {
  if (!r.Has(28)) return;
  const uint32_t slot = r.U(8);
  uint32_t style = 0, colour = 0, brushStyle = BS_SOLID;
  int32_t width = 0;
  if (r.type == EMR_CREATEPEN) {
    // The width is stored as a point whose y has no meaning for a pen, so the field at 20 is
    // passed over and the colour follows at 24.
    style = r.U(12), width = r.S(16), colour = r.U(24);
  } else {
    // Bitmap offsets and sizes (16 bytes), then the extended pen: style, width, brush style,
    // colour, hatch, style entries.
    if (!r.Has(52)) return;
    style = r.U(28), width = r.S(32), brushStyle = r.U(36), colour = r.U(40);
    // A pen that paints with a hollow brush leaves no ink, which is the same as a null pen.
    if (brushStyle == BS_NULL) style = PS_NULL;
  }
  if (slot == 0) return;
  // The width is in device pixels as the record has it.
  width = std::clamp(width, 0, 1024);
  // Extended pens are geometric or cosmetic (one pixel) as they say; a plain wide pen that names
  // its caps and joins is the geometric pen it stands for.
  const LOGBRUSH brush{(style & PS_STYLE_MASK) == PS_NULL ? BS_NULL : BS_SOLID, Colour(colour), 0};
  if (r.type == EMR_EXTCREATEPEN) {
    // A user style's entries follow their count; a count the record cannot hold, or more than
    // the 16 a pen takes, leaves the line solid.
    std::vector<DWORD> entries;
    if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
      const uint32_t count = r.U(48);
      if (count >= 1 && count <= 16 && r.Has(52 + size_t(count) * 4))
        for (uint32_t i = 0; i < count; ++i) entries.push_back(r.U(52 + size_t(i) * 4));
      else style = (style & ~PS_STYLE_MASK) | PS_SOLID;
    }
    // The style is passed on whole, so the geometric or cosmetic type and the caps and joins reach
    // GDI. The list of entries is empty unless the style is a user style with a valid count.
    objects_.Store(slot, ExtCreatePen(style, DWORD(width), &brush, DWORD(entries.size()),
                                      entries.empty() ? nullptr : entries.data()));
    return;
  }
  // CreatePen takes no caps or joins, so a wide pen with some goes to ExtCreatePen. Round caps and
  // joins have the value 0 and do not count here, so a pen with just those is made the plain way.
  if ((style & (PS_ENDCAP_MASK | PS_JOIN_MASK)) && width > 1) {
    objects_.Store(slot, ExtCreatePen((style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK)) | PS_GEOMETRIC,
                                      DWORD(width), &brush, 0, nullptr));
    return;
  }
  objects_.Store(slot, CreatePen(int(style & 0x0F), width, Colour(colour)));
}

// Reduces the record to a solid, hollow or hatched brush; unknown styles become solid in the
// record's colour and unknown hatches horizontal, so the slot still gets a brush to select.
void EmfPLAYER::CreateBrushRecord(const EmfRECORD& r) {
  if (!r.Has(24) || r.U(8) == 0) return;
  LOGBRUSH brush{r.U(12), COLORREF(r.U(16) & 0x03FFFFFF), r.U(20)};
  if (brush.lbStyle == BS_HATCHED && brush.lbHatch > HS_DIAGCROSS) brush.lbHatch = HS_HORIZONTAL;
  if (brush.lbStyle != BS_SOLID && brush.lbStyle != BS_NULL && brush.lbStyle != BS_HATCHED) brush.lbStyle = BS_SOLID;
  // For the mask a hatched brush must cover its whole area, so it turns solid black as well; a
  // hollow one stays hollow.
  if (mask_ && brush.lbStyle != BS_NULL) brush = {BS_SOLID, 0, 0};
  objects_.Store(r.U(8), CreateBrushIndirect(&brush));
}

void EmfPLAYER::PatternBrushRecord(const EmfRECORD& r) {
  if (!r.Has(32) || r.U(8) == 0) return;
  const uint32_t slot = r.U(8), usage = r.U(12);
  // The pattern does not matter for the shape, so the image is not read at all.
  if (mask_) {
    objects_.Store(slot, CreateSolidBrush(0));
    return;
  }
  const uint8_t* info = r.Part(r.U(16), r.U(20));
  const uint8_t* bits = r.Part(r.U(24), r.U(28));
  if (!info || !bits) return;
  // Header and bits may lie apart in the record, while Read takes one block with the bits straight
  // after the header, so the two are joined in a copy. Part has checked both lengths before the
  // pointers are used.
  std::vector<uint8_t> packed(info, info + r.U(20));
  packed.insert(packed.end(), bits, bits + r.U(28));
  MetaDIB dib;
  if (!dib.Read(packed.data(), packed.size(), r.type == EMR_CREATEMONOBRUSH ? DIB_RGB_COLORS : usage)) return;
  objects_.Store(slot, CreateDIBPatternBrushPt(dib.Packed(), r.type == EMR_CREATEMONOBRUSH ? DIB_RGB_COLORS : usage));
}

// Builds the narrow font structure from the wide one in the record, scaling the sizes and copying
// the style bytes in order.
void EmfPLAYER::CreateFontRecord(const EmfRECORD& r) {
  // The slot, then the logical font with a 32-character wide face name.
  constexpr size_t kFont = 12, kFaceAt = kFont + 28;
  if (!r.Has(kFaceAt) || r.U(8) == 0) return;
  LOGFONTA font{};
  // Both sizes scale by the vertical factor.
  font.lfHeight = LengthY(r.S(kFont));
  font.lfWidth = std::abs(LengthY(r.S(kFont + 4)));
  // A small width may scale down to 0, which GDI would take as a request for the default width.
  // Such a width becomes 5/12 of the height instead, 10 for a height of 24.
  if (font.lfWidth == 0 && r.S(kFont + 4) != 0) font.lfWidth = std::abs(font.lfHeight) * 5 / 12;
  font.lfEscapement = r.S(kFont + 8);
  font.lfOrientation = r.S(kFont + 12);
  font.lfWeight = r.S(kFont + 16);
  const uint8_t* b = r.data + kFont + 20;
  font.lfItalic = b[0], font.lfUnderline = b[1], font.lfStrikeOut = b[2], font.lfCharSet = b[3];
  font.lfOutPrecision = b[4], font.lfClipPrecision = b[5], font.lfQuality = b[6], font.lfPitchAndFamily = b[7];
  size_t n = 0;
  // Stops at 31 characters to leave room for the final zero in the 32 bytes, at a zero in the
  // name, or at the record's end. Characters outside ASCII become question marks.
  for (; n < 31 && kFaceAt + 2 * n + 2 <= r.size; ++n) {
    const uint16_t c = Le16(r.data + kFaceAt + 2 * n);
    if (c == 0) break;
    font.lfFaceName[n] = c < 0x80 ? char(c) : '?';
  }
  font.lfFaceName[n] = 0;
  objects_.Store(r.U(8), CreateFontIndirectA(&font));
}

void EmfPLAYER::CreatePaletteRecord(const EmfRECORD& r) {
  if (!r.Has(16) || r.U(8) == 0) return;
  const size_t count = Le16(r.data + 14);
  if (count == 0 || r.size - 16 < count * 4) return;
  // One element holds the version and the count, two bytes each, and one more is needed per entry,
  // so 256 entries take 257 elements. Using 32-bit elements also keeps the structure aligned.
  std::vector<uint32_t> storage(1 + count);
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(count);
  // An entry is four bytes in the same order in the record and in memory, so the block can be
  // copied as it is.
  std::memcpy(palette->palPalEntry, r.data + 16, count * 4);
  objects_.Store(r.U(8), CreatePalette(palette));
}

int EmfPLAYER::TextTurn() const {
  // The baseline's direction on the device: the world transform turns it, the mapping may
  // stretch or mirror it. Tenths of a degree, counter-clockwise as the device sees it. A world
  // that does not turn (a mirror is no turn) leaves text as it is, as mirrored mappings alone
  // do not turn it.
  if (world_.Axial() && (world_.m11 > 0 || world_.m22 > 0)) return 0;
  const CMetaFile::MAPPING m = file_.GetMapping();
  if (m.denominatorX == 0 || m.denominatorY == 0) return 0;
  const double kx = double(m.numeratorX) / m.denominatorX, ky = double(m.numeratorY) / m.denominatorY;
  // This is the text direction (1, 0) taken through the world transform and then the mapping's
  // scales; shifts do not affect a direction.
  const double dx = world_.m11 * kx, dy = world_.m12 * ky;
  if (dy == 0 && dx >= 0) return 0;
  // The sign of dy is turned because device y grows downwards. A world with m11 = 0 and m12 = 1
  // makes text run down: atan2(-1, 0) is -90 degrees, or -900 tenths, and the next line makes that
  // 2700.
  const int tenths = int(std::lround(std::atan2(-dy, dx) * 1800 / M_PI));
  return ((tenths % 3600) + 3600) % 3600;
}

// Places and draws one string. It picks a turned font if needed, measures the text with it, moves
// the reference point by the alignment and draws. The font has to be chosen before measuring,
// since the extent and the metrics depend on it.
void EmfPLAYER::DrawText(POINT at, uint32_t options, const RECT* clip, const std::string& utf8) {
  if (textAlign_ & TA_UPDATECP) at = position_;
  // A turned world draws the text with a font turned as much, about the reference point.
  const int turn = TextTurn();
  HFONT turned = nullptr;
  HGDIOBJ previous = nullptr;
  int escapement = 0;
  if (LOGFONTA font{}; turn != 0 && platform::GetLogFont(HFONT(GetCurrentObject(dc_, OBJ_FONT)), &font)) {
    // The turn is added to the angle the font already has, so slanted text in a turned picture
    // gets both. The result is brought into 0 to 3599.
    font.lfEscapement = ((font.lfEscapement + turn) % 3600 + 3600) % 3600;
    font.lfOrientation = font.lfEscapement;
    escapement = font.lfEscapement;
    turned = CreateFontIndirectA(&font);
    if (turned) previous = SelectObject(dc_, turned);
  } else if (platform::GetLogFont(HFONT(GetCurrentObject(dc_, OBJ_FONT)), &font)) {
    escapement = font.lfEscapement;
  }
  SIZE extent{};
  // The extent serves twice, for the alignment and for the new current position at the end.
  platform::GetTextExtentUtf8(dc_, utf8, &extent);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc_, &metrics);
  // The alignment moves the cell's top-left along the baseline (u) and down across it (v).
  int32_t u = 0, v = 0;
  switch (textAlign_ & TA_HORIZONTAL) {
    case TA_RIGHT: u = -extent.cx; break;
    case TA_CENTER: u = -extent.cx / 2; break;
    default: break;
  }
  switch (textAlign_ & TA_VERTICAL) {
    case TA_BASELINE: v = -metrics.tmAscent; break;
    case TA_BOTTOM: v = -metrics.tmHeight; break;
    default: break;
  }
  // Turns offsets along and across the baseline into device offsets. For right-aligned text 10
  // wide at an escapement of 900, u is -10 and gives (0, +10): the text starts 10 pixels below the
  // reference point and runs up to it.
  const double a = escapement * M_PI / 1800, cs = std::cos(a), sn = std::sin(a);
  const auto along = [&](int32_t du, int32_t dv) {
    return POINT{LONG(at.x + std::lround(du * cs + dv * sn)), LONG(at.y + std::lround(-du * sn + dv * cs))};
  };
  const POINT origin = escapement == 0 ? POINT{at.x + u, at.y + v} : along(u, v);
  platform::TextOutUtf8(dc_, origin.x, origin.y, options, clip, utf8);
  if (turned) {
    // The earlier font goes back in first, as a selected font must not be deleted.
    SelectObject(dc_, previous);
    DeleteObject(turned);
  }
  if (textAlign_ & TA_UPDATECP) {
    // The position moves along the baseline by the text's width, backwards for right-aligned text,
    // so the next string continues there even when the text is turned.
    position_ = along((textAlign_ & TA_HORIZONTAL) == TA_RIGHT ? -extent.cx : extent.cx, 0);
    MoveToEx(dc_, position_.x, position_.y, nullptr);
  }
}

void EmfPLAYER::TextRecord(const EmfRECORD& r) {
  // Bounds, graphics mode, two scales, then one text (EXTTEXTOUT) or a count and as many
  // (POLYTEXTOUT), each of 40 bytes.
  constexpr size_t kText = 36, kTextBytes = 40;
  const bool wide = r.type == EMR_EXTTEXTOUTW || r.type == EMR_POLYTEXTOUTW;
  if (r.type == EMR_EXTTEXTOUTA || r.type == EMR_EXTTEXTOUTW) {
    OneText(r, kText, wide);
    return;
  }
  if (!r.Has(kText + 4)) return;
  const uint32_t count = r.U(kText);
  // Dividing the space left by the size of an entry avoids an overflowing product, and no entry is
  // read unless the whole table fits.
  if (count > (r.size - kText - 4) / kTextBytes) return;
  for (uint32_t i = 0; i < count; ++i) OneText(r, kText + 4 + kTextBytes * size_t(i), wide);
}

// Decodes one text entry to UTF-8 and passes it to DrawText with its mapped reference point and
// rectangle.
void EmfPLAYER::OneText(const EmfRECORD& r, size_t textAt, bool wide) {
  // Reference point, count, string offset (from the record's start), options, rectangle,
  // spacing offset.
  if (!r.Has(textAt + 40)) return;
  const POINT at = Point(r.S(textAt), r.S(textAt + 4));
  const uint32_t count = r.U(textAt + 8), offset = r.U(textAt + 12), options = r.U(textAt + 16);
  RECT clip{r.S(textAt + 20), r.S(textAt + 24), r.S(textAt + 28), r.S(textAt + 32)};
  // The limit also keeps the doubled count in the next check from overflowing 32 bits.
  if (count > (1u << 20)) return;
  const uint8_t* text = r.Part(offset, count * (wide ? 2 : 1));
  if (!text) return;
  std::string utf8;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t c = wide ? Le16(text + 2 * i) : text[i];
    if (wide && c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const uint32_t low = Le16(text + 2 * (i + 1));
      // A surrogate pair makes one character and uses up two units: D83D and DE00 give 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      if (low >= 0xDC00 && low < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), ++i;
    }
    if (!wide && c >= 0x80) c = 0xFFFD;  // the 8-bit text's code page is the font's
    // Writes the character as one to four bytes by its size: 0xE9 becomes C3 A9, from 0xC0 | 3 and
    // 0x80 | 0x29.
    if (c < 0x80) {
      utf8 += char(c);
    } else if (c < 0x800) {
      utf8 += char(0xC0 | c >> 6), utf8 += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += char(0xE0 | c >> 12), utf8 += char(0x80 | ((c >> 6) & 0x3F)), utf8 += char(0x80 | (c & 0x3F));
    } else {
      utf8 += char(0xF0 | c >> 18), utf8 += char(0x80 | ((c >> 12) & 0x3F)), utf8 += char(0x80 | ((c >> 6) & 0x3F)),
          utf8 += char(0x80 | (c & 0x3F));
    }
  }
  // The rectangle has a meaning only when it is to be filled or clipped to. Without either option
  // it is neither mapped nor passed on.
  const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
  if (hasRect) file_.MapRects(&clip, 1);
  DrawText(at, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &clip : nullptr, utf8);
}

// Fills, frames, inverts or paints a region. The first two bring a brush of their own, which moves
// the region data back by 4 bytes, or by 12 when a frame size follows; the others start it at 28.
void EmfPLAYER::RegionRecord(const EmfRECORD& r) {
  // Bounds, the region data's size, (the brush, the frame size), the region data.
  if (!r.Has(28)) return;
  const uint32_t bytes = r.U(24);
  size_t dataAt = 28;
  HBRUSH brush = nullptr;
  SIZE frame{1, 1};
  if (r.type == EMR_FILLRGN || r.type == EMR_FRAMERGN) {
    if (!r.Has(32)) return;
    const uint32_t index = r.U(28);
    // The brush comes from stock or the table and is used without being selected, so the context's
    // current brush stays as it is.
    HGDIOBJ o = (index & kStockObjectBit) ? MaskStock(index & ~kStockObjectBit) : objects_.At(index);
    if (mask_ && o && GetObjectType(o) == OBJ_BRUSH) o = GetStockObject(BLACK_BRUSH);
    brush = GetObjectType(o) == OBJ_BRUSH ? HBRUSH(o) : nullptr;
    dataAt = 32;
    if (r.type == EMR_FRAMERGN) {
      if (!r.Has(40)) return;
      // A frame that scales down to nothing is still drawn one pixel thick, and mirrored axes do
      // not make it negative.
      frame = {std::max(1, std::abs(LengthX(r.S(32)))), std::max(1, std::abs(LengthY(r.S(36))))};
      dataAt = 40;
    }
    if (!brush) return;
  }
  const uint8_t* data = r.Part(uint32_t(dataAt), bytes);
  HRGN region = RegionOf(data, bytes);
  if (!region) return;
  switch (r.type) {
    case EMR_FILLRGN: FillRgn(dc_, region, brush); break;
    case EMR_FRAMERGN: FrameRgn(dc_, region, brush, frame.cx, frame.cy); break;
    case EMR_INVERTRGN: InvertRgn(dc_, region); break;
    case EMR_PAINTRGN: PaintRgn(dc_, region); break;
    default: break;
  }
  DeleteObject(region);
}

// The caller owns the region returned and must delete it. A block that counts no rectangles gives
// an empty region rather than null, which as a clip hides everything.
HRGN EmfPLAYER::RegionOf(const uint8_t* data, uint32_t bytes) const {
  if (!data || bytes < 32) return nullptr;
  const uint32_t count = Le32(data + 8);
  // A block of 64 bytes has room for (64 - 32) / 16 = 2 rectangles; a count of 3 is refused before
  // anything is read.
  if (count > (bytes - 32) / 16) return nullptr;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = data + 32 + 16 * size_t(i);
    // The corners are mapped and then sorted, as in the clip rectangles, so that a mirrored
    // mapping does not hand over reversed edges.
    const POINT a = Point(int32_t(Le32(q)), int32_t(Le32(q + 4))), b = Point(int32_t(Le32(q + 8)), int32_t(Le32(q + 12)));
    HRGN piece = CreateRectRgn(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    CombineRgn(region, region, piece, RGN_OR);
    DeleteObject(piece);
  }
  return region;
}

// Stands in for an image in mask mode. The pen is black too, so the outline belongs to the shape,
// and both earlier objects are selected again afterwards.
void EmfPLAYER::FillMaskPolygon(const POINT* points, int count) {
  HGDIOBJ pen = SelectObject(dc_, GetStockObject(BLACK_PEN));
  HGDIOBJ brush = SelectObject(dc_, GetStockObject(BLACK_BRUSH));
  Polygon(dc_, points, count);
  SelectObject(dc_, pen);
  SelectObject(dc_, brush);
}

// The source DIB of a blit record: header and bits named by offsets and sizes in the record.
bool ReadSourceDib(const EmfRECORD& r, size_t fields, UINT usage, MetaDIB* dib) {
  // The argument is the offset of four fields in a row, 16 bytes: header offset, header size, bits
  // offset and bits size. Record types keep them in different places, so the caller names the
  // spot.
  if (!r.Has(fields + 16)) return false;
  const uint32_t offInfo = r.U(fields), sizeInfo = r.U(fields + 4), offBits = r.U(fields + 8), sizeBits = r.U(fields + 12);
  const uint8_t* info = r.Part(offInfo, sizeInfo);
  const uint8_t* bits = r.Part(offBits, sizeBits);
  if (!info || !bits || sizeInfo == 0) return false;
  std::vector<uint8_t> packed(info, info + sizeInfo);
  packed.insert(packed.end(), bits, bits + sizeBits);
  return dib->Read(packed.data(), packed.size(), usage);
}

// The source rectangle's top as StretchDIBits takes it: bottom-up DIBs count from their last row.
int32_t DibSourceTop(const MetaDIB& dib, int32_t top, int32_t height) {
  return dib.Info()->bmiHeader.biHeight > 0 ? Clamped(int64_t(dib.Height()) - top - height) : top;
}

// Handles the three blits that share a layout. In order it tries the mask polygon, a pattern blit
// without a source, a blit through a one-bit mask, and last a plain stretch.
void EmfPLAYER::BlitRecord(const EmfRECORD& r) {
  // Bounds, destination x, y, width, height, raster operation, source x, y, the source's
  // transform (24 bytes), its background colour and usage, its DIB's offsets and sizes; then
  // the source's width and height (STRETCHBLT) or the mask's position, usage and DIB (MASKBLT).
  if (!r.Has(100)) return;
  const int32_t x = r.S(24), y = r.S(28), cx = r.S(32), cy = r.S(36);
  const uint32_t rop = r.U(40);
  const int32_t sx = r.S(44), sy = r.S(48);
  const UINT usage = r.U(80);
  int32_t sw = cx, sh = cy;
  if (r.type == EMR_STRETCHBLT) {
    if (!r.Has(108)) return;
    sw = r.S(100), sh = r.S(104);
  }
  // Both corners are mapped and the size is their difference, so neighbouring blits share an edge
  // without gaps from rounding. A mirrored axis gives a negative size, which the stretch draws as
  // a mirrored image.
  const POINT p = Point(x, y), q = Point(int64_t(x) + cx, int64_t(y) + cy);
  const int32_t w = Extent(p.x, q.x), h = Extent(p.y, q.y);
  if (mask_) {
    const POINT box[4] = {p, {q.x, p.y}, q, {p.x, q.y}};
    FillMaskPolygon(box, 4);
    return;
  }
  // MASKBLT's operation holds two: the foreground one in the third byte, where the mask is 1,
  // and the background one in the fourth, where it is 0.
  const DWORD foreground = r.type == EMR_MASKBLT ? (rop & 0x00FF0000) : rop;
  MetaDIB dib;
  if (r.U(88) == 0 || !ReadSourceDib(r, 84, usage, &dib)) {
    // A blit without a source is a pattern blit of the destination.
    PatBlt(dc_, p.x, p.y, w, h, foreground);
    return;
  }
  if (r.type == EMR_MASKBLT && r.Has(128)) {
    MetaDIB mask;
    // A mask that is absent, unreadable or not of one bit per pixel is set aside, and the blit
    // goes on as a plain stretch with the foreground operation.
    if (r.U(116) != 0 && ReadSourceDib(r, 112, DIB_RGB_COLORS, &mask) && mask.Info()->bmiHeader.biBitCount == 1) {
      // The background operation moves from the fourth byte to the third, where GDI looks for it:
      // 0xAACC0000 gives 0x00CC0000 in front and 0x00AA0000 behind.
      MaskedBlit(p, w, h, dib, sx, sy, cx, cy, usage, foreground, (rop >> 8) & 0x00FF0000, mask, r.S(100), r.S(104));
      return;
    }
  }
  StretchDIBits(dc_, p.x, p.y, w, h, sx, DibSourceTop(dib, sy, sh), sw, sh, dib.Bits(), dib.Info(), usage,
                foreground == 0 ? SRCCOPY : foreground);
}

bool MaskBit(const MetaDIB& mask, int64_t x, int64_t y) {
  // Outside the mask counts as 0, as a mask smaller than the blit leaves the rest to the
  // background operation.
  if (x < 0 || y < 0 || x >= mask.Width() || y >= mask.Height()) return false;
  // Rows of one-bit pixels are padded to 4 bytes: 33 pixels need (33 + 31) / 32 = 2 words, so 8
  // bytes.
  const size_t rowBytes = size_t((mask.Width() + 31) / 32) * 4;
  const int64_t row = mask.Info()->bmiHeader.biHeight > 0 ? mask.Height() - 1 - y : y;
  const uint8_t* bits = static_cast<const uint8_t*>(mask.Bits()) + size_t(row) * rowBytes;
  // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 under the bit 0x80 >>
  // 2 = 0x20.
  return bits[x >> 3] & (0x80 >> (x & 7));
}

void EmfPLAYER::MaskedBlit(POINT p, int32_t w, int32_t h, const MetaDIB& source, int32_t sx, int32_t sy, int32_t sw,
                           int32_t sh, UINT usage, DWORD foreground, DWORD background, const MetaDIB& mask, int32_t mx,
                           int32_t my) {
  if (w == 0 || h == 0 || sw <= 0 || sh <= 0) return;
  // Only the part of the destination inside the clip is worked out: both operations are done
  // on copies of it and each pixel is taken from one of them by its mask bit.
  RECT box{std::min<LONG>(p.x, Clamped(int64_t(p.x) + w)), std::min<LONG>(p.y, Clamped(int64_t(p.y) + h)),
           std::max<LONG>(p.x, Clamped(int64_t(p.x) + w)), std::max<LONG>(p.y, Clamped(int64_t(p.y) + h))};
  RECT clip{};
  if (GetClipBox(dc_, &clip) == NULLREGION) return;
  box = {std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
         std::min(box.bottom, clip.bottom)};
  if (box.right <= box.left || box.bottom <= box.top) return;
  const int bw = box.right - box.left, bh = box.bottom - box.top;
  // SelectObject returns the object it replaces, so selecting a stock brush for a moment and
  // putting the old one back tells which brush the context holds.
  HGDIOBJ brush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
  SelectObject(dc_, brush);
  platform::Surface done[2];
  const DWORD operations[2] = {foreground, background};
  for (int k = 0; k < 2; ++k) {
    HBITMAP bitmap = CreateBitmap(bw, bh, 1, 32, nullptr);
    if (!bitmap) return;
    {
      MemoryDC memory(dc_, bitmap);
      // The copy starts with what the destination shows, because a raster operation may combine
      // the source with it.
      BitBlt(memory, 0, 0, bw, bh, dc_, box.left, box.top, SRCCOPY);
      // Brush and colours are carried over, so that an operation with a pattern gives the same
      // result here as on the real context.
      HGDIOBJ previous = SelectObject(memory, brush);
      SetTextColor(memory, GetTextColor(dc_));
      SetBkColor(memory, GetBkColor(dc_));
      // The whole image is placed relative to the clipped box, so its origin may be negative; only
      // the part within the copy is drawn.
      StretchDIBits(memory, p.x - box.left, p.y - box.top, w, h, sx, DibSourceTop(source, sy, sh), sw, sh,
                    source.Bits(), source.Info(), usage, operations[k]);
      SelectObject(memory, previous);
    }
    done[k] = platform::BitmapToSurface(bitmap);
    DeleteObject(bitmap);
  }
  if (done[0].width() != bw || done[1].width() != bw) return;
  // Each destination pixel's centre, back in source pixels, names its mask bit.
  for (int yy = 0; yy < bh; ++yy) {
    // Twice enlarged, with 100 source pixels on 200, device pixel 51 gives 51.5 * 100 / 200 =
    // 25.75, so column 25. With a negative size both factors are negative, and the result counts
    // from the mirrored edge.
    const int64_t v = int64_t(std::floor((box.top + yy + 0.5 - p.y) * sh / double(h)));
    for (int xx = 0; xx < bw; ++xx) {
      const int64_t u = int64_t(std::floor((box.left + xx + 0.5 - p.x) * sw / double(w)));
      // The foreground copy serves as the result: a pixel is replaced by the background one where
      // the mask bit is 0.
      if (!MaskBit(mask, mx + u, my + v)) done[0].row(yy)[xx] = done[1].row(yy)[xx];
    }
  }
  HBITMAP result = platform::CreateBitmapFromSurface(done[0]);
  {
    MemoryDC memory(dc_, result);
    BitBlt(dc_, box.left, box.top, bw, bh, memory, 0, 0, SRCCOPY);
  }
  DeleteObject(result);
}

// Draws the two records that carry a bare DIB. Both map two corners for the destination, and in
// mask mode fill that quadrilateral without reading the image.
void EmfPLAYER::DibRecord(const EmfRECORD& r) {
  if (r.type == EMR_STRETCHDIBITS) {
    // Bounds, destination x, y, source x, y, width, height, DIB offsets and sizes, usage,
    // operation, destination width and height.
    if (!r.Has(80)) return;
    const int32_t x = r.S(24), y = r.S(28), sx = r.S(32), sy = r.S(36), sw = r.S(40), sh = r.S(44);
    const UINT usage = r.U(64);
    const DWORD rop = r.U(68);
    const int32_t cx = r.S(72), cy = r.S(76);
    const POINT p = Point(x, y), q = Point(int64_t(x) + cx, int64_t(y) + cy);
    if (mask_) {
      const POINT box[4] = {p, {q.x, p.y}, q, {p.x, q.y}};
      FillMaskPolygon(box, 4);
      return;
    }
    MetaDIB dib;
    if (!ReadSourceDib(r, 48, usage, &dib)) return;
    // The source position is passed on as recorded, since this record holds the arguments of a
    // StretchDIBits call.
    StretchDIBits(dc_, p.x, p.y, Extent(p.x, q.x), Extent(p.y, q.y), sx, sy, sw, sh, dib.Bits(), dib.Info(), usage, rop);
    return;
  }
  // SETDIBITSTODEVICE: bounds, destination x, y, source x, y, width, height, DIB offsets and
  // sizes, usage, first scan, scans. Drawn as a stretch so that it scales with the picture.
  if (!r.Has(76)) return;
  const int32_t x = r.S(24), y = r.S(28), sx = r.S(32), sy = r.S(36), sw = r.S(40), sh = r.S(44);
  const UINT usage = r.U(64);
  // The record has no destination size, so the source size in the picture's units serves as one,
  // and the mapping scales it.
  const POINT p = Point(x, y), q = Point(int64_t(x) + sw, int64_t(y) + sh);
  if (mask_) {
    const POINT box[4] = {p, {q.x, p.y}, q, {p.x, q.y}};
    FillMaskPolygon(box, 4);
    return;
  }
  MetaDIB dib;
  if (!ReadSourceDib(r, 48, usage, &dib)) return;
  StretchDIBits(dc_, p.x, p.y, Extent(p.x, q.x), Extent(p.y, q.y), sx, sy, sw, sh, dib.Bits(), dib.Info(), usage, SRCCOPY);
}

// Draws an image into a parallelogram by going over the device pixels in its bounding box and
// looking up the source pixel for each. Working backwards from the device leaves no gaps when the
// image is enlarged.
void EmfPLAYER::PlgBltRecord(const EmfRECORD& r) {
  // Bounds, three destination points, source x, y, width, height, the source transform, its
  // background colour and usage, its DIB, the mask's position and DIB.
  if (!r.Has(140)) return;
  POINT corners[3];
  for (int i = 0; i < 3; ++i) corners[i] = Point(r.S(24 + 8 * size_t(i)), r.S(28 + 8 * size_t(i)));
  // The record names three corners, and the fourth is the second plus the third minus the first:
  // (0,0), (10,0) and (0,5) give (10,5).
  const POINT fourth{Clamped(int64_t(corners[1].x) + corners[2].x - corners[0].x),
                     Clamped(int64_t(corners[1].y) + corners[2].y - corners[0].y)};
  // Listed in order round the outline, with the fourth corner between the second and third; the
  // record's own order would make a crossed shape.
  const POINT shape[4] = {corners[0], corners[1], fourth, corners[2]};
  if (mask_) {
    FillMaskPolygon(shape, 4);
    return;
  }
  const int32_t sx = r.S(48), sy = r.S(52), sw = r.S(56), sh = r.S(60);
  const UINT usage = r.U(92);
  MetaDIB dib;
  if (sw <= 0 || sh <= 0 || !ReadSourceDib(r, 96, usage, &dib)) return;
  // Each device pixel of the parallelogram takes the source pixel it maps back to.
  HBITMAP source = CreateBitmap(dib.Width(), dib.Height(), 1, 32, nullptr);
  {
    HDC memory = CreateCompatibleDC(dc_);
    HGDIOBJ previous = SelectObject(memory, source);
    // Drawing the DIB into a 32-bit bitmap first lets the loop read single pixels without caring
    // for bit depth, colour table or row order.
    StretchDIBits(memory, 0, 0, dib.Width(), dib.Height(), 0, 0, dib.Width(), dib.Height(), dib.Bits(), dib.Info(),
                  usage, SRCCOPY);
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  const platform::Surface pixels = platform::BitmapToSurface(source);
  DeleteObject(source);
  const double ax = double(corners[1].x) - corners[0].x, ay = double(corners[1].y) - corners[0].y;
  const double bx = double(corners[2].x) - corners[0].x, by = double(corners[2].y) - corners[0].y;
  // The determinant is the signed area of the parallelogram. It is 0 when the corners lie on one
  // line, and then no pixel can be traced back.
  const double det = ax * by - ay * bx;
  if (std::fabs(det) < 1e-9 || pixels.empty()) return;
  int l = shape[0].x, t = shape[0].y, rr = l, bb = t;
  for (const POINT& p : shape) l = std::min<int>(l, p.x), t = std::min<int>(t, p.y), rr = std::max<int>(rr, p.x), bb = std::max<int>(bb, p.y);
  RECT clip{};
  GetClipBox(dc_, &clip);
  // Limiting the box to the clip keeps the loops short when the shape reaches far outside the
  // visible area.
  l = std::max<int>(l, clip.left), t = std::max<int>(t, clip.top), rr = std::min<int>(rr, clip.right), bb = std::min<int>(bb, clip.bottom);
  for (int y = t; y < bb; ++y)
    for (int x = l; x < rr; ++x) {
      const double px = x + 0.5 - double(corners[0].x), py = y + 0.5 - double(corners[0].y);
      // Solves p = u * a + v * b for the pixel's centre. With a = (10,0), b = (0,5) and pixel
      // (4,2), p is (4.5, 2.5), the determinant 50, u = 22.5 / 50 = 0.45 and v = 25 / 50 = 0.5; a
      // source 10 wide gives column 4.
      const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
      // The far edges are left out, so two shapes that share an edge do not both draw its pixels,
      // and u * sw stays below sw.
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      const int64_t srcX = int64_t(sx) + int64_t(u * sw), srcY = int64_t(sy) + int64_t(v * sh);
      // The source rectangle may reach beyond the image; those pixels leave the destination as it
      // is.
      if (srcX < 0 || srcY < 0 || srcX >= pixels.width() || srcY >= pixels.height()) continue;
      SetPixelV(dc_, x, y, platform::PixelToColor(pixels.at(int(srcX), int(srcY))));
    }
}

}  // namespace

// Reads the header field by field and keeps a copy of the bytes. The old picture is dropped first,
// so after a failed open the object is empty, and the new header is stored only once it has passed
// the checks.
bool CEmfFile::OpenBytes(std::span<const uint8_t> bytes) {
  bits.clear();
  header = {};
  // This length has to cover the fixed fields read below, the last of which ends at byte 88.
  if (bytes.size() < kEmfMinHeaderBytes) return false;
  const uint8_t* p = bytes.data();
  EmfHEADER h;
  h.type = Le32(p), h.size = Le32(p + 4);
  h.bounds = {int32_t(Le32(p + 8)), int32_t(Le32(p + 12)), int32_t(Le32(p + 16)), int32_t(Le32(p + 20))};
  h.frame = {int32_t(Le32(p + 24)), int32_t(Le32(p + 28)), int32_t(Le32(p + 32)), int32_t(Le32(p + 36))};
  h.signature = Le32(p + 40), h.version = Le32(p + 44), h.bytes = Le32(p + 48), h.records = Le32(p + 52);
  h.handles = Le16(p + 56), h.reserved = Le16(p + 58);
  h.descriptionLength = Le32(p + 60), h.descriptionOffset = Le32(p + 64), h.paletteEntries = Le32(p + 68);
  h.devicePixels = {int32_t(Le32(p + 72)), int32_t(Le32(p + 76))};
  h.deviceMillimetres = {int32_t(Le32(p + 80)), int32_t(Le32(p + 84))};
  if (h.type != EMR_HEADER || h.signature != kEmfSignature || h.size < kEmfMinHeaderBytes || h.size > bytes.size())
    return false;
  header = h;
  // The file's own length bounds the records, whatever the header says of its size.
  bits.assign(bytes.begin(), bytes.end());
  return true;
}

bool CEmfFile::GetBounds(RECT* out) const {
  // Empty bytes mean that no picture is open; the output is then left untouched.
  if (bits.empty()) return false;
  *out = header.bounds;
  return true;
}

void CEmfFile::Play(HDC dc, const RECT* rect, bool mask) {
  if (!rect || bits.empty() || !dc) return;
  // The player lives for this one call, with fresh state each time. It works on the bytes held
  // here by reference, so they must not be replaced while it runs, and the mapping it sets stays
  // behind in this object.
  EmfPLAYER player(*this, dc, *rect, mask);
  player.Run(bits);
}
