/*
 * Checks the stored forms of paragraphs, sections, whole texts and the frame's text information,
 * each nested in the next. Most tests build the bytes by hand, read them into a record and write
 * them back, expecting the same bytes except where a field is deliberately not kept. Others feed
 * damaged counts, which must raise a title error before they are used as sizes. Column layout and
 * position comparison are checked on values in memory.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/titlestream.h"
#include "text/text_records.h"
#include "text/token_stream.h"
#include "tests/text/text_bytes.h"

namespace {

// A paragraph's stored form: format id, A, L, 0, then A + L units.
Bytes ParagraphBytes(uint32_t formatId, std::initializer_list<uint16_t> attributes,
                     std::initializer_list<uint16_t> text) {
  ByteBUILDER b;
  b.U32(formatId).U32(uint32_t(attributes.size())).U32(uint32_t(text.size())).U32(0);
  b.Units(attributes).Units(text);
  return b.bytes;
}

TEST(TextRecords, ParagraphReadsAndWritesByteForByte) {
  // The five attribute units are two entries: 1028 with one value and 2048 with two. Text() starts
  // after them, so its first unit is 'H'.
  Bytes stored = ParagraphBytes(7, {1028, 0, 2048, 5, 0}, {'H', 'i', 24, 8, 3, 1, 2, 8, 0x4E2D});
  ParaGRAPH p;
  ASSERT_TRUE(ReadRecord(p, stored));
  EXPECT_EQ(p.formatId, 7u);
  EXPECT_EQ(p.attributeCount, 5);
  EXPECT_EQ(p.textLength, 9);
  EXPECT_EQ(p.Text()[0], 'H');
  EXPECT_EQ(WriteRecord(p), stored);
  ParaGRAPH empty;
  Bytes none = ParagraphBytes(0, {}, {});
  EXPECT_EQ(none.size(), 16u);
  ASSERT_TRUE(ReadRecord(empty, none));
  EXPECT_EQ(empty.textLength, 0);
  EXPECT_EQ(WriteRecord(empty), none);
}

TEST(TextRecords, InlineObjectReferencesAreNotStored) {
  // The token 18 counts six values, at text indexes 3 to 8. The last two, 0xBEEF and 0x1234, are
  // the reference and are cleared on reading, while the 4 before them stays.
  Bytes stored = ParagraphBytes(0, {}, {'a', 18, 6, 1, 2, 3, 4, 0xBEEF, 0x1234, 6, 18});
  ParaGRAPH p;
  ASSERT_TRUE(ReadRecord(p, stored));
  EXPECT_EQ(p.Text()[7], 0);
  EXPECT_EQ(p.Text()[8], 0);
  EXPECT_EQ(p.Text()[6], 4);
}

// Counts from the file are checked against what is left, and the units against their forms.
TEST(TextRecords, DamagedParagraphsAreRefused) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;
  };
  // In the second row 0xFFFFFFFF + 2 wraps to 1 in 32 bits, a total the two stored units would
  // satisfy, so the counts must be checked before they are added. In the last row 2048 needs two
  // values but the attributes hold one; the text unit after it must not be taken as the second.
  const Case cases[] = {
      {"text count past the file", ByteBUILDER().U32(0).U32(0).U32(100).U32(0).Units({'a', 'b'}).bytes,
       "element count exceeds the file"},
      {"counts that overflow when added",
       ByteBUILDER().U32(0).U32(0xFFFFFFFF).U32(2).U32(0).Units({'a', 'b'}).bytes, "longer than any text"},
      {"inflated token count", ParagraphBytes(0, {}, {'a', 14, 900, 1, 900, 14}), "runs past the end"},
      {"group without its end", ParagraphBytes(0, {}, {19, 256, 'a'}), "has no end"},
      {"attribute cut", ParagraphBytes(0, {2048, 1}, {'a'}), "attribute"},
  };
  for (const Case& c : cases) {
    ParaGRAPH p;
    try {
      ReadRecord(p, c.bytes);
      ADD_FAILURE() << c.name << ": read";
    } catch (const TitleERROR& e) {
      EXPECT_EQ(e.code, kTitleBadFormat) << c.name;
      // The reason is matched too, so a row cannot pass because some other check refused its bytes
      // first.
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(TextRecords, SectionsStoreColumnPairsOnlyForUnequalColumns) {
  Bytes equal = ByteBUILDER().U32(0x10).U32(2).U32(100).U32(0).U32(1).Raw(ParagraphBytes(1, {}, {'x'})).bytes;
  ParaSECTION s;
  ASSERT_TRUE(ReadRecord(s, equal));
  EXPECT_EQ(s.gap, 100);
  EXPECT_TRUE(s.pairs.empty());
  EXPECT_EQ(s.paragraphs.count, 1);
  EXPECT_EQ(WriteRecord(s), equal);
  // Flag 0x10 is absent, so the columns are unequal and one pair is stored for each gap: three
  // columns give two pairs. The paragraph count, here 0, comes after them.
  Bytes pairs = ByteBUILDER().U32(0x02).U32(3).U32(0).U32(0).U32(0x555555).U32(100).U32(0x555555).U32(100).U32(0).bytes;
  ParaSECTION u;
  ASSERT_TRUE(ReadRecord(u, pairs));
  ASSERT_EQ(u.pairs.size(), 2u);
  EXPECT_EQ(u.pairs[1].gapAfter, 100);
  EXPECT_EQ(WriteRecord(u), pairs);
  // A stored block word is not a block.
  Bytes block = ByteBUILDER().U32(0x10).U32(1).U32(5).U32(0xABCD).U32(0).bytes;
  ParaSECTION b;
  ASSERT_TRUE(ReadRecord(b, block));
  EXPECT_EQ(b.block, nullptr);
}

TEST(TextRecords, ColumnCountsFromTheFileAreChecked) {
  // A count of 0 once asked for 0xFFFFFFFF column pairs; a large count for more than the file.
  const Bytes cases[] = {
      ByteBUILDER().U32(0).U32(0).U32(0).U32(0).U32(0).bytes,
      ByteBUILDER().U32(0).U32(0x7FFFFFFF).U32(0).U32(0).U32(0).bytes,
      ByteBUILDER().U32(0).U32(0x80000000).U32(0).U32(0).U32(0).bytes,
  };
  for (const Bytes& bytes : cases) {
    ParaSECTION s;
    EXPECT_THROW(ReadRecord(s, bytes), TitleERROR);
  }
  ParaSECTION equalZero;  // equal columns read no pairs; layout takes one column
  ASSERT_TRUE(ReadRecord(equalZero, ByteBUILDER().U32(0x10).U32(0).U32(0).U32(0).U32(0).bytes));
  EXPECT_EQ(equalZero.ColumnCount(), 1);
}

TEST(TextRecords, ColumnPositions) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t count, gap;
    std::vector<ColumnPAIR> pairs;
    std::vector<int32_t> expected;  // left, right per column
  };
  // Two equal columns share 1000 - 100, giving 450 each. By pairs, 800 remains after the gaps and
  // 0x555555 is a third of 0x1000000, so the cuts fall at 266 and 533, which with the gaps gives
  // 266, 366, 633 and 733. In the last row the remaining width is clamped to INT32_MAX, a third of
  // it is 715827882, and the second gap clamps to INT32_MIN. The last right edge stays 1000
  // throughout.
  const Case cases[] = {
      {"one column", 0x10, 1, 100, {}, {0, 1000}},
      {"two equal", 0x10, 2, 100, {}, {0, 450, 550, 1000}},
      {"three by pairs", 0, 3, 0, {{0x555555, 100}, {0x555555, 100}}, {0, 266, 366, 633, 733, 1000}},
      // Shares and gaps from a damaged file: the positions stay within 32 bits, nothing overflows.
      {"huge pairs", 0, 3, 0, {{INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MIN}},
       {0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 1000}},
      {"huge equal gap", 0x10, 3, INT32_MIN, {}, {0, 715827882, -1431655766, -715827884, INT32_MIN, 1000}},
  };
  for (const Case& c : cases) {
    ParaSECTION s;
    s.flags = c.flags;
    s.columnCount = c.count;
    s.gap = c.gap;
    s.pairs = c.pairs;
    // ColumnPositions writes through bare pointers, so both arrays need room for every column.
    std::vector<int32_t> left(size_t(c.count)), right(size_t(c.count));
    s.ColumnPositions(0, 1000, left.data(), right.data());
    std::vector<int32_t> got;
    for (int32_t i = 0; i < c.count; ++i) {
      got.push_back(left[size_t(i)]);
      got.push_back(right[size_t(i)]);
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(TextRecords, TextRoundTripsAndDuplicatesDeeply) {
  Bytes header(16, 0);
  for (size_t i = 0; i < 16; ++i) header[i] = uint8_t(i + 1);
  ByteBUILDER b;
  b.Raw(header).U32(2);
  b.U32(0x10).U32(1).U32(37042).U32(0).U32(2).Raw(ParagraphBytes(0, {}, {'a'})).Raw(ParagraphBytes(1, {1024, 1}, {}));
  b.U32(0x11).U32(1).U32(0).U32(0).U32(0);
  StringINFO text;
  ASSERT_TRUE(ReadRecord(text, b.bytes));
  EXPECT_EQ(text.sections.count, 2);
  EXPECT_EQ(WriteRecord(text), b.bytes);
  std::unique_ptr<StringINFO> copy(text.Duplicate());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(WriteRecord(*copy), b.bytes);
  // Changing the copy must not reach the original, which shows the paragraphs' units are not
  // shared. Section index 2 is past the two sections and finds nothing.
  FindParagraphNode(*copy, 0, 0)->Text()[0] = 'z';
  EXPECT_EQ(FindParagraphNode(text, 0, 0)->Text()[0], 'a');
  EXPECT_EQ(FindParagraphNode(text, 2, 0), nullptr);
  EXPECT_EQ(text.Clone(), nullptr);
}

TEST(TextRecords, FrameTextInfoPartDropsTheLineHandle) {
  Bytes part = ByteBUILDER().U32(5).U32(6).U32(1).U32(0).U32(3).U32(0).U32(1).U32(2).U32(4).U32(1).U32(0x18005).bytes;
  ASSERT_EQ(part.size(), FrameTxtINFO::kStoredBytes);
  FrameTxtINFO info;
  MemoryFILE file(part);
  TitleSTREAM in(&file, false);
  info.SerializePart(in);
  EXPECT_EQ(info.lineHandle, 0u);
  EXPECT_EQ(info.start, (TextPOS{1, 0, 3, 0}));
  EXPECT_EQ(info.end, (TextPOS{1, 2, 4, 1}));
  EXPECT_EQ(CompareTextPos(info.start, info.end), -1);
  EXPECT_EQ(CompareTextPos(TextPOS{1, 0, 3, 1}, TextPOS{1, 0, 3, 0}), 1);
  // Positions compare field by field from the first. The second field, 1, lies between 0 and 2, so
  // the position is inside the range although its offset 0 is less than the start's 3.
  EXPECT_EQ(CompareTextRange(TextPOS{1, 1, 0, 0}, info.start, info.end), 0);
}

}  // namespace
