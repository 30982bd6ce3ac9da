/*
 * Writes a number as 16-bit units in the style asked for. FormatNumberUnits settles the style and
 * adds the terminator, while Format picks among digit tables, Roman letters and single-character
 * numerals. A style that cannot show a number falls back to a wider one, ending in ordinary
 * digits, so some text always comes out. The inner writers neither terminate nor check room; they
 * rely on the caller's buffer having the stated capacity.
 */
#include "text/number_format.h"

namespace {

constexpr uint16_t kIdeographicDigits[10] = {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB,
                                             0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
constexpr uint16_t kFinancialDigits[10] = {0x96F6, 0x58F9, 0x8D30, 0x53C1, 0x8086,
                                           0x4F0D, 0x9646, 0x67D2, 0x634C, 0x7396};
constexpr uint16_t kTraditionalFinancialDigits[10] = {0x96F6, 0x58F9, 0x8CB3, 0x53C3, 0x8086,
                                                      0x4F0D, 0x9678, 0x67D2, 0x634C, 0x7396};
constexpr uint16_t kRomanNumeralUpper = 0x2160, kRomanNumeralLower = 0x2170;
constexpr uint16_t kEnclosedNumbers = 0xEE00;  // 112 codes per style, styles 10-21
constexpr int kEnclosedPerStyle = 112;
constexpr uint16_t kIdeographicComma = 0x3001;

// Digits of |number| through a digit table (null: "0"-"9"), a minus sign kept.
size_t Digits(uint16_t* out, int32_t number, const uint16_t* table, int fullWidthOffset) {
  // Widened first so that the smallest 32-bit number can be negated.
  int64_t v = number;
  size_t n = 0;
  if (v < 0) {
    out[n++] = '-';
    v = -v;
  }
  uint16_t reversed[12];
  size_t k = 0;
  do {
    const int d = int(v % 10);
    reversed[k++] = table ? table[d] : uint16_t('0' + d + fullWidthOffset);
    v /= 10;
  } while (v);
  while (k) out[n++] = reversed[--k];
  return n;
}

size_t Roman(uint16_t* out, int32_t number, bool upper) {
  // The third letter of a row is the unit of the next row up, which is what a 9 needs (IX, XC,
  // CM). The thousands row has one letter, so its digit must stay at 3 or less; Format ensures
  // this with its 3999 limit.
  static constexpr const char* kRows[2][4] = {{"IVX", "XLC", "CDM", "M"}, {"ivx", "xlc", "cdm", "m"}};
  const auto& rows = kRows[upper ? 0 : 1];
  size_t n = 0;
  n += FormatRomanDigit(out + n, rows[3], number / 1000);
  n += FormatRomanDigit(out + n, rows[2], number / 100 % 10);
  n += FormatRomanDigit(out + n, rows[1], number / 10 % 10);
  n += FormatRomanDigit(out + n, rows[0], number % 10);
  return n;
}

size_t Format(uint16_t* out, int32_t number, int style) {
  switch (style) {
    case 1: return Digits(out, number, nullptr, 0xFF10 - '0');
    case 2: return Digits(out, number, kIdeographicDigits, 0);
    case 3:
    case 8: return Digits(out, number, kFinancialDigits, 0);
    case 9: return Digits(out, number, kTraditionalFinancialDigits, 0);
    case 4:
    case 5:
      if (number >= 1 && number <= 12) {
        out[0] = uint16_t((style == 4 ? kRomanNumeralUpper : kRomanNumeralLower) + number - 1);
        return 1;
      }
      // Beyond 12 there is no single numeral character, so style 4 goes on to 6 and style 5 to 7.
      return Format(out, number, style + 2);
    case 6:
    case 7:
      if (number >= 1 && number <= 3999) return Roman(out, number, style == 6);
      return Digits(out, number, nullptr, 0);
    default: break;
  }
  if (style < 10 || style > 21) return Digits(out, number, nullptr, 0);
  if (number >= 0 && number <= 99) {
    // Style 12 with number 7 gives 0xEE00 + 2 * 112 + 7 = 0xEEE7.
    out[0] = uint16_t(kEnclosedNumbers + (style - 10) * kEnclosedPerStyle + number);
    return 1;
  }
  size_t n = Digits(out, number, style <= 16 ? nullptr : kIdeographicDigits, 0);
  if (style == 15) out[n++] = '.';
  if (style == 16 || style == 20) out[n++] = kIdeographicComma;
  return n;
}

}  // namespace

// On "XLC" an 8 gives LXXX and a 9 gives XC. A 0 writes nothing, which is how 1005 becomes MV.
size_t FormatRomanDigit(uint16_t* out, const char* row, int digit) {
  size_t n = 0;
  if (digit == 9) {
    out[n++] = uint8_t(row[0]);
    out[n++] = uint8_t(row[2]);
  } else if (digit >= 5) {
    out[n++] = uint8_t(row[1]);
    for (int i = 5; i < digit; ++i) out[n++] = uint8_t(row[0]);
  } else if (digit == 4) {
    out[n++] = uint8_t(row[0]);
    out[n++] = uint8_t(row[1]);
  } else {
    for (int i = 0; i < digit; ++i) out[n++] = uint8_t(row[0]);
  }
  return n;
}

size_t FormatNumberUnits(uint16_t* out, int32_t number, int style) {
  if (style < 0 || style >= kNumberStyles) style = 0;
  const size_t n = Format(out, number, style);
  out[n] = 0;
  return n;
}
