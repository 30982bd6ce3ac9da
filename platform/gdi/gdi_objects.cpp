// GDI objects and device contexts: the handle registry, stock objects, selection, state.

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/gdi/gdi_object.h"
#include "platform/gdi/palette.h"

namespace platform {

namespace {

// Handles are the object pointers themselves, and being in this set is what makes one valid. The
// set is built on the first call, so code running during static initialisation already finds it.
std::unordered_set<GdiObject*>& LiveObjects() {
  static std::unordered_set<GdiObject*> live;
  return live;
}
// Contexts have a set of their own because DeviceContextObject does not derive from GdiObject. A
// context handle therefore fails the object lookups and an object handle fails AsDC.
std::unordered_set<DeviceContextObject*>& LiveDCs() {
  static std::unordered_set<DeviceContextObject*> live;
  return live;
}

// Compares the pointer with the set before anything reads through it, so a stale or made-up handle
// gives null instead of a read of freed memory.
GdiObject* Live(HGDIOBJ h) {
  if (!h) return nullptr;
  return LiveObjects().count(h) ? h : nullptr;
}

// Marks the object before it goes live. The flag makes AddSelection and DropSelection skip it and
// DeleteObject report success without freeing it.
template <typename T>
T* Stock(T* object) {
  object->stock = true;
  LiveObjects().insert(object);
  return object;
}

BrushObject* StockSolid(COLORREF c) {
  auto* b = new BrushObject;
  b->color = c;
  return Stock(b);
}
BrushObject* StockNullBrush() {
  auto* b = new BrushObject;
  b->style = BrushStyle::Null;
  b->logStyle = BS_NULL;
  return Stock(b);
}
PenObject* StockPen(UINT style, COLORREF c) {
  auto* p = new PenObject;
  p->style = style;
  p->color = c;
  return Stock(p);
}
PaletteObject* StockPalette() {
  auto* p = new PaletteObject;
  for (const StaticColour& c : kStaticSystemColours) p->entries.push_back({c.red, c.green, c.blue, 0});
  return Stock(p);
}

// The slots not assigned below stay null until SetStockObject fills them. The constructor must not
// reach Stocks(), even indirectly: the static there is still being initialised while this runs.
struct StockTable {
  GdiObject* objects[18] = {};
  BitmapObject* defaultBitmap = nullptr;
  StockTable() {
    objects[WHITE_BRUSH] = StockSolid(RGB(255, 255, 255));
    objects[LTGRAY_BRUSH] = StockSolid(RGB(192, 192, 192));
    objects[GRAY_BRUSH] = StockSolid(RGB(128, 128, 128));
    objects[DKGRAY_BRUSH] = StockSolid(RGB(64, 64, 64));
    objects[BLACK_BRUSH] = StockSolid(RGB(0, 0, 0));
    objects[NULL_BRUSH] = StockNullBrush();
    objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
    objects[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
    objects[NULL_PEN] = StockPen(PS_NULL, 0);
    objects[DEFAULT_PALETTE] = StockPalette();
    // A memory context starts with this 1x1 mono bitmap. Being stock, it can sit in many contexts
    // at once, which SelectObject refuses for other bitmaps.
    defaultBitmap = new BitmapObject;
    defaultBitmap->width = defaultBitmap->height = 1;
    defaultBitmap->bitsPerPixel = 1;
    defaultBitmap->pixels.assign(1, 0);
    Stock(defaultBitmap);
  }
};

StockTable& Stocks() {
  static StockTable* table = new StockTable;  // never destroyed: handles stay valid at exit
  return *table;
}

// The handle leaves the set before the memory goes. The virtual destructor lets one delete serve
// all kinds, including those derived elsewhere.
void FreeObject(GdiObject* o) {
  LiveObjects().erase(o);
  delete o;
}

// No AddSelection is needed for these objects, since stock objects are not counted. The bitmap
// stays null for the caller to set, and the font stays null until one is selected.
DeviceContextState DefaultState() {
  DeviceContextState s;
  s.pen = Stocks().objects[BLACK_PEN];
  s.brush = Stocks().objects[WHITE_BRUSH];
  s.palette = Stocks().objects[DEFAULT_PALETTE];
  return s;
}

// Each copy of a state, current or saved, holds its own count on its objects. Every call must be
// matched by one DropStateSelections on that copy. Null slots are ignored, because AddSelection
// finds nothing live for them.
void AddStateSelections(DeviceContextState& s, HDC dc) {
  for (HGDIOBJ o : {s.bitmap, s.pen, s.brush, s.font, s.palette}) AddSelection(o, dc);
}
void DropStateSelections(DeviceContextState& s) {
  for (HGDIOBJ o : {s.bitmap, s.pen, s.brush, s.font, s.palette}) DropSelection(o);
}

}  // namespace

// From here on the registry owns the object: FreeObject releases it with delete, so it must have
// come from new.
HGDIOBJ RegisterGdiObject(GdiObject* object) {
  LiveObjects().insert(object);
  return object;
}

template <typename T>
static T* AsKind(HGDIOBJ h, GdiKind kind) {
  // The kind is compared before the cast, so a live handle of another kind gives null rather than
  // a wrongly typed pointer.
  GdiObject* o = Live(h);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
BitmapObject* AsBitmap(HGDIOBJ h) { return AsKind<BitmapObject>(h, GdiKind::Bitmap); }
BrushObject* AsBrush(HGDIOBJ h) { return AsKind<BrushObject>(h, GdiKind::Brush); }
PenObject* AsPen(HGDIOBJ h) { return AsKind<PenObject>(h, GdiKind::Pen); }
RegionObject* AsRegion(HGDIOBJ h) { return AsKind<RegionObject>(h, GdiKind::Region); }
PaletteObject* AsPalette(HGDIOBJ h) { return AsKind<PaletteObject>(h, GdiKind::Palette); }

DeviceContextObject* AsDC(HDC dc) { return dc && LiveDCs().count(dc) ? dc : nullptr; }

void AddSelection(HGDIOBJ object, HDC dc) {
  GdiObject* o = Live(object);
  if (!o || o->stock) return;
  ++o->selections;
  // Records the owner that SelectObject compares with before it lets a bitmap into another
  // context.
  if (o->kind == GdiKind::Bitmap) static_cast<BitmapObject*>(o)->selectedInto = dc;
}

// Undoes one AddSelection. The last drop clears a bitmap's owner and carries out a DeleteObject
// that came while the object was in use, so the pointer may be dead when this returns.
void DropSelection(HGDIOBJ object) {
  GdiObject* o = Live(object);
  if (!o || o->stock) return;
  if (--o->selections > 0) return;
  // Resets the count in case a drop had no matching add, so that it cannot go below zero and upset
  // later selections.
  o->selections = 0;
  if (o->kind == GdiKind::Bitmap) static_cast<BitmapObject*>(o)->selectedInto = nullptr;
  if (o->deleteWhenFree) FreeObject(o);
}

// Walks the whole set. Objects whose deletion is still waiting for a deselection are counted as
// well; device contexts are not.
int LiveGdiObjectCount() {
  int n = 0;
  for (GdiObject* o : LiveObjects())
    if (!o->stock) ++n;
  return n;
}

// Puts an object made elsewhere into the table and makes it permanent. Null empties the slot. The
// object that was there before stays live and stock, so contexts still holding it are unaffected.
void SetStockObject(int index, HGDIOBJ object) {
  if (index < 0 || index >= 18) return;
  if (object) object->stock = true;
  if (object) LiveObjects().insert(object);
  Stocks().objects[index] = object;
}

// The context borrows the surface: DeleteDC frees the context but leaves the surface alone, so the
// surface must outlive it. A resolution of zero or less becomes 96.
HDC CreateSurfaceDC(Surface* surface, int dotsPerInch) {
  if (!surface) return nullptr;
  auto* dc = new DeviceContextObject;
  dc->surface = surface;
  dc->dotsPerInch = dotsPerInch > 0 ? dotsPerInch : 96;
  dc->state = DefaultState();
  LiveDCs().insert(dc);
  return dc;
}

// Null stands for an unknown handle as well as for a memory context, which has no surface.
Surface* SurfaceOfDC(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->surface : nullptr;
}

Pixel32 NearestMono(Pixel32 p) {
  // The weights add up to 100, so the result stays within 0 to 255. Pure green gives 255 * 59 /
  // 100 = 150 and turns white; pure red gives 76 and turns black.
  const int luminance = (PixelR(p) * 30 + PixelG(p) * 59 + PixelB(p) * 11) / 100;
  return luminance >= 128 ? 0x00FFFFFF : 0;
}

Pixel32 ColorToPixel(HDC dc, COLORREF c) {
  // A high byte of 1 means that the low 16 bits are a palette index. Without a valid context the
  // stock palette is used.
  if ((c >> 24) == 1) {
    DeviceContextObject* d = AsDC(dc);
    PaletteObject* pal = AsPalette(d ? d->state.palette : Stocks().objects[DEFAULT_PALETTE]);
    if (!pal || pal->entries.empty()) return 0;
    // An index past the end takes the last entry: index 300 in a palette of 20 entries reads entry
    // 19. The empty case has returned above, so size() - 1 cannot wrap round.
    const PALETTEENTRY& e = pal->entries[std::min<size_t>(c & 0xFFFF, pal->entries.size() - 1)];
    return MakePixel(e.peRed, e.peGreen, e.peBlue);
  }
  // Any other high byte is ignored and the low 24 bits are taken as red, green and blue.
  return MakePixel(GetRValue(c), GetGValue(c), GetBValue(c));
}

bool BrushRow(const DeviceContextObject& dc, HBRUSH brush, int y, const Raster& target, Pixel32 out[8],
              int* phaseOrigin) {
  BrushObject* b = AsBrush(brush);
  if (!b || b->style == BrushStyle::Null) return false;
  // AsDC takes a non-const handle, hence the cast; the context is only read through it.
  // ColorToPixel needs it to find the selected palette.
  HDC h = const_cast<DeviceContextObject*>(&dc);
  *phaseOrigin = dc.state.brushOrg.x;
  // A solid brush is the same in all rows and columns, so y and the brush origin do not affect its
  // pixels.
  if (b->style == BrushStyle::Solid) {
    Pixel32 p = ColorToPixel(h, b->color);
    if (target.mono) p = NearestMono(p);
    for (int i = 0; i < 8; ++i) out[i] = p;
    return true;
  }
  // The mask wraps negative distances too: with y = 3 and an origin of 5, -2 & 7 gives row 6. The
  // columns in out are left in pattern order, so the shift by phaseOrigin remains for the caller.
  const int row = (y - dc.state.brushOrg.y) & 7;
  const Pixel32 text = ColorToPixel(h, dc.state.textColor);
  const Pixel32 back = ColorToPixel(h, dc.state.bkColor);
  for (int i = 0; i < 8; ++i) {
    Pixel32 p = b->pattern[row * 8 + i];
    // The colours are looked up at each use and not when the brush is made, so a change of text or
    // background colour affects a brush that is already selected.
    if (b->monoPattern) p = p ? back : text;
    if (b->hatchPattern) p = p ? back : ColorToPixel(h, b->color);
    out[i] = target.mono ? NearestMono(p) : p;
  }
  return true;
}

}  // namespace platform

using namespace platform;

// Where the context's pixels are right now. It is worked out anew on each call, so it follows a
// newly selected bitmap. With no usable bitmap the result has a null base and fails valid().
platform::Raster DeviceContextObject::raster() const {
  if (surface) {
    // The mono flag keeps its default of false, so drawing on a surface goes the 32-bit way.
    Raster r;
    r.width = surface->width();
    r.height = surface->height();
    r.base = surface->empty() ? nullptr : surface->data();
    r.step = surface->stride();
    return r;
  }
  BitmapObject* b = AsBitmap(state.bitmap);
  return b ? b->raster() : Raster{};
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= 18) return nullptr;
  return Stocks().objects[index];
}

HDC CreateCompatibleDC(HDC) {
  auto* dc = new DeviceContextObject;
  dc->state = DefaultState();
  dc->state.bitmap = Stocks().defaultBitmap;
  LiveDCs().insert(dc);
  return dc;
}

// Saved states hold counts of their own, so they are dropped along with the current one; otherwise
// their objects would stay marked as selected and DeleteObject could not free them.
BOOL DeleteDC(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  LiveDCs().erase(d);
  DropStateSelections(d->state);
  for (DeviceContextState& s : d->saved) DropStateSelections(s);
  delete d;
  return TRUE;
}

int SaveDC(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return 0;
  d->saved.push_back(d->state);
  // Counts the copy separately, so an object that is deselected and deleted after the save
  // survives until the saved state is restored or dropped.
  AddStateSelections(d->saved.back(), dc);
  // The depth after the push is also the 1-based level that RestoreDC accepts.
  return int(d->saved.size());
}

BOOL RestoreDC(HDC dc, int which) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  const int n = int(d->saved.size());
  // Negative values count back from the newest state. With 3 saved, -1 gives level 3 and -3 gives
  // level 1, while -4 gives 0 and is refused, as is a plain 0.
  const int level = which < 0 ? n + 1 + which : which;
  if (level < 1 || level > n) return FALSE;
  // A bitmap can be in one context only; putting back the saved one keeps that true.
  DropStateSelections(d->state);
  // The counts held by the saved copy pass to the current state, so this level must not be dropped
  // below. The levels above it are discarded and do give up theirs. Restoring level 1 of 3 drops
  // levels 3 and 2 and leaves nothing saved.
  d->state = d->saved[size_t(level - 1)];
  for (int k = n - 1; k >= level; --k) DropStateSelections(d->saved[size_t(k)]);
  d->saved.resize(size_t(level - 1));
  // The restored state's selections were counted when it was saved.
  return TRUE;
}

