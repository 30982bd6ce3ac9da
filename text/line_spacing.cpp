// The spacing record of a pair of neighbours, its sums over a line, and how a line's slack is
// shared out over the record's levels.

#include <algorithm>

#include "text/line_break.h"

namespace {

constexpr int32_t kUnitFactor = 0x4000;  // 1.0 in 2.14
// Share divides slack in proportion to these weights, so within one weight entry a gap of pair
// kind 1 gets a quarter of what any other gap gets.
constexpr int32_t kFirstKindWeight = 192, kOtherKindWeight = 768;
constexpr int kSpaceKind = 3;
constexpr int kLanguageLimitTable = 7;

int32_t MulFix14(int64_t a, int64_t b) { return int32_t((a * b) >> 14); }

// Classes above 22 count as ideographs for the pair tables.
uint8_t PairClass(uint8_t c) {
  c = ClassOf(c);
  return c > kClassWideExclamation ? uint8_t(kClassIdeograph) : c;
}

// Overhangs of an annotation wider than its base: the spacing cannot go below what the two
// overhangs reach into the gap, unless a neighbour has a blank of its own to take them.
void FitOverhangs(SpacingRECORD& r, const MeasuredITEM& a, const MeasuredITEM& b) {
  int32_t right = std::max(a.rightOverhang, 0);
  if (IsOverhangClass(b.cls)) right = std::max(right - a.annotationSize, 0);
  int32_t left = std::max(b.leftOverhang, 0);
  if (IsOverhangClass(a.cls)) left = std::max(left - b.annotationSize, 0);
  const int32_t f = right + left;
  if (f <= 0) return;
  int32_t least = r[0];
  for (size_t i = kFirstShrink; i < kFirstShrink + kSpacingLevels; ++i) least += r[i];
  if (least >= f) return;
  // With r[0] 10, shrink adding up to -8 and f 5, the least is 2: 3 of the shrink is given back
  // and the gap can still close from 10 to 5.
  if (f < r[0]) {
    // shrink may only go down to f: cut it from the last level back
    int32_t excess = f - least;
    for (size_t i = kFirstShrink + kSpacingLevels; i-- > kFirstShrink && excess > 0;) {
      const int32_t take = std::min(excess, -r[i]);
      r[i] += take;
      excess -= take;
    }
    return;
  }
  // the spacing becomes f; stretch pays for the rise from the last level back
  int32_t need = f - r[0], stretch = 0;
  for (size_t i = kFirstStretch; i < kFirstStretch + kSpacingLevels; ++i) stretch += r[i];
  // Raising r[0] while taking the same amount from stretch keeps the fully stretched gap as wide
  // as before: r[0] 4 with stretch 9 and f 10 becomes 10 with stretch 3. When stretch cannot pay
  // for the whole rise, none is left.
  if (stretch < need) {
    for (size_t i = kFirstStretch; i < kFirstStretch + kSpacingLevels; ++i) r[i] = 0;
  } else {
    for (size_t i = kFirstStretch + kSpacingLevels; i-- > kFirstStretch && need > 0;) {
      const int32_t take = std::min(need, r[i]);
      r[i] -= take;
      need -= take;
    }
  }
  r[0] = f;
  for (size_t i = kFirstShrink; i < kFirstShrink + kSpacingLevels; ++i) r[i] = 0;
}

}  // namespace

