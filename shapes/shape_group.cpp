/*
 * Treats a list of child objects as one shape without keeping a frame of its own: GetRect works it
 * out from the children's handle points on each call, and moving, turning or scaling rewrites the
 * children. Angle and LeanAng record the turn the children already carry, so it can be taken out
 * again. That is why MoveHandle and SetGeometry turn the children back, scale them, then turn them
 * forward. The Display fields stay apart from this: DisplayMatrix turns them into a matrix for
 * Draw and IntersectsRect, and the children keep their coordinates.
 */
#include "shapes/shape_group.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "model/titlestream.h"
#include "shapes/draw_paths.h"
#include "shapes/geometry.h"

namespace {

// Titles before this version store a group's DrawOBJ properties and no children.
constexpr uint32_t kFirstGroupListVersion = 0x10030;
constexpr uint32_t kFeedbackGrey = 0x808080;

// The sum is taken in 64 bits, so two large coordinates cannot overflow it. The fraction is
// dropped toward zero: Half(-3, 0) is -1.
int32_t Half(int64_t a, int64_t b) { return static_cast<int32_t>((a + b) / 2); }

// A rectangle without width or height adds nothing, so a caller can start from all zeros without
// pulling the result toward the origin.
RECT UnionRect(const RECT& a, const RECT& b) {
  bool aEmpty = a.left >= a.right || a.top >= a.bottom, bEmpty = b.left >= b.right || b.top >= b.bottom;
  if (aEmpty) return bEmpty ? RECT{0, 0, 0, 0} : b;
  if (bEmpty) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Which edges a frame handle moves: -1 the low edge, 1 the high edge, 0 none.
struct HandleEDGES {
  int x, y;
};
// Indexed by handle number, in the order GetHandlePoints uses: 1 to 4 are corners, 5 to 8 the top,
// right, bottom and left edges. Entry 0 moves nothing.
constexpr HandleEDGES kHandleEdges[9] = {{0, 0},  {-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                         {0, -1}, {1, 0},   {0, 1},  {-1, 0}};

// Collects the leaf objects (children of child groups, not the groups) in list order.
void CollectLeaves(const ObjectLIST* list, std::vector<ObjectNODE*>* out) {
  if (!list) return;
  for (ListNODE* n = list->head; n; n = n->next) {
    auto* node = dynamic_cast<ObjectNODE*>(n);
    if (!node) continue;
    if (node->classCode == kClassShapeGROUP) {
      if (node->GetShapeRaw()) CollectLeaves(node->GetShapeRaw()->GroupObjectList(false), out);
    } else {
      out->push_back(node);
    }
  }
}

// The saved world transform of a context is put back however the drawing ends.
class WorldTransformSCOPE {
 public:
  explicit WorldTransformSCOPE(DeviceCONTEXT* context) : context_(context) {}
  ~WorldTransformSCOPE() {
    if (active_) context_->SetWorldTransform(saved_);
  }
  WorldTransformSCOPE(const WorldTransformSCOPE&) = delete;
  WorldTransformSCOPE& operator=(const WorldTransformSCOPE&) = delete;
  // Call at most once per scope: a second call would replace the saved transform with an already
  // changed one. Without a call the destructor leaves the context alone.
  void Combine(const float m[6]) {
    WorldMATRIX w{m[0], m[1], m[2], m[3], m[4], m[5]};
    context_->ModifyWorldTransform(w, 2, &saved_);
    active_ = true;
  }

 private:
  DeviceCONTEXT* context_;
  WorldMATRIX saved_;
  bool active_ = false;
};

}  // namespace

ShapeGROUP::ShapeGROUP() = default;
ShapeGROUP::~ShapeGROUP() = default;

// Goes from head to tail and passes over nodes that are not objects or have no shape. The next
// link is read after fn returns, so fn must not remove or delete its node.
template <class Fn>
void ShapeGROUP::ForEachChild(Fn fn) const {
  if (!Children) return;
  for (ListNODE* n = Children->head; n; n = n->next)
    if (auto* node = dynamic_cast<ObjectNODE*>(n))
      if (DrawOBJ* shape = node->GetShape()) fn(*node, *shape);
}

void ShapeGROUP::CopyFrom(const ScriptBASE& source) {
  ScriptBASE::CopyFrom(source);
  Children.reset();
  if (const auto* other = dynamic_cast<const ShapeGROUP*>(&source); other && other->Children) {
    auto copy = std::make_unique<ObjectLIST>();
    copy->CopyFrom(*other->Children);
    Children = std::move(copy);
  }
}

void ShapeGROUP::SerializeStream(TitleSTREAM& stream) {
  if (stream.version < kFirstGroupListVersion) {
    DrawOBJ::SerializeStream(stream);
    return;
  }
  if (stream.IsStoring()) {
    // An empty list is stored as absent, so it comes back as a null list.
    bool present = HasChildren();
    stream.WritePresence(present);
    if (present) Children->SerializeInline(nullptr, stream);
    return;
  }
  Children.reset();
  if (!stream.ReadPresence()) return;
  // The count is read ahead to refuse an oversized list before it is built, then the position is
  // put back because SerializeInline reads the list from its start. 65536 children pass, 65537
  // throw.
  uint64_t at = stream.GetPosition();
  uint32_t count = stream.ReadU32();
  if (count > kMaxGroupChildren) throw TitleERROR(kTitleTooLarge, "group of too many objects");
  stream.Seek(at);
  auto list = std::make_unique<ObjectLIST>();
  list->SerializeInline(nullptr, stream);
  Children = std::move(list);
}

ObjectLIST* ShapeGROUP::GroupObjectList(bool create) {
  if (!Children && create) Children = std::make_unique<ObjectLIST>();
  return Children.get();
}

DrawOBJ* ShapeGROUP::LastShape() const {
  if (!Children) return nullptr;
  for (ListNODE* n = Children->tail; n; n = n->prev)
    if (auto* node = dynamic_cast<ObjectNODE*>(n))
      if (DrawOBJ* shape = node->GetShape()) return shape;
  return nullptr;
}

// ---- Attributes: a child's answers, every child's changes

COLORREF ShapeGROUP::GetPenColor() {
  DrawOBJ* s = LastShape();
  return s ? s->GetPenColor() : kDefaultDrawAttr.penColor;
}
int32_t ShapeGROUP::GetPenLineType() {
  DrawOBJ* s = LastShape();
  return s ? s->GetPenLineType() : kDefaultDrawAttr.penLineType;
}
COLORREF ShapeGROUP::GetBrushColor1() {
  DrawOBJ* s = LastShape();
  return s ? s->GetBrushColor1() : kDefaultDrawAttr.brushColor1;
}
COLORREF ShapeGROUP::GetBrushColor2() {
  DrawOBJ* s = LastShape();
  return s ? s->GetBrushColor2() : kDefaultDrawAttr.brushColor2;
}
int32_t ShapeGROUP::GetBrushPattern() {
  DrawOBJ* s = LastShape();
  return s ? s->GetBrushPattern() : kDefaultDrawAttr.brushPattern;
}
int32_t ShapeGROUP::GetEnd() {
  DrawOBJ* s = LastShape();
  return s ? s->GetEnd() : kDefaultDrawAttr.end;
}
int32_t ShapeGROUP::GetPenWidth() {
  DrawOBJ* s = LastShape();
  return s ? s->GetPenWidth() : 1;
}
FillSTRUCT* ShapeGROUP::GetFill() {
  DrawOBJ* s = LastShape();
  return s ? s->GetFill() : &DefaultFill();
}
int32_t ShapeGROUP::GetMaxLineType() {
  int32_t m = 0;
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) { m = std::max(m, s.GetMaxLineType()); });
  return m;
}

