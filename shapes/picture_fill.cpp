/*
 * Fills a rectangle with a repeated picture, sent to the device in bands of pixel rows. FillImage
 * has LoadFillPicture fetch the picture, then maps every device pixel back into a tile, so
 * scaling, tile origin and staggering need no intermediate image. Relative names are resolved
 * through a process-wide document, which must be set before the fill is drawn. Without a picture
 * or a band function on the context, nothing is drawn.
 */
#include "shapes/picture_fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/gdi/dib.h"
#include "model/corvanedoc.h"
#include "platform/files.h"
#include "platform/resources.h"
#include "shapes/fill_render.h"
#include "shapes/picture_host.h"

namespace {

constexpr unsigned kMissingPictureBitmap = 450;
constexpr int kPictureMediaKind = 0;

// Borrowed, not owned: the document must stay alive for as long as it is set here.
const CorvaneDoc* gFillDocument = nullptr;

bool IsAbsolute(const std::string& name) {
  return (name.size() >= 2 && name[1] == ':') || (!name.empty() && (name[0] == '\\' || name[0] == '/'));
}

// One pixel of a DIB as 0x00RRGGBB; rows are bottom-up.
uint32_t DibPixel(const CDIB& dib, int x, int y) {
  const DibInfoHeader* h = dib.Header();
  const int bits = h->bitCount;
  const int64_t stride = DibRowBytes(h->width, bits);
  // Picture row 0 is stored last: in a picture 10 high it is stored row 9.
  const uint8_t* row = dib.Bits() + (int64_t(h->height) - 1 - y) * stride;
  const uint8_t* table = dib.ColourTable();
  const int colours = DibColourCount(reinterpret_cast<const uint8_t*>(h));
  auto fromTable = [&](int i) -> uint32_t {
    // A pixel may hold an index beyond a shortened colour table; it reads as black instead of past
    // the table.
    if (i >= colours) return 0;
    const uint8_t* q = table + 4 * i;
    return uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
  };
  switch (bits) {
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return fromTable((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return fromTable((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return fromTable(row[x]);
    case 16: {
      uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
      // Five bits per channel, stretched so that 31 becomes 255; 16 becomes 131.
      uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
      return (r * 255 / 31) << 16 | (g * 255 / 31) << 8 | (b * 255 / 31);
    }
    case 24: return uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
    default: return uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x];
  }
}

// Rounds down where plain division rounds towards zero: -1 by 8 gives -1, so pixels left of or
// above the origin fall into the right tile.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A 2.14 fraction of a cell side, kept inside the cell.
int64_t CellShift(int64_t cell, int32_t fraction) {
  // 16384 stands for a whole side, so 8192 of a cell of 100 is 50. Results outside the cell, a
  // full side included, count as no shift.
  int64_t v = (cell * fraction) >> 14;
  return v < 0 || v >= cell ? 0 : v;
}

}  // namespace

void SetFillPictureDocument(const CorvaneDoc* document) { gFillDocument = document; }
const CorvaneDoc* GetFillPictureDocument() { return gFillDocument; }

// Fails for an empty name, a relative name without a document, or a file that is not found. A file
// that exists but cannot be decoded yields the missing-picture bitmap and still counts as success
// if that loads.
bool LoadFillPicture(const std::string& name, platform::Surface* out) {
  if (name.empty()) return false;
  // a relative name is looked up in the title's folders, never in the current directory
  std::string path;
  if (IsAbsolute(name))
    path = name;
  else if (gFillDocument)
    path = gFillDocument->ResolveMediaPath(kPictureMediaKind, name);
  else
    return false;
  std::string native = platform::FindFile(path);
  if (native.empty()) return false;
  // Every picture format through the image cache, which shares the decoded picture with the
  // page's own objects.
  if (ImageBuffNODE* cached = AcquireCachedPicture(path, -1, -1, -1)) {
    // The pixels are copied out first, so the reference can be given back whether or not reading
    // worked.
    const bool read = CachedPicturePixels(cached, out);
    ReleasePicture(cached);
    if (read) return true;
  }
  CDIB dib;
  if (dib.LoadFile(native) && dib.HasImage()) {
    const DibInfoHeader* h = dib.Header();
    const int bits = h->bitCount;
    // A picture larger than a surface holds is taken as missing.
    if (h->width > 0 && h->height > 0 && platform::SurfaceSizeFits(h->width, h->height) &&
        (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
      out->Resize(h->width, h->height);
      for (int y = 0; y < h->height; ++y)
        for (int x = 0; x < h->width; ++x) out->set(x, y, DibPixel(dib, x, y));
      return true;
    }
  }
  bool mono = false;
  if (!platform::ResourceBitmap(kMissingPictureBitmap, out, &mono) || out->empty()) return false;
  return true;
}

void FillImage(DeviceCONTEXT* context, uint32_t, uint32_t, const FillSTRUCT& fill, const RECT& f, const RECT& v) {
  platform::Surface picture;
  if (!context->PutImageBand || !LoadFillPicture(fill.Name, &picture)) return;
  // The cell in device pixels; a cell without a size tiles the picture at its own size.
  const GraphFillCELL* cell = fill.Cell.get();
  int64_t cw = cell && cell->W > 0 ? context->ScaleX(cell->W) : picture.width();
  int64_t ch = cell && cell->H > 0 ? context->ScaleY(cell->H) : picture.height();
  // A small cell may scale down to 0, and both sides are divisors below.
  cw = std::max<int64_t>(cw, 1);
  ch = std::max<int64_t>(ch, 1);
  const int64_t ox = int64_t(f.left) + CellShift(cw, cell ? cell->OX : 0);
  const int64_t oy = int64_t(f.top) + CellShift(ch, cell ? cell->OY : 0);
  const int64_t rowShift = CellShift(cw, cell ? cell->RowOffset : 0);
  const int64_t columnShift = CellShift(ch, cell ? cell->ColOffset : 0);
  // The bounds of v are inclusive, hence the added 1.
  const int width = v.right - v.left + 1;
  if (width <= 0 || v.bottom < v.top) return;
  constexpr int kRowsPerBand = 32;
  const size_t stride = size_t(width) * 4;
  // One buffer, the head followed by the pixels, serves all bands; 70 rows go out as 32, 32 and 6.
  std::vector<uint8_t> storage(sizeof(ImageBandHEAD) + stride * kRowsPerBand);
  auto* head = reinterpret_cast<ImageBandHEAD*>(storage.data());
  for (int64_t first = v.top; first <= v.bottom; first += kRowsPerBand) {
    int rows = int(std::min<int64_t>(kRowsPerBand, v.bottom - first + 1));
    for (int r = 0; r < rows; ++r) {
      const int64_t y = first + r;
      uint8_t* out = storage.data() + sizeof(ImageBandHEAD) + size_t(r) * stride;
      for (int c = 0; c < width; ++c) {
        const int64_t x = int64_t(v.left) + c;
        int64_t u, w;
        // A column shift takes precedence; the row shift is used only when there is none.
        if (columnShift) {
          int64_t i = FloorDiv(x - ox, cw);
          int64_t y2 = y - oy - (i * columnShift) % ch;
          u = x - ox - i * cw;
          w = y2 - FloorDiv(y2, ch) * ch;
        } else {
          int64_t j = FloorDiv(y - oy, ch);
          // Tile row j moves right by j shifts. With cells 100 wide and a shift of 50, x = 20 in
          // row 1 gives x2 = -30, which wraps to u = 70.
          int64_t x2 = x - ox - (j * rowShift) % cw;
          u = x2 - FloorDiv(x2, cw) * cw;
          w = y - oy - j * ch;
        }
        // Takes the nearest source pixel without smoothing: u = 50 in a cell of 200 reads column
        // 16 of a picture 64 wide. As u < cw and w < ch, the indices stay inside the picture.
        uint32_t p = picture.at(int(u * picture.width() / cw), int(w * picture.height() / ch));
        out[4 * c] = uint8_t(p);
        out[4 * c + 1] = uint8_t(p >> 8);
        out[4 * c + 2] = uint8_t(p >> 16);
        out[4 * c + 3] = 0;
      }
    }
    *head = {width, rows, 4, int32_t(stride), nullptr};
    context->PutImageBand(context, v.left, int(first), head, kModeCopy, 0);
  }
}
