/*
 * Checks the three-operand raster operations, in which an 8-bit code is the truth table for
 * pattern, source and destination bits. A bit-by-bit reading of the table is the reference for
 * Rop3Apply on whole words. Formulas evaluated on the operand masks give the index expected from
 * each full code. The routine selected for a code must then produce the same row of pixels as the
 * generic one.
 */
#include "platform/gdi/rop3.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

using platform::Pixel32;

// Bit b of the result, read straight from the code's truth table.
uint32_t TruthTableResult(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int b = 0; b < 32; ++b) {
    // The three bits form the index of a table bit: pattern 1, source 0, destination 1 gives 5. In
    // 0xCC bits 2, 3, 6 and 7 are set, just those with a source bit of 1, so that code copies the
    // source.
    const unsigned pb = (p >> b) & 1, sb = (s >> b) & 1, db = (d >> b) & 1;
    r |= uint32_t((code >> ((pb << 2) | (sb << 1) | db)) & 1) << b;
  }
  return r;
}

TEST(Rop3, EveryCodeFollowsItsTruthTable) {
  std::mt19937 rng(1234);
  for (int code = 0; code < 256; ++code) {
    // The three classic operand masks cover all eight operand combinations in one word.
    EXPECT_EQ(platform::Rop3Apply(uint8_t(code), 0xF0F0F0F0, 0xCCCCCCCC, 0xAAAAAAAA) & 0xFF, uint32_t(code));
    for (int k = 0; k < 64; ++k) {
      const uint32_t p = rng(), s = rng(), d = rng();
      ASSERT_EQ(platform::Rop3Apply(uint8_t(code), p, s, d), TruthTableResult(uint8_t(code), p, s, d))
          << "code " << code;
    }
  }
}

// Evaluates an operation in the reverse Polish notation used to name raster operations
// (operands D, S, P, 0, 1; a and, o or, x xor, n not).
uint8_t EvaluateFormula(const std::string& rpn) {
  // Each operand is pushed as its column of the truth table, so the value left at the end is the
  // code. For SDna, CC is pushed, then AA, which n turns to 55, and CC and 55 give 44.
  std::vector<uint8_t> stack;
  for (char c : rpn) {
    switch (c) {
      case 'D': stack.push_back(0xAA); break;
      case 'S': stack.push_back(0xCC); break;
      case 'P': stack.push_back(0xF0); break;
      case '0': stack.push_back(0x00); break;
      case '1': stack.push_back(0xFF); break;
      case 'n': stack.back() = uint8_t(~stack.back()); break;
      default: {
        // Needs two values on the stack. Their order does not matter, as and, or and xor are
        // symmetric. Any letter not handled above or named in the choice below is taken as xor.
        const uint8_t b = stack.back();
        stack.pop_back();
        const uint8_t a = stack.back();
        stack.back() = c == 'a' ? a & b : c == 'o' ? a | b : uint8_t(a ^ b);
      }
    }
  }
  return stack.back();
}

// A full 32-bit code with its formula. Rop3Index must pick out the table byte: 0x00A50065 gives
// A5, the value of PDxn.
struct NamedRop {
  DWORD code;
  const char* formula;
};

// The named codes of the interface and those the drawing code passes.
constexpr NamedRop kNamedRops[] = {
    {SRCCOPY, "S"},          {SRCPAINT, "DSo"},       {SRCAND, "DSa"},        {SRCINVERT, "DSx"},
    {SRCERASE, "SDna"},      {NOTSRCCOPY, "Sn"},      {NOTSRCERASE, "DSon"},  {MERGECOPY, "PSa"},
    {MERGEPAINT, "DSno"},    {PATCOPY, "P"},          {PATPAINT, "DPSnoo"},   {PATINVERT, "DPx"},
    {DSTINVERT, "Dn"},       {BLACKNESS, "0"},        {WHITENESS, "1"},       {0x00A50065, "PDxn"},
    {0x00A000C9, "DPa"},     {0x00FA0089, "DPo"},     {0x000F0001, "Pn"},     {0x000A0329, "DPna"},
    {0x00AF0229, "DPno"},    {0x00A90189, "DPSoxn"},  {0x00A803A9, "DPSoa"},  {0x00BA0B09, "DPSnao"},
    {0x00B8074A, "PSDPxax"}, {0x00F3022A, "PSno"},    {0x005601A9, "DPSox"},  {0x00020C89, "DPSona"},
    {0x00FB0A09, "DPSnoo"},  {0x00990066, "DSxn"},    {0x00220326, "DSna"},   {0x00A60706, "DSPnax"},
    {0x00AC0744, "SPDSxax"}, {0x00E20746, "DSPDxax"},
};

TEST(Rop3, NamedCodesCarryTheTruthTableOfTheirFormula) {
  for (const NamedRop& r : kNamedRops)
    EXPECT_EQ(platform::Rop3Index(r.code), EvaluateFormula(r.formula)) << r.formula;
}

// An operand counts as read when the table depends on it. SRCCOPY, CC, has equal upper and lower
// halves, so the pattern has no effect; B8 depends on both pattern and source.
TEST(Rop3, KnowsWhichOperandsAnOperationReads) {
  EXPECT_FALSE(platform::Rop3UsesSource(platform::Rop3Index(PATCOPY)));
  EXPECT_TRUE(platform::Rop3UsesPattern(platform::Rop3Index(PATCOPY)));
  EXPECT_TRUE(platform::Rop3UsesSource(platform::Rop3Index(SRCCOPY)));
  EXPECT_FALSE(platform::Rop3UsesPattern(platform::Rop3Index(SRCCOPY)));
  EXPECT_FALSE(platform::Rop3UsesSource(platform::Rop3Index(DSTINVERT)));
  EXPECT_FALSE(platform::Rop3UsesPattern(platform::Rop3Index(DSTINVERT)));
  EXPECT_TRUE(platform::Rop3UsesSource(platform::Rop3Index(0x00B8074A)));
  EXPECT_TRUE(platform::Rop3UsesPattern(platform::Rop3Index(0x00B8074A)));
}

TEST(Rop3, EveryRowRoutineMatchesTheGenericOne) {
  std::mt19937 rng(99);
  for (int code = 0; code < 256; ++code) {
    // The lengths fall below, on and beyond the eight pixels of a pattern, and 33 leaves one pixel
    // over after four full repeats.
    for (int length : {1, 7, 8, 33}) {
      for (bool solid : {false, true}) {
        std::vector<Pixel32> src(static_cast<size_t>(length)), a(static_cast<size_t>(length)), b;
        Pixel32 pattern[8];
        for (Pixel32& p : pattern) p = rng() & 0xFFFFFF;
        // Makes all eight pattern pixels equal, so routines are tried with a single colour as well
        // as with a varied pattern.
        if (solid)
          for (Pixel32& p : pattern) p = pattern[0];
        for (int i = 0; i < length; ++i) {
          src[size_t(i)] = rng() & 0xFFFFFF;
          a[size_t(i)] = rng() & 0xFFFFFF;
        }
        // The rows are changed in place, so both routines must start from the same destination.
        b = a;
        // Starts at any of the eight pattern positions, so the wrap back to the first is tried
        // even in short rows.
        const int phase = int(rng() & 7);
        platform::SelectRop3Row(uint8_t(code))(uint8_t(code), a.data(), src.data(), pattern, phase, length);
        platform::Rop3RowGeneric(uint8_t(code), b.data(), src.data(), pattern, phase, length);
        ASSERT_EQ(a, b) << "code " << code << " length " << length;
      }
    }
  }
}

}  // namespace