// A nested group's setter runs this same loop, so the change reaches deeper levels too, and the
// nodes passed on the way are marked modified.
void ShapeGROUP::SetPenColor(COLORREF c) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.SetPenColor(c), n.flags |= kNodeModified; });
}
void ShapeGROUP::SetPenLineType(int32_t t) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.SetPenLineType(t), n.flags |= kNodeModified; });
}
void ShapeGROUP::SetEnd(int32_t e) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.SetEnd(e), n.flags |= kNodeModified; });
}
void ShapeGROUP::SetBrushColor1(COLORREF c) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.SetBrushColor1(c), n.flags |= kNodeModified; });
}
void ShapeGROUP::SetBrushColor2(COLORREF c) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.SetBrushColor2(c), n.flags |= kNodeModified; });
}
void ShapeGROUP::SetBrushPattern(int32_t p) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.SetBrushPattern(p), n.flags |= kNodeModified; });
}
void ShapeGROUP::ReloadResources() {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) { s.ReloadResources(), n.flags |= kNodeModified; });
}

// ---- Geometry

RECT ShapeGROUP::GetRect() {
  if (!HasChildren()) return {0, 0, 0, 0};
  std::vector<POINT> handles;
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) {
    int n = s.GetHandleCount(0);
    if (n <= 0) return;
    size_t at = handles.size();
    // Growing may move the storage, so the write pointer is taken after the resize.
    handles.resize(at + size_t(n));
    s.GetHandlePoints(1, n, handles.data() + at, 0);
  });
  RotatePointsInverse(0, 0, Angle, LeanAng, handles.data(), handles.size());
  RECT b;
  PathBounds(&b, handles.data(), handles.size());
  POINT c{Half(b.left, b.right), Half(b.top, b.bottom)}, turned = c;
  RotatePoints(0, 0, Angle, LeanAng, &turned, 1);
  int32_t dx = turned.x - c.x, dy = turned.y - c.y;
  return {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
}

