// The editing side of the shapes: parameter handles, handle moves, rescaling and geometry records.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "graphics/core/softdevice.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_round.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Shape coordinates are eighths of a pixel, so this frame is 100 pixels wide. Handles are numbered
// from 1 but stored from 0, so handles 9 and 10, which set the start and end angles, are h[8] and
// h[9].
TEST(ShapeEdit, PieAngleHandles) {
  ShapePIE pie;
  pie.Right = pie.Bottom = 800;
  pie.StartAng = 0;
  pie.EndAng = kPi / 2;
  POINT h[10];
  pie.GetHandlePoints(1, 10, h, 0);
  EXPECT_EQ(h[8].x, 788);
  EXPECT_EQ(h[8].y, 400);
  EXPECT_EQ(h[9].x, 400);
  EXPECT_EQ(h[9].y, 28);
  // dragging the start handle straight down aims it at the bottom: three quarters of a turn
  pie.MoveHandle(9, -388, 300, 0);
  EXPECT_NEAR(pie.StartAng, 1.5 * kPi, 1e-9);
  // a frame without height gives no direction: the angle stays
  ShapePIE flat;
  flat.Right = 800;
  double before = flat.EndAng;
  flat.MoveHandle(10, 10, 10, 0);
  EXPECT_EQ(flat.EndAng, before);
}

TEST(ShapeEdit, RoundCornerHandle) {
  struct Case {
    int32_t round, dy, expected;
  };
  // The handle sits half of Round below the top, so a drag changes Round by twice dy: 40 + 2 * 10
  // = 60. The result is clamped: 0 + 2 * 100 stops at 158, just under the larger side of 160, and
  // 40 - 2 * 100 stops at 0.
  const Case cases[] = {{0, 100, 158}, {40, -100, 0}, {40, 10, 60}};
  for (const Case& c : cases) {
    ShapeRoundRECT r;
    r.Right = 160;
    r.Bottom = 80;
    r.Round = c.round;
    r.MoveHandle(9, 0, c.dy, 0);
    EXPECT_EQ(r.Round, c.expected) << c.round << " " << c.dy;
  }
  ShapeRoundRECT r;
  r.Right = 160;
  r.Bottom = 80;
  r.Round = 40;
  POINT h[9];
  r.GetHandlePoints(1, 9, h, 0);
  EXPECT_EQ(h[8].x, 40);
  EXPECT_EQ(h[8].y, 20);
  int32_t dx = 0, dy = 500;
  r.ConstrainHandleDrag(9, &dx, &dy);
  // The handle starts at y = 20, and 20 + 60 = 80 is half of the larger side. The horizontal part
  // of the drag is replaced with the same amount.
  EXPECT_EQ(dy, 60);  // up to the larger side
  EXPECT_EQ(dx, 60);
  // resizing from height 80 to 40 with a frame handle halves the corner
  r.MoveHandle(7, 0, -40, 0);
  EXPECT_EQ(r.Bottom, 40);
  EXPECT_EQ(r.Round, 20);
}

TEST(ShapeEdit, LineHandleKeepsTheOtherEndOnTheScreen) {
  ShapeLINE line;
  line.X1 = 0, line.Y1 = 0, line.X2 = 800, line.Y2 = 0;
  line.Angle = kPi / 2;
  POINT before[2];
  line.GetHandlePoints(1, 2, before, 0);
  // The line turns about its centre, and moving one end moves that centre. The stored ends must
  // therefore be adjusted together, or the untouched end would shift on the screen.
  line.MoveHandle(2, 400, 0, 0);
  POINT after[2];
  line.GetHandlePoints(1, 2, after, 0);
  EXPECT_NEAR(after[0].x, before[0].x, 1);
  EXPECT_NEAR(after[0].y, before[0].y, 1);
  ShapeLINE flat;
  flat.X1 = 0, flat.Y1 = 8, flat.X2 = 80, flat.Y2 = 8;
  RECT r = flat.GetRect();
  // The bottom of the rectangle is exclusive, so a flat line at y = 8 still has a height of 1.
  EXPECT_EQ(r.bottom, 9);
  ShapeGEOMETRY g;
  g.x = 1, g.y = 2, g.endX = 30, g.endY = 4;
  flat.SetGeometry(g);
  ShapeGEOMETRY back;
  flat.GetGeometry(&back);
  EXPECT_EQ(back.x, 1);
  EXPECT_EQ(back.endX, 30);
  EXPECT_EQ(back.endY, 4);
  // Geometry records hold whole pixels while the shape holds eighths: endX 30 becomes 240, which
  // fits below a right edge of 300 but not below one of 240.
  EXPECT_TRUE(flat.InsideRect({0, 0, 300, 40}));
  EXPECT_FALSE(flat.InsideRect({0, 0, 240, 40}));  // the right edge is outside
}

void SetZigzag(ShapePolyLINE& p) {
  *p.Path = {0, 0, 80, 40, 160, 0, 240, 80};
  *p.CurveFlag = {0, 0, 0, 0};
}

