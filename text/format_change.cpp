/*
 * Turns one format token, a run of 16-bit units, into a FormatCHANGE and writes that change into a
 * ParaFORMAT. DecodeFormatToken checks the token against the limit and picks a decoder by token
 * code; the change's type records which of its members were filled. ApplyFormatChangeToFormat goes
 * by kind to reach the field and drops a change whose type does not suit it.
 * ApplyFormatTokenToFormat joins both steps and returns the next position, so a caller can walk a
 * run of tokens.
 */
#include "text/format_change.h"

#include "text/token_stream.h"

namespace {

// Kind and index share one unit: 0x1008 splits into kind 8 and `which` 0x1008 >> 11 = 2.
constexpr uint16_t kKindMask11 = 0x07FF;
constexpr unsigned kWhichShift = 11;
constexpr uint8_t kNoneColourValue = 248;
constexpr uint16_t kKindColour = 8;
constexpr uint16_t kKindColourCmyk = 0x408;

// Format-change kinds that name fields of a format.
enum : uint16_t {
  kKindCjkFont = 1, kKindCjkFontExtra = 2, kKindAnnotationCjkFont = 3, kKindWesternFont = 4,
  kKindWesternFontExtra = 5, kKindAnnotationWesternFont = 6, kKindEffect = 7,
  kKindValueA = 9, kKindAnnotationValueA = 10, kKindValuesB = 11, kKindAnnotationValuesB = 12,
  kKindValueC = 13, kKindAnnotationValueC = 14, kKindStyleLow = 15, kKindStyleHigh = 16,
  kKindEffectNibble = 17, kKindEffectMode = 18, kKindDecoration0 = 19, kKindDecoration3 = 22,
  kKindAutoAnnotation = 23, kKindSlant = 24, kKindWidthScale = 25,
};

constexpr uint16_t kEffectFlagText = 2, kEffectFlagAnnotation = 4;
constexpr uint8_t kNibbleMarker = 0xF;

int32_t Long(const uint16_t* p) { return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 16)); }

// The second unit holds the kind in its low byte and the value in its high byte: 0x0501 is kind 1
// with value 5, which picks kCjkFontTable[5] = 0x40520000.
FormatCHANGE DecodeByte(const uint16_t* p) {
  FormatCHANGE c;
  c.code = kTokenByte;
  c.kind = p[1] & 0xFF;
  const uint8_t v = uint8_t(p[1] >> 8);
  c.type = FormatCHANGE::Type::kValue;
  switch (c.kind) {
    case kKindCjkFont:
    case kKindWesternFont: {
      const bool cjk = c.kind == kKindCjkFont;
      const uint32_t* table = cjk ? kCjkFontTable.data() : kWesternFontTable.data();
      const size_t entries = cjk ? kCjkFontTable.size() : kWesternFontTable.size();
      // Past the table, kNothing makes the apply step leave the target's font alone.
      if (v >= entries) return c.type = FormatCHANGE::Type::kNothing, c;
      c.value = int32_t(table[v]);
      return c;
    }
    case kKindCjkFontExtra:
    case kKindWesternFontExtra:
      // The document's extra font table is empty in the player.
      c.type = FormatCHANGE::Type::kNothing;
      return c;
    case kKindEffect: {
      // Bits 0 to 3 pick the template, bits 4 to 6 the effect, bit 7 the flag. 0x95 gives template
      // 5, `which` 1 and flag 1; indexes 12 to 15 have no template and change nothing.
      const unsigned index = v & 0x0F;
      if (index >= kStandardEffects.size()) return c.type = FormatCHANGE::Type::kNothing, c;
      c.type = FormatCHANGE::Type::kEffect;
      c.effectTemplate = &kStandardEffects[index];
      c.key = kStandardEffects[index].key;
      c.which = (v >> 4) & 7;
      c.flag = v >> 7;
      return c;
    }
    case kKindColour:
      c.type = FormatCHANGE::Type::kColour;
      // Values 248 to 255 stand for records 0 to 7, so 250 names record 2.
      if (v >= kNoneColourValue) {
        c.which = uint16_t(v - kNoneColourValue);
        c.noneRecord = true;
        c.colour.mode = kColorModeNone;
        c.colour.r = 0xFFFF;
      } else {
        c.which = 0;
      }
      return c;
    case kKindStyleLow:
    case kKindStyleHigh: c.value = v & 0x0F; return c;
    case 132: c.value = int8_t(v); return c;
    default:
      // Byte fields take the byte; 32-bit fields read it sign-extended (so 0x80 is the slant marker).
      c.value = c.kind == kKindSlant || c.kind == kKindWidthScale ? int8_t(v) : v;
      return c;
  }
}