POINT ShapeGROUP::GetCenter() {
  RECT r = GetRect();
  return {Half(r.left, r.right), Half(r.top, r.bottom)};
}

int ShapeGROUP::GetHandleCount(int) { return HasChildren() ? 8 : 0; }

void ShapeGROUP::GetHandlePoints(int first, int count, POINT* out, int) {
  RECT r = GetRect();
  POINT c{Half(r.left, r.right), Half(r.top, r.bottom)};
  const POINT all[8] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom},
                        {c.x, r.top},    {r.right, c.y},   {c.x, r.bottom},    {r.left, c.y}};
  int n = 0;
  // A number outside 1 to 8 gives the centre, which the turn below leaves in place.
  for (int h = first; h < first + count; ++h) out[n++] = (h >= 1 && h <= 8) ? all[h - 1] : c;
  RotatePoints(c.x, c.y, Angle, LeanAng, out, size_t(n));
}

int ShapeGROUP::HitTest(int32_t x, int32_t y, int mode) { return HasChildren() ? HitTestHandle(x, y, mode) : 0; }

RECT ShapeGROUP::GetBoundsPixels() {
  if (!HasChildren()) return kNoAreaRect;
  RECT u{0, 0, 0, 0};
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) { u = UnionRect(u, s.GetBoundsPixels()); });
  return TurnedBoundsPixels(u, DisplayAngle, DisplayLean);
}

bool ShapeGROUP::InsideRect(const RECT& r) {
  if (!HasChildren()) return false;
  bool all = true;
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) { all = all && s.InsideRect(r); });
  return all;
}

// A point maps to x' = a*x + c*y + e and y' = b*x + d*y + f. Scaling a and b by X, and c and d by
// Y, stretches the group along its own axes before lean and turn act. When the result is false,
// out is not written.
bool ShapeGROUP::DisplayMatrix(float out[6]) {
  if (DisplayAngle == 0 && DisplayLean == 0 && DisplayScaleX == 1.0 && DisplayScaleY == 1.0) return false;
  Matrix2x3 m;
  Matrix2x3Identity(&m);
  if (DisplayLean != 0) m = {1, 0, float(std::tan(DisplayLean)), 1, 0, 0};
  if (DisplayAngle != 0) {
    double a = -DisplayAngle;
    Matrix2x3Concat(&m, {float(std::cos(a)), float(std::sin(a)), float(-std::sin(a)), float(std::cos(a)), 0, 0});
  }
  m.a = float(m.a * DisplayScaleX);
  m.b = float(m.b * DisplayScaleX);
  m.c = float(m.c * DisplayScaleY);
  m.d = float(m.d * DisplayScaleY);
  // The shift makes the centre map to itself. With only a scale of 2 and a centre at x 100, e is
  // 100 - 200 = -100, and 2 * 100 - 100 is 100 again.
  POINT c = GetCenter();
  m.e = float(c.x - c.x * double(m.a) - c.y * double(m.c));
  m.f = float(c.y - c.x * double(m.b) - c.y * double(m.d));
  const float values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::copy(values, values + 6, out);
  return true;
}

