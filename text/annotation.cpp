// The annotation of a character and its measure.
#include "text/annotation.h"

#include <algorithm>
#include <climits>

#include "graphics/gdi/vectorfont.h"
#include "text/line_break.h"
#include "text/phonetic_code.h"
#include "text/phonetic_table.h"
#include "text/token_stream.h"

namespace {

constexpr uint16_t kSubKindFirstText = 256, kSubKindSecondText = 257;
constexpr uint16_t kSubKindPlacement = 32, kSubKindLastPlacement = 40;
constexpr int32_t kOneAndHalf = 0x6000;  // 1.5 in 2.14: bopomofo is set half as large again
constexpr uint16_t kUnitSpace = 32;

// Product of a length and a 2.14 factor (0x4000 is 1.0), taken in 64 bits so that it cannot
// overflow before the shift: 24 by 0x6000 gives 36. The shift rounds down, so a small size can
// become 0.
int32_t MulFix14(int64_t a, int64_t b) { return int32_t((a * b) >> 14); }

// Automatic annotation reaches characters of these ranges beside the ideographs (with no code).
bool AutoAnnotatedNonIdeograph(uint32_t c) { return c > 0x2FFF || (c >= 0x2010 && c <= 0x20FF); }

// `p` is the unit that opens the group and `close` the one that ends it. The texts are kept as
// pointers into the caller's units, so the reading must not outlive them. A later text of the same
// sub kind replaces the earlier one, while placements add up.
void ReadAnnotationGroup(const uint16_t* p, const uint16_t* close, AnnotationREADING* a) {
  if (close - p < 2) return;
  const uint16_t sub = p[1];
  if (sub == kSubKindFirstText || sub == kSubKindSecondText) {
    const int which = sub - kSubKindFirstText;
    a->text[which] = p + 2;
    a->textLength[which] = int32_t(close - (p + 2));
  } else if (sub >= kSubKindPlacement && sub <= kSubKindLastPlacement) {
    // One bit for each placement, counted from 32: sub kind 35 sets bit 3.
    a->placement |= 1u << (sub - kSubKindPlacement);
  }
}

}  // namespace

// Explicit tokens before the character go first; the format's automatic annotation fills in only
// where they set no kind. Group texts and placements stay in the result either way.
AnnotationREADING ReadAnnotationState(const uint16_t* at, const uint16_t* text, const uint16_t* end,
                                    const TypesetSTATUS& state, bool allCodes) {
  AnnotationREADING a;
  if (!at || !text || at < text || at >= end) return a;
  // The tokens standing right before the character, read forward as composition meets them.
  const uint16_t* run = SkipTokensBack(at, text);
  bool explicitKind = false;
  for (const uint16_t* p = run ? run : at; p < at;) {
    const uint16_t* next = TextTokenEnd(p, at);
    if (!next) break;
    if (*p == kTokenPhonetic && next - p == 4) {
      // The range is tested on the full 16 bits before narrowing, or a unit such as 0x0101 would
      // pass as kind 1. The last phonetic token counts, and one that ends up as kind none lets the
      // automatic annotation back in.
      a.kind = uint8_t(p[1] <= kAnnotationTableBelow ? p[1] : uint16_t(kAnnotationNone));
      a.code = p[2];
      explicitKind = a.kind != kAnnotationNone;
    } else if (*p == kGroupAnnotation) {
      // `next - 1` is the closing unit, which keeps it out of the annotation's text.
      ReadAnnotationGroup(p, next - 1, &a);
    }
    p = next;
  }
  if (explicitKind) return a;
  const uint8_t automatic = state.current.format.AutoAnnotation;
  if (automatic == kAnnotationNone || automatic > kAnnotationTableBelow) return a;
  const uint16_t c = *at;
  // A kind without a code still makes MeasureAnnotation reserve its space, so such characters take
  // the same room as their annotated neighbours.
  if (!IsTableIdeograph(c)) {
    if (AutoAnnotatedNonIdeograph(c)) a.kind = automatic;
    return a;
  }
  a.kind = automatic;
  // Pinyin needs its code in every case, since its width depends on the letters; the other kinds
  // get one only with `allCodes`. The comparison relies on the phonetic kinds being numbered
  // before the table kinds.
  if (automatic == kAnnotationPinyin || (allCodes && automatic <= kAnnotationBopomofoAbove))
    a.code = LookupPhoneticInContext(at, text, end);
  else if (allCodes)
    a.code = LookupPhoneticTable(c, automatic);
  return a;
}

namespace {

// The annotation fonts (the text's own where the format names none) at size × factor.
TextATTRIBUTES AnnotationAttributes(const TypesetSTATUS& state, int32_t factor) {
  const ParaFORMAT& f = state.current.format;
  TextATTRIBUTES a;
  // At least 1, as a small size times the factor can round down to 0.
  a.charHeight = std::max(MulFix14(state.size, factor), 1);
  a.charWidth = std::max(MulFix14(state.widthSize, factor), 1);
  a.fontId = f.AnnotationCjkFont ? f.AnnotationCjkFont : state.cjkFont;
  a.fontStyle = f.AnnotationWesternFont ? f.AnnotationWesternFont : state.westernFont;
  return a;
}

// Annotations space their letters by kind only: a quarter of their width for kind 2, the
// format's space factor, nothing else and no language adjustment.
SpacingVALUES AnnotationSpacing(const ParaFORMAT& f, int32_t width) { return {0, 0, width / 4, f.Spacing[3], 0}; }

bool AnnotationKerning(const ParaFORMAT& f) { return (f.EffectFlags & 1) != 0; }

}  // namespace