// The type stays kNothing unless a branch below sets it, so an unlisted kind or a colour index
// past kStandardColors is ignored when applied.
FormatCHANGE DecodeWord(const uint16_t* p) {
  FormatCHANGE c;
  c.code = kTokenWord;
  c.kind = p[1] & kKindMask11;
  c.which = p[1] >> kWhichShift;
  if (c.kind == kKindColourCmyk) {
    if (p[2] >= kStandardColors.size()) return c;
    c.type = FormatCHANGE::Type::kColour;
    c.colour = kStandardColors[p[2]];
  } else if (c.kind == 129) {
    c.type = FormatCHANGE::Type::kValue;
    c.value = p[2];
  } else if (c.kind == 132) {
    c.type = FormatCHANGE::Type::kValue;
    c.value = int16_t(p[2]);
  }
  // Kind 8 names a record only; other kinds carry nothing in this code.
  return c;
}

FormatCHANGE DecodeLong(const uint16_t* p) {
  FormatCHANGE c;
  c.code = kTokenLong;
  c.kind = p[1] & kKindMask11;
  c.which = p[1] >> kWhichShift;
  c.value = Long(p + 2);
  c.type = FormatCHANGE::Type::kValue;
  if (c.kind == kKindColour) {
    c.type = FormatCHANGE::Type::kColour;
    // The payload is a mode and one level here, not a 32-bit number; the level goes to R, G and B
    // alike.
    c.colour = ColorRECORD{p[2], p[3], p[3], p[3], 0, 0, 0, 0};
  } else if (c.kind == kKindColourCmyk) {
    c.type = FormatCHANGE::Type::kColour;
    c.colour = ColorRECORD{p[2], 0, 0, 0, 0, 0, 0, p[3]};
  }
  return c;
}

FormatCHANGE DecodeWordLong(const uint16_t* p) {
  FormatCHANGE c;
  c.code = kTokenWordLong;
  c.kind = p[1] & kKindMask11;
  c.which = p[1] >> kWhichShift;
  if (c.kind == kKindEffect) {
    c.type = FormatCHANGE::Type::kEffect;
    c.key = uint32_t(Long(p + 3));
    c.flag = p[2];
    c.effectTemplate = &kEmptyEffect;
  } else if (c.kind == kKindColour) {
    c.type = FormatCHANGE::Type::kColour;
    c.colour = ColorRECORD{p[2], p[3], p[3], p[3], 0, 0, 0, p[4]};
  } else if (c.kind == 131) {
    c.type = FormatCHANGE::Type::kSizePair;
    c.value16 = int16_t(p[2]);
    c.value = Long(p + 3);
  }
  return c;
}

FormatCHANGE DecodeColour(const uint16_t* p) {
  FormatCHANGE c;
  c.code = kTokenColour;
  const size_t n = p[1];
  const uint16_t* v = p + 2;  // kind unit, mode, then the words
  if (n < 2) return c;
  c.kind = v[0] & kKindMask11;
  c.which = v[0] >> kWhichShift;
  c.type = FormatCHANGE::Type::kColour;
  ColorRECORD& r = c.colour;
  r.mode = v[1];
  size_t i = 2;
  // Reads in order and gives 0 past the count, so a token cut short has its remaining components
  // zeroed.
  auto next = [&]() -> uint16_t { return i < n ? v[i++] : 0; };
  // ColorForm takes the record, so the mode has to be stored first.
  const uint16_t form = ColorForm(r);
  // The groups present depend on mode and form and are packed without gaps: with both, n is 2 + 3
  // + 4 = 9 and C is v[5]; without the first group C is v[2].
  if (!(r.mode & 0x0100) || form == kColorFormStyle) {
    r.r = next();
    r.g = next();
    r.b = next();
  }
  if (form != kColorFormRGB) {
    r.c = next();
    r.m = next();
    r.y = next();
    r.k = next();
  }
  return c;
}