// Fills the record for the gap between a and b: entry 0 is the natural gap, and each shrink entry
// has its stretch partner five places later. ChooseDistributionLevel uses up the levels in
// ascending order, so the entry a value is stored in decides how early it gives way. A pair with a
// fill or without a spacing kind keeps an all-zero record, weights included.
void AdjacentRunSpacing(SpacingRECORD* out, const ParaFORMAT& f, int table, int32_t s, const MeasuredITEM& a,
                        const MeasuredITEM& b) {
  SpacingRECORD& r = *out;
  r.fill(0);
  const uint8_t ca = ClassOf(a.cls), cb = ClassOf(b.cls);
  if (ca == kClassFill || cb == kClassFill) return;
  const int k = PairSpacingKind(a.cls, b.cls);
  if (k == kNoSpacingKind || k < 0 || k >= int(kSpacingKinds)) return;
  const size_t kk = size_t(k);
  r[0] = MulFix14(s, f.Spacing[kk]);
  // Kind 2 is stored one level before the other kinds, so its gaps give way before theirs.
  if (k == 2) {
    r[4] = MulFix14(s, f.SpacingLow[kk]);
    r[9] = MulFix14(s, f.SpacingHigh[kk]);
  } else {
    r[5] = MulFix14(s, f.SpacingLow[kk]);
    r[10] = MulFix14(s, f.SpacingHigh[kk]);
  }
  // AddSpacingRecord adds the advance itself, so only the difference from a factor of 1.0 goes in
  // here: an advance of 400 at factor 1.25 adds 100.
  if (ca == kClassSpace) {
    // a space is measured at its advance; its spacing factor, shrink and stretch act after it
    r[0] += MulFix14(a.advance, f.Spacing[kSpaceKind] - kUnitFactor);
    r[1] = MulFix14(a.advance, f.SpacingLow[kSpaceKind]);
    r[6] = MulFix14(a.advance, f.SpacingHigh[kSpaceKind]);
  }
  if (table > 2) {
    const int adjust = table >= 4 ? LanguageAdjustment(table, a.cls, b.cls) : 0;
    // Adjustments count sixteenths of s. With s 1600 and an adjustment of 4 the gap grows by 400
    // and r[3] is -400, so shrinking can take back just what was added; a limit of 8 then lets
    // r[8] stretch by another 400.
    const int32_t g = int32_t(int64_t(s) * adjust / 16);
    r[3] = -g;
    r[0] += g;
    const int limit = LanguageAdjustment(kLanguageLimitTable, a.cls, b.cls);
    if (limit > adjust) r[8] = int32_t(int64_t(s) * (limit - adjust) / 16);
    // A quarter of s moves to the level before, with the totals unchanged, so a gap beside a
    // middle dot gives up that part sooner: with s 1600, r[3] of -400 becomes 0 and r[2] becomes
    // -400.
    if (ca == kClassMiddleDot || cb == kClassMiddleDot) {
      const int32_t q = s / 4;
      if (r[3] != 0) {
        r[3] += q;
        r[2] = -q;
      }
      if (r[8] != 0) {
        r[8] -= q;
        r[7] = q;
      }
    }
  }
  // The natural gap may pull b back over at most half of a's advance. FitOverhangs comes after
  // this and can only raise r[0], so the bound still holds.
  r[0] = std::max(r[0], -a.advance / 2);
  FitOverhangs(r, a, b);
  const int32_t weight = k == 1 ? kFirstKindWeight : kOtherKindWeight;
  // One of the two weights is set, not both. ChooseDistributionLevel turns to second weights only
  // when the line has no first weights.
  if (BreakTableEntry(PairClass(a.cls), PairClass(b.cls)) & kBreakFirstWeight)
    r[kFirstWeight] = weight;
  else
    r[kSecondWeight] = weight;
}

int32_t PairSpacingWithMin(int32_t* minimum, const ParaFORMAT& f, int table, int32_t s, int32_t previousAdvance,
                           uint8_t left, uint8_t right) {
  MeasuredITEM a, b;
  a.cls = left;
  a.advance = previousAdvance;
  b.cls = right;
  SpacingRECORD r;
  AdjacentRunSpacing(&r, f, table, s, a, b);
  int64_t least = r[0];
  for (size_t i = kFirstShrink; i < kFirstShrink + kSpacingLevels; ++i) least += r[i];
  if (minimum) *minimum = int32_t(std::clamp<int64_t>(least, INT32_MIN / 2, INT32_MAX / 2));
  return r[0];
}

int32_t AddSpacingRecord(SpacingRECORD* sums, const SpacingRECORD& pair, int32_t advance) {
  // Damaged items may measure anything: the sums stay inside 32 bits.
  auto add = [](int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN / 2, INT32_MAX / 2)); };
  for (size_t i = 0; i < kSpacingValues; ++i) (*sums)[i] = add((*sums)[i], pair[i]);
  (*sums)[0] = add((*sums)[0], advance);
  return (*sums)[0];
}