// Swaps the object into the slot for its kind and returns the previous one. Regions and palettes
// take other ways out, so slot is set whenever the code after the switch is reached.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  DeviceContextObject* d = AsDC(dc);
  GdiObject* o = Live(object);
  if (!d || !o) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->kind) {
    case GdiKind::Bitmap: {
      // A surface context draws into its surface, so it has no place for a bitmap.
      if (d->surface) return nullptr;
      auto* b = static_cast<BitmapObject*>(o);
      if (!b->stock && b->selectedInto && b->selectedInto != dc) return nullptr;
      slot = &d->state.bitmap;
      break;
    }
    case GdiKind::Pen: slot = &d->state.pen; break;
    case GdiKind::Brush: slot = &d->state.brush; break;
    case GdiKind::Font: slot = &d->state.font; break;
    case GdiKind::Region: {
      // A region is not kept as a selection. It becomes the clip region, and the return value is
      // that call's result code dressed as a handle.
      const int kind = SelectClipRgn(dc, object);
      return reinterpret_cast<HGDIOBJ>(uintptr_t(kind));
    }
    case GdiKind::Palette: return nullptr;
  }
  HGDIOBJ previous = *slot;
  // Selecting the same object again must leave the counts alone.
  if (previous == object) return previous;
  // The new object is counted and stored before the old one is dropped, because the drop may free
  // the old object and the slot must not point at it then.
  AddSelection(object, dc);
  *slot = object;
  DropSelection(previous);
  return previous;
}