// The effect `which` names, and the EffectFlags bit that goes with it.
TextEFFECT& EffectOf(ParaFORMAT& f, uint16_t which) { return which == 0 ? f.TextEffect : f.AnnotationEffect; }
uint16_t EffectFlagOf(uint16_t which) { return which == 0 ? kEffectFlagText : kEffectFlagAnnotation; }

// Without a base, the inherit key is treated like any other key: the template is copied and the
// key stored in the target.
void ApplyEffect(ParaFORMAT& target, const ParaFORMAT* base, const FormatCHANGE& c) {
  TextEFFECT& e = EffectOf(target, c.which);
  const uint16_t bit = EffectFlagOf(c.which);
  if (base && c.key == kInheritKey) {
    e = EffectOf(const_cast<ParaFORMAT&>(*base), c.which);
    // Moves the one bit that belongs to this effect; the other effect's bit and bit 0, which a
    // paragraph attribute sets, stay as they were.
    target.EffectFlags = uint16_t((target.EffectFlags & ~bit) | (base->EffectFlags & bit));
    return;
  }
  // The template assignment overwrites all four records, so the fill is saved and put back. A fill
  // colour set by an earlier token thus survives a change of effect.
  const ColorRECORD fill = e.colours[0];
  e = *c.effectTemplate;
  e.colours[0] = fill;
  e.key = c.key;
  target.EffectFlags = uint16_t(c.flag ? (target.EffectFlags | bit) : (target.EffectFlags & ~bit));
}

void ApplyColour(ParaFORMAT& target, const ParaFORMAT* base, const FormatCHANGE& c) {
  // `which` can come from five bits and reach 31, but there are only eight records: 0 to 3 for the
  // text, 4 to 7 for the annotation.
  if (c.which > 7) return;
  ColorRECORD* slot;
  const ColorRECORD* fromBase = nullptr;
  if (c.which < 4) {
    slot = &target.TextEffect.colours[c.which];
    if (base) fromBase = &base->TextEffect.colours[c.which];
  } else {
    // An annotation effect of key 0 stands for the text effect: it becomes a copy first.
    if (target.AnnotationEffect.key == 0) target.AnnotationEffect = target.TextEffect;
    slot = &target.AnnotationEffect.colours[c.which - 4];
    if (base) fromBase = &base->AnnotationEffect.colours[c.which - 4];
  }
  // With a base, mode none is the marker, so the whole record is copied from the base, whichever
  // token form carried it.
  if (base && c.colour.mode == kColorModeNone) {
    *slot = *fromBase;
  } else if (c.noneRecord) {
    // Only mode and R change, so the slot's other components keep their old values.
    slot->mode = kColorModeNone;
    slot->r = 0xFFFF;
  } else {
    *slot = c.colour;
  }
}

// A null baseField means there is no base, and the marker is then stored like any other value.
template <class T>
void SetMarked(T& field, T value, T marker, const T* baseField) {
  field = baseField && value == marker ? *baseField : value;
}

}  // namespace

FormatCHANGE DecodeFormatToken(const uint16_t* p, const uint16_t* limit) {
  // The decoders index the payload without checking the limit themselves, so this test has to come
  // first.
  if (!TextTokenEnd(p, limit)) return {};
  switch (*p) {
    case kTokenByte: return DecodeByte(p);
    case kTokenWord: return DecodeWord(p);
    case kTokenLong: return DecodeLong(p);
    case kTokenWordLong: return DecodeWordLong(p);
    case kTokenLongPair: {
      FormatCHANGE c;
      c.code = kTokenLongPair;
      c.kind = p[1];
      c.type = FormatCHANGE::Type::kPair;
      c.a = Long(p + 2);
      c.b = Long(p + 4);
      return c;
    }
    case kTokenColour: return DecodeColour(p);
    default: return {};
  }
}

