// Outlines, handles, rescale and hit tests of the shape parts, checked against what each figure
// means geometrically (tips on the frame's edges, symmetric shafts, mirror and transpose pairs)
// rather than against the builders' integer formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "parts/drawpart.h"
#include "shapes/geometry.h"

namespace {

std::unique_ptr<DrawPART> Make(uint16_t code) { return std::unique_ptr<DrawPART>(AsDrawPART(CreateDrawPART(code, nullptr))); }

struct OUTLINE {
  std::vector<POINT> p;
  std::vector<BYTE> t;
};

OUTLINE Build(const DrawPART& part, const PartSHAPE& s) {
  OUTLINE o{std::vector<POINT>(kPartPathPoints), std::vector<BYTE>(kPartPathPoints)};
  int n = part.BuildOutline(s, o.p.data(), o.t.data());
  o.p.resize(size_t(n));
  o.t.resize(size_t(n));
  return o;
}

PartSHAPE Shape(int32_t l, int32_t t, int32_t r, int32_t b, int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0) {
  return {l, t, r, b, {p0, p1, p2, 0}};
}

bool Near(POINT a, double x, double y, double tol = 1.0) { return std::abs(a.x - x) <= tol && std::abs(a.y - y) <= tol; }

TEST(PartPolygon, TheRowAndColumnRules) {
  const POINT square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct CASE {
    int32_t x, y;
    bool inside;
  } cases[] = {{5, 5, true}, {5, 0, true}, {10, 5, true}, {0, 5, false}, {5, 10, false}, {11, 5, false}};
  for (const CASE& c : cases) EXPECT_EQ(IsPointInPolygon(square, 4, c.x, c.y), c.inside) << c.x << "," << c.y;
}

// The straight arrows: frames of odd extents, both signs of parameter.
TEST(BlockArrowOutline, TipsShaftsAndHeadBasesLieWhereTheFigureSays) {
  const int32_t L = 101, T = 203, R = 901, B = 1207;
  const double hx = L + (R - L) / 2.0, hy = T + (B - T) / 2.0;
  for (int32_t W : {0, 57, 180})
    for (int32_t H : {-90, 0, 130}) {
      auto up = Make(472);
      OUTLINE o = Build(*up, Shape(L, T, R, B, W, H));
      ASSERT_EQ(o.p.size(), 7u);
      EXPECT_TRUE(Near(o.p[0], hx, T)) << "apex";
      // the head's barbs reach both sides at the base line, the shaft is symmetric about hx
      EXPECT_TRUE(Near(o.p[1], L, hy - H));
      EXPECT_TRUE(Near(o.p[6], R, hy - H));
      EXPECT_LE(std::abs(o.p[2].x + o.p[5].x - 2 * hx), 1.0);
      EXPECT_LE(std::abs(o.p[3].x + o.p[4].x - 2 * hx), 1.0);
      EXPECT_EQ(o.p[2].x, o.p[3].x) << "shaft edges are vertical";
      EXPECT_EQ(o.p[4].x, o.p[5].x);
      EXPECT_NEAR(o.p[5].x - o.p[2].x, 2.0 * W, 1.0);
      EXPECT_EQ(o.p[3].y, B);
      EXPECT_EQ(o.t[0], kPathMoveTo);
      for (size_t i = 1; i < o.t.size(); ++i) EXPECT_EQ(o.t[i], kPathLineTo);
    }
}

POINT MirrorY(POINT p, int32_t T, int32_t B) { return {p.x, T + B - p.y}; }
POINT MirrorX(POINT p, int32_t L, int32_t R) { return {L + R - p.x, p.y}; }
POINT Transpose(POINT p) { return {p.y, p.x}; }

// Up and down (and left and right) are one figure mirrored once the base parameter changes sign;
// up and left are one figure transposed with the parameters exchanged.
TEST(BlockArrowOutline, MirrorAndTransposePairs) {
  const int32_t L = 96, T = 160, R = 896, B = 1360;
  for (int32_t W : {40, 100})
    for (int32_t H : {-120, 64}) {
      OUTLINE up = Build(*Make(472), Shape(L, T, R, B, W, H));
      OUTLINE down = Build(*Make(473), Shape(L, T, R, B, W, -H));
      OUTLINE left = Build(*Make(474), Shape(T, L, B, R, H, W));
      OUTLINE right = Build(*Make(475), Shape(T, L, B, R, -H, W));
      ASSERT_EQ(up.p.size(), down.p.size());
      for (size_t i = 0; i < up.p.size(); ++i) {
        POINT m = MirrorY(up.p[i], T, B);
        EXPECT_TRUE(Near(down.p[i], m.x, m.y)) << i;
        POINT tr = Transpose(up.p[i]);
        EXPECT_TRUE(Near(left.p[i], tr.x, tr.y)) << i;
        POINT mr = MirrorX(left.p[i], T, B);
        EXPECT_TRUE(Near(right.p[i], mr.x, mr.y)) << i;
      }
      OUTLINE upDown = Build(*Make(470), Shape(L, T, R, B, W, H));
      OUTLINE leftRight = Build(*Make(471), Shape(T, L, B, R, H, W));
      for (size_t i = 0; i < upDown.p.size(); ++i) {
        POINT tr = Transpose(upDown.p[i]);
        EXPECT_TRUE(Near(leftRight.p[i], tr.x, tr.y)) << i;
      }
    }
}

// The four-headed arrow: the horizontal arms carry the vertical arms' proportions by the aspect.
TEST(BlockArrowOutline, FourHeadedArmsKeepTheirProportions) {
  const int32_t L = 0, T = 0, R = 1600, B = 800;
  OUTLINE o = Build(*Make(476), Shape(L, T, R, B, 80, 200, 160));
  ASSERT_EQ(o.p.size(), 24u);
  const double aspect = double(B - T) / (R - L);
  EXPECT_TRUE(Near(o.p[0], 800, 0));
  EXPECT_TRUE(Near(o.p[6], 0, 400));
  EXPECT_TRUE(Near(o.p[12], 800, 800));
  EXPECT_TRUE(Near(o.p[18], 1600, 400));
  EXPECT_NEAR(400 - o.p[3].y, 80 * aspect, 1.0);   // horizontal shaft half thickness
  EXPECT_NEAR(400 - o.p[5].y, 160 * aspect, 1.0);  // horizontal head half height
  EXPECT_NEAR(800 - o.p[4].x, 200 / aspect, 1.0);  // horizontal heads' bases
  for (size_t i = 0; i < 12; ++i) {
    POINT m = MirrorX(o.p[i], L, R);
    EXPECT_TRUE(Near(o.p[(24 - i) % 24], m.x, m.y)) << i;
  }
}

// The arrow's own worked values: a frame first given an extent takes a third for each head.
TEST(BlockArrowHandles, AFreshFrameGivesTheFreshProportions) {
  POINT at{0, 0};
  std::unique_ptr<DrawPART> up(AsDrawPART(CreateDrawPART(472, &at)));
  up->MoveHandle(4, 384, 768, 0);
  EXPECT_EQ(up->param[0], 64);
  EXPECT_EQ(up->param[1], 128);
  std::unique_ptr<DrawPART> down(AsDrawPART(CreateDrawPART(473, &at)));
  down->MoveHandle(4, 384, 768, 0);
  EXPECT_EQ(down->param[1], -128);
  // both heads 256 long: from hy - H to the tip
  OUTLINE u = Build(*up, up->Shape()), d = Build(*down, down->Shape());
  EXPECT_EQ(u.p[1].y - u.p[0].y, 256);
  EXPECT_EQ(d.p[0].y - d.p[1].y, 256);
  std::unique_ptr<DrawPART> bent(AsDrawPART(CreateDrawPART(477, &at)));
  bent->MoveHandle(4, 800, 800, 0);
  EXPECT_EQ(bent->param[0], 137);
  EXPECT_EQ(bent->param[1], 283);
  // later frame changes rescale with the extents
  up->MoveHandle(4, 384, 0, 0);
  EXPECT_EQ(up->param[0], 128);
  EXPECT_EQ(up->param[1], 128);
  up->Scale(0, 0, 1, 2, 3, 1);
  EXPECT_EQ(up->param[0], 64);
  EXPECT_EQ(up->param[1], 384);
  up->Scale(0, 0, 1, 0, 1, 0);
  EXPECT_EQ(up->param[0], 64);
}

// Every parameter handle dragged by d ends at its old position plus the drag the constraint
// allows, and stays within the range (in both frame orientations).
TEST(PartHandles, DraggedHandlesFollowTheConstrainedDelta) {
  const uint16_t codes[] = {420, 421, 422, 423, 424, 426, 427, 428, 429, 430, 431, 432, 434, 436, 470, 471, 472, 473,
                            474, 475, 476, 477, 478, 479, 480, 481, 482, 483, 484, 485, 486, 487, 488, 489, 490,
                            491, 492, 520, 521, 522, 523, 576, 577, 578, 579};
  const POINT drags[] = {{40, 24}, {-64, 96}, {800, -800}, {-3000, 5000}, {0, -17}};
  for (uint16_t code : codes)
    for (bool mirrored : {false, true}) {
      auto part = Make(code);
      part->Left = mirrored ? 1600 : 0, part->Right = mirrored ? 0 : 1600, part->Top = 0, part->Bottom = 1200;
      POINT at{0, 0};
      std::unique_ptr<DrawPART> fresh(AsDrawPART(CreateDrawPART(code, &at)));
      fresh->MoveHandle(4, mirrored ? -1600 : 1600, 1200, 0);
      for (int i = 0; i < kMaxPartParams; ++i) part->param[i] = fresh->param[i];
      for (int h = 9; h <= part->GetHandleCount(0); ++h)
        for (POINT d : drags) {
          POINT before;
          part->GetHandlePoints(h, 1, &before, 0);
          int32_t dx = d.x, dy = d.y;
          part->ConstrainHandleDrag(h, &dx, &dy);
          part->MoveHandle(h, dx, dy, 0);
          POINT after;
          part->GetHandlePoints(h, 1, &after, 0);
          // the brackets' handles move only vertically; their constraint passes dx through
          bool vertical = code >= 426 && code <= 429;
          // the wave's handles pass the other delta through and move along one axis only
          bool across = code == 523 && h == 9, upDown = code == 523 && h == 10;
          if (code == 423) {
            // the arc band limits each coordinate by the frame ellipse's point at the candidate's
            // angle, so MoveHandle's own clamp after the constraint may pull it in further: it
            // stays within the frame
            EXPECT_LE(std::abs(after.x - 800), 800);
            EXPECT_LE(std::abs(after.y - 600), 600);
            continue;
          }
          if (!vertical && !upDown) {
            EXPECT_EQ(after.x, before.x + dx) << code << " handle " << h << " mirrored " << mirrored;
          }
          if (!across) {
            EXPECT_EQ(after.y, before.y + dy) << code << " handle " << h << " mirrored " << mirrored;
          }
        }
    }
}

TEST(PartHandles, TurnedHandlesAreTheUnturnedOnesRotated) {
  auto part = Make(476);
  part->Left = 33, part->Top = 47, part->Right = 1613, part->Bottom = 905;
  part->param[0] = 80, part->param[1] = 200, part->param[2] = 160;
  std::vector<POINT> flat(10), turned(10);
  part->GetHandlePoints(1, 10, flat.data(), 0);
  part->Angle = 0.7, part->LeanAng = 0.2;
  part->GetHandlePoints(1, 10, turned.data(), 0);
  POINT c = part->FrameCenter();
  RotatePoints(c.x, c.y, 0.7, 0.2, flat.data(), flat.size());
  EXPECT_EQ(0, std::memcmp(flat.data(), turned.data(), sizeof(POINT) * 10));
}

TEST(BracketOutline, ANewLeftBracketIsSquare) {
  auto bracket = Make(426);
  OUTLINE o = Build(*bracket, Shape(80, 160, 400, 960));
  ASSERT_GE(o.p.size(), 4u);
  EXPECT_TRUE(Near(o.p.front(), 400, 960));
  EXPECT_TRUE(Near(o.p.back(), 400, 160));
  bool bottomLeft = false, topLeft = false;
  for (POINT p : o.p) {
    EXPECT_TRUE(p.x >= 80 && p.x <= 400 && (p.y == 160 || p.y == 960 || p.x == 80));
    bottomLeft |= p.x == 80 && p.y == 960;
    topLeft |= p.x == 80 && p.y == 160;
  }
  EXPECT_TRUE(bottomLeft && topLeft);
}

// Quarter curves of radius R: every curve point lies on its quarter ellipse (within the
// quadratic pieces' error).
TEST(BracketOutline, BraceCurvesFollowTheirEllipses) {
  const int32_t l = 0, t = 0, r = 320, b = 1600, R = 200, M = 160;
  OUTLINE o = Build(*Make(428), Shape(l, t, r, b, R, M));
  const double cx = 160, y0 = 800 - M, w = 320;
  EXPECT_TRUE(Near(o.p.front(), cx + w / 2, t));
  EXPECT_TRUE(Near(o.p.back(), cx + w / 2, b));
  // the point of the brace
  bool point = false;
  for (POINT p : o.p) point |= Near(p, cx - w / 2, y0);
  EXPECT_TRUE(point);
  for (size_t i = 1; i < o.p.size(); ++i) EXPECT_NE(o.t[i], kPathMoveTo) << "one open figure";
  // points of the upper curve, centred at (cx + w / 2, t + R) with radii (w / 2, R)
  for (POINT p : o.p)
    if (p.y <= t + R && p.x >= cx) {
      double u = (p.x - (cx + w / 2)) / (w / 2), v = (p.y - (t + R)) / double(R);
      // on-curve points at radius 1, the pieces' control points at 1 / cos(22.5 degrees)
      EXPECT_GE(u * u + v * v, 0.97) << p.x << "," << p.y;
      EXPECT_LE(u * u + v * v, 1.18) << p.x << "," << p.y;
    }
}

TEST(BracketHandles, RangesKeepTheCurvesInsideTheFrame) {
  auto bracket = Make(426);
  bracket->Left = 0, bracket->Top = 0, bracket->Right = 400, bracket->Bottom = 800;
  bracket->MoveHandle(9, 0, 80, 0);
  EXPECT_EQ(bracket->param[0], 80);
  bracket->MoveHandle(9, 0, 800, 0);
  EXPECT_EQ(bracket->param[0], 400);
  auto brace = Make(428);
  brace->Left = 0, brace->Top = 0, brace->Right = 400, brace->Bottom = 800;
  brace->MoveHandle(9, 0, 1000, 0);
  EXPECT_EQ(brace->param[0], 200);
  brace->param[0] = 100;
  brace->MoveHandle(10, 0, -1000, 0);
  EXPECT_EQ(brace->param[1], 200);
  brace->MoveHandle(10, 0, 5000, 0);
  EXPECT_EQ(brace->param[1], -200);
  // a brace from an empty frame
  POINT at{0, 0};
  std::unique_ptr<DrawPART> fresh(AsDrawPART(CreateDrawPART(429, &at)));
  fresh->MoveHandle(4, 400, 1200, 0);
  EXPECT_EQ(fresh->param[0], 100);
  EXPECT_EQ(fresh->param[1], 0);
}

TEST(BracketBounds, IncludeBothHeadsWhateverEnd) {
  auto bracket = Make(426);
  bracket->Left = 800, bracket->Top = 800, bracket->Right = 1600, bracket->Bottom = 2400;
  bracket->PenLineType = 5;
  RECT b = bracket->GetBoundsPixels();
  // heads point right from (r, t) and (r, b): 6 x 2.6 pixels beyond r = 200
  EXPECT_GE(b.right, 200 + 15);
  EXPECT_LE(b.left, 100 - 3);
  bracket->SetEnd(3);
  EXPECT_EQ(bracket->GetEnd(), 3);
  RECT same = bracket->GetBoundsPixels();
  EXPECT_EQ(same.right, b.right);
}

TEST(BracketHit, CurvesAndStrokes) {
  auto brace = Make(428);
  brace->Left = 0, brace->Top = 0, brace->Right = 320, brace->Bottom = 1600;
  brace->param[0] = 200;
  brace->PenLineType = 1;
  EXPECT_TRUE(brace->IntersectsRect({156, 400, 164, 408}));   // on the upper stroke
  EXPECT_FALSE(brace->IntersectsRect({40, 300, 48, 308}));    // left of it, away from curves
  EXPECT_FALSE(brace->IntersectsRect({280, 1000, 288, 1008}));
}

TEST(BlockArrowHit, StripesAndGaps) {
  auto striped = Make(481);
  striped->Left = 0, striped->Top = 0, striped->Right = 3000, striped->Bottom = 1200;
  striped->param[0] = -500, striped->param[1] = 300;
  auto square = [](int32_t x, int32_t y) { return RECT{x, y, x + 8, y + 8}; };
  EXPECT_TRUE(striped->IntersectsRect(square(40, 600)));     // narrow stripe: 0 .. 100
  EXPECT_FALSE(striped->IntersectsRect(square(150, 600)));   // gap: 100 .. 200
  EXPECT_TRUE(striped->IntersectsRect(square(300, 600)));    // wide stripe: 200 .. 400
  EXPECT_FALSE(striped->IntersectsRect(square(450, 600)));   // gap: 400 .. 500
  EXPECT_TRUE(striped->IntersectsRect(square(1200, 600)));   // body
  EXPECT_FALSE(striped->IntersectsRect(square(1200, 100)));  // above the shaft, left of the head
  auto bent = Make(477);
  bent->Left = 0, bent->Top = 0, bent->Right = 800, bent->Bottom = 800;
  bent->param[0] = 137, bent->param[1] = 283;
  EXPECT_FALSE(bent->IntersectsRect(square(300, 600)));  // inside the curve, below the band
  EXPECT_TRUE(bent->IntersectsRect(square(60, 500)));    // on the rising band
  EXPECT_TRUE(bent->IntersectsRect(square(700, 200)));   // the head
}

// Values a title or script may store: nothing overflows, nothing leaves the coordinate range.
TEST(PartOutline, ExtremeParametersStayInRange) {
  for (const PartKIND& kind : PartClassTable()) {
    if (kind.pie) continue;
    auto part = Make(kind.code);
    for (int32_t v : {INT32_MIN, -1, INT32_MAX}) {
      PartSHAPE s = Shape(-kStoredCoordinateLimit, 3, kStoredCoordinateLimit, 0, v, v, v);
      OUTLINE o = Build(*part, s);
      for (POINT p : o.p) EXPECT_LE(std::abs(int64_t(p.x)), kStoredCoordinateLimit);
      part->SetShape(s);
      part->IntersectsRect({0, 0, 8, 8});
      part->GetBoundsPixels();
      for (int h = 9; h <= part->GetHandleCount(0); ++h) {
        int32_t dx = INT32_MAX, dy = INT32_MIN;
        part->ConstrainHandleDrag(h, &dx, &dy);
        part->MoveHandle(h, dx, dy, 0);
      }
    }
  }
}

}  // namespace