bool ShapeGROUP::IntersectsRect(const RECT& r) {
  if (!HasChildren()) return false;
  POINT q{Half(r.left, r.right), Half(r.top, r.bottom)};
  float m[6];
  if (DisplayMatrix(m)) {
    // the children are drawn through the matrix: a point on the screen is its inverse image
    double det = double(m[0]) * m[3] - double(m[1]) * m[2];
    // A display scale of 0 flattens the group, so the matrix has no inverse and nothing can be
    // hit.
    if (det == 0) return false;
    double x = q.x - m[4], y = q.y - m[5];
    q = {TruncToInt32(std::floor((m[3] * x - m[2] * y) / det + 0.5)),
         TruncToInt32(std::floor((-m[1] * x + m[0] * y) / det + 0.5))};
  }
  POINT c = GetCenter();
  // For a nested group, the parent's loop has already turned the query back by this group's Angle
  // and LeanAng. That is undone here, since the children's coordinates contain the turn.
  RotatePoints(c.x, c.y, Angle, LeanAng, &q, 1);
  int64_t hw = (int64_t(r.right) - r.left) / 2, hh = (int64_t(r.bottom) - r.top) / 2;
  if (!Children) return false;
  for (ListNODE* n = Children->tail; n; n = n->prev) {
    auto* node = dynamic_cast<ObjectNODE*>(n);
    DrawOBJ* s = node ? node->GetShape() : nullptr;
    if (!s) continue;
    POINT p = q, sc = s->GetCenter();
    // Lines and polylines compare a query with their unturned points, so its centre is turned back
    // about the child's centre. The rectangle itself keeps its size and stays upright.
    RotatePointsInverse(sc.x, sc.y, s->Angle, s->LeanAng, &p, 1);
    RECT query{TruncToInt32(double(p.x - hw)), TruncToInt32(double(p.y - hh)), TruncToInt32(double(p.x + hw)),
               TruncToInt32(double(p.y + hh))};
    if (s->IntersectsRect(query)) return true;
  }
  return false;
}

// ---- Operations on the children

void ShapeGROUP::TurnChildren(int32_t cx, int32_t cy, double angle, double lean, int inverse) {
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) {
    s.Rotate(cx, cy, angle, lean, inverse);
    s.GeometryChanged();
  });
}

void ShapeGROUP::Offset(int32_t dx, int32_t dy) {
  ForEachChild([&](ObjectNODE& n, DrawOBJ& s) {
    s.Offset(dx, dy);
    s.GeometryChanged();
    n.flags |= kNodeModified;
  });
}

void ShapeGROUP::Rotate(int32_t cx, int32_t cy, double angle, double lean, int inverse) {
  if (!HasChildren()) return;
  TurnChildren(cx, cy, angle, lean, inverse);
  Angle = NormalizeAngle(Angle + angle);
  LeanAng = NormalizeAngle(LeanAng + lean);
}

// Adds to the display turn, so repeated calls accumulate; the children's geometry is not touched.
void ShapeGROUP::MoveTo(double angle, double lean) {
  DisplayAngle += angle;
  DisplayLean += lean;
}

// Leaves inside nested groups are scaled directly, about the same origin and by the same fractions
// numX / denX and numY / denY.
void ShapeGROUP::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  std::vector<ObjectNODE*> leaves;
  CollectLeaves(Children.get(), &leaves);
  for (ObjectNODE* node : leaves)
    if (DrawOBJ* s = node->GetShape()) {
      s->Scale(ox, oy, numX, denX, numY, denY);
      node->flags |= kNodeModified;
    }
}

RECT ShapeGROUP::MoveHandle(int handle, int32_t dx, int32_t dy, int) {
  if (!HasChildren() || handle < 1 || handle > 8) return GetRect();
  RECT b = GetRect();
  POINT c{Half(b.left, b.right), Half(b.top, b.bottom)};
  const bool turned = Angle != 0 || LeanAng != 0;
  // Scaling works along upright axes, so the turn is taken out first. Both turns use the old
  // centre: the edge opposite the handle is fixed by the scaling and so returns to where it was.
  if (turned) TurnChildren(c.x, c.y, Angle, LeanAng, 1);
  const HandleEDGES e = kHandleEdges[handle];
  int32_t w = b.right - b.left, h = b.bottom - b.top;
  // The origin is the edge opposite the dragged one; an axis the handle does not move gets 1 / 1.
  // With width 100 and dx 20, handle 4 scales by 120 / 100 from the left edge, handle 1 by 80 /
  // 100 from the right.
  int32_t ox = e.x < 0 ? b.right : e.x > 0 ? b.left : 0;
  int32_t oy = e.y < 0 ? b.bottom : e.y > 0 ? b.top : 0;
  int32_t numX = e.x < 0 ? w - dx : e.x > 0 ? w + dx : 1, denX = e.x ? w : 1;
  int32_t numY = e.y < 0 ? h - dy : e.y > 0 ? h + dy : 1, denY = e.y ? h : 1;
  Scale(ox, oy, numX, denX, numY, denY);
  if (turned) TurnChildren(c.x, c.y, Angle, LeanAng, 0);
  return GetRect();
}