// An object still held by a current or saved state is only marked, and the last DropSelection
// frees it. Until then its handle stays valid and the call already reports success.
BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = Live(object);
  if (!o) return FALSE;
  if (o->stock) return TRUE;
  if (o->selections > 0) {
    o->deleteWhenFree = true;
    return TRUE;
  }
  FreeObject(o);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  // The cast pointer is only compared with the set here; it is read through once it has been found
  // to be a context.
  if (LiveDCs().count(reinterpret_cast<DeviceContextObject*>(object)))
    return reinterpret_cast<DeviceContextObject*>(object)->surface ? OBJ_DC : OBJ_MEMDC;
  GdiObject* o = Live(object);
  if (!o) return 0;
  switch (o->kind) {
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Region: return OBJ_REGION;
    case GdiKind::Palette: return OBJ_PAL;
    case GdiKind::Font: return OBJ_FONT;
  }
  return 0;
}

// A null buffer asks for the size needed. A buffer that is too small gets nothing and 0 is
// returned; a larger one is filled only as far as the structure goes.
int GetObject(HGDIOBJ object, int size, void* out) {
  GdiObject* o = Live(object);
  if (!o) return 0;
  switch (o->kind) {
    case GdiKind::Bitmap: {
      auto* b = static_cast<BitmapObject*>(o);
      if (!out) return int(sizeof(BITMAP));
      if (size < int(sizeof(BITMAP))) return 0;
      BITMAP bm{};
      bm.bmType = 0;
      bm.bmWidth = b->width;
      bm.bmHeight = b->height;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = WORD(b->bitsPerPixel);
      // Mono rows are reported as padded to 16 bits: a width of 17 gives (32 / 16) * 2 = 4 bytes.
      // CreateBitmap reads its input with the same layout.
      bm.bmWidthBytes = b->bitsPerPixel == 1 ? ((b->width + 15) / 16) * 2 : b->width * 4;
      bm.bmBits = b->dibSection ? b->pixels.data() : nullptr;
      std::memcpy(out, &bm, sizeof bm);
      return int(sizeof bm);
    }
    case GdiKind::Pen: {
      auto* p = static_cast<PenObject*>(o);
      if (!out) return int(sizeof(LOGPEN));
      if (size < int(sizeof(LOGPEN))) return 0;
      LOGPEN lp{p->style, {p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return int(sizeof lp);
    }
    case GdiKind::Brush: {
      auto* b = static_cast<BrushObject*>(o);
      if (!out) return int(sizeof(LOGBRUSH));
      if (size < int(sizeof(LOGBRUSH))) return 0;
      LOGBRUSH lb{b->logStyle, b->color, b->hatch};
      std::memcpy(out, &lb, sizeof lb);
      return int(sizeof lb);
    }
    case GdiKind::Palette: {
      // A palette reports its entry count as a 2-byte number, not the entries themselves.
      if (!out || size < 2) return out ? 0 : 2;
      const WORD n = WORD(static_cast<PaletteObject*>(o)->entries.size());
      std::memcpy(out, &n, 2);
      return 2;
    }
    // Regions and fonts land here.
    default: return 0;
  }
}

// Nothing needs resetting, as BrushRow reads the brush origin afresh on each call. Only the handle
// is checked.
BOOL UnrealizeObject(HGDIOBJ object) { return Live(object) ? TRUE : FALSE; }

int GetDeviceCaps(HDC dc, int index) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return 0;
  const Raster r = d->raster();
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return r.width;
    case VERTRES: return r.height;
    // Millimetres at 25.4 to the inch, scaled by ten to stay in integers: 960 pixels at 96 dots
    // per inch give 960 * 254 / 960 = 254.
    case HORZSIZE: return r.width * 254 / (d->dotsPerInch * 10);
    case VERTSIZE: return r.height * 254 / (d->dotsPerInch * 10);
    case BITSPIXEL: return r.mono ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return r.mono ? 2 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return d->dotsPerInch;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 20;
    case COLORRES: return 24;
    default: return 0;
  }
}

