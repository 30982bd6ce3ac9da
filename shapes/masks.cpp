// Transparency masks, masked drawing and handle markers of the drawing objects.
#include <algorithm>
#include <memory>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/core/softdevice.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"

namespace {

// Masks larger than this are not made; such a shape is drawn directly.
constexpr int64_t kMaxMaskPixels = int64_t(4096) * 4096;
// Masks up to this size are made whole and kept with the shape; larger ones only where the
// device shows them (unless more than a quarter of them shows).
constexpr int64_t kWholeMaskPixels = int64_t(1) << 20;
constexpr uint32_t kMaskWhite = 0xFFFFFF;

// Puts a shape back where it was and gives it back its own fill, however the drawing ends.
class MaskPassSTATE {
 public:
  MaskPassSTATE(DrawOBJ& shape, int32_t dx, int32_t dy) : shape_(shape), dx_(dx), dy_(dy) { shape_.Offset(dx_, dy_); }
  ~MaskPassSTATE() {
    EndSolidFill();
    shape_.Offset(-dx_, -dy_);
  }
  MaskPassSTATE(const MaskPassSTATE&) = delete;
  MaskPassSTATE& operator=(const MaskPassSTATE&) = delete;

  void BeginSolidFill() {
    solid_ = SolidFillCopy(shape_.Fill.get());
    own_ = shape_.Fill.release_base();
    shape_.Fill.reset(solid_.get());
    SetMaskPass(true);
    active_ = true;
  }
  void EndSolidFill() {
    if (!active_) return;
    active_ = false;
    SetMaskPass(false);
    (void)shape_.Fill.release_base();
    shape_.Fill.reset(static_cast<FillSTRUCT*>(own_));
  }

 private:
  DrawOBJ& shape_;
  int32_t dx_, dy_;
  std::unique_ptr<FillSTRUCT> solid_;
  ScriptBASE* own_ = nullptr;
  bool active_ = false;
};

// The size of both masks for pixel bounds b, or false when they would be too large.
bool MaskSize(const RECT& b, int* w, int* h) {
  int64_t mw = int64_t(b.right) - b.left + 1, mh = int64_t(b.bottom) - b.top + 1;
  if (mw <= 0 || mh <= 0 || mw * mh > kMaxMaskPixels || !platform::SurfaceSizeFits(mw, mh)) return false;
  // The shape is moved by its corner (in eighths) while its masks are drawn: a corner beyond the
  // coordinates a shape keeps (a steep lean) gets no masks.
  const int32_t reach = kStoredCoordinateLimit / 8;
  if (b.left < -reach || b.left > reach || b.top < -reach || b.top > reach) return false;
  *w = int(mw);
  *h = int(mh);
  return true;
}

// Draws both masks of the w x h pixels from (x, y) of the shape's pixel bounds b: the shape is
// moved so that this part lies at the masks' origin.
void DrawMaskPart(DrawOBJ& shape, const RECT& b, int x, int y, int w, int h, int option, MaskBITMAP* andMask,
                  MaskBITMAP* orMask) {
  auto black = std::make_unique<platform::Surface>(w, h, kMaskWhite);
  auto image = std::make_unique<platform::Surface>(w, h, 0);
  {
    MaskPassSTATE state(shape, int32_t(-8 * (int64_t(b.left) + x)), int32_t(-8 * (int64_t(b.top) + y)));
    {
      SoftDC dc(black.get());
      state.BeginSolidFill();
      shape.Draw(&dc, 1, option);
      state.EndSolidFill();
    }
    SoftDC dc(image.get());
    shape.Draw(&dc, 0, option);
  }
  *andMask = std::move(black);
  *orMask = std::move(image);
}

// Copies width x height pixels of a mask to the device at (x, y) with a raster mode; only the
// part inside the device's clip is converted and put.
void PutMask(DeviceCONTEXT* context, const platform::Surface& mask, int x, int y, int width, int height, int mode) {
  if (!context->PutImageBand || width <= 0 || height <= 0) return;
  width = std::min(width, mask.width());
  height = std::min(height, mask.height());
  RECT clip;
  context->GetClipRect(&clip, 0);
  const int c0 = int(std::clamp<int64_t>(int64_t(clip.left) - x, 0, width));
  const int c1 = int(std::clamp<int64_t>(int64_t(clip.right) - x + 1, 0, width));
  const int r0 = int(std::clamp<int64_t>(int64_t(clip.top) - y, 0, height));
  const int r1 = int(std::clamp<int64_t>(int64_t(clip.bottom) - y + 1, 0, height));
  if (c0 >= c1 || r0 >= r1) return;
  const int columns = c1 - c0;
  constexpr int kRowsPerBand = 64;
  const size_t stride = size_t(columns) * 4;
  std::vector<uint8_t> storage(sizeof(ImageBandHEAD) + stride * kRowsPerBand);
  auto* head = reinterpret_cast<ImageBandHEAD*>(storage.data());
  for (int first = r0; first < r1; first += kRowsPerBand) {
    int rows = std::min(kRowsPerBand, r1 - first);
    *head = {columns, rows, 4, int32_t(stride), nullptr};
    uint8_t* out = head->Rows();
    for (int r = 0; r < rows; ++r) {
      const platform::Pixel32* in = mask.row(first + r) + c0;
      for (int c = 0; c < columns; ++c) {
        uint32_t p = in[c];
        uint8_t* o = out + size_t(r) * stride + size_t(c) * 4;
        o[0] = uint8_t(p);
        o[1] = uint8_t(p >> 8);
        o[2] = uint8_t(p >> 16);
        o[3] = 0;
      }
    }
    context->PutImageBand(context, x + c0, y + first, head, mode, 0);
  }
}

}  // namespace

