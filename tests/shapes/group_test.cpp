/*
 * Builds groups of shapes in memory and checks how a group streams its children, passes attributes
 * and scaling down to them, and derives its box from theirs. Add appends a node and returns a
 * plain pointer to the shape, which the node goes on owning, so it is valid only as long as the
 * group keeps that node. Shape constructors and ShapeGEOMETRY work in pixels, but stored
 * coordinates are eighths of a pixel: a right edge given as 30 reads back as 240.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <vector>

#include "graphics/core/softdevice.h"
#include "model/classfactory.h"
#include "model/titlefile.h"
#include "model/titlestream.h"
#include "shapes/shape_classes.h"
#include "shapes/shape_group.h"
#include "shapes/shape_media.h"
#include "shapes/shape_round.h"

#include "tests/shapes/stream_bytes.h"

namespace {

class Group : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the classes are registered by the time a
  // stream is read.
  static void SetUpTestSuite() { RegisterShapeClasses(); }
};

// The version must be the one the bytes were written with. Leftover bytes are reported as a
// failure, which catches a reader and writer that disagree on the layout.
std::unique_ptr<ShapeGROUP> Read(const Bytes& bytes, uint32_t version = kTitleVersion) {
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false, version);
  auto group = std::make_unique<ShapeGROUP>();
  group->SerializeStream(stream);
  EXPECT_EQ(file.Remaining(), 0u);
  return group;
}

// Appends an object of a class with its shape to a group.
template <class Shape>
Shape* Add(ShapeGROUP& g, uint16_t code, std::unique_ptr<Shape> shape) {
  // The class code has to match the Shape type, because the code goes into the stream and the
  // tests cast by it.
  auto* node = static_cast<ObjectNODE*>(g.GroupObjectList(true)->AppendNew());
  node->classCode = code;
  // Taken before the move, which leaves the unique_ptr empty.
  Shape* raw = shape.get();
  node->shape = std::move(shape);
  return raw;
}

ObjectNODE* NodeAt(ShapeGROUP& g, int i) { return static_cast<ObjectNODE*>(g.Children->NodeAt(i)); }

TEST_F(Group, StreamOfCurrentAndOldTitles) {
  ShapeGROUP empty;
  // Without children only the four-byte presence value is written, with no count after it.
  EXPECT_EQ(Write(empty), (Bytes{0, 0, 0, 0}));

  ShapeGROUP g;
  Add(g, kClassShapeRECT, std::make_unique<ShapeRECT>(1, 2, 30, 40))->PenColor = 0x123456;
  Add(g, kClassShapeELLIPSE, std::make_unique<ShapeELLIPSE>(5, 6, 7, 8));
  Bytes bytes = Write(g);
  EXPECT_EQ(bytes[0], 1);                // presence
  EXPECT_EQ(bytes[4], 2);                // count
  std::unique_ptr<ShapeGROUP> back = Read(bytes);
  ASSERT_TRUE(back->HasChildren());
  ASSERT_EQ(back->Children->count, 2);
  EXPECT_EQ(NodeAt(*back, 0)->classCode, kClassShapeRECT);
  EXPECT_EQ(static_cast<ShapeRECT*>(NodeAt(*back, 0)->GetShape())->Right, 240);
  EXPECT_EQ(NodeAt(*back, 0)->GetShape()->PenColor, 0x123456u);
  // Writing the copy again and comparing bytes also covers the fields that are not checked one by
  // one.
  EXPECT_EQ(Write(*back), bytes);

  // an older title stores the DrawOBJ properties and no objects
  ShapeGROUP old;
  old.PenColor = 0x00ABCDEF;
  Bytes oldBytes = Write(old, 0x1002F);
  std::unique_ptr<ShapeGROUP> oldBack = Read(oldBytes, 0x1002F);
  EXPECT_FALSE(oldBack->HasChildren());
  EXPECT_EQ(oldBack->PenColor, 0x00ABCDEFu);
}

TEST_F(Group, TooManyObjectsAreRefused) {
  Bytes b{1, 0, 0, 0};
  // One more than the limit, written low byte first after the presence value. The zero bytes
  // behind it keep the stream from ending right at the count.
  uint32_t n = kMaxGroupChildren + 1;
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(n >> (8 * i)));
  b.resize(b.size() + 64, 0);
  MemoryFILE file(b);
  TitleSTREAM stream(&file, false, kTitleVersion);
  ShapeGROUP g;
  EXPECT_THROW(g.SerializeStream(stream), TitleERROR);
}

TEST_F(Group, AttributesComeFromTheLastChildAndGoToEvery) {
  ShapeGROUP g;
  // With no children the getters fall back on defaults, and there are no handles to grab.
  EXPECT_EQ(g.GetPenLineType(), 1);
  EXPECT_EQ(g.GetPenWidth(), 1);
  EXPECT_EQ(g.GetBrushColor1(), 0x00FFFF00u);
  EXPECT_EQ(g.GetFill(), &DefaultFill());
  EXPECT_EQ(g.GetHandleCount(0), 0);
  auto* picture = Add(g, kClassShapeIMAGE, std::make_unique<ShapeIMAGE>());
  picture->PenColor = 0x111111;
  EXPECT_EQ(g.GetHandleCount(0), 8);
  auto* rect = Add(g, kClassShapeRECT, std::make_unique<ShapeRECT>(0, 0, 10, 10));
  rect->PenColor = 0x222222;
  rect->PenLineType = 4;
  // The rectangle was added last, so its colour is reported and not the picture's.
  EXPECT_EQ(g.GetPenColor(), 0x222222u);
  EXPECT_EQ(g.GetMaxLineType(), 4);
  g.SetBrushColor1(0x00345678);
  EXPECT_EQ(picture->BrushColor1, 0x00345678u);
  EXPECT_EQ(rect->BrushColor1, 0x00345678u);
  // The setter goes past the group itself: its own field keeps the default, while both children
  // change and their nodes are marked as modified.
  EXPECT_EQ(g.BrushColor1, kDefaultDrawAttr.brushColor1);
  EXPECT_TRUE(NodeAt(g, 0)->flags & kNodeModified);
  EXPECT_TRUE(NodeAt(g, 1)->flags & kNodeModified);
}

TEST_F(Group, ScaleReachesEveryLeafOnce) {
  ShapeGROUP outer;
  auto* a = Add(outer, kClassShapeRECT, std::make_unique<ShapeRECT>(0, 0, 10, 10));
  auto inner = std::make_unique<ShapeGROUP>();
  auto* b = Add(*inner, kClassShapeRECT, std::make_unique<ShapeRECT>(20, 20, 30, 30));
  Add(outer, kClassShapeGROUP, std::move(inner));
  // Doubles x and triples y. The nested left edge goes from 20 * 8 = 160 to 320; scaling the inner
  // group twice would give 640.
  outer.Scale(0, 0, 2, 1, 3, 1);
  EXPECT_EQ(a->Right, 160);
  EXPECT_EQ(a->Bottom, 240);
  EXPECT_EQ(b->Left, 320);
  EXPECT_EQ(b->Bottom, 720);
}

TEST_F(Group, RectHandlesAndGeometry) {
  ShapeGROUP g;
  Add(g, kClassShapeRECT, std::make_unique<ShapeRECT>(10, 20, 30, 40));
  Add(g, kClassShapeRECT, std::make_unique<ShapeRECT>(50, 25, 60, 70));
  // The box is the union of both children in eighths: 10 * 8 = 80 on the left and 60 * 8 = 480 on
  // the right.
  RECT r = g.GetRect();
  EXPECT_EQ(r.left, 80);
  EXPECT_EQ(r.top, 160);
  EXPECT_EQ(r.right, 480);
  EXPECT_EQ(r.bottom, 560);
  // the right handle moved by 40 pixels widens the box about its left edge
  g.MoveHandle(6, 8 * 40, 0, 0);
  r = g.GetRect();
  EXPECT_EQ(r.left, 80);
  // 480 plus the 40 pixels moved, which are 320 units, makes 800. In pixels the width is then (800
  // - 80) / 8 = 90.
  EXPECT_EQ(r.right, 800);
  ShapeGEOMETRY geo;
  g.GetGeometry(&geo);
  EXPECT_EQ(geo.x, 10);
  EXPECT_EQ(geo.width, 90);
  geo.x = 100;
  geo.y = 50;
  geo.width = 50;
  geo.height = 25;
  // Setting a new box has to move and resize the children, since the box read back is derived from
  // them.
  g.SetGeometry(geo);
  ShapeGEOMETRY back;
  g.GetGeometry(&back);
  EXPECT_EQ(back.x, 100);
  EXPECT_EQ(back.y, 50);
  EXPECT_EQ(back.width, 50);
  EXPECT_EQ(back.height, 25);
}

// The pixels a drawing covers on white.
RECT CoveredBox(DrawOBJ& s) {
  platform::Surface page(200, 200, 0xFFFFFF);
  SoftDC dc(&page);
  s.Draw(&dc, 0, 0);
  // Starts inverted so that the first coloured pixel sets all four sides. If nothing was drawn it
  // comes back with left greater than right.
  RECT box{1000, 1000, -1, -1};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (page.at(x, y) != 0xFFFFFF) {
        box = {std::min<int32_t>(box.left, x), std::min<int32_t>(box.top, y), std::max<int32_t>(box.right, x),
               std::max<int32_t>(box.bottom, y)};
      }
  return box;
}

TEST_F(Group, DisplayTurnDrawsTheChildrenTurnedAndHitTestsFollow) {
  ShapeGROUP g;
  auto* rect = Add(g, kClassShapeRECT, std::make_unique<ShapeRECT>(60, 90, 140, 110));
  RECT flat = CoveredBox(g);
  EXPECT_EQ(flat.right - flat.left, 80);
  EXPECT_EQ(flat.bottom - flat.top, 20);
  g.MoveTo(std::numbers::pi / 2, 0);
  // The turn is held by the group and applied when drawing: the child keeps its stored left edge
  // of 60 * 8 and an angle of 0. The 80 by 20 bar therefore covers 20 by 80 about the same centre.
  EXPECT_EQ(rect->Left, 480);
  EXPECT_EQ(rect->Angle, 0);
  RECT turned = CoveredBox(g);
  EXPECT_NEAR(turned.right - turned.left, 20, 1);
  EXPECT_NEAR(turned.bottom - turned.top, 80, 1);
  EXPECT_NEAR((turned.left + turned.right) / 2, 100, 1);
  // a point above the centre is on the turned drawing, one left of the centre by 30 pixels not
  RECT above{8 * 99, 8 * 65, 8 * 101, 8 * 67}, left{8 * 69, 8 * 99, 8 * 71, 8 * 101};
  EXPECT_TRUE(g.IntersectsRect(above));
  EXPECT_FALSE(g.IntersectsRect(left));
  RECT b = g.GetBoundsPixels();
  // The bar now reaches 40 pixels above and below the centre at 100, and the bounds must cover all
  // of it.
  EXPECT_LE(b.top, 60);
  EXPECT_GE(b.bottom, 140);
}

TEST_F(Group, CopyClonesTheObjects) {
  ShapeGROUP g;
  Add(g, kClassShapeRECT, std::make_unique<ShapeRECT>(1, 1, 5, 5));
  ShapeGROUP copy;
  copy.CopyFrom(g);
  ASSERT_TRUE(copy.HasChildren());
  // A shared pointer here would mean two groups owning one shape.
  EXPECT_NE(NodeAt(copy, 0)->GetShape(), NodeAt(g, 0)->GetShape());
  EXPECT_EQ(static_cast<ShapeRECT*>(NodeAt(copy, 0)->GetShape())->Right, 40);
}

}  // namespace

namespace {

TEST_F(Group, NestingPastTheLimitIsRefused) {
  // Chains depth groups below the top one and puts a single rectangle into the innermost.
  auto build = [](int depth) {
    auto top = std::make_unique<ShapeGROUP>();
    ShapeGROUP* g = top.get();
    for (int i = 0; i < depth; ++i) g = Add(*g, kClassShapeGROUP, std::make_unique<ShapeGROUP>());
    Add(*g, kClassShapeRECT, std::make_unique<ShapeRECT>(1, 1, 2, 2));
    return top;
  };
  auto deep = build(TitleSTREAM::kMaxNesting + 8);
  MemoryFILE file;
  TitleSTREAM writer(&file, true, kTitleVersion);
  // Starting at -16 gives the writer room for the 8 levels past the limit, so that the reader is
  // the one to refuse them.
  writer.depth = -16;  // the writer's own guard would stop it first
  deep->SerializeStream(writer);
  MemoryFILE in(file.bytes());
  TitleSTREAM reader(&in, false, kTitleVersion);
  ShapeGROUP back;
  try {
    back.SerializeStream(reader);
    // Reached only when nothing was thrown. The handler then checks the code, so another title
    // error does not pass for the nesting limit.
    FAIL() << "read a group nested past the limit";
  } catch (const TitleERROR& e) {
    EXPECT_EQ(e.code, kTitleTooDeep);
  }
  // within the limit the whole tree reads and draws
  auto ok = build(20);
  std::unique_ptr<ShapeGROUP> copy = Read(Write(*ok));
  platform::Surface page(40, 40, 0xFFFFFF);
  SoftDC dc(&page);
  copy->Draw(&dc, 0, 0);
  // The only rectangle sits in the innermost group, so a coloured pixel shows that drawing went
  // through all the levels.
  EXPECT_NE(page.at(1, 1), 0xFFFFFFu);
}

}  // namespace
