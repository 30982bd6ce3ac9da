// Every shape class, turned, leaned, with every line type (and the line shapes with every arrow
// end), drawn through the engine and compared with cairo drawing the same outline from the
// shape's own numbers in double precision. Ours must contain cairo's centre-sampled pixels of
// the fill and of the pen one pixel narrower (the engine's pens are one pixel narrower and its
// fills take every pixel an edge passes through) and lie within the pixels that cairo's
// full-width drawing touches, widened by one pixel.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "graphics/core/softdevice.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"
#include "tests/shapes/cairo_mask.h"

namespace {

constexpr int kSize = 240;
constexpr uint32_t kBackground = 0xFFFFFF;
constexpr double kPi = std::numbers::pi;

using Mask = std::vector<uint8_t>;

// The shape's turn and lean about a centre, in pixels: the offset is sheared along x by
// tan(lean) times its y, then turned counter-clockwise on the screen.
struct Turn {
  double cx, cy, angle, lean;
  void Apply(double* x, double* y) const {
    double dx = *x - cx, dy = *y - cy, t = std::tan(lean);
    double sx = dx + t * dy;
    *x = cx + std::cos(angle) * sx + std::sin(angle) * dy;
    *y = cy - std::sin(angle) * sx + std::cos(angle) * dy;
  }
};

// A reference outline: points in pixels (the engine's pixel centres at whole numbers), moved
// and curved in cairo's space where pixel centres sit at halves.
class Outline {
 public:
  explicit Outline(Turn t) : turn_(t) {}
  void Move(double x, double y) { At(&x, &y), cairo_ops_.push_back({0, x, y, 0, 0}); }
  void Line(double x, double y) { At(&x, &y), cairo_ops_.push_back({1, x, y, 0, 0}); }
  // A piece of the ellipse of the box centre (ex, ey) with radii rx, ry from angle a to b
  // (counter-clockwise on the screen), in small steps.
  void Arc(double ex, double ey, double rx, double ry, double a, double b) {
    const int steps = 256;
    for (int i = 0; i <= steps; ++i) {
      double t = a + (b - a) * i / steps;
      Line(ex + rx * std::cos(t), ey - ry * std::sin(t));
    }
  }
  void Quad(double x0, double y0, double cx, double cy, double x1, double y1) {
    for (int i = 1; i <= 64; ++i) {
      double t = i / 64.0, u = 1 - t;
      Line(u * u * x0 + 2 * t * u * cx + t * t * x1, u * u * y0 + 2 * t * u * cy + t * t * y1);
    }
  }
  void Close() { cairo_ops_.push_back({2, 0, 0, 0, 0}); }
  void Emit(cairo_t* cr) const {
    for (const Op& op : cairo_ops_) {
      if (op.kind == 0) cairo_move_to(cr, op.x + 0.5, op.y + 0.5);
      else if (op.kind == 1) cairo_line_to(cr, op.x + 0.5, op.y + 0.5);
      else cairo_close_path(cr);
    }
  }