void DrawOBJ::BuildMasks(MaskBITMAP* andMask, MaskBITMAP* orMask, int option) {
  andMask->reset();
  orMask->reset();
  RECT b = GetBoundsPixels();
  int w = 0, h = 0;
  if (!MaskSize(b, &w, &h)) return;
  DrawMaskPart(*this, b, 0, 0, w, h, option, andMask, orMask);
}

void DrawOBJ::DrawMasked(DeviceCONTEXT* context, int option) {
  FillSTRUCT* fill = Fill.get();
  if (!fill || !FillNeedsMask(fill)) {
    Draw(context, 0, 0);
    return;
  }
  RECT b = GetBoundsPixels();
  int w = 0, h = 0;
  if (!MaskSize(b, &w, &h)) {
    Draw(context, 0, 0);
    return;
  }
  POINT at{b.left, b.top};
  context->LogicalToDevice(&at, 1);
  const int putW = b.right - b.left, putH = b.bottom - b.top;
  // The part of the put masks inside the device's clip: nothing else of them can show.
  RECT clip;
  context->GetClipRect(&clip, 0);
  const int64_t left = std::max<int64_t>(at.x, clip.left), top = std::max<int64_t>(at.y, clip.top);
  const int64_t right = std::min<int64_t>(int64_t(at.x) + putW - 1, clip.right);
  const int64_t bottom = std::min<int64_t>(int64_t(at.y) + putH - 1, clip.bottom);
  if (left > right || top > bottom) return;
  const bool cached = AndMask && OrMask && AndMask->width() == w && AndMask->height() == h;
  const int64_t shown = (right - left + 1) * (bottom - top + 1);
  if (!cached && int64_t(w) * h > std::max(kWholeMaskPixels, 4 * shown)) {
    // Masks of a shape mostly outside the device: only the part shown is made, and not kept.
    const int x = int(left - at.x), y = int(top - at.y);
    MaskBITMAP andPart, orPart;
    DrawMaskPart(*this, b, x, y, int(right - left + 1), int(bottom - top + 1), option, &andPart, &orPart);
    PutMask(context, *andPart, int(left), int(top), andPart->width(), andPart->height(), kModeAnd);
    PutMask(context, *orPart, int(left), int(top), orPart->width(), orPart->height(), kModeOr);
    return;
  }
  if (!cached) {
    DropMaskCache();
    BuildMasks(&AndMask, &OrMask, option);
    if (!AndMask || !OrMask) return;
  }
  PutMask(context, *AndMask, at.x, at.y, putW, putH, kModeAnd);
  PutMask(context, *OrMask, at.x, at.y, putW, putH, kModeOr);
}

void DrawOBJ::DrawHandles(DeviceCONTEXT* context, int handle, int mode) {
  int n = GetHandleCount(mode);
  if (n <= 0 || !context->PutRect) return;
  std::vector<POINT> points(static_cast<size_t>(n));
  GetHandlePoints(1, n, points.data(), mode);
  for (POINT& p : points) p = {p.x / 8, p.y / 8};
  if (mode == 0)
    std::sort(points.begin(), points.end(), [](POINT a, POINT b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  const int64_t m = GetMinPenWidth();
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0 && points[i].x == points[i - 1].x && points[i].y == points[i - 1].y) continue;
    int64_t x = int64_t(points[i].x) + context->deviceOriginX, y = int64_t(points[i].y) + context->deviceOriginY;
    auto invert = [&](int64_t r) {
      if (r <= 0) return;
      context->PutRect(context, int(std::clamp<int64_t>(x - r, INT32_MIN, INT32_MAX)),
                       int(std::clamp<int64_t>(y - r, INT32_MIN, INT32_MAX)),
                       int(std::clamp<int64_t>(x + r - 1, INT32_MIN, INT32_MAX)),
                       int(std::clamp<int64_t>(y + r - 1, INT32_MIN, INT32_MAX)), kModeNotXor, 0);
    };
    invert(2 * m);
    if (mode != 0 && int64_t(i) + 1 != handle) invert(m);
  }
}