// Uses the same attributes, spacing, kerning and class options as AnnotationTextPositions; change
// them in both, or the measured width no longer fits the placed letters.
int32_t MeasureAnnotationText(const uint16_t* units, int32_t count, const TypesetSTATUS& state, int32_t factor) {
  if (!units || count <= 0) return 0;
  const ParaFORMAT& f = state.current.format;
  const TextATTRIBUTES a = AnnotationAttributes(state, factor);
  return MeasureTextUnits(units, units + count, a, AnnotationSpacing(f, a.charWidth), AnnotationKerning(f),
                          ClassOptionWord(f.LayoutFlags), 0);
}

// `positions` needs room for `count` entries and gets the pen position at which each unit starts.
// Advances of 10, 12 and 8 without spacing or kerning give 0, 10, 22 and the return value 30.
int32_t AnnotationTextPositions(int32_t* positions, const uint16_t* units, int32_t count, const TypesetSTATUS& state,
                                int32_t factor) {
  if (!units || count <= 0) return 0;
  constexpr uint16_t kFirstLetter = 32;
  const ParaFORMAT& f = state.current.format;
  const TextATTRIBUTES a = AnnotationAttributes(state, factor);
  const SpacingVALUES v = AnnotationSpacing(f, a.charWidth);
  const bool kerning = AnnotationKerning(f);
  const uint32_t options = ClassOptionWord(f.LayoutFlags);
  int64_t pen = 0;
  uint16_t previous = 0;
  uint8_t previousClass = 0;
  int32_t i = 0;
  // the same walk as measuring: it ends at the first unit below the letters
  for (; i < count && units[i] >= kFirstLetter; ++i) {
    const uint16_t u = units[i];
    const uint8_t cls = CharClassOf(u, options);
    // 0 stands for "no letter yet"; the walk stops below 32, so no real unit can be mistaken for
    // it.
    if (previous) {
      pen += ClassPairSpacing(v, previousClass, cls, 0, a.charWidth);
      if (kerning && previous > kUnitSpace && u > kUnitSpace) pen += GetKerningPair(previous, u, &a);
    }
    positions[i] = int32_t(pen);
    int32_t advance = GetCharAdvance(u, &a);
    if (u == kUnitSpace) advance = MulFix14(advance, v[3]);
    pen += advance;
    previous = u;
    previousClass = cls;
  }
  // Units from the stop on all sit at the end of the text, so that no entry is left unset.
  for (int32_t j = i; j < count; ++j) positions[j] = int32_t(pen);
  return int32_t(std::clamp<int64_t>(pen, INT32_MIN, INT32_MAX));
}

// Returns where the text starts, counted from the base's left edge; negative when a wider text
// hangs out to the left. Only the spreading alignments change `positions`.
int32_t SpreadAnnotationText(int32_t* positions, int32_t count, int32_t width, int32_t base, uint8_t align) {
  const int32_t excess = base - width;
  switch (align) {
    case 1: return 0;                     // from the base's left (a wider text overhangs right)
    case 3: return excess;                // to the base's right
    case 2: return excess / 2;
    case 0:
    case 4:
    case 5:
      if (excess > 0 && count > 1) {
        // the excess shared out between the letters: the text spans the base
        for (int32_t i = 1; i < count; ++i) positions[i] += int32_t(int64_t(excess) * i / (count - 1));
        return 0;
      }
      return excess / 2;
    default: return excess / 2;
  }
}

