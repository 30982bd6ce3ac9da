// The class table, the factory, the property tables and the stored records of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/classfactory.h"
#include "model/corvanedoc.h"
#include "model/pagetree.h"
#include "model/titlefile.h"
#include "model/titlestream.h"
#include "model/uistring.h"
#include "parts/drawpart.h"
#include "platform/resources.h"
#include "shapes/shape_classes.h"
#include "tests/shapes/stream_bytes.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

// Puts the shape part classes through the script and storage interfaces: a class code becomes an
// object, its rows are read and set by name, and its record is written, read back and compared.
// The suite registers the shape classes and the part classes once before the tests, which then
// create objects by code. The storage tests share a pattern: Distinct fills a part with telling
// values, Write turns it into bytes, and Read builds a second object from them. Comparing bytes
// instead of fields covers every stored row at once.
class PartFactory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterShapeClasses();
    RegisterShapePartClasses();
  }
};

// The class codes of the table, as the product lists them.
std::set<int> TableCodes() {
  // The four ranges hold 18 + 23 + 4 + 10 = 55 codes, the count the first test expects.
  std::set<int> codes;
  for (int c = 420; c <= 437; ++c) codes.insert(c);
  for (int c = 470; c <= 492; ++c) codes.insert(c);
  for (int c = 520; c <= 523; ++c) codes.insert(c);
  for (int c = 570; c <= 579; ++c) codes.insert(c);
  return codes;
}

std::vector<std::string> RowNames(ScriptBASE& object) {
  std::vector<std::string> names;
  // The callback captures nothing, so the vector reaches it through the user pointer; names come
  // out in enumeration order, which the row tests compare too.
  object.EnumProps([](ScriptBASE&, int, const PropertyDESC& row, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(row.name);
  }, &names);
  return names;
}

TEST_F(PartFactory, EveryCodeOfTheRangeMakesItsClassOrNothing) {
  std::set<int> codes = TableCodes();
  ASSERT_EQ(codes.size(), 55u);
  // With 55 rows in the table and each of the 55 codes found below, the table has no room for a
  // duplicate or a stray code.
  ASSERT_EQ(PartClassTable().size(), 55u);
  for (int code = 400; code <= 640; ++code) {
    std::unique_ptr<ScriptBASE> object(CreateByClassCode(uint16_t(code)));
    if (!codes.count(code)) {
      EXPECT_EQ(object, nullptr) << code;
      continue;
    }
    ASSERT_NE(object, nullptr) << code;
    const PartKIND* kind = FindPartKind(uint16_t(code));
    ASSERT_NE(kind, nullptr);
    // Class names count from 420, so code 472 must be named DrawPART_52.
    EXPECT_EQ(kind->className, "DrawPART_" + std::to_string(code - 420));
    DrawOBJ* shape = object->AsDrawOBJ();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetHandleCount(0), kind->handleCount) << code;
    EXPECT_EQ(object->GetPropTable().size(), kind->paramCount) << code;
    EXPECT_EQ(kind->pie, code == 433 || code == 435);
  }
  // The first five codes lie in the gaps or past the end. The last would become the valid 420 if
  // it were cut to 16 bits, so it must be refused at full width.
  for (uint32_t code : {438u, 500u, 524u, 580u, 620u, 0x10000u + 420u}) EXPECT_EQ(CreateDrawPART(code, nullptr), nullptr);
}

TEST_F(PartFactory, APointGivesAnEmptyFrameThere) {
  POINT at{12, -5};
  std::unique_ptr<DrawOBJ> shape(CreateDrawPART(472, &at));
  DrawPART* part = AsDrawPART(shape.get());
  ASSERT_NE(part, nullptr);
  // The point is in pixels and the frame in eighths of a pixel: 12 * 8 = 96 and -5 * 8 = -40, with
  // both corners on the same spot.
  EXPECT_EQ(part->GetRect().left, 96);
  EXPECT_EQ(part->GetRect().right, 96);
  EXPECT_EQ(part->GetRect().top, -40);
  EXPECT_EQ(part->GetRect().bottom, -40);
}

