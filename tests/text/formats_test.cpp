/*
 * Checks that paragraph formats keep their exact stored bytes, and that attribute units and new
 * documents give the expected fields. The byte tests store a body and load it back, either
 * straight from a buffer or as a whole record in a stream. The others feed unit sequences to a
 * fresh format or inspect format lists and a new document.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/titlestream.h"
#include "tests/text/text_bytes.h"
#include "text/formats.h"
#include "text/token_stream.h"

namespace {

uint32_t At32(const uint8_t* body, size_t offset) {
  uint32_t v;
  std::memcpy(&v, body + offset, 4);
  return v;
}

TEST(Formats, BodyFieldsSitAtTheirStoredOffsets) {
  ParaFORMAT f;
  uint8_t body[ParaFORMAT::kBodyBytes];
  // The 0xCC fill exposes a byte that StoreBody skips: a field expected to be 0, such as the one
  // at 276, cannot pass on leftover zeros.
  std::memset(body, 0xCC, sizeof body);
  f.StoreBody(body);
  struct Field {
    size_t offset;
    uint32_t value;
  };
  const Field fields[] = {{28, 0x1000}, {40, uint32_t(-491)}, {60, 491}, {84, 0x2000}, {96, 0x40F},
                          {112, 0x8000}, {136, 0x2000}, {140, 0x1555}, {144, 0x199A}, {152, 0x4000},
                          {156, 16}, {160, 0x40500000}, {164, 0x05FF0D2A}, {172, 1}, {276, 0}, {368, 0xFFFFFFFF}};
  for (const Field& x : fields) EXPECT_EQ(At32(body, x.offset), x.value) << x.offset;
  EXPECT_EQ(body[104], 2);   // Alignment
  EXPECT_EQ(body[106], 1);   // HyphenLanguage
  EXPECT_EQ(body[122], 32);  // FillChar
  EXPECT_EQ(body[169], 5);   // SpacingTable
  EXPECT_EQ(body[176], 0x20);  // TextEffect colour 0 mode 0x0220, low byte
  EXPECT_EQ(body[258], 1);   // EffectFlags
  ParaFORMAT back;
  back.LoadBody(body);
  uint8_t again[ParaFORMAT::kBodyBytes];
  back.StoreBody(again);
  EXPECT_EQ(std::memcmp(body, again, sizeof body), 0);
}

// Stored format records through a stream, with the writer's own Read/Write.
struct FormatIO {
  ParaFORMAT* f;
  // The format is borrowed and must outlive the adapter; the stream's direction picks the call, so
  // one FormatIO can fill a format and then write it.
  void Serialize(TitleSTREAM& s) { s.IsStoring() ? f->Write(s) : f->Read(s); }
};

TEST(Formats, ParagraphFormatRoundTripsWithTabStops) {
  ParaFORMAT f;
  f.id = 12;
  f.SetName(u"Body");
  f.TabCount = 2;
  f.tabStops = {{0, 32, 1000, 0}, {2, '.', 5000, 1}};
  f.Spacing[4] = 77;
  FormatIO io{&f};
  Bytes bytes = WriteRecord(io);
  // 68 bytes come before the size word, then 4 for the size, 372 for the body and 12 for each of
  // the two tab stops.
  EXPECT_EQ(bytes.size(), 68u + 4 + 372 + 24);
  ParaFORMAT back;
  FormatIO in{&back};
  ASSERT_TRUE(ReadRecord(in, bytes));
  EXPECT_EQ(back.tabStops, f.tabStops);
  EXPECT_EQ(back.Spacing[4], 77);
  EXPECT_EQ(back.name[0], 'B');
  EXPECT_EQ(WriteRecord(in), bytes);
}

TEST(Formats, OlderBodiesLackTheFifthSpacingKind) {
  ParaFORMAT f;
  uint8_t body[ParaFORMAT::kBodyBytes];
  f.StoreBody(body);
  // The older 360-byte body: offsets 0-35, 40-55, 60-75, then 80 on.
  ByteBUILDER b;
  b.bytes.assign(68, 0);
  b.U32(360);
  // Each of the three gaps drops four bytes, at 36, 56 and 76, the fifth entries checked below: 36
  // + 16 + 16 + 292 = 360.
  b.bytes.insert(b.bytes.end(), body, body + 36);
  b.bytes.insert(b.bytes.end(), body + 40, body + 56);
  b.bytes.insert(b.bytes.end(), body + 60, body + 76);
  b.bytes.insert(b.bytes.end(), body + 80, body + 80 + 292);
  ParaFORMAT back;
  FormatIO in{&back};
  ASSERT_TRUE(ReadRecord(in, b.bytes));
  EXPECT_EQ(back.Spacing[3], 0x4000);
  EXPECT_EQ(back.Spacing[4], 0);
  EXPECT_EQ(back.SpacingLow[4], 0);
  EXPECT_EQ(back.SpacingHigh[4], 0);
  EXPECT_EQ(back.FontSize, 16);
  EXPECT_EQ(back.WesternFont, 0x05FF0D2Au);
  EXPECT_EQ(back.Reserved368, -1);  // the older tail lands from offset 80 on
}

TEST(Formats, BodySizesOutOfRangeAreRefused) {
  for (uint32_t size : {0u, 67u, 373u, 0xFFFFFFFFu}) {
    ByteBUILDER b;
    b.bytes.assign(68, 0);
    b.U32(size);
    // The padding gives the smaller sizes enough data, so 373, one byte over a full body, has to
    // fail on the size and not on a short stream.
    b.bytes.resize(b.bytes.size() + 400, 0);
    ParaFORMAT f;
    FormatIO in{&f};
    EXPECT_THROW(ReadRecord(in, b.bytes), TitleERROR) << size;
  }
}

TEST(Formats, AttributeUnits) {
  struct Case {
    const char* name;
    std::vector<uint16_t> units;
    uint32_t layoutFlags;
  };
  // A fresh format starts at 0x40F. For unit 1042 just the low four bits of 0x35 count: 5 goes to
  // bits 16-19, giving 0x5040F.
  const Case cases[] = {
      {"strictness off", {1024, 0}, 0x400},
      {"strictness on", {1024, 1}, 0x40F},
      {"bit 8", {1025, 1}, 0x50F},
      {"bits 16-19", {1042, 0x35}, 0x5040F},
      {"bits 20-31", {1043, 0xABC}, 0xABC0040F},
  };
  for (const Case& c : cases) {
    ParaFORMAT f;
    ApplyAttributeUnits(f, c.units.data(), c.units.size(), false);
    EXPECT_EQ(f.LayoutFlags, c.layoutFlags) << c.name;
  }
  ParaFORMAT f;
  // The 2048 kinds take two units, low half first, so 100, 0 is 100 and 0xFFFF, 0xFFFF is -1. The
  // last twelve units are two tab stops of six units each.
  const uint16_t units[] = {2048 + 1, 100, 0, 2048 + 21, 50, 0, 2048 + 28, 0xFFFF, 0xFFFF, 1028, 3, 3072, 1, 2, 3,
                            5, 12, 1, 32, 10, 0, 0, 0, 2, 0, 20, 0, 0, 0};
  ApplyAttributeUnits(f, units, std::size(units), false);
  EXPECT_EQ(f.LeftIndent, 100);
  EXPECT_EQ(f.StartMinHeight, 50);
  EXPECT_EQ(f.StartRule, 6);
  EXPECT_EQ(f.FontSize, -1);
  EXPECT_EQ(f.Alignment, 3);
  ASSERT_EQ(f.TabCount, 2);
  EXPECT_EQ(f.tabStops[1], (TabSTOP{2, 0, 20, 0}));
}

TEST(Formats, FormatListsAndDocumentDefaults) {
  MyNameIdLIST<TextFORMAT> list;
  for (uint32_t id : {0u, 1u, 10u, 12u}) list.AppendNew()->id = id;
  EXPECT_EQ(FindFreeFormatId(list), 11u);
  TextFORMAT* added = AppendFormatEntry(list);
  EXPECT_EQ(added->id, 11u);
  EXPECT_EQ(FindFormatById(list, 12), list.NodeAt(3));
  SorrelDocINFO doc;
  EXPECT_EQ(doc.unitsPerInch, 254000u);
  EXPECT_EQ(doc.FindColorStyle(5), &doc.colorStyles[0].colour);
  EXPECT_EQ(*doc.FindColorStyle(10), kStandardColors[2]);
  EXPECT_EQ(doc.FindColorStyle(1)->mode, 0x0220);
  // The search goes up from the asked id: 10 to 16 are taken, so 17 comes back, while 2 is free
  // and is returned as it is.
  EXPECT_EQ(doc.FreeColorStyleId(10), 17);
  EXPECT_EQ(doc.FreeColorStyleId(2), 2);
  EXPECT_EQ(doc.ColorStyleName(0), "Black");
  EXPECT_EQ(doc.ColorStyleName(99), "");
  ASSERT_EQ(doc.paraFormats.count, 2);
  EXPECT_EQ(doc.paraFormats.NodeAt(1)->id, 1u);
  EXPECT_EQ(doc.paraFormats.NodeAt(0)->name[0], 'N');
  const uint16_t normal[] = {'N', 'o', 'r', 'm', 'a', 'l', 0};
  EXPECT_EQ(FindFormatByName(doc.paraFormats, normal), doc.paraFormats.NodeAt(0));
  TextFORMAT* def = doc.defaultStyles.First();
  EXPECT_EQ(def->id, 1u);
  EXPECT_EQ(def->units, (std::vector<uint16_t>{7, 0x408, 2, 7}));
  EXPECT_EQ(doc.standardStyles.NodeAt(1)->units, (std::vector<uint16_t>{9, 131, 0x4000, 0, 0x80, 9}));
  EXPECT_EQ(doc.grids[1].cellWidth, 55563);
  doc.page.innerMargin = 5;
  doc.page.outerMargin = 9;
  // With flags 0 page 2 gets the inner margin, 5. With flags 1 it gets the outer one, 9, page 3
  // gets 5, and the other margin of page 2 is then 5.
  EXPECT_EQ(doc.MarginForPageParity(2), 5);
  doc.page.flags = 1;
  EXPECT_EQ(doc.MarginForPageParity(2), 9);
  EXPECT_EQ(doc.MarginForPageParity(3), 5);
  EXPECT_EQ(doc.OtherMarginForPageParity(2), 5);
}

}  // namespace
