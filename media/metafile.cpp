// The metafile base: reading the file, the mapping arithmetic, the object table and the
// metafile bounds and rendering used by the picture caches.

#include "media/metafile.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "media/emffile.h"
#include "media/rasterimport.h"
#include "media/wmffile.h"
#include "platform/gdi/gdi_curves.h"
#include "platform/gdi/memorydc.h"
#include "platform/win/winwindow.h"

namespace {

// The largest metafile picture rendered at its own size, pixels each way: larger bounds are
// damaged or meant for print and would only exhaust memory.
constexpr int32_t kMaxRenderSide = 8192;
// Both limits apply: 8192 x 2048 is exactly 2^24 pixels and passes, while 8192 x 8192 passes the
// side limit but is refused here. At four bytes a pixel the largest picture takes 64 MB.
constexpr int64_t kMaxRenderPixels = int64_t(1) << 24;

// Mapped coordinates are held to this: far beyond any device, yet sums and differences of two
// of them still fit an int.
constexpr int64_t kMaxMappedCoordinate = int64_t(1) << 30;

}  // namespace

MetaSCREEN CurrentMetaScreen() {
  MetaSCREEN m;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // The two sizes are replaced together or not at all, so a failed query leaves the default 1024 x
  // 768 and never a mixed pair. The pixels per inch keep their default of 96.
  if (w > 0 && h > 0) {
    m.width = w;
    m.height = h;
  }
  return m;
}

bool CMetaFile::Open(const std::string& path) {
  if (!MapFile(path)) return false;
  // The bytes leave the member first, because OpenBytes gets a view of them and keeps its own
  // copy; a view into the member would dangle once that copy is written there.
  std::vector<uint8_t> bytes = std::move(bits);
  bits.clear();
  return OpenBytes(bytes);
}

bool CMetaFile::MapFile(const std::string& path) {
  // Emptied before anything can fail, so a failed read never leaves the previous file's bytes
  // behind.
  UnmapFile();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A failed tellg gives -1, so this test catches it along with the empty file.
  if (size <= 0 || size > kMaxMetafileBytes) return false;
  in.seekg(0);
  bits.resize(size_t(size));
  if (!in.read(reinterpret_cast<char*>(bits.data()), size)) {
    bits.clear();
    return false;
  }
  return true;
}

int32_t CMetaFile::Map(int32_t v, int32_t source, int32_t numerator, int32_t denominator, int32_t destination) {
  if (denominator == 0) return destination;
  // Multiplying before dividing keeps the fraction: v 150, source 50, ratio 200/300 and
  // destination 10 give 20000 / 300 = 66, then 76.
  const int64_t r = (int64_t(v) - source) * numerator / denominator + destination;
  return int32_t(std::clamp<int64_t>(r, -kMaxMappedCoordinate, kMaxMappedCoordinate));
}

void CMetaFile::MapX(int32_t* values, int count) const {
  for (int i = 0; i < count; ++i) values[i] = MapX(values[i]);
}
void CMetaFile::MapY(int32_t* values, int count) const {
  for (int i = 0; i < count; ++i) values[i] = MapY(values[i]);
}
// Scaling leaves out both origins, so it suits lengths such as widths; with a zero denominator the
// result is 0.
void CMetaFile::ScaleX(int32_t* values, int count) const {
  for (int i = 0; i < count; ++i) values[i] = ScaleX(values[i]);
}
void CMetaFile::ScaleY(int32_t* values, int count) const {
  for (int i = 0; i < count; ++i) values[i] = ScaleY(values[i]);
}
void CMetaFile::MapPoints(POINT* points, int count) const {
  for (int i = 0; i < count; ++i) points[i] = {MapX(points[i].x), MapY(points[i].y)};
}
// Each edge is mapped as a point, so rectangles that share an edge still share it after rounding.
// A mirroring ratio leaves left greater than right; the edges are not put back in order.
void CMetaFile::MapRects(RECT* rects, int count) const {
  for (int i = 0; i < count; ++i)
    rects[i] = {MapX(rects[i].left), MapY(rects[i].top), MapX(rects[i].right), MapY(rects[i].bottom)};
}

CMetaFile::MAPPING CMetaFile::GetMapping() const {
  // The values must follow the declaration order of MAPPING, since they are matched by position.
  return {destinationX, destinationY, sourceX, sourceY, numeratorX, numeratorY, denominatorX, denominatorY};
}

