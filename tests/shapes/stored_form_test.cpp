#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/classfactory.h"
#include "model/titlefile.h"
#include "model/titlestream.h"
#include "shapes/fillstruct.h"
#include "shapes/shape_classes.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_media.h"
#include "shapes/shape_round.h"

#include "tests/shapes/stream_bytes.h"

namespace {

class StoredForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterShapeClasses(); }
};

// Reads an object of `code` and checks that every byte was used.
std::unique_ptr<ScriptBASE> Read(uint16_t code, const Bytes& bytes, uint32_t version = kTitleVersion) {
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false, version);
  std::unique_ptr<ScriptBASE> object(CreateByClassCode(code));
  EXPECT_NE(object, nullptr) << code;
  if (!object) return nullptr;
  object->SerializeStream(stream);
  EXPECT_EQ(file.Remaining(), 0u) << "class " << code;
  return object;
}

void U32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

Bytes DefaultFillBytes() {
  Bytes b;
  U32(&b, 1);                                 // Type
  U32(&b, 3);                                 // WriteMode
  U32(&b, 0);                                 // PatternNo
  U32(&b, 1);                                 // Cell present
  for (int i = 0; i < 7; ++i) U32(&b, 0);     // Flag, RowOffset, ColOffset, OX, OY, W, H
  U32(&b, 0);                                 // the cell's user properties
  U32(&b, 0);                                 // ImageType
  U32(&b, 0);                                 // Name: length 0
  b.push_back(0);                             //   and its zero byte
  U32(&b, 0);                                 // CustomColor absent
  U32(&b, 0);                                 // Angle
  U32(&b, 0);                                 // OX
  U32(&b, 0);                                 // OY
  U32(&b, 0);                                 // user properties
  return b;
}

TEST_F(StoredForm, EmptyStringIsFiveBytes) {
  MemoryFILE file;
  TitleSTREAM stream(&file, true);
  stream.WriteString("");
  EXPECT_EQ(file.bytes(), Bytes(5, 0));
}

TEST_F(StoredForm, DefaultFillIs77Bytes) {
  FillSTRUCT fill;
  Bytes want = DefaultFillBytes();
  ASSERT_EQ(want.size(), 77u);
  EXPECT_EQ(Write(fill), want);
}

TEST_F(StoredForm, DefaultRectangleIs137Bytes) {
  ShapeRECT rect;
  Bytes want;
  U32(&want, 0);           // PenColor
  U32(&want, 1);           // PenLineType
  U32(&want, 0x00FFFF00);  // BrushColor1, cyan
  U32(&want, 0);           // BrushColor2
  U32(&want, 0);           // BrushPattern
  U32(&want, 1);           // Fill present
  Bytes fill = DefaultFillBytes();
  want.insert(want.end(), fill.begin(), fill.end());
  want.insert(want.end(), 16, 0);  // Angle, LeanAng
  for (int i = 0; i < 4; ++i) U32(&want, 0);  // frame
  U32(&want, 0);                              // user properties
  ASSERT_EQ(want.size(), 137u);
  EXPECT_EQ(Write(rect), want);
}

TEST_F(StoredForm, Defaults) {
  ShapeRECT r;
  EXPECT_EQ(r.PenColor, 0u);
  EXPECT_EQ(r.PenLineType, 1);
  EXPECT_EQ(r.BrushColor1, 0x00FFFF00u);
  ASSERT_TRUE(r.Fill);
  EXPECT_EQ(r.Fill->Type, 1);
  EXPECT_EQ(r.Fill->WriteMode, 3);
  EXPECT_EQ(r.Fill->GetColorCount(), 0);
  ShapePIE pie;
  EXPECT_DOUBLE_EQ(pie.StartAng, 0.7853981633974483);
  ShapeLINE line;
  EXPECT_FALSE(line.Fill);
  ShapePOLYGON polygon;
  EXPECT_TRUE(polygon.Fill);
  ObjectFLASH flash;
  EXPECT_EQ(flash.Right, 800);
  EXPECT_EQ(flash.Bottom, 800);
  ObjectFRAME frame;
  EXPECT_EQ(frame.BrushColor2, 0xC0C0C0u);
  ShapeBUTTON button;
  EXPECT_EQ(button.Caption, "Button");
  ShapeRECT fromPixels(1, 2, 3, 4);
  EXPECT_EQ(fromPixels.Bottom, 32);
}

