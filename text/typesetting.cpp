/*
 * Turns a paragraph's attribute units and format tokens into the character format at a walk
 * position, with the metrics derived from it. BeginParagraph must run first: it builds the
 * paragraph format, then base and current from that. ApplyTextTokens then hands format tokens to
 * ApplyFormatToken, which changes current, uses base for reference and refreshes the metrics that
 * depend on the change. What changed is also gathered in one change word shared by all walks.
 */
#include "text/typesetting.h"

#include <algorithm>

#include "graphics/gdi/rowops.h"
#include "text/format_change.h"
#include "text/token_stream.h"

namespace {

constexpr uint16_t kKindNamedStyle = 129, kKindEndStyle = 130, kKindSizePair = 131, kKindTracking = 132,
                   kKindAttributeSet = 133, kKindAttributeClear = 134;
constexpr int kFirstExtraKind = 128;
// Spacing kinds that include the tracking (kind 3 is a factor of the space width).
constexpr int kTrackedSpacings[] = {0, 1, 2, 4};
constexpr uint32_t kVerticalLayoutBit = 1u << 20;

uint32_t g_changeWord = 0;

// The format's low kind byte: which part of the state a token changes.
uint16_t KindByte(const uint16_t* p) { return p[1] & 0xFF; }

// The attribute number is the decoded `which` of a 32-bit token, otherwise the low five bits of
// the value: 37 gives 37 & 31 = 5.
void SetAttribute(TxtSTATUS& s, const FormatCHANGE& c, bool set, bool hotText) {
  const unsigned bit = c.code == kTokenLong ? c.which : unsigned(c.value) & 31;
  if (set) s.attributes |= 1u << bit;
  else s.attributes &= ~(1u << bit);
  // Only a token in the text itself moves the hot-text id; a style's units can flip attribute 31
  // but leave the id alone.
  if (hotText && bit == TxtSTATUS::kHotTextAttribute) s.hotTextId = set ? c.value : -1;
}

}  // namespace

uint32_t& TextChangeWord() { return g_changeWord; }

uint32_t TakeTextChangeWord() {
  uint32_t w = g_changeWord;
  g_changeWord = 0;
  return w;
}

void TxtSTATUS::CopyFrom(const ParaFORMAT& f) {
  format = f;
  ResetExtras();
}

void TxtSTATUS::ResetExtras() {
  attributes = 0;
  hotTextId = -1;
  sizeFactor = kUnitSizeFactor;
  raiseFactor = kUnitRaiseFactor;
  tracking = 0;
}

void ApplyParagraphAttributes(ParaFORMAT& target, const ParaFORMAT* base, const uint16_t* from, const uint16_t* to) {
  for (const uint16_t* p = from; p && p < to;) {
    const uint16_t* next = NextAttributeUnit(p, to);
    if (!next) break;
    if (IsFormatToken(*p)) ApplyFormatTokenToFormat(target, nullptr, p, to);
    else ApplyAttributeUnits(target, p, size_t(next - p), base != nullptr);
    p = next;
  }
}

// Sets only the extras; metrics and change bits are left to the caller. Kinds 129 and 130 fall to
// the default, so a style cannot start or end another.
void ApplyExtraToken(TxtSTATUS& target, const uint16_t* p, const uint16_t* limit) {
  FormatCHANGE c = DecodeFormatToken(p, limit);
  switch (KindByte(p)) {
    case kKindSizePair:
      if (c.type == FormatCHANGE::Type::kSizePair) {
        target.sizeFactor = c.value;
        target.raiseFactor = c.value16;
      }
      break;
    case kKindTracking:
      if (c.type == FormatCHANGE::Type::kValue) target.tracking = c.value;
      break;
    case kKindAttributeSet: SetAttribute(target, c, true, false); break;
    case kKindAttributeClear: SetAttribute(target, c, false, false); break;
    default: break;
  }
}