// The colour is stored as given, palette index form included, and resolved by ColorToPixel when it
// is used. CLR_INVALID marks a bad handle, since 0 is a real colour (black).
COLORREF SetTextColor(HDC dc, COLORREF c) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return CLR_INVALID;
  const COLORREF previous = d->state.textColor;
  d->state.textColor = c;
  return previous;
}
COLORREF GetTextColor(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC dc, COLORREF c) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return CLR_INVALID;
  const COLORREF previous = d->state.bkColor;
  d->state.bkColor = c;
  return previous;
}
COLORREF GetBkColor(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.bkColor : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  DeviceContextObject* d = AsDC(dc);
  // Valid modes are nonzero, so 0 can report a bad handle or mode. An invalid mode leaves the
  // state as it was; the other mode setters below work the same way.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int previous = d->state.bkMode;
  d->state.bkMode = mode;
  return previous;
}
int GetBkMode(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.bkMode : 0;
}
int SetROP2(HDC dc, int mode) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || mode < R2_BLACK || mode > R2_WHITE) return 0;
  const int previous = d->state.rop2;
  d->state.rop2 = mode;
  return previous;
}
int GetROP2(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.rop2 : 0;
}
int SetStretchBltMode(HDC dc, int mode) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = d->state.stretchMode;
  d->state.stretchMode = mode;
  return previous;
}
int GetStretchBltMode(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.stretchMode : 0;
}
int SetPolyFillMode(HDC dc, int mode) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || (mode != ALTERNATE && mode != WINDING)) return 0;
  const int previous = d->state.polyFillMode;
  d->state.polyFillMode = mode;
  return previous;
}
int GetPolyFillMode(HDC dc) {
  DeviceContextObject* d = AsDC(dc);
  return d ? d->state.polyFillMode : 0;
}