// Returns what the item must widen by and leaves `item->advance` alone, so adding it is up to the
// caller.
int32_t MeasureAnnotation(const AnnotationREADING& an, const TypesetSTATUS& state, AnnotationITEM* item) {
  const ParaFORMAT& f = state.current.format;
  const int32_t size = state.size;
  const bool vertical = (state.layoutFlags & 1) != 0;
  int32_t width = 0;    // W, the annotation's width
  int32_t added = 0;    // what the item widens by
  int32_t above = 0, below = 0;
  int32_t annotationSize = 0;
  switch (an.kind) {
    case kAnnotationPinyin:
      if (an.code) {
        uint16_t units[kMaxPinyinLetters + 1];
        const int n = PhoneticToPinyin(units, an.code);
        width = MeasureAnnotationText(units, n, state, f.PinyinSize);
      }
      above = MulFix14(size, f.PinyinSize + f.AnnotationGap);
      annotationSize = MulFix14(size, f.PinyinSize);
      break;
    case kAnnotationBopomofoBeside:
    case kAnnotationBopomofoAbove: {
      // With size 40 and BopomofoSize 0x2000 the factor is 0x3000: the letters are of size 20 but
      // take up 30, plus the gap.
      const int32_t factor = MulFix14(f.BopomofoSize, kOneAndHalf);
      annotationSize = MulFix14(size, f.BopomofoSize);
      // Beside the character in horizontal text it costs width and no height; in vertical text
      // both bopomofo kinds take their room from `above`.
      if (an.kind == kAnnotationBopomofoBeside && !vertical) {
        added = MulFix14(size, factor + f.AnnotationGap);
        break;
      }
      above = MulFix14(size, factor + f.AnnotationGap);
      if (an.code) {
        uint16_t units[4];
        int32_t pos[5];
        PhoneticToBopomofo(units, pos, an.code, vertical, annotationSize);
        width = pos[4];
      }
      break;
    }
    case kAnnotationTableAbove:
    case kAnnotationTableBelow:
      annotationSize = MulFix14(size, f.TableAnnotationSize);
      (an.kind == kAnnotationTableAbove ? above : below) = MulFix14(size, f.TableAnnotationSize + f.AnnotationGap);
      // For the table kinds the code is itself a text unit, measured as a text of one letter.
      if (an.code) width = MeasureAnnotationText(&an.code, 1, state, f.TableAnnotationSize);
      break;
    default: break;
  }
  // A group text replaces the room its side got from the kind, it does not add to it; the width is
  // that of the widest.
  for (int which = 0; which < 2; ++which) {
    if (an.textLength[which] <= 0) continue;
    (which == 0 ? above : below) = MulFix14(size, f.AnnotationTextSize + f.AnnotationGap);
    width = std::max(width, MeasureAnnotationText(an.text[which], an.textLength[which], state, f.AnnotationTextSize));
    annotationSize = MulFix14(size, f.AnnotationTextSize);
  }
  int32_t left = 0, right = 0;
  if (width > item->advance + added) {
    const int32_t excess = width - item->advance - added;
    const int32_t g = std::max(item->gaps, 0);
    switch (f.AnnotationAlign) {
      case 1: right = excess; break;
      case 3: left = excess; break;
      case 4: added += excess; break;
      case 0:
      case 5:
        if (g > 0) {
          // The excess is shared between the gaps and the two ends together. Advance 40, width 100
          // and 2 gaps: of 60, 40 goes inside and 10 to each end. The right end takes the rounding
          // remainder, so the parts still sum to the excess.
          const int32_t inside = int32_t(int64_t(excess) * g / (g + 1));
          added += inside;
          item->spread = excess;
          left = (excess - inside) / 2;
          right = excess - inside - left;
          break;
        }
        [[fallthrough]];
      default:  // 2, and a base of one character: half to each side
        left = excess / 2;
        right = excess - left;
        break;
    }
  }
  // The larger value wins, so an annotation never shrinks what the item already had.
  item->leftOverhang = std::max(item->leftOverhang, left);
  item->rightOverhang = std::max(item->rightOverhang, right);
  item->annotationSize = annotationSize;
  item->above = std::max(item->above, above);
  item->below = std::max(item->below, below);
  return added;
}

namespace {

// What line building read ahead of a character, measured as the drawing pass reads it.
int32_t MeasureLineAnnotation(const TypesetSTATUS& state, const AnnotationSTATE& pending, MeasuredITEM* item) {
  AnnotationREADING a;
  a.kind = pending.kind <= kAnnotationTableBelow ? pending.kind : uint8_t(kAnnotationNone);
  a.code = pending.code;
  if (pending.above && pending.aboveEnd > pending.above) {
    a.text[0] = pending.above;
    a.textLength[0] = int32_t(pending.aboveEnd - pending.above);
  }
  if (pending.below && pending.belowEnd > pending.below) {
    a.text[1] = pending.below;
    a.textLength[1] = int32_t(pending.belowEnd - pending.below);
  }
  a.placement = pending.placement;
  // Bopomofo beside goes on even when nothing else is set, because in horizontal text it widens
  // the item without a code too.
  if (!a.Any() && a.kind != kAnnotationBopomofoBeside) return 0;
  AnnotationITEM base;
  // The item's present values go in first, since MeasureAnnotation takes the maximum against them.
  // The advance is not copied back; its growth is the return value.
  base.advance = item->advance;
  base.gaps = item->gaps;
  base.leftOverhang = item->leftOverhang;
  base.rightOverhang = item->rightOverhang;
  base.above = item->above;
  base.below = item->below;
  const int32_t added = MeasureAnnotation(a, state, &base);
  item->annotationSize = base.annotationSize;
  item->leftOverhang = base.leftOverhang;
  item->rightOverhang = base.rightOverhang;
  item->above = base.above;
  item->below = base.below;
  item->spread = base.spread;
  return added;
}

}  // namespace

// MeasureLineAnnotation is local to these sources, so line building reaches it only through this
// registration, which must come before the lines are built.
void InstallAnnotationMeasure() {
  SetAnnotationMeasure(&MeasureLineAnnotation);
  SetPhoneticLookup(&LookupPhoneticInContext);
}