void ApplyStyleUnits(TxtSTATUS& target, const ParaFORMAT& base, const uint16_t* from, const uint16_t* to) {
  for (const uint16_t* p = from; p && p < to;) {
    const uint16_t* next = TextTokenEnd(p, to);
    if (!next) break;
    if (IsFormatToken(*p)) {
      if (*p != kTokenColour && KindByte(p) >= kFirstExtraKind) ApplyExtraToken(target, p, to);
      else ApplyFormatTokenToFormat(target.format, &base, p, to);
    }
    p = next;
  }
}

void TypesetSTATUS::BeginParagraph(const ParaGRAPH& paragraph, const MyNameIdLIST<ParaFORMAT>& formats,
                                   const MyNameIdLIST<TextFORMAT>* styles, bool vertical) {
  formatEntry = FindFormatById(formats, paragraph.formatId);
  if (!formatEntry) formatEntry = FindFormatById(formats, 0);
  paragraphFormat = formatEntry ? *formatEntry : ParaFORMAT{};
  styleList = styles;
  ApplyParagraphAttributes(paragraphFormat, formatEntry, paragraph.Attributes(), paragraph.Text());
  ParaFORMAT& p = paragraphFormat;
  if (p.AnnotationEffect.key == 0) {
    p.AnnotationEffect.colours[0].mode = kColorModeNone;
    p.AnnotationEffect.colours[0].r = 0xFFFF;
  }
  activeStyle = nullptr;
  base.CopyFrom(p);
  current = base;
  // Only current gets the combined direction, and it must be in place before UpdateMetrics packs
  // it into layoutFlags.
  current.format.Direction = uint8_t((vertical ? 1 : 0) | ((p.LayoutFlags & kVerticalLayoutBit) ? 2 : 0));
  spacingTable = p.SpacingTable;
  UpdateMetrics();
  firstLineStart = otherLinesStart = p.LeftIndent;
  if (p.BulletChar) {
    firstLineStart += MulFix14(widthSize, p.BulletIndent);
    otherLinesStart += MulFix14(widthSize, p.BulletIndent);
  }
  // A negative indent hangs: the first line stays, and subtracting the negative amount moves the
  // other lines right. Later size changes do not move these starts.
  if (p.FirstLineIndent < 0) otherLinesStart -= MulFix14(widthSize, p.FirstLineIndent);
  else firstLineStart += MulFix14(widthSize, p.FirstLineIndent);
  lineGap = MulFix14(size, p.LineGap);
  for (size_t i = 0; i < kSpacingKinds; ++i) {
    // Absolute bounds become offsets from the normal spacing: low 80, normal 100, high 150 give
    // -20 and 50. A bound on the wrong side of normal becomes 0.
    current.format.SpacingLow[i] = std::min(p.SpacingLow[i] - p.Spacing[i], 0);
    current.format.SpacingHigh[i] = std::max(p.SpacingHigh[i] - p.Spacing[i], 0);
  }
  ascentAllowance = MulFix14(p.FontSize, p.AscentAllowance);
  descentAllowance = MulFix14(p.FontSize, p.DescentAllowance);
}

void TypesetSTATUS::UpdateMetrics() {
  const ParaFORMAT& f = current.format;
  size = int32_t((int64_t(f.FontSize) * current.sizeFactor) >> 24);
  widthSize = MulFix14(size, f.WidthScale);
  // Zero while size equals FontSize, whatever the raise factor. With a positive factor, shrinking
  // lifts the characters and enlarging lowers them.
  raise = MulFix14(f.FontSize, current.raiseFactor) - MulFix14(size, current.raiseFactor);
  cjkFont = f.CjkFont;
  westernFont = f.WesternFont;
  styleNibbles = f.StyleNibbles;
  layoutFlags = uint8_t((f.EffectNibble << 4) | f.Direction);
  if (f.EffectMode) layoutFlags |= 0x40;
  // Flips the bit rather than setting it, so EffectNibble matters: 0x11 becomes 0x51 above and
  // 0x71 here, but 0x21 ends as 0x41.
  if (f.EffectMode == 2) layoutFlags ^= 0x20;
  metricsChanged = 1;
}