// Finds the level at which the line's slack runs out and rewrites slack to what that level must
// share, with levelTotal as the sum to share it over. LineJUSTIFY::Before then uses the levels
// below it in full. Without fills, slack 50 over stretch sums 30 and 40 gives level 1, slack 20
// and total 40.
int ChooseDistributionLevel(const SpacingRECORD& s, int32_t* slack, int32_t* levelTotal) {
  const int32_t d = *slack;
  int64_t total = 0;
  if (d >= 0) {
    if (s[kFillCount] != 0) {
      *levelTotal = s[kFillCount];
      return kLevelFill;
    }
    for (size_t i = 0; i < kSpacingLevels; ++i) {
      const int64_t before = total;
      total += s[kFirstStretch + i];
      if (total >= d) {
        *slack = int32_t(d - before);
        *levelTotal = s[kFirstStretch + i];
        return int(i);
      }
    }
    *slack = int32_t(d - total);
    if (s[kFirstWeight] != 0) {
      *levelTotal = s[kFirstWeight];
      return kLevelFirstWeight;
    }
    if (s[kSecondWeight] != 0) {
      *levelTotal = s[kSecondWeight];
      return kLevelSecondWeight;
    }
    *levelTotal = 0;
    return kLevelFill;
  }
  for (size_t i = 0; i < kSpacingLevels; ++i) {
    const int64_t before = total;
    total += s[kFirstShrink + i];
    if (total <= d) {
      *slack = int32_t(d - before);
      *levelTotal = s[kFirstShrink + i];
      return kLevelFirstShrink + int(i);
    }
  }
  *levelTotal = 0;
  // Even full shrink cannot absorb the overrun: slack stays as it came in, and Before gives 0 at
  // this level.
  return kLevelNoShrink;
}

LineJUSTIFY::LineJUSTIFY(uint8_t alignment, int32_t slack, int32_t levelTotal)
    : active_((alignment & 0x0F) == 2), level_(alignment >> 4), amount_(slack), weight_(levelTotal) {}

// Takes this gap's part of the amount still left over the weight still left, so the last gap makes
// up for rounding: 10 over three gaps of weight 1 gives 3, 3 and 4. Each gap of the line must
// therefore be asked for exactly once.
int32_t LineJUSTIFY::Share(int32_t n) {
  if (weight_ == 0 || n == 0) return 0;
  const int32_t share = int32_t(amount_ * n / weight_);
  amount_ -= share;
  weight_ -= n;
  return share;
}

int32_t LineJUSTIFY::Before(const SpacingRECORD& w) {
  if (!active_) return 0;
  int64_t fixed = 0;
  // Levels below the chosen one are used in full. With level 1, slack 20 and total 40, a gap with
  // stretch 6 and 8 gets 6 + 20 * 8 / 40 = 10.
  if (level_ < kLevelFill) {
    for (int i = 0; i < level_; ++i) fixed += w[kFirstStretch + size_t(i)];
    return int32_t(fixed + Share(w[kFirstStretch + size_t(level_)]));
  }
  if (level_ == kLevelFirstWeight || level_ == kLevelSecondWeight) {
    for (size_t i = kFirstStretch; i < kFirstStretch + kSpacingLevels; ++i) fixed += w[i];
    return int32_t(fixed + Share(w[level_ == kLevelFirstWeight ? kFirstWeight : kSecondWeight]));
  }
  if (level_ >= kLevelFirstShrink && level_ < kLevelNoShrink) {
    const int n = level_ - kLevelFirstShrink;
    for (int i = 0; i < n; ++i) fixed += w[kFirstShrink + size_t(i)];
    return int32_t(fixed + Share(w[kFirstShrink + size_t(n)]));
  }
  return 0;  // fills, or nothing to share
}

// Each fill weighs 1, as the level total is then the number of fills.
int32_t LineJUSTIFY::Fill() { return active_ && level_ == kLevelFill ? Share(1) : 0; }

int32_t PunctuationSqueeze(uint8_t cls, int32_t advance, int table, bool nothingFollows) {
  if (ClassOf(cls) != kClassFullStop) return 0;
  if (table >= 4) return advance / 2;
  if (table == 3 && nothingFollows) return -advance / 2;
  return 0;
}

namespace {
AnnotationMeasureFN g_annotationMeasure = nullptr;
PhoneticLookupFN g_phoneticLookup = nullptr;
constexpr uint32_t kFirstIdeograph = 0x4E00, kLastIdeograph = 0x9FA5;
constexpr uint8_t kPinyin = 1;
}  // namespace