void CMetaFile::SetMapping(const MAPPING& m) {
  destinationX = m.destinationX;
  destinationY = m.destinationY;
  sourceX = m.sourceX;
  sourceY = m.sourceY;
  numeratorX = m.numeratorX;
  numeratorY = m.numeratorY;
  denominatorX = m.denominatorX;
  denominatorY = m.denominatorY;
}

void MetaObjectTABLE::Delete(size_t slot) {
  if (slot >= slots.size()) return;
  if (slots[slot].object) DeleteObject(slots[slot].object);
  // Clearing the taken mark as well lets AddMetaObject use the slot again.
  slots[slot] = {};
}

bool MetaObjectTABLE::Store(size_t slot, HGDIOBJ object) {
  if (slot >= slots.size()) {
    // The table owns the object even on failure, so the caller must not delete it after a false,
    // unlike with AddMetaObject.
    if (object) DeleteObject(object);
    return false;
  }
  Delete(slot);
  slots[slot] = {object, true};
  return true;
}

void MetaObjectTABLE::DeleteAll() {
  for (size_t i = 0; i < slots.size(); ++i) Delete(i);
}

bool AddMetaObject(MetaObjectTABLE& table, HGDIOBJ object) {
  for (auto& slot : table.slots)
    if (!slot.taken) {
      // The search goes by the taken mark, not the handle: a slot held with a null object is
      // passed over, which keeps later numbers right.
      slot = {object, true};
      return true;
    }
  return false;
}

void SaveDcObjects(HDC dc, DcOBJECTS* saved) {
  // The palette must stay at position 2, where RestoreDcObjects expects it.
  constexpr UINT kTypes[5] = {OBJ_PEN, OBJ_BRUSH, OBJ_PAL, OBJ_FONT, OBJ_BITMAP};
  for (int i = 0; i < 5; ++i) saved->objects[i] = GetCurrentObject(dc, kTypes[i]);
}

void RestoreDcObjects(HDC dc, const DcOBJECTS& saved) {
  for (int i = 0; i < 5; ++i) {
    if (!saved.objects[i]) continue;
    // Palettes cannot be selected with SelectObject and need their own call.
    if (i == 2)
      SelectPalette(dc, HPALETTE(saved.objects[i]), TRUE);
    else
      SelectObject(dc, saved.objects[i]);
  }
}

namespace {

// Any index other than the enhanced one gets the Windows metafile player; a file of another kind
// is then turned away by Open.
std::unique_ptr<CMetaFile> MakeMetafile(int32_t formatIndex) {
  if (formatIndex == kPictureIndexEmf) return std::make_unique<CEmfFile>();
  return std::make_unique<CWmfFile>();
}

}  // namespace

bool GetMetafileBounds(const std::string& path, int32_t formatIndex, RECT* out) {
  std::unique_ptr<CMetaFile> file = MakeMetafile(formatIndex);
  RECT box{};
  // On failure the output is left untouched. An empty size is accepted here, though
  // RenderMetafileFile refuses it.
  if (!file || !file->Open(path) || !file->GetBounds(&box)) return false;
  *out = {0, 0, LONG(std::abs(int64_t(box.right) - box.left)), LONG(std::abs(int64_t(box.bottom) - box.top))};
  return true;
}

bool RenderMetafileFile(const std::string& path, int32_t formatIndex, DecodedPIXELS* out) {
  std::unique_ptr<CMetaFile> file = MakeMetafile(formatIndex);
  RECT box{};
  if (!file || !file->Open(path) || !file->GetBounds(&box)) return false;
  // Mirrored bounds count by their extent: left 300 and right 100 give a width of 200.
  const int64_t width = std::abs(int64_t(box.right) - box.left), height = std::abs(int64_t(box.bottom) - box.top);
  if (width <= 0 || height <= 0 || width > kMaxRenderSide || height > kMaxRenderSide ||
      width * height > kMaxRenderPixels)
    return false;
  HBITMAP bitmap = CreateBitmap(int(width), int(height), 1, 32, nullptr);
  if (!bitmap) return false;
  {
    // The inner block ends the context before the bitmap is read and deleted, so the bitmap is no
    // longer selected by then.
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, int(width), int(height), WHITENESS);
    const RECT target{0, 0, LONG(width), LONG(height)};
    file->Play(dc, &target, false);
  }
  const platform::Surface surface = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  out->width = int32_t(width);
  out->height = int32_t(height);
  // The copy below takes width x height pixels in one run, so a surface of another size would be
  // read wrongly or past its end.
  if (surface.width() != width || surface.height() != height) return false;
  out->pixels.assign(surface.data(), surface.data() + size_t(width) * size_t(height));
  return true;
}