void TypesetSTATUS::RecomputeTracking() {
  // Counted from the paragraph's spacing, not the current one, so tracking does not add up:
  // spacing 10 with tracking 3, then 5, gives 13, then 15.
  for (int k : kTrackedSpacings) current.format.Spacing[size_t(k)] = paragraphFormat.Spacing[size_t(k)] + current.tracking;
}

void TypesetSTATUS::ApplyNamedStyle(uint32_t id) {
  const TextFORMAT* style = styleList ? FindFormatById(*styleList, id) : nullptr;
  if (!style) return;
  // Styles never accumulate: a second one starts again from the format before the first.
  if (activeStyle) current = saved;
  else saved = current;
  base.CopyFrom(paragraphFormat);
  activeStyle = style;
  const uint16_t* units = style->units.data();
  // The units run twice: base becomes the paragraph format plus this style, while current keeps
  // what earlier tokens changed and gets the style on top.
  ApplyStyleUnits(base, paragraphFormat, units, units + style->units.size());
  ApplyStyleUnits(current, paragraphFormat, units, units + style->units.size());
  UpdateMetrics();
  RecomputeTracking();
  g_changeWord |= kChangedStyle;
}

void TypesetSTATUS::EndNamedStyle() {
  if (activeStyle) {
    base.CopyFrom(paragraphFormat);
    // Direct changes made since the style began go away here along with it.
    current = saved;
    activeStyle = nullptr;
    UpdateMetrics();
    RecomputeTracking();
  }
  g_changeWord |= kChangedStyle;
}

const uint16_t* TypesetSTATUS::ApplyFormatToken(const uint16_t* p, const uint16_t* limit) {
  const uint16_t* end = TextTokenEnd(p, limit);
  if (!end || !IsFormatToken(*p)) return end;
  const FormatCHANGE c = DecodeFormatToken(p, limit);
  const uint16_t kind = KindByte(p);
  if (*p == kTokenColour || kind < kFirstExtraKind) {
    if (c.type == FormatCHANGE::Type::kColour && *p != kTokenByte) g_changeWord |= kChangedColour;
    if (c.type == FormatCHANGE::Type::kEffect && *p == kTokenWordLong) g_changeWord |= kChangedColour;
    ApplyFormatChangeToFormat(current.format, &base.format, c);
    UpdateMetrics();
    return end;
  }
  switch (kind) {
    case kKindNamedStyle:
      if (c.type == FormatCHANGE::Type::kValue) ApplyNamedStyle(uint32_t(c.value));
      break;
    case kKindEndStyle: EndNamedStyle(); break;
    case kKindSizePair:
      if (c.type != FormatCHANGE::Type::kSizePair) break;
      current.sizeFactor = c.value;
      current.raiseFactor = c.value16;
      UpdateMetrics();
      g_changeWord |= kChangedSizePair;
      break;
    case kKindTracking:
      if (c.type != FormatCHANGE::Type::kValue) break;
      current.tracking = c.value;
      // Spacings do not enter the metrics, so UpdateMetrics is not needed.
      RecomputeTracking();
      break;
    case kKindAttributeSet:
    case kKindAttributeClear: {
      const bool set = kind == kKindAttributeSet;
      SetAttribute(current, c, set, true);
      const unsigned bit = c.code == kTokenLong ? c.which : unsigned(c.value) & 31;
      // Attribute 3 sets 1 << 3 = 8. Numbers from 16 up are not reported, as their bits could run
      // into the style, size and colour flags.
      if (bit < 16) g_changeWord |= 1u << bit;
      break;
    }
    default: break;
  }
  return end;
}

const uint16_t* TypesetSTATUS::ApplyTextTokens(const uint16_t* from, const uint16_t* to) {
  const uint16_t* p = from;
  while (p && p < to) {
    const uint16_t* next = IsFormatToken(*p) ? ApplyFormatToken(p, to) : TextTokenEnd(p, to);
    if (!next) break;
    p = next;
  }
  // Equals `to` after a full walk, otherwise the start of the token that did not fit.
  return p;
}