// The previous origin is optional here, whereas GetBrushOrgEx fails without somewhere to write.
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return FALSE;
  if (previous) *previous = d->state.brushOrg;
  d->state.brushOrg = {x, y};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC dc, POINT* origin) {
  DeviceContextObject* d = AsDC(dc);
  if (!d || !origin) return FALSE;
  *origin = d->state.brushOrg;
  return TRUE;
}

// Runs the same conversion as drawing does, so a palette index comes back as its actual colour,
// and a context on a 1-bit bitmap answers black or white.
COLORREF GetNearestColor(HDC dc, COLORREF c) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return CLR_INVALID;
  Pixel32 p = ColorToPixel(dc, c);
  if (d->raster().mono) p = NearestMono(p);
  return PixelToColor(p);
}

// The context state has no mapping mode or origin for coordinates: logical and device points are
// equal, so the points are left untouched and only the handle is checked.
BOOL LPtoDP(HDC dc, POINT*, int) { return AsDC(dc) ? TRUE : FALSE; }
BOOL DPtoLP(HDC dc, POINT*, int) { return AsDC(dc) ? TRUE : FALSE; }

// ---- Pens and brushes ----

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new BrushObject;
  b->color = color;
  return RegisterGdiObject(b);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto* b = new BrushObject;
  b->style = BrushStyle::Pattern;
  b->logStyle = BS_HATCHED;
  b->hatch = uintptr_t(hatch);
  b->color = color;
  // 0 marks the hatch lines (brush colour), 1 the background (the context's colour).
  b->hatchPattern = true;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // With y growing downwards, x == y falls to the right and x == 7 - y rises. Straight lines
      // use the last row or column, so they repeat every 8 pixels when the pattern is tiled.
      bool line = false;
      switch (hatch) {
        case HS_HORIZONTAL: line = y == 7; break;
        case HS_VERTICAL: line = x == 7; break;
        case HS_FDIAGONAL: line = x == y; break;
        case HS_BDIAGONAL: line = x == 7 - y; break;
        case HS_CROSS: line = x == 7 || y == 7; break;
        case HS_DIAGCROSS: line = x == y || x == 7 - y; break;
      }
      b->pattern[size_t(y * 8 + x)] = line ? 0 : 1;
    }
  return RegisterGdiObject(b);
}

