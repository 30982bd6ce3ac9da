// Colour style references replaced in paragraph and style units (the authoring side).
#include <gtest/gtest.h>

#include <vector>

#include "text/formats.h"
#include "text/paragraph.h"
#include "text/token_stream.h"

namespace {

ColorRECORD Reference(uint32_t id) {
  ColorRECORD r;
  r.mode = kColorFormStyle;
  r.r = uint16_t(id);
  r.g = uint16_t(id >> 16);
  return r;
}

void Put(std::vector<uint16_t>& u, int which, const ColorRECORD& r) {
  uint16_t t[kMaxFormatTokenUnits];
  const size_t n = PutColorRecordTokens(t, which, r);
  u.insert(u.end(), t, t + n);
}

ColorRECORD TokenRecord(const uint16_t* token) { return ColorRecordFromWords(token + 3); }

}  // namespace

TEST(ReplaceColor, OnlyReferencesToTheStyleChangeInsideGroupsToo) {
  const uint32_t id = 0x00120034, other = 0x00120035;
  ColorRECORD next;
  next.mode = kColorFormBoth;
  next.r = 0x1000, next.g = 0x2000, next.b = 0x3000, next.c = 0x4000, next.k = 0x5000;
  ColorRECORD plain;
  plain.r = 0xFF00;  // a short RGB token: never a reference
  std::vector<uint16_t> u = {'A'};
  const size_t first = u.size();
  Put(u, 0, Reference(id));
  const size_t second = u.size();
  Put(u, 1, Reference(other));
  u.push_back('B');
  Put(u, 0, plain);
  u.insert(u.end(), {kGroupField, 1, 'C'});
  const size_t inGroup = u.size();
  Put(u, 2, Reference(id));
  u.push_back(kGroupEnd);
  u.push_back('D');
  ASSERT_EQ(u[first], kTokenColour);
  ASSERT_EQ(ValidateParagraphUnits(u.data(), 0, u.size()), ParaDAMAGE::kNone);
  std::vector<uint16_t> before = u;

  ParaGRAPH para;
  para.buffer = u;
  para.textLength = int32_t(u.size());
  EXPECT_EQ(para.ReplaceColor(id, next), 2);
  EXPECT_EQ(TokenRecord(&para.buffer[first]), next);
  EXPECT_EQ(TokenRecord(&para.buffer[inGroup]), next);
  EXPECT_EQ(TokenRecord(&para.buffer[second]), Reference(other));
  // Everything but the two records is as it was, and the paragraph is still well formed.
  for (size_t i = 0; i < u.size(); ++i) {
    const bool record = (i >= first + 3 && i < first + 11) || (i >= inGroup + 3 && i < inGroup + 11);
    if (!record) {
      EXPECT_EQ(para.buffer[i], before[i]) << i;
    }
  }
  EXPECT_EQ(ValidateParagraphUnits(para.buffer.data(), 0, para.buffer.size()), ParaDAMAGE::kNone);
  // The record is no reference any more: a second replacement finds nothing.
  EXPECT_EQ(para.ReplaceColor(id, next), 0);

  TextFORMAT style;
  Put(style.units, 0, Reference(other));
  EXPECT_EQ(style.ReplaceColor(other, next), 1);
  EXPECT_EQ(TokenRecord(style.units.data()), next);
  // A cut token ends the walk without reading past the units.
  std::vector<uint16_t> cut(before.begin(), before.begin() + ptrdiff_t(first + 6));
  EXPECT_EQ(ReplaceColorInUnits(cut.data(), cut.data() + cut.size(), id, next), 0);
}
