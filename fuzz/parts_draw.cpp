// One shape part from raw values: u8 kind index into the class table, four i32 frame
// coordinates (eighths), four i32 parameters, two f64 angles (turn, lean), u8 pen line type,
// u8 line ends, two f64 pie angles (start, end).
// The part is drawn (directly and through its masks), hit-tested, asked for its bounds and
// handles, and its handles are dragged.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "graphics/core/softdevice.h"
#include "parts/drawpart.h"
#include "shapes/geometry.h"

namespace {

template <class T>
T Take(const uint8_t*& data, size_t& size) {
  T v{};
  size_t n = std::min(size, sizeof v);
  std::memcpy(&v, data, n);
  data += n, size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto table = PartClassTable();
  const PartKIND& kind = table[Take<uint8_t>(data, size) % table.size()];
  std::unique_ptr<DrawOBJ> shape(CreateDrawPART(kind.code, nullptr));
  if (!shape) return 0;
  auto* frame = static_cast<ShapeRECT*>(shape.get());
  int32_t f[4];
  for (int32_t& v : f) v = LimitStoredCoordinate(Take<int32_t>(data, size));
  frame->Left = f[0], frame->Top = f[1], frame->Right = f[2], frame->Bottom = f[3];
  int32_t p[kMaxPartParams];
  for (int32_t& v : p) v = Take<int32_t>(data, size);
  if (DrawPART* part = AsDrawPART(shape.get()))
    for (int i = 0; i < kMaxPartParams; ++i) part->param[i] = p[i];
  if (DrawPiePART* part = AsDrawPiePART(shape.get()))
    for (int i = 0; i < kMaxPartParams; ++i) part->param[i] = p[i];
  double turn = Take<double>(data, size), lean = Take<double>(data, size);
  // title values are unchecked doubles; the frame shapes take them as they are
  shape->Angle = std::isfinite(turn) ? std::fmod(turn, 8.0) : 0;
  shape->LeanAng = std::isfinite(lean) ? std::fmod(lean, 1.5) : 0;
  shape->PenLineType = Take<uint8_t>(data, size) % 8;
  shape->SetEnd(Take<uint8_t>(data, size) % 5);
  // the 3-D kinds' angles, as unchecked as the title's
  double start = Take<double>(data, size), end = Take<double>(data, size);
  if (DrawPiePART* pie = AsDrawPiePART(shape.get())) pie->StartAng = start, pie->EndAng = end;

  platform::Surface page(64, 48, 0x808080);
  SoftDC dc(&page);
  // a page-sized view: the figure is moved next to the origin
  POINT c = shape->GetCenter();
  shape->Offset(-c.x + 256, -c.y + 192);
  shape->Draw(&dc, 0, 0);
  shape->Draw(&dc, 1, 0);
  shape->GetBoundsPixels();
  for (int32_t y = -16; y <= 400; y += 52)
    for (int32_t x = -16; x <= 520; x += 60) shape->IntersectsRect({x, y, x + 8, y + 8});
  shape->DrawMoveOutline(&dc, 8, 8, 1, 3);
  int handles = shape->GetHandleCount(0);
  POINT points[16];
  shape->GetHandlePoints(1, std::min(handles, 16), points, 0);
  for (int h = 1; h <= handles; ++h) {
    int32_t dx = 40 - 9 * h, dy = 13 * h - 50;
    shape->ConstrainHandleDrag(h, &dx, &dy);
    shape->DrawResizeOutline(&dc, h, dx, dy, 0);
    shape->MoveHandle(h, dx, dy, 0);
  }
  shape->Scale(0, 0, 3, 2, 5, 4);
  ShapeGEOMETRY g;
  shape->GetGeometry(&g);
  g.width = g.width * 2 + 1;
  shape->SetGeometry(g);
  shape->Draw(&dc, 0, 0);
  return 0;
}