TEST_F(PartFactory, DefaultsAndTheUnitsOfTheProperties) {
  int32_t v = 0;
  std::unique_ptr<ScriptBASE> sun(CreateByClassCode(421));
  ASSERT_EQ(sun->GetInt("PointCounts", &v), 1);
  EXPECT_EQ(v, 5);
  for (uint16_t code : {433, 435}) {
    std::unique_ptr<ScriptBASE> pie(CreateByClassCode(code));
    ASSERT_EQ(pie->GetInt("_RoundH", &v), 1);
    // 100 / 8 is 12.5; the script sees the whole pixels only, while the field keeps all 100.
    EXPECT_EQ(v, 12);  // 100 eighths
    EXPECT_EQ(AsDrawPiePART(pie->AsDrawOBJ())->param[0], 100);
  }
  for (uint16_t code = 576; code <= 579; ++code) {
    std::unique_ptr<ScriptBASE> balloon(CreateByClassCode(code));
    ASSERT_EQ(balloon->GetInt("Begin", &v), 1);
    EXPECT_EQ(v, 1);
  }
  std::unique_ptr<ScriptBASE> ring(CreateByClassCode(420));
  DrawPART* part = AsDrawPART(ring->AsDrawOBJ());
  EXPECT_EQ(ring->SetInt("_RoundW", 10), 1);
  EXPECT_EQ(part->param[0], 80);
  // Property names are matched without regard to case.
  EXPECT_EQ(ring->GetInt("_roundw", &v), 1);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(ring->SetInt("_RoundW", -3), 1);
  EXPECT_EQ(part->param[0], -24);
  EXPECT_EQ(ring->GetInt("_RoundW", &v), 1);
  EXPECT_EQ(v, -3);
  // The result tells the cases apart: 1 for a changed value, 2 for the value already held, 0 for a
  // name this kind has no row for.
  EXPECT_EQ(ring->SetInt("_RoundW", -3), 2);
  EXPECT_EQ(ring->SetInt("PointCounts", 3), 0);
}

TEST_F(PartFactory, PointCountsAnswersToItsLocalizedName) {
  platform::UiLanguage before = platform::GetUiLanguage();
  platform::SetUiLanguage(platform::UiLanguage::Chinese);
  std::string localized = LoadUiString(20528);
  ASSERT_FALSE(localized.empty());
  // A first byte of 0x80 or more shows that the text is not plain ASCII, so the lookup below
  // cannot pass on the English name. The cast matters where char is signed.
  ASSERT_GE(uint8_t(localized[0]), 0x80);
  for (uint16_t code : {421, 520}) {
    std::unique_ptr<ScriptBASE> part(CreateByClassCode(code));
    EXPECT_EQ(part->FindProp(localized), part->FindProp("pointcounts")) << code;
    // Two failed lookups would also compare equal, so the row must exist as well.
    EXPECT_NE(part->FindProp(localized), nullptr);
  }
  platform::SetUiLanguage(before);
}

TEST_F(PartFactory, KindsWithoutParametersListTheFrameRowsOnly) {
  ShapeRECT rect;
  std::vector<std::string> frameRows = RowNames(rect);
  for (uint16_t code : {425, 570, 571, 572, 573, 574, 575}) {
    std::unique_ptr<ScriptBASE> part(CreateByClassCode(code));
    EXPECT_EQ(RowNames(*part), frameRows) << code;
  }
  std::unique_ptr<ScriptBASE> brace(CreateByClassCode(428));
  std::vector<std::string> rows = RowNames(*brace);
  // A kind's own rows follow the frame's rows, in this order.
  frameRows.insert(frameRows.end(), {"_RoundH", "_RoundH1", "End"});
  EXPECT_EQ(rows, frameRows);
}

// Gives every stored row of a part a value of its own.
void Distinct(DrawOBJ& shape, int seed) {
  shape.PenColor = 0x123456 + seed;
  shape.PenLineType = 2;
  shape.BrushColor1 = 0x00A0B0C0;
  shape.Angle = 0.25 * seed;
  shape.LeanAng = 0.125;
  // The cast is unchecked: callers may pass only shapes built on ShapeRECT, as both part bases
  // are.
  auto* frame = static_cast<ShapeRECT*>(&shape);
  frame->Left = 100 + seed, frame->Top = -7 * seed, frame->Right = 900 - seed, frame->Bottom = 1234;
  // All slots are filled, even those the kind does not store; seed 2 gives 998, 1998 and so on, so
  // swapped parameters would show.
  if (DrawPART* p = AsDrawPART(&shape))
    for (int i = 0; i < kMaxPartParams; ++i) p->param[i] = 1000 * (i + 1) - seed;
  if (DrawPiePART* p = AsDrawPiePART(&shape)) p->param[0] = -seed, p->StartAng = 1.5, p->EndAng = 4.0;
}

std::unique_ptr<ScriptBASE> Read(uint16_t code, const Bytes& bytes, size_t* left) {
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false, kTitleVersion);
  std::unique_ptr<ScriptBASE> object(CreateByClassCode(code));
  // The record does not name its class, so the caller must pass the code it was written from.
  object->SerializeStream(stream);
  *left = file.Remaining();
  return object;
}