 private:
  struct Op {
    int kind;
    double x, y, unused1, unused2;
  };
  void At(double* x, double* y) const { turn_.Apply(x, y); }
  Turn turn_;
  std::vector<Op> cairo_ops_;
};

struct Reference {
  std::vector<Outline> fills;      // filled with the shape's brush
  std::vector<Outline> heads;      // filled with the pen colour
  std::vector<std::pair<Outline, bool>> strokes;  // closed flag
  bool winding = true;
};

Mask DrawCairo(const Reference& ref, double penWidth, bool withFill, cairo_antialias_t antialias) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, antialias);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_fill_rule(cr, ref.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  if (withFill)
    for (const Outline& o : ref.fills) {
      o.Emit(cr);
      cairo_fill(cr);
    }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  for (const Outline& o : ref.heads) {
    o.Emit(cr);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  if (penWidth > 0) {
    cairo_set_line_width(cr, penWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (const auto& [o, closed] : ref.strokes) {
      o.Emit(cr);
      if (closed) cairo_close_path(cr);
      cairo_stroke(cr);
    }
  }
  return TakeCairoCoverage(cr, s, kSize);
}

Mask Widened(const Mask& m) {
  Mask out(m.size(), 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < kSize && v < kSize && m[size_t(v) * kSize + u]) out[size_t(y) * kSize + x] = 1;
        }
  return out;
}

std::string Compare(DrawOBJ& shape, const Reference& ref) {
  platform::Surface surface(kSize, kSize, kBackground);
  SoftDC dc(&surface);
  shape.Draw(&dc, 0, 0);
  int w = shape.GetPenWidth();
  bool filled = shape.GetFill() && shape.GetFill()->Type != kFillNone;
  Mask inner = DrawCairo(ref, w > 0 ? w - 1 : 0, filled, CAIRO_ANTIALIAS_NONE);
  // every pixel the full-width outline touches, so that thin spikes (arrow barbs) count
  Mask outer = Widened(DrawCairo(ref, w, filled, CAIRO_ANTIALIAS_GOOD));
  int missing = 0, extra = 0;
  std::string where;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      bool ours = surface.at(x, y) != kBackground;
      size_t i = size_t(y) * kSize + x;
      if (inner[i] && !ours && ++missing == 1) where += " missing at " + std::to_string(x) + "," + std::to_string(y);
      if (ours && !outer[i] && ++extra == 1) where += " extra at " + std::to_string(x) + "," + std::to_string(y);
    }
  if (missing + extra == 0) return "";
  return std::to_string(missing) + " missing, " + std::to_string(extra) + " extra;" + where;
}

// Frame in eighths with odd eighths, so that halves and rounding are exercised.
constexpr int32_t kL = 8 * 60 + 3, kT = 8 * 80 + 5, kR = 8 * 180 + 1, kB = 8 * 160 + 6;

void SetFrame(ShapeRECT& s, double angle, double lean, int lineType) {
  s.Left = kL, s.Top = kT, s.Right = kR, s.Bottom = kB;
  s.Angle = angle;
  s.LeanAng = lean;
  s.PenLineType = lineType;
  s.PenColor = 0x000000;
  s.BrushColor1 = 0x0000FF;
}

Turn FrameTurn(double angle, double lean) {
  return {double((int64_t(kL) + kR) / 2) / 8, double((int64_t(kT) + kB) / 2) / 8, angle, lean};
}

struct Pose {
  double angle, lean;
};
constexpr Pose kPoses[] = {{0, 0}, {0.6, 0}, {2.5, 0}, {0, 0.35}, {0.6, 0.35}, {4.0, 5.9}};

std::string Label(const char* cls, Pose p, int lineType, int end = -1) {
  std::string s = std::string(cls) + " angle " + std::to_string(p.angle) + " lean " + std::to_string(p.lean) +
                  " line type " + std::to_string(lineType);
  if (end >= 0) s += " end " + std::to_string(end);
  return s;
}

