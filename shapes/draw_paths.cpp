/*
 * Draws outlines given in eighths of a pixel by scaling the context around a single engine call.
 * Guard objects change the context and the fill in their constructors and undo that in their
 * destructors, so the caller sees both unchanged afterwards. ShapePATH lends its shared arrays to
 * one live path at a time, and the stroke route draws from such a copy.
 */
#include "shapes/draw_paths.h"

#include <algorithm>
#include <cstring>

#include "graphics/core/devicecontext.h"
#include "shapes/drawobj.h"
#include "shapes/fill_render.h"

namespace {

POINT gScratchPoints[ShapePATH::kScratchPoints];
BYTE gScratchTypes[ShapePATH::kScratchPoints];
bool gScratchInUse = false;

// Logical units become eighths of a pixel for the lifetime of the guard, also when the
// engine throws.
class EighthsEXTENTS {
 public:
  explicit EighthsEXTENTS(DeviceCONTEXT* context)
      : context_(context), x_(context->windowExtentX), y_(context->windowExtentY) {
    context_->windowExtentX = int32_t(int64_t(x_) * 8);
    context_->windowExtentY = int32_t(int64_t(y_) * 8);
  }
  ~EighthsEXTENTS() {
    context_->windowExtentX = x_;
    context_->windowExtentY = y_;
  }
  EighthsEXTENTS(const EighthsEXTENTS&) = delete;
  EighthsEXTENTS& operator=(const EighthsEXTENTS&) = delete;

 private:
  DeviceCONTEXT* context_;
  int32_t x_, y_;
};

// Puts the fill's cell size and type back however the call ends.
class FillCallSTATE {
 public:
  // A null fill is accepted: both flags for the destructor then stay at their defaults and nothing
  // is put back.
  explicit FillCallSTATE(FillSTRUCT* fill) : fill_(fill) {
    if (!fill_) return;
    if (fill_->Type == kFillPicture && fill_->Cell.get()) {
      cell_ = fill_->Cell.get();
      w_ = cell_->W;
      h_ = cell_->H;
      // The cell has to grow with the extents to keep its size on the device: 20 by 10 becomes 160
      // by 80, capped at the int32_t range.
      cell_->W = int32_t(std::clamp<int64_t>(int64_t(w_) * 8, INT32_MIN, INT32_MAX));
      cell_->H = int32_t(std::clamp<int64_t>(int64_t(h_) * 8, INT32_MIN, INT32_MAX));
    }
    // This comes after the picture test, which needs the original type.
    if (IsMaskPass() && fill_->Type != kFillNone) {
      type_ = fill_->Type;
      typeChanged_ = true;
      fill_->Type = kFillSolid;
    }
  }
  ~FillCallSTATE() {
    if (cell_) {
      cell_->W = w_;
      cell_->H = h_;
    }
    if (typeChanged_) fill_->Type = type_;
  }
  FillCallSTATE(const FillCallSTATE&) = delete;
  FillCallSTATE& operator=(const FillCallSTATE&) = delete;

 private:
  FillSTRUCT* fill_;
  GraphFillCELL* cell_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  int32_t type_ = 0;
  bool typeChanged_ = false;
};

}  // namespace

ShapePATH::ShapePATH(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
  // A path made while another holds the scratch falls through to its own vectors, whatever its
  // size. The flag has no lock, so paths belong on one thread.
  usesScratch_ = !gScratchInUse && capacity_ <= kScratchPoints;
  if (usesScratch_) {
    gScratchInUse = true;
    points_ = gScratchPoints;
    types_ = gScratchTypes;
    return;
  }
  ownPoints_.resize(capacity_);
  ownTypes_.resize(capacity_);
  points_ = ownPoints_.data();
  types_ = ownTypes_.data();
}

ShapePATH::~ShapePATH() {
  if (usesScratch_) gScratchInUse = false;
}

void StrokePathEighths(DeviceCONTEXT* context, const POINT* points, const BYTE* types, int count, int32_t penWidth,
                       uint32_t style, int writeMode, uint32_t colour, int closed) {
  if (!context || !points || count <= 0 || penWidth <= 0) return;
  // the engine maps the points it is given in place
  ShapePATH copy{size_t(count)};
  std::memcpy(copy.points(), points, sizeof(POINT) * size_t(count));
  // Null types are passed on as null below, because the copy's type array may hold values of an
  // earlier path.
  if (types) std::memcpy(copy.types(), types, size_t(count));
  EighthsEXTENTS eighths(context);
  context->StrokePath(copy.points(), types ? copy.types() : nullptr, count,
                      int32_t(std::min<int64_t>(int64_t(penWidth) * 8, INT32_MAX)), style, writeMode, colour, closed);
}

void FillPathEighths(DeviceCONTEXT* context, uint32_t colour1, uint32_t colour2, FillSTRUCT* fill, const RECT* rect,
                     const POINT* points, const BYTE* types, int count, int fillRule, const FixedXFORM* transform) {
  if (!context) return;
  EighthsEXTENTS eighths(context);
  // DrawFill picks its painter from the fill's type, so the mask pass switch must come first.
  FillCallSTATE state(fill);
  DrawFill(context, colour1, colour2, fill, rect, points, types, count, fillRule, transform);
}