// Every class: written, read back and written again gives the same bytes; so does a copy.
TEST_F(StoredForm, EveryClassRoundTrips) {
  const uint16_t codes[] = {127, 128, 129, 302, 303, 304, 305, 306, 307, 308, 309, 322, 323, 324, 325, 326, 327, 328};
  for (uint16_t code : codes) {
    std::unique_ptr<ScriptBASE> object(CreateByClassCode(code));
    ASSERT_NE(object, nullptr) << code;
    if (DrawOBJ* d = object->AsDrawOBJ()) {
      d->PenColor = 0x123456;
      d->Angle = 0.5;
      d->SetInt("_Left", 3);  // frame shapes only; others report no such property
    }
    Bytes first = Write(*object);
    std::unique_ptr<ScriptBASE> back = Read(code, first);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Write(*back), first) << code;
    std::unique_ptr<ScriptBASE> copy(CreateByClassCode(code));
    copy->CopyFrom(*object);
    EXPECT_EQ(Write(*copy), first) << code;
  }
}

// Titles of 1.03 and older hold pixels; the stream of such old titles carries no properties
// (the model reads objects only from 1.08 on), so the upgrade is checked on the object.
TEST_F(StoredForm, PixelUnitsAreUpgradedOnce) {
  ShapeRoundRECT r;
  r.Left = 10;
  r.Bottom = -3;
  r.Round = 4;
  r.UpgradeUnits();
  EXPECT_EQ(r.Left, 80);
  EXPECT_EQ(r.Bottom, -24);
  EXPECT_EQ(r.Round, 32);
  ShapePolyLINE p;
  *p.Path = {1, -2};
  p.UpgradeUnits();
  EXPECT_EQ(*p.Path, (IntARRAY{8, -16}));
  ShapeLINE line;
  line.X2 = 5;
  line.UpgradeUnits();
  EXPECT_EQ(line.X2, 40);
}

TEST_F(StoredForm, AnglesAbsentBeforeVersion1_32) {
  ShapeRECT r;
  r.Angle = 1.0;
  Bytes old = Write(r, 0x1001F);
  // a title of that version holds no angles: 16 bytes fewer than the current 137
  EXPECT_EQ(old.size(), 121u);
  std::unique_ptr<ScriptBASE> back = Read(kClassShapeRECT, old, 0x1001F);
  EXPECT_EQ(static_cast<DrawOBJ*>(back.get())->Angle, 0);
  EXPECT_EQ(Write(*back, 0x1001F), old);
}

TEST_F(StoredForm, PolylineCurveFlagsFollowThePath) {
  ShapePolyLINE p;
  *p.Path = {0, 0, 8, 8, 16, 0, 24, 8, 32, 0};
  *p.CurveFlag = {1, 1};
  // flags that disagree with the path (a damaged title) become one zero flag per vertex
  std::unique_ptr<ScriptBASE> back = Read(kClassShapePolyLINE, Write(p));
  EXPECT_EQ(*static_cast<ShapePolyLINE*>(back.get())->CurveFlag, IntARRAY(5, 0));
  // an absent path leaves no flags
  p.Path.reset();
  p.CurveFlag = std::make_unique<IntARRAY>();
  back = Read(kClassShapePolyLINE, Write(p));
  EXPECT_TRUE(static_cast<ShapePolyLINE*>(back.get())->CurveFlag->empty());
  // matching flags are kept
  p.Path = std::make_unique<IntARRAY>(IntARRAY{0, 0, 8, 8});
  *p.CurveFlag = {0, 1};
  back = Read(kClassShapePolyLINE, Write(p));
  EXPECT_EQ(*static_cast<ShapePolyLINE*>(back.get())->CurveFlag, (IntARRAY{0, 1}));
}

TEST_F(StoredForm, TruncatedObjectsThrow) {
  ShapeRoundRECT r;
  Bytes all = Write(r);
  for (size_t cut : {size_t(0), size_t(3), size_t(50), all.size() - 1}) {
    Bytes part(all.begin(), all.begin() + cut);
    MemoryFILE file(part);
    TitleSTREAM stream(&file, false);
    ShapeRoundRECT back;
    EXPECT_THROW(back.SerializeStream(stream), TitleERROR) << cut;
  }
}

TEST_F(StoredForm, PropertiesByName) {
  ShapeRECT r;
  EXPECT_EQ(r.SetInt("_left", 10), 1);
  EXPECT_EQ(r.Left, 80);
  EXPECT_EQ(r.SetInt("_Left", 10), 2);
  int32_t v = 0;
  EXPECT_EQ(r.GetInt("PenLineType", &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(r.SetInt("IsWinding", 1), 0);
  ShapePOLYGON polygon;
  EXPECT_EQ(polygon.SetInt("IsWinding", 1), 1);
  EXPECT_EQ(polygon.IsWinding, 1);
}

}  // namespace