// Copies the pixels, so the bitmap may be changed or deleted afterwards without affecting the
// brush.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  BitmapObject* bm = AsBitmap(bitmap);
  if (!bm || bm->pixels.empty()) return nullptr;
  auto* b = new BrushObject;
  b->style = BrushStyle::Pattern;
  b->logStyle = BS_PATTERN;
  b->monoPattern = bm->bitsPerPixel == 1;
  const Raster r = bm->raster();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Small bitmaps repeat and larger ones give their top left 8x8: a width of 3 yields columns
      // 0 1 2 0 1 2 0 1. Going through the raster makes row 0 the top row for bottom-up bitmaps
      // too.
      const Pixel32 p = r.row(y % r.height)[x % r.width];
      b->pattern[size_t(y * 8 + x)] = b->monoPattern ? (p ? 1 : 0) : p;
    }
  return RegisterGdiObject(b);
}

// The style decides what lbHatch holds: a hatch number, a bitmap handle or a pointer to DIB data.
// For the DIB case the low word of lbColor is passed on in place of a colour.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
      auto* b = new BrushObject;
      b->style = BrushStyle::Null;
      b->logStyle = BS_NULL;
      return RegisterGdiObject(b);
    }
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_DIBPATTERNPT:
      return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), lb->lbColor & 0xFFFF);
    default: return nullptr;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < 0 || style > int(PS_INSIDEFRAME)) return nullptr;
  auto* p = new PenObject;
  p->style = UINT(style);
  // Width 0 means the thinnest line, so it and negative widths become one pixel.
  p->width = std::max(width, 1);
  p->color = color;
  return RegisterGdiObject(p);
}