TEST(ShapeEdit, PolylineVertexAndFrameHandles) {
  ShapePolyLINE p;
  SetZigzag(p);
  // The last argument chooses the handle set: 0 for the eight frame handles, 1 for one handle per
  // vertex.
  EXPECT_EQ(p.GetHandleCount(0), 8);
  EXPECT_EQ(p.GetHandleCount(1), 4);
  p.MoveHandle(2, 8, -8, 1);
  EXPECT_EQ((*p.Path)[2], 88);
  EXPECT_EQ((*p.Path)[3], 32);
  // the right frame handle doubles the width about the left edge
  ShapePolyLINE q;
  SetZigzag(q);
  q.MoveHandle(6, 240, 0, 0);
  EXPECT_EQ(q.GetRect().right, 480);
  EXPECT_EQ((*q.Path)[2], 160);
  // vertex moves of a turned polyline bake the turn into the vertices
  ShapePolyLINE t;
  SetZigzag(t);
  t.Angle = kPi / 2;
  POINT before[4];
  t.GetHandlePoints(1, 4, before, 1);
  // A move by nothing isolates the conversion: the angle drops to 0 while the vertices stay where
  // they were on the screen, within a unit of rounding.
  t.MoveHandle(1, 0, 0, 1);
  EXPECT_EQ(t.Angle, 0);
  POINT after[4];
  t.GetHandlePoints(1, 4, after, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(after[i].x, before[i].x, 1);
    EXPECT_NEAR(after[i].y, before[i].y, 1);
  }
}

TEST(ShapeEdit, PolylineGeometryRecord) {
  ShapePolyLINE p;
  SetZigzag(p);
  ShapeGEOMETRY g;
  g.x = 10, g.y = 20, g.width = 60, g.height = 20;
  p.SetGeometry(g);
  ShapeGEOMETRY back;
  p.GetGeometry(&back);
  EXPECT_EQ(back.x, 10);
  EXPECT_EQ(back.y, 20);
  EXPECT_EQ(back.width, 60);
  EXPECT_EQ(back.height, 20);
  ShapeGEOMETRY v;
  v.vertexNumber = 3;
  v.vertexX = 5, v.vertexY = 6;
  p.SetGeometry(v);
  ShapeGEOMETRY vb;
  // vertexNumber is also an input when reading: it has to be set before GetGeometry so that the
  // record returns that vertex.
  vb.vertexNumber = 3;
  p.GetGeometry(&vb);
  EXPECT_EQ(vb.vertexX, 5);
  EXPECT_EQ(vb.vertexY, 6);
  ShapePOLYGON poly;
  SetZigzag(poly);
  ShapeGEOMETRY w = g;
  w.winding = 1;
  poly.SetGeometry(w);
  ShapeGEOMETRY wb;
  poly.GetGeometry(&wb);
  EXPECT_EQ(wb.winding, 1);
}

TEST(ShapeEdit, TurnedPolylineScalesLikeItsBox) {
  ShapePolyLINE p;
  SetZigzag(p);
  p.Angle = 0.3;
  ShapeRECT box;
  RECT r = p.GetRect();
  // The box copies the polyline's bounds and angle and goes through the same Scale call, so its
  // result serves as the expected value.
  box.Left = r.left, box.Top = r.top, box.Right = r.right, box.Bottom = r.bottom;
  box.Angle = 0.3;
  p.Scale(0, 0, 2, 1, 2, 1);
  box.Scale(0, 0, 2, 1, 2, 1);
  RECT s = p.GetRect();
  EXPECT_NEAR(s.right - s.left, box.Right - box.Left, 2);
  EXPECT_NEAR(s.bottom - s.top, box.Bottom - box.Top, 2);
  EXPECT_NEAR(p.Angle, box.Angle, 1e-9);
}

// The feedback outlines draw grey and leave the shape as it was.
TEST(ShapeEdit, FeedbackOutlinesDrawAndChangeNothing) {
  ShapeRoundRECT round(10, 10, 60, 40);
  round.Round = 80;
  ShapePIE pie(10, 10, 60, 40);
  ShapeELLIPSE ellipse(10, 10, 60, 40);
  ShapeLINE line;
  line.X2 = 400, line.Y2 = 300;
  ShapePolyLINE poly;
  SetZigzag(poly);
  DrawOBJ* shapes[] = {&round, &pie, &ellipse, &line, &poly};
  // Calls go through the base class, so each shape uses its own outline code. A count above 0
  // means that at least one of the three outlines reached the page.
  for (DrawOBJ* s : shapes) {
    platform::Surface page(100, 80, 0xFFFFFF);
    SoftDC dc(&page);
    RECT before = s->GetRect();
    s->DrawMoveOutline(&dc, 16, 16, 1, 3);
    s->DrawResizeOutline(&dc, 4, 40, 40, 0);
    s->DrawRotateOutline(&dc, 200, 200, 0.5);
    int drawn = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) drawn += page.at(x, y) != 0xFFFFFF;
    EXPECT_GT(drawn, 0);
    RECT after = s->GetRect();
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.bottom, after.bottom);
  }
}

}  // namespace