TEST(ShapeOutlineCairo, FrameShapes) {
  const double l = kL / 8.0, t = kT / 8.0, r = kR / 8.0, b = kB / 8.0;
  for (Pose pose : kPoses)
    for (int lineType = 0; lineType <= 5; ++lineType) {
      Turn turn = FrameTurn(pose.angle, pose.lean);
      {
        ShapeRECT s;
        SetFrame(s, pose.angle, pose.lean, lineType);
        Outline o(turn);
        o.Move(l, t), o.Line(r, t), o.Line(r, b), o.Line(l, b), o.Close();
        Reference ref{{o}, {}, {{o, true}}};
        EXPECT_EQ(Compare(s, ref), "") << Label("rectangle", pose, lineType);
      }
      {
        ShapeELLIPSE s;
        SetFrame(s, pose.angle, pose.lean, lineType);
        Outline o(turn);
        double ex = (kL + kR - 1) / 16.0, ey = (kT + kB - 1) / 16.0, rx = (kR - 1 - kL) / 16.0,
               ry = (kB - 1 - kT) / 16.0;
        o.Move(ex + rx, ey), o.Arc(ex, ey, rx, ry, 0, 2 * kPi), o.Close();
        Reference ref{{o}, {}, {{o, true}}};
        EXPECT_EQ(Compare(s, ref), "") << Label("ellipse", pose, lineType);
      }
      for (int32_t round : {0, 8 * 30 + 2, 8 * 400}) {
        ShapeRoundRECT s;
        SetFrame(s, pose.angle, pose.lean, lineType);
        s.Round = round;
        double rr = std::min({double(round / 2), double((kR - kL) / 2), double((kB - kT) / 2)}) / 8;
        Outline o(turn);
        o.Move(r, t + rr);
        o.Arc(r - rr, t + rr, rr, rr, 0, kPi / 2);
        o.Arc(l + rr, t + rr, rr, rr, kPi / 2, kPi);
        o.Arc(l + rr, b - rr, rr, rr, kPi, 1.5 * kPi);
        o.Arc(r - rr, b - rr, rr, rr, 1.5 * kPi, 2 * kPi);
        o.Close();
        Reference ref{{o}, {}, {{o, true}}};
        EXPECT_EQ(Compare(s, ref), "") << Label("rounded rectangle", pose, lineType) << " round " << round;
      }
      for (auto [start, end] : {std::pair{kPi / 4, 3 * kPi / 4}, std::pair{5.0, 1.0}}) {
        double ex = (kL + kR) / 16.0, ey = (kT + kB) / 16.0, rx = (kR - kL) / 16.0, ry = (kB - kT) / 16.0;
        double to = end > start ? end : end + 2 * kPi;
        {
          ShapePIE s;
          SetFrame(s, pose.angle, pose.lean, lineType);
          s.StartAng = start, s.EndAng = end;
          Outline o(turn);
          o.Move(ex + rx * std::cos(start), ey - ry * std::sin(start));
          o.Arc(ex, ey, rx, ry, start, to);
          o.Line(double((int64_t(kL) + kR) >> 1) / 8, double((int64_t(kT) + kB) >> 1) / 8);
          o.Close();
          Reference ref{{o}, {}, {{o, true}}};
          EXPECT_EQ(Compare(s, ref), "") << Label("pie", pose, lineType) << " from " << start;
        }
        {
          ShapeARC s;
          SetFrame(s, pose.angle, pose.lean, lineType);
          s.StartAng = start, s.EndAng = end;
          Outline o(turn);
          o.Move(ex + rx * std::cos(start), ey - ry * std::sin(start));
          o.Arc(ex, ey, rx, ry, start, to);
          Reference ref{{}, {}, {{o, false}}};
          EXPECT_EQ(Compare(s, ref), "") << Label("arc", pose, lineType) << " from " << start;
        }
      }
    }
}

// The arrow head template in pixels, scaled by the size table, placed at (x, y) along (dx, dy).
Outline ArrowHead(Turn turn, double x, double y, double dx, double dy, int size) {
  static constexpr double kScale[7] = {1.0, 1.0, 1.3, 1.6, 1.9, 2.2, 2.6};
  static constexpr double kTemplate[5][2] = {{0, 0}, {-5, 4}, {6, 0}, {-5, -4}, {0, 0}};
  double len = std::hypot(dx, dy), c = dx / len, s = dy / len;
  Outline o(turn);
  for (int i = 0; i < 5; ++i) {
    double u = kTemplate[i][0] * kScale[size], v = kTemplate[i][1] * kScale[size];
    double px = u * c - v * s + x, py = u * s + v * c + y;
    i == 0 ? o.Move(px, py) : o.Line(px, py);
  }
  return o;
}

TEST(ShapeOutlineCairo, LinesWithEveryEnd) {
  const int32_t x1 = 8 * 50 + 3, y1 = 8 * 70 + 1, x2 = 8 * 190 + 6, y2 = 8 * 150 + 2;
  for (Pose pose : kPoses)
    for (int lineType = 0; lineType <= 5; ++lineType)
      for (int end = 0; end <= 3; ++end) {
        ShapeLINE s;
        s.X1 = x1, s.Y1 = y1, s.X2 = x2, s.Y2 = y2;
        s.Angle = pose.angle, s.LeanAng = pose.lean;  // a line does not lean
        s.PenLineType = lineType;
        s.End = end;
        Turn turn{double((x1 + x2) / 2) / 8, double((y1 + y2) / 2) / 8, pose.angle, 0};
        Outline o(turn);
        o.Move(x1 / 8.0, y1 / 8.0), o.Line(x2 / 8.0, y2 / 8.0);
        Reference ref{{}, {}, {{o, false}}};
        int size = s.GetPenWidth();
        if (end & 1) ref.heads.push_back(ArrowHead(turn, x2 / 8.0, y2 / 8.0, x2 - x1, y2 - y1, size));
        if (end & 2) ref.heads.push_back(ArrowHead(turn, x1 / 8.0, y1 / 8.0, x1 - x2, y1 - y2, size));
        EXPECT_EQ(Compare(s, ref), "") << Label("line", pose, lineType, end);
      }
}