void ShapeGROUP::SetGeometry(const ShapeGEOMETRY& g) {
  if (!HasChildren()) return;
  // Pixels become eighths, and width * 4 is half the width in eighths: x 10 and width 20 give an
  // unturned centre of 80 + 80 = 160, or pixel 20. The corner is the pivot because GetGeometry
  // reports the turned corner.
  int64_t x8 = int64_t(g.x) * 8, y8 = int64_t(g.y) * 8, hw = int64_t(g.width) * 4, hh = int64_t(g.height) * 4;
  POINT centre{TruncToInt32(double(x8 + hw)), TruncToInt32(double(y8 + hh))};
  RotatePoints(TruncToInt32(double(x8)), TruncToInt32(double(y8)), g.angle, g.lean, &centre, 1);
  RECT old = GetRect();
  POINT oc{Half(old.left, old.right), Half(old.top, old.bottom)};
  TurnChildren(oc.x, oc.y, Angle, LeanAng, 1);
  // Must be cleared before the next GetRect, which would otherwise take out a turn the children no
  // longer have.
  Angle = 0;
  LeanAng = 0;
  Scale(old.left, old.top, TruncToInt32(double(2 * hw)), old.right - old.left, TruncToInt32(double(2 * hh)),
        old.bottom - old.top);
  // The frame is measured again rather than computed, so rounding while scaling the children does
  // not shift the final centre.
  RECT scaled = GetRect();
  POINT sc{int32_t((int64_t(scaled.left) + scaled.right) >> 1), int32_t((int64_t(scaled.top) + scaled.bottom) >> 1)};
  Offset(centre.x - sc.x, centre.y - sc.y);
  TurnChildren(centre.x, centre.y, g.angle, g.lean, 0);
  Angle = NormalizeAngle(g.angle);
  LeanAng = NormalizeAngle(g.lean);
}

void ShapeGROUP::GetGeometry(ShapeGEOMETRY* g) {
  RECT r = GetRect();
  POINT c{Half(r.left, r.right), Half(r.top, r.bottom)}, corner{r.left, r.top};
  RotatePoints(c.x, c.y, Angle, LeanAng, &corner, 1);
  // The fraction of a pixel is dropped toward zero: 15 eighths give 1.
  g->x = corner.x / 8;
  g->y = corner.y / 8;
  g->width = (r.right - r.left) / 8;
  g->height = (r.bottom - r.top) / 8;
  g->angle = Angle;
  g->lean = LeanAng;
}

// ---- Drawing

void ShapeGROUP::Draw(DeviceCONTEXT* context, int maskPass, int option) {
  if (!HasChildren()) return;
  // The combined transform stays in force until this scope ends, so nested groups draw inside it.
  WorldTransformSCOPE scope(context);
  float m[6];
  if (DisplayMatrix(m)) scope.Combine(m);
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) { s.Draw(context, maskPass, option); });
}

void ShapeGROUP::DrawMoveOutline(DeviceCONTEXT* context, int32_t dx, int32_t dy, int grey, int mode) {
  ForEachChild([&](ObjectNODE&, DrawOBJ& s) { s.DrawMoveOutline(context, dx, dy, grey, mode); });
}

void ShapeGROUP::DrawResizeOutline(DeviceCONTEXT* context, int handle, int32_t dx, int32_t dy, int) {
  if (!HasChildren()) return;
  RECT b = GetRect();
  // Taken before an edge moves, so the outline turns about the same centre as MoveHandle.
  POINT c{Half(b.left, b.right), Half(b.top, b.bottom)};
  if (handle >= 1 && handle <= 8) {
    // An axis without a moving edge selects the high side below but adds 0 to it.
    const HandleEDGES e = kHandleEdges[handle];
    (e.x < 0 ? b.left : b.right) += e.x ? dx : 0;
    (e.y < 0 ? b.top : b.bottom) += e.y ? dy : 0;
  }
  POINT p[4];
  BYTE t[4];
  RectToPath(b.left, b.top, b.right, b.bottom, Angle, LeanAng, &c, p, t);
  StrokePathEighths(context, p, t, 4, GetMinPenWidth(), 0, 0, kFeedbackGrey, 1);
}

// Only the outline gets the extra delta; the stored Angle and the children stay as they are.
void ShapeGROUP::DrawRotateOutline(DeviceCONTEXT* context, int32_t cx, int32_t cy, double delta) {
  if (!HasChildren()) return;
  RECT b = GetRect();
  POINT c{cx, cy}, p[4];
  BYTE t[4];
  RectToPath(b.left, b.top, b.right, b.bottom, Angle + delta, LeanAng, &c, p, t);
  StrokePathEighths(context, p, t, 4, GetMinPenWidth(), 0, 0, kFeedbackGrey, 1);
}
