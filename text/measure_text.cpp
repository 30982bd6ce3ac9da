/*
 * Converts layout units to short decimal text and evaluates typed measures back into units.
 * Formatting tries ever more decimals until the text reads back to the same value, using the same
 * rounding as MeasureToUnits. The signed form reuses that result and edits it in the one shared
 * buffer, so a second call overwrites the first text. Parsing splits the text into signed terms,
 * works out each term's factors from left to right, converts the term and adds it to a 64-bit
 * total.
 */
#include "text/measure_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text/charset_driver.h"

namespace {

constexpr int kMaxDecimals = 4;
constexpr int64_t kFractionScale = 100000000;  // the fraction is held to 8 digits
// FormatMeasure tests its text with this rounding and MeasureToUnits applies it when reading, so
// the two must change together or a displayed value may come back as another.
constexpr double kReadBackRounding = 0.4;
constexpr uint32_t kPercentFlag = 2;
constexpr double kPercent = 0.01;

// A sign byte, then the digits.
char g_measureText[48];

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool StartsNumber(const char* p) { return IsDigit(p[0]) || (p[0] == '.' && IsDigit(p[1])); }

// Digits with an optional fraction and exponent, read up to `end`; the position after them.
const char* ReadNumber(const char* p, const char* end, double* out) {
  const char* start = p;
  while (p < end && IsDigit(*p)) ++p;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p)) ++p;
  }
  // An exponent is taken only when a digit follows: in "2em" the number ends after the 2.
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) ++q;
      p = q;
    }
  }
  *out = std::strtod(std::string(start, p).c_str(), nullptr);
  return p;
}

int64_t Power10(int n) {
  int64_t v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

}  // namespace

const char* FormatMeasure(int32_t value, double factor) {
  char* digits = g_measureText + 1;
  const size_t room = sizeof g_measureText - 1;
  const double v = double(value) * factor;
  const double whole = std::trunc(v);
  const int64_t n = int64_t(whole);
  const int64_t f = int64_t(std::trunc((v - whole) * double(kFractionScale)));
  for (int d = 0; d <= kMaxDecimals; ++d) {
    // Adds half of the last decimal kept, then carries into the integer: 12.996 at two decimals
    // becomes 13.001, whose fraction cuts to 0, so the text is "13".
    int64_t e = f + 5 * Power10(7 - d);
    int64_t integer = n;
    if (e >= kFractionScale) {
      e -= kFractionScale;
      integer = n + 1;
    }
    int len = std::snprintf(digits, room, "%lld", static_cast<long long>(integer));
    if (d >= 1) {
      const int64_t q = e / Power10(8 - d);
      if (q != 0) std::snprintf(digits + len, room - size_t(len), ".%0*lld", d, static_cast<long long>(q));
    }
    // Value 3 at factor 0.3937 is 1.1811: "1" reads back as 2, "1.2" as 3, so one decimal is
    // enough. A zero factor is kept out of the division.
    if (factor != 0 && int64_t(std::strtod(digits, nullptr) / factor + kReadBackRounding) == value) break;
  }
  return digits;
}

const char* FormatSignedMeasure(int32_t value, int32_t unit) {
  const bool negative = value < 0;
  const int64_t magnitude = negative ? -int64_t(value) : int64_t(value);
  const double factor = unit ? 100.0 / double(unit) : 0.0;
  FormatMeasure(int32_t(std::min<int64_t>(magnitude, INT32_MAX)), factor);
  char* digits = g_measureText + 1;
  // Extra decimals are cut, not rounded: "1.2345" becomes "1.23".
  if (char* point = std::strchr(digits, '.'); point && std::strlen(point + 1) > 2) point[3] = 0;
  if (!negative) return digits;
  g_measureText[0] = '-';
  return g_measureText;
}

int32_t MeasureToUnits(double number, int32_t unit) {
  if (unit == 0) return 0;
  const double v = std::trunc(number / (100.0 / double(unit)) + kReadBackRounding);
  // Written as a negated test so that NaN also enters here and does not reach the cast.
  if (!(v > double(INT32_MIN) && v < double(INT32_MAX))) return v > 0 ? INT32_MAX : INT32_MIN;
  return int32_t(v);
}

void EmptyUnitCallback(const char*, uint32_t*, int32_t*) {}

int32_t ParseMeasureExpression(const char* text, MeasureConvertFn convert, int32_t unit, MeasureUnitFn unitCallback) {
  if (!text) return 0;
  const std::string normal = NormalizeMultiByteText(text);
  const char* p = normal.c_str();
  const char* const end = p + normal.size();
  if (p == end) return 0;
  int64_t total = 0;
  bool negative = false;
  while (p < end) {
    int32_t termUnit = unit;
    // A second minus turns the sign back: "3--2" gives 5.
    if (*p == '-') {
      negative = !negative;
      ++p;
    }
    const char* termEnd = p;
    while (termEnd < end && *termEnd != '+' && *termEnd != '-') ++termEnd;
    if (!StartsNumber(p)) break;
    const std::string term(p, termEnd);  // the factor texts the callback sees end with the term
    uint32_t flags = 0;
    double value = 0;
    char op = 0;
    for (const char* q = p; q < termEnd;) {
      if (!StartsNumber(q)) break;
      unitCallback(term.c_str() + (q - p), &flags, &termUnit);
      double number = 0;
      ReadNumber(q, termEnd, &number);
      if (op == 0) value = number;
      else if (op == '*') value *= number;
      else if (number != 0) value /= number;
      const char* star = static_cast<const char*>(std::memchr(q, '*', size_t(termEnd - q)));
      const char* slash = static_cast<const char*>(std::memchr(q, '/', size_t(termEnd - q)));
      const char* next = !star ? slash : !slash ? star : std::min(star, slash);
      if (!next) break;
      op = *next;
      q = next + 1;
    }
    if (flags & kPercentFlag) value *= kPercent;
    const int64_t units = convert(value, termUnit);
    total += negative ? -units : units;
    if (termEnd >= end) break;
    negative = *termEnd == '-';
    p = termEnd + 1;
  }
  return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

int32_t ParseMeasure(const char* text, int32_t unit) {
  return ParseMeasureExpression(text, MeasureToUnits, unit, EmptyUnitCallback);
}