void SetAnnotationMeasure(AnnotationMeasureFN measure) { g_annotationMeasure = measure; }
void SetPhoneticLookup(PhoneticLookupFN lookup) { g_phoneticLookup = lookup; }

int32_t MeasureAnnotationHook(const TypesetSTATUS& state, const AnnotationSTATE& annotation, MeasuredITEM* item) {
  return g_annotationMeasure && annotation.Pending() ? g_annotationMeasure(state, annotation, item) : 0;
}

uint8_t ApplyAutomaticAnnotation(AnnotationSTATE* a, uint8_t k, const uint16_t* p, const uint16_t* text,
                                 const uint16_t* end) {
  const uint32_t u = *p;
  const bool ideograph = u >= kFirstIdeograph && u <= kLastIdeograph;
  if (a->kind == 0 && !a->HasTexts() && k != 0) {
    if (ideograph) {
      a->kind = k;
      a->code = k == kPinyin && g_phoneticLookup ? g_phoneticLookup(p, text, end) : 0;
    } else if (u > 0x2FFF || (u >= 0x2010 && u <= 0x20FF)) {
      a->kind = k;
      a->code = 0;
    }
  }
  // The pinyin kind counts as annotated only on an ideograph, whereas texts of its own count on
  // any character.
  return (a->kind == kPinyin && ideograph) || a->HasTexts() ? kClassAnnotated : 0;
}

int32_t ClassPairSpacing(const SpacingVALUES& v, uint8_t left, uint8_t right, int table, int32_t widthSize) {
  const int k = PairSpacingKind(left, right);
  if (k == kNoSpacingKind || k < 0 || k >= int(kSpacingKinds)) return 0;
  int32_t s = v[size_t(k)];
  if (table >= 4) s += int32_t(int64_t(widthSize) * LanguageAdjustment(table, left, right) / 16);
  return s;
}

int32_t ClassPairSpacingFixed(int32_t factor, const SpacingVALUES& v, uint8_t left, uint8_t right, int table) {
  // This is 1.0 in 2.14 divided by 16, so a table adjustment of 4 adds 0.25 to the factor.
  constexpr int32_t kPerSixteenth = 1024;
  const int k = PairSpacingKind(left, right);
  if (k == kNoSpacingKind || k < 0 || k >= int(kSpacingKinds)) return 0;
  int64_t f = v[size_t(k)];
  if (table >= 4) f += int64_t(LanguageAdjustment(table, left, right)) * kPerSixteenth;
  return MulFix14(factor, f);
}

int32_t MeasureTextUnits(const uint16_t* p, const uint16_t* end, const TextATTRIBUTES& a, const SpacingVALUES& v,
                         bool kerning, uint32_t options, int table, int32_t* tightPairs) {
  constexpr uint16_t kSpace = 32;
  int64_t width = 0;
  uint8_t prevClass = 0;
  uint16_t prev = 0;
  int32_t prevAdvance = 0, tight = 0;
  for (; p && p < end && *p >= kSpace; ++p) {
    const uint8_t cls = CharClassOf(*p, options);
    int32_t advance = GetCharAdvance(*p, &a);
    if (*p == kSpace) advance = MulFix14(advance, v[kSpaceKind]);
    // prev is 0 only before the first unit, as the loop stops at anything below a space.
    if (prev) {
      width += ClassPairSpacing(v, prevClass, cls, table, a.charWidth);
      const int k = PairSpacingKind(prevClass, cls);
      if (k == 0 || k == 2) ++tight;
      if (kerning && prev > kSpace && *p > kSpace) width += GetKerningPair(prev, *p, &a);
    }
    width += advance;
    prev = *p;
    prevClass = cls;
    prevAdvance = advance;
  }
  if (prev) width += PunctuationSqueeze(prevClass, prevAdvance, table, true);
  if (tightPairs) *tightPairs = tight;
  return int32_t(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

// The offset goes on before scaling: a value of 90 with offset 10 at factor 0.5 gives 50.
void ScaleMetricBlock(int32_t out[5], const int32_t values[5], int32_t factor, int32_t offset) {
  for (int i = 0; i < 5; ++i) out[i] = MulFix14(int64_t(values[i]) + offset, factor);
}