// Builds a cosmetic or a geometric pen; dashes, caps and joins matter for the geometric one. All
// arguments are checked before the pen is allocated, so a refusal leaves nothing behind.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  if (!brush) return nullptr;
  UINT kind = UINT(style & PS_STYLE_MASK);
  if (kind > PS_INSIDEFRAME && kind != PS_USERSTYLE) return nullptr;
  // A user style names 1 to 16 entries; other styles name none.
  if (kind == PS_USERSTYLE ? styleCount == 0 || styleCount > 16 || !styles : styleCount != 0) return nullptr;
  const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  auto* p = new PenObject;
  if (geometric) {
    // The fixed styles of a geometric pen in pen widths; a user style's entries are widths too.
    switch (kind) {
      case PS_DASH: p->dashes = {3, 1}; break;
      case PS_DOT: p->dashes = {1, 1}; break;
      case PS_DASHDOT: p->dashes = {3, 1, 1, 1}; break;
      case PS_DASHDOTDOT: p->dashes = {3, 1, 1, 1, 1, 1}; break;
      case PS_USERSTYLE: {
        double total = 0;
        for (DWORD i = 0; i < styleCount; ++i) p->dashes.push_back(double(styles[i])), total += double(styles[i]);
        // An odd count alternates through the entries twice so that each period starts on.
        if (styleCount % 2) p->dashes.insert(p->dashes.end(), p->dashes.begin(), p->dashes.end());
        // All entries 0 has no period to repeat: the line is drawn solid.
        if (total == 0) p->dashes.clear();
        break;
      }
      default: break;
    }
  }
  if (kind == PS_USERSTYLE) kind = PS_SOLID;  // the one-pixel pen draws it solid
  // A null brush gives the line nothing to be painted with, so the pen becomes a null pen whatever
  // style was asked for.
  if (brush->lbStyle == BS_NULL) kind = PS_NULL;
  p->style = kind;
  // A cosmetic pen is always one pixel wide.
  p->width = geometric ? int(std::clamp<DWORD>(width, 1, 1u << 16)) : 1;
  p->color = brush->lbColor;
  p->geometric = geometric;
  p->endCap = UINT(style & PS_ENDCAP_MASK);
  p->join = UINT(style & PS_JOIN_MASK);
  return RegisterGdiObject(p);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

// ---- Bitmaps (the DIB conversions are in gdi_dib.cpp) ----

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
  // The product is taken in 64 bits because 65536 * 65536 would overflow an int. The limit of 2^28
  // pixels, for example 16384 x 16384, is 1 GiB at 4 bytes each.
  if (int64_t(width) * height > (int64_t(1) << 28)) return nullptr;
  auto* b = new BitmapObject;
  b->width = width;
  b->height = height;
  b->bitsPerPixel = int(bitsPerPixel);
  b->pixels.assign(size_t(width) * size_t(height), 0);
  if (bits) {
    const auto* src = static_cast<const uint8_t*>(bits);
    if (bitsPerPixel == 1) {
      // Input rows are padded to 16 bits and the highest bit is the leftmost pixel. For x = 10
      // that is byte 1 with mask 0x80 >> 2 = 0x20.
      const size_t rowBytes = size_t((width + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          b->pixels[size_t(y) * size_t(width) + size_t(x)] =
              (src[size_t(y) * rowBytes + size_t(x / 8)] & (0x80 >> (x & 7))) ? 0x00FFFFFF : 0;
    } else {
      for (size_t i = 0; i < b->pixels.size(); ++i) {
        Pixel32 p;
        // memcpy because the caller's buffer need not be aligned for Pixel32. The top byte is
        // cleared so that stored pixels hold colour alone.
        std::memcpy(&p, src + i * 4, 4);
        b->pixels[i] = p & 0x00FFFFFF;
      }
    }
  }
  return RegisterGdiObject(b);
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  DeviceContextObject* d = AsDC(dc);
  if (!d) return nullptr;
  // An empty size still gives a usable handle, a 1x1 mono bitmap. Negative sizes are refused by
  // CreateBitmap.
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  // The depth follows what the context draws into now. A fresh memory context still holds the mono
  // default bitmap, so asking with it gives a 1-bit bitmap; ask with the surface context to get 32
  // bits.
  return CreateBitmap(width, height, 1, d->raster().mono ? 1 : 32, nullptr);
}

namespace platform {

// Makes an independent copy. Reading through the raster puts the top row first whichever way the
// bitmap is stored, and mono pixels need no conversion as they are held as black or white.
Surface BitmapToSurface(HBITMAP bitmap) {
  BitmapObject* b = AsBitmap(bitmap);
  if (!b || b->pixels.empty()) return {};
  Surface s(b->width, b->height);
  const Raster r = b->raster();
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) s.set(x, y, r.row(y)[x] & 0x00FFFFFF);
  return s;
}

HBITMAP CreateBitmapFromSurface(const Surface& surface) {
  if (surface.empty()) return nullptr;
  // Also fails for a surface above CreateBitmap's pixel limit. The new bitmap is top-down, so the
  // loop can index its pixels directly; the caller owns the handle and frees it with DeleteObject.
  HBITMAP h = CreateBitmap(surface.width(), surface.height(), 1, 32, nullptr);
  if (!h) return nullptr;
  BitmapObject* b = AsBitmap(h);
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x)
      b->pixels[size_t(y) * size_t(b->width) + size_t(x)] = surface.at(x, y) & 0x00FFFFFF;
  return h;
}

}  // namespace platform