// Vertices with smooth and sharp points; the reference follows the rule that consecutive
// smooth vertices join at their midpoints and a curve meets a sharp vertex at the vertex.
struct Vertex {
  int32_t x, y, smooth;
};
constexpr Vertex kVertices[] = {{8 * 50, 8 * 60, 0},   {8 * 120, 8 * 50, 1}, {8 * 180, 8 * 90, 1},
                                {8 * 150, 8 * 170, 0}, {8 * 90, 8 * 180, 1}, {8 * 60, 8 * 130, 0}};

void PolyReference(Outline* o, bool closed) {
  const int n = int(std::size(kVertices));
  auto P = [&](int i) { return kVertices[(i + n) % n]; };
  auto mid = [](Vertex a, Vertex b) { return std::pair{(a.x + b.x) / 2 / 8.0, (a.y + b.y) / 2 / 8.0}; };
  bool first = true;
  auto to = [&](double x, double y) { first ? o->Move(x, y) : o->Line(x, y), first = false; };
  for (int j = 0; j < n; ++j) {
    Vertex v = P(j);
    if (!v.smooth || (!closed && (j == 0 || j == n - 1))) {
      to(v.x / 8.0, v.y / 8.0);
      continue;
    }
    Vertex a = P(j - 1), b = P(j + 1);
    auto [ax, ay] = (!closed && j == 1) || !a.smooth ? std::pair{a.x / 8.0, a.y / 8.0} : mid(a, v);
    auto [bx, by] = (!closed && j + 2 == n) || !b.smooth ? std::pair{b.x / 8.0, b.y / 8.0} : mid(v, b);
    to(ax, ay);
    o->Quad(ax, ay, v.x / 8.0, v.y / 8.0, bx, by);
  }
}

template <class Shape>
void FillVertices(Shape& s, Pose pose, int lineType) {
  for (const Vertex& v : kVertices) {
    s.Path->push_back(v.x);
    s.Path->push_back(v.y);
    s.CurveFlag->push_back(v.smooth);
  }
  s.Angle = pose.angle, s.LeanAng = pose.lean;
  s.PenLineType = lineType;
  s.BrushColor1 = 0x0000FF;
}

TEST(ShapeOutlineCairo, PolylinesAndPolygons) {
  const int n = int(std::size(kVertices));
  for (Pose pose : kPoses)
    for (int lineType = 0; lineType <= 5; ++lineType) {
      for (int end = 0; end <= 3; ++end) {
        ShapePolyLINE s;
        FillVertices(s, pose, lineType);
        s.End = end;
        POINT c = s.GetCenter();
        Turn turn{c.x / 8.0, c.y / 8.0, pose.angle, pose.lean};
        Outline o(turn);
        PolyReference(&o, false);
        Reference ref{{}, {}, {{o, false}}};
        int size = s.GetPenWidth();
        Vertex a = kVertices[0], b = kVertices[1], y = kVertices[n - 2], z = kVertices[n - 1];
        if (end & 1) ref.heads.push_back(ArrowHead(turn, z.x / 8.0, z.y / 8.0, z.x - y.x, z.y - y.y, size));
        if (end & 2) ref.heads.push_back(ArrowHead(turn, a.x / 8.0, a.y / 8.0, a.x - b.x, a.y - b.y, size));
        EXPECT_EQ(Compare(s, ref), "") << Label("polyline", pose, lineType, end);
      }
      for (int winding : {0, 1}) {
        ShapePOLYGON s;
        FillVertices(s, pose, lineType);
        s.IsWinding = winding;
        POINT c = s.GetCenter();
        Outline o(Turn{c.x / 8.0, c.y / 8.0, pose.angle, pose.lean});
        PolyReference(&o, true);
        o.Close();
        Reference ref{{o}, {}, {{o, true}}, winding != 0};
        EXPECT_EQ(Compare(s, ref), "") << Label("polygon", pose, lineType) << " winding " << winding;
      }
    }
}

}  // namespace