void ApplyFormatChangeToFormat(ParaFORMAT& t, const ParaFORMAT* base, const FormatCHANGE& c) {
  using Type = FormatCHANGE::Type;
  // Long-pair kinds stay whole so that 0x010B is not taken for 11. The others keep their low byte,
  // which turns 0x408 into 8; 129, 131 and 132 stay above 25 and are dropped.
  const uint16_t kind = c.code == kTokenLongPair ? c.kind : uint16_t(c.kind & 0xFF);
  if (c.type == Type::kNothing || kind == 0 || kind > kKindWidthScale) return;
  if (kind == kKindEffect) {
    if (c.type == Type::kEffect) ApplyEffect(t, base, c);
    return;
  }
  if (kind == kKindColour) {
    if (c.type == Type::kColour) ApplyColour(t, base, c);
    return;
  }
  if (kind == kKindValuesB || kind == kKindAnnotationValuesB) {
    if (c.type != Type::kPair) return;
    TextEFFECT& e = kind == kKindValuesB ? t.TextEffect : t.AnnotationEffect;
    e.valueB1 = c.a;
    e.valueB2 = c.b;
    return;
  }
  if (c.type != Type::kValue) return;
  const uint32_t u = uint32_t(c.value);
  const uint8_t byte = uint8_t(c.value);
  switch (kind) {
    case kKindCjkFont:
    // Both kinds write the same field. Kind 2 gets here from a long token, since DecodeByte turns
    // it into kNothing.
    case kKindCjkFontExtra: SetMarked(t.CjkFont, u, kInheritKey, base ? &base->CjkFont : nullptr); break;
    case kKindAnnotationCjkFont:
      SetMarked(t.AnnotationCjkFont, u, kInheritKey, base ? &base->AnnotationCjkFont : nullptr);
      break;
    case kKindWesternFont:
    case kKindWesternFontExtra: SetMarked(t.WesternFont, u, kInheritKey, base ? &base->WesternFont : nullptr); break;
    case kKindAnnotationWesternFont:
      SetMarked(t.AnnotationWesternFont, u, kInheritKey, base ? &base->AnnotationWesternFont : nullptr);
      break;
    // Kinds 9, 10, 13 and 14 have no marker, so the base is not consulted.
    case kKindValueA: t.TextEffect.valueA = c.value; break;
    case kKindAnnotationValueA: t.AnnotationEffect.valueA = c.value; break;
    case kKindValueC: t.TextEffect.valueC = c.value; break;
    case kKindAnnotationValueC: t.AnnotationEffect.valueC = c.value; break;
    case kKindStyleLow:
    case kKindStyleHigh: {
      // With kind 16, a value of 2 turns 0x35 into 0x25; a value of 15 takes the base's high
      // nibble instead.
      const unsigned shift = kind == kKindStyleLow ? 0 : 4;
      uint8_t nibble = byte & 0x0F;
      if (base && nibble == kNibbleMarker) nibble = (base->StyleNibbles >> shift) & 0x0F;
      t.StyleNibbles = uint8_t((t.StyleNibbles & ~(0x0F << shift)) | (nibble << shift));
      break;
    }
    case kKindEffectNibble: SetMarked<uint8_t>(t.EffectNibble, byte, 0x0F, base ? &base->EffectNibble : nullptr); break;
    case kKindEffectMode: SetMarked<uint8_t>(t.EffectMode, byte, 0x0F, base ? &base->EffectMode : nullptr); break;
    case kKindAutoAnnotation:
      SetMarked<uint8_t>(t.AutoAnnotation, byte, 0xFF, base ? &base->AutoAnnotation : nullptr);
      break;
    // -128 is byte 0x80 after DecodeByte's sign extension; a long token has to carry the full
    // 0xFFFFFF80.
    case kKindSlant: SetMarked<int32_t>(t.SlantAngle, c.value, -128, base ? &base->SlantAngle : nullptr); break;
    case kKindWidthScale: SetMarked<int32_t>(t.WidthScale, c.value, 0, base ? &base->WidthScale : nullptr); break;
    default:
      if (kind >= kKindDecoration0 && kind <= kKindDecoration3) {
        const size_t i = kind - kKindDecoration0;
        SetMarked<uint8_t>(t.Decoration[i], byte, 0xC9, base ? &base->Decoration[i] : nullptr);
      }
      break;
  }
}

// The end is returned even when the token changes nothing, so the caller can step over kinds that
// do not apply; on null the target is untouched.
const uint16_t* ApplyFormatTokenToFormat(ParaFORMAT& target, const ParaFORMAT* base, const uint16_t* p,
                                         const uint16_t* limit) {
  const uint16_t* end = TextTokenEnd(p, limit);
  if (!end) return nullptr;
  ApplyFormatChangeToFormat(target, base, DecodeFormatToken(p, limit));
  return end;
}