TEST_F(PartFactory, EveryKindsRecordRoundTripsByteForByte) {
  ShapeRECT rect;
  ShapePIE pie;
  const size_t rectSize = Write(rect).size(), pieSize = Write(pie).size();
  for (const PartKIND& kind : PartClassTable()) {
    std::unique_ptr<ScriptBASE> made(CreateByClassCode(kind.code));
    Distinct(*made->AsDrawOBJ(), kind.kind);
    Bytes bytes = Write(*made);
    // Each parameter adds four bytes to the base record: a brace with three is 12 bytes longer
    // than a rectangle.
    EXPECT_EQ(bytes.size(), (kind.pie ? pieSize : rectSize) + 4u * kind.paramCount) << kind.code;
    // Starts at a nonzero value so that the zero expected below must come from Read.
    size_t left = 1;
    std::unique_ptr<ScriptBASE> back = Read(kind.code, bytes, &left);
    EXPECT_EQ(left, 0u) << kind.code;
    EXPECT_EQ(Write(*back), bytes) << kind.code;
    std::unique_ptr<ScriptBASE> copy(CreateByClassCode(kind.code));
    // CopyFrom is held to the same measure: a row it missed would keep its default and change the
    // bytes.
    copy->CopyFrom(*made);
    EXPECT_EQ(Write(*copy), bytes) << kind.code;
  }
}

// A left brace's record by hand: the rectangle's record, then R, M and End, little-endian.
TEST_F(PartFactory, AHandMadeBraceRecordReadsIntoItsFields) {
  ShapeRECT rect;
  rect.Left = 80, rect.Top = 160, rect.Right = 240, rect.Bottom = 960;
  Bytes bytes = Write(rect);
  // the user-property block (an empty count) closes the rectangle's rows; the brace's own rows
  // come before it
  ASSERT_GE(bytes.size(), 4u);
  // The closing block is set aside and put back after the brace's three values, since the reader
  // takes the rows in stored order.
  Bytes tail(bytes.end() - 4, bytes.end());
  bytes.resize(bytes.size() - 4);
  // 0xFFFFFFF0 is -16 in two's complement, which checks that the parameter is read as signed.
  for (uint32_t v : {0x50u, 0xFFFFFFF0u, 3u})
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  size_t left = 1;
  std::unique_ptr<ScriptBASE> brace = Read(428, bytes, &left);
  EXPECT_EQ(left, 0u);
  DrawPART* part = AsDrawPART(brace->AsDrawOBJ());
  EXPECT_EQ(part->param[0], 0x50);
  EXPECT_EQ(part->param[1], -16);
  EXPECT_EQ(part->GetEnd(), 3);
  EXPECT_EQ(part->GetRect().bottom, 960);
  EXPECT_EQ(Write(*brace), bytes);
}

// Titles up to version 1.3 held the frame in pixels; the parameters are taken as stored.
TEST_F(PartFactory, OldTitlesConvertTheFrameOnly) {
  DrawPART arrow(*FindPartKind(472));
  arrow.Left = 10, arrow.Right = 60, arrow.param[0] = 7, arrow.param[1] = 9;
  // Writing for version 0x10003 leaves the numbers as they are; reading multiplies the frame by 8,
  // so 10 and 60 become 80 and 480, while 7 and 9 stay.
  Bytes bytes = Write(arrow, 0x10003);
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false, 0x10003);
  std::unique_ptr<ScriptBASE> back(CreateByClassCode(472));
  back->SerializeStream(stream);
  DrawPART* part = AsDrawPART(back->AsDrawOBJ());
  EXPECT_EQ(part->GetRect().left, 80);
  EXPECT_EQ(part->GetRect().right, 480);
  EXPECT_EQ(part->param[0], 7);
  EXPECT_EQ(part->param[1], 9);
}

// A title holding every kind opens (it used to end with the load error) and writes back the
// same bytes.
TEST_F(PartFactory, ATitleWithEveryKindOpensAndRoundTrips) {
  titlewriter::TitleBUILDER builder("Parts");
  PageNODE& page = builder.AddPage("Kinds");
  for (const PartKIND& kind : PartClassTable()) {
    std::unique_ptr<ScriptBASE> made(CreateByClassCode(kind.code));
    // The values must be set before the move below hands the object to the builder.
    Distinct(*made->AsDrawOBJ(), kind.kind);
    builder.AddObject(page, kind.className, kind.code, std::move(made));
  }
  titlewriter::TitleBYTES bytes = builder.TitleFileBytes();
  CorvaneDoc doc;
  ASSERT_EQ(doc.OpenTitleFiles(std::make_unique<MemoryFILE>(bytes.index), std::make_unique<MemoryFILE>(bytes.content),
                               "D:\\titles\\parts.cvl"),
            1);
  // The builder's MainDir is set again before writing, so that both contents are compared under
  // the same setting.
  doc.titleScript->MainDir = builder.Settings().MainDir;
  MemoryFILE content, index;
  doc.WriteTitle(content, index);
  // The index is written too, but only the content is compared.
  EXPECT_EQ(content.bytes(), bytes.content);
}

}  // namespace
