/*
 * Moves paragraph and text formats between memory and a TitleSTREAM, applies attribute units to a
 * paragraph format, and fills a new SorrelDocINFO with default styles. VisitBody is the one list
 * of body fields; BodyWRITER and BodyREADER both run over it, which keeps stored and loaded order
 * the same. A paragraph format is stored as id and name, body size, body, then as many tab stops
 * as the body's TabCount says, so the body has to be loaded before the stops.
 */
#include "text/formats.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "model/titlestream.h"
#include "model/uistring.h"
#include "text/charset_driver.h"
#include "text/token_stream.h"

namespace {

// Little-endian reading and writing of a record's fields in their stored order.
class BodyWRITER {
 public:
  explicit BodyWRITER(uint8_t* out) : p_(out) {}
  template <class T>
  void operator()(const T& v) {
    // The field's declared type picks the branch and the stored width, so changing a member from
    // 16 to 32 bits moves what follows it. There is no bounds check; the buffer must hold
    // kBodyBytes.
    if constexpr (std::is_same_v<T, TextEFFECT>) {
      StoreTextEffect(v, p_);
      p_ += kTextEffectBytes;
    } else if constexpr (std::is_same_v<T, std::array<uint8_t, 4>>) {
      std::memcpy(p_, v.data(), 4);
      p_ += 4;
    } else {
      // A negative value is sign-extended to 64 bits and cut to its low bytes: an int32 -2 is
      // stored as FE FF FF FF.
      for (size_t i = 0; i < sizeof(T); ++i) *p_++ = uint8_t(uint64_t(v) >> (8 * i));
    }
  }
  size_t Written(const uint8_t* start) const { return size_t(p_ - start); }

 private:
  uint8_t* p_;
};

class BodyREADER {
 public:
  explicit BodyREADER(const uint8_t* in) : p_(in) {}
  template <class T>
  void operator()(T& v) {
    if constexpr (std::is_same_v<T, TextEFFECT>) {
      v = LoadTextEffect(p_);
      p_ += kTextEffectBytes;
    } else if constexpr (std::is_same_v<T, std::array<uint8_t, 4>>) {
      std::memcpy(v.data(), p_, 4);
      p_ += 4;
    } else {
      uint64_t x = 0;
      for (size_t i = 0; i < sizeof(T); ++i) x |= uint64_t(*p_++) << (8 * i);
      v = T(x);
    }
  }

 private:
  const uint8_t* p_;
};

// The body fields in stored order (body offsets 0 to 371).
template <class Format, class Visit>
void VisitBody(Format& f, Visit&& visit) {
  // The order of these calls is the stored layout, since each call advances the cursor. The first
  // five fields take bytes 0 to 19, the three five-entry spacing arrays start at 20, 40 and 60,
  // and JustifyMinFill is at 80.
  visit(f.FirstLineIndent);
  visit(f.LeftIndent);
  visit(f.SpaceBefore);
  visit(f.RightIndent);
  visit(f.SpaceAfter);
  for (auto& v : f.Spacing) visit(v);
  for (auto& v : f.SpacingLow) visit(v);
  for (auto& v : f.SpacingHigh) visit(v);
  visit(f.JustifyMinFill);
  visit(f.LineGap);
  visit(f.AscentAllowance);
  visit(f.DescentAllowance);
  visit(f.LayoutFlags);
  visit(f.KeepWithNext);
  visit(f.KeepTogether);
  visit(f.WidowLines);
  visit(f.OrphanLines);
  visit(f.Alignment);
  visit(f.StartRule);
  visit(f.HyphenLanguage);
  visit(f.GridIndex);
  visit(f.AutoAnnotation);
  visit(f.AnnotationAlign);
  visit(f.BulletChar);
  visit(f.BulletIndent);
  visit(f.StartMinHeight);
  visit(f.TabCount);
  visit(f.FillChar);
  visit(f.FillStyle);
  visit(f.TabStopsWord);
  visit(f.AnnotationGap);
  visit(f.PinyinSize);
  visit(f.BopomofoSize);
  visit(f.AnnotationTextSize);
  visit(f.TableAnnotationSize);
  visit(f.WidthScale);
  visit(f.FontSize);
  visit(f.CjkFont);
  visit(f.WesternFont);
  visit(f.StyleNibbles);
  visit(f.SpacingTable);
  visit(f.Direction);
  visit(f.Reserved171);
  visit(f.TextEffect);
  visit(f.EffectNibble);
  visit(f.EffectMode);
  visit(f.EffectFlags);
  visit(f.SlantAngle);
  visit(f.Decoration);
  visit(f.AnnotationCjkFont);
  visit(f.AnnotationWesternFont);
  visit(f.AnnotationEffect);
  visit(f.ExtraCount);
  visit(f.ExtraBlockWord);
  visit(f.Reserved368);
}

// The older body (no fifth spacing kind) in pieces: stored bytes -> body offsets.
struct BodyPIECE {
  uint32_t bodyOffset, bytes;
};
// The first 36 bytes are five fields and four spacings. The gaps at 36, 56 and 76 are the fifth
// entries of the three spacing arrays, and the rest resumes at 80.
constexpr BodyPIECE kOldBodyPieces[] = {{0, 36}, {40, 16}, {60, 16}};
constexpr uint32_t kOldBodyTailOffset = 80;
constexpr uint32_t kOldBodyHeadBytes = 68;  // the three pieces

void TransferTabStop(TitleSTREAM& stream, TabSTOP& t) {
  stream.Transfer(t.kind);
  stream.Transfer(t.fillChar);
  stream.Transfer(t.position);
  stream.Transfer(t.fillStyle);
}

uint32_t Word32(const uint16_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 16); }

// Fields that the attribute units 2048 + n set, in n order.
int32_t* LongAttributeField(ParaFORMAT& f, unsigned n) {
  // The index is the unit code minus 2048, so an insertion in the middle renumbers the codes after
  // it. The fifth spacing kind sits at the end, at 31 to 33, apart from the other four at 5 to 16.
  int32_t* fields[] = {
      &f.FirstLineIndent, &f.LeftIndent, &f.SpaceBefore, &f.RightIndent, &f.SpaceAfter,
      &f.Spacing[0], &f.SpacingLow[0], &f.SpacingHigh[0], &f.Spacing[1], &f.SpacingLow[1], &f.SpacingHigh[1],
      &f.Spacing[2], &f.SpacingLow[2], &f.SpacingHigh[2], &f.Spacing[3], &f.SpacingLow[3], &f.SpacingHigh[3],
      &f.JustifyMinFill, &f.LineGap, &f.AscentAllowance, &f.DescentAllowance,
      &f.StartMinHeight,  // 2069 (also StartRule 6)
      &f.BulletIndent, &f.AnnotationGap, &f.PinyinSize, &f.BopomofoSize, &f.AnnotationTextSize,
      &f.TableAnnotationSize, &f.FontSize, &f.Reserved368, &f.FillStyle,
      &f.Spacing[4], &f.SpacingLow[4], &f.SpacingHigh[4],
  };
  return n < std::size(fields) ? fields[n] : nullptr;
}
constexpr unsigned kAttrStartMinHeight = 21;  // 2048 + 21 = 2069

void ApplyWordAttribute(ParaFORMAT& f, unsigned n, uint16_t v, bool base) {
  switch (n) {
    case 0: f.LayoutFlags = v ? (f.LayoutFlags | 0xF) : (f.LayoutFlags & ~0xFu); break;
    case 1:
    case 2:
    case 3:
      // Sets bit 8, 9 or 10; a zero value does not clear it.
      if (v) f.LayoutFlags |= 1u << (7 + n);
      break;
    case 4: f.Alignment = uint8_t(v); break;
    case 5: f.StartRule = uint8_t(v); break;
    case 6: f.HyphenLanguage = uint8_t(v); break;
    case 7: f.GridIndex = uint8_t(v); break;
    case 8: f.FillChar = v; break;
    case 9: f.AnnotationAlign = uint8_t(v); break;
    case 10: f.BulletChar = v; break;
    case 11: f.SpacingTable = uint8_t(v); break;
    case 12:
      if (base) f.ExtraCount = 0;
      break;
    case 13:
      if (v) f.EffectFlags |= 1;
      break;
    case 14: f.KeepWithNext = uint8_t(v); break;
    case 15: f.KeepTogether = uint8_t(v); break;
    case 16: f.WidowLines = uint8_t(v); break;
    case 17: f.OrphanLines = uint8_t(v); break;
    case 18: f.LayoutFlags = (f.LayoutFlags & ~0xF0000u) | (uint32_t(v & 0xF) << 16); break;
    // Keeps the low 20 bits and puts v above them; the top four bits of v fall off, so 0x1234 adds
    // 0x23400000.
    case 19: f.LayoutFlags = (f.LayoutFlags & 0xFFFFFu) | (uint32_t(v) << 20); break;
    default: break;
  }
}

}  // namespace

std::u16string ResourceTextUnits(unsigned id) { return TextUnitsFromMultiByte(LoadUiString(id)); }

void NameIdNODE::SerializeNameId(TitleSTREAM& stream) {
  stream.Transfer(id);
  for (uint16_t& u : name) stream.Transfer(u);
  // A stored name may fill the whole array, so the last unit is forced to 0 to end it.
  if (stream.IsLoading()) name.back() = 0;
}

// Copies at most kFormatNameUnits - 1 units; the fill beforehand supplies the ending 0. Null gives
// an empty name.
void NameIdNODE::SetName(const uint16_t* units) {
  name.fill(0);
  for (size_t i = 0; units && i + 1 < kFormatNameUnits && units[i]; ++i) name[i] = units[i];
}

void NameIdNODE::SetName(const std::u16string& units) {
  name.fill(0);
  for (size_t i = 0; i + 1 < kFormatNameUnits && i < units.size(); ++i) name[i] = units[i];
}

void ParaFORMAT::StoreBody(uint8_t out[kBodyBytes]) const {
  BodyWRITER w(out);
  VisitBody(*this, w);
}

void ParaFORMAT::LoadBody(const uint8_t in[kBodyBytes]) {
  BodyREADER r(in);
  VisitBody(*this, r);
}

// Copies the id, the name and the ParaFormatBODY part. A member added directly to ParaFORMAT has
// to be listed here as well.
ParaFORMAT& ParaFORMAT::operator=(const ParaFORMAT& other) {
  id = other.id;
  name = other.name;
  ParaFormatBODY::operator=(other);
  return *this;
}

ParaFORMAT* ParaFORMAT::Duplicate() const {
  try {
    return new ParaFORMAT(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void ParaFORMAT::Write(TitleSTREAM& stream) {
  SerializeNameId(stream);
  stream.WriteU32(kBodyBytes);
  uint8_t body[kBodyBytes];
  StoreBody(body);
  stream.Write(body, kBodyBytes);
  for (uint16_t i = 0; i < TabCount; ++i) {
    // TabCount can exceed the vector's size. Default stops make up the difference, because Read
    // takes exactly TabCount stops and would otherwise run into the data that follows.
    TabSTOP t = i < tabStops.size() ? tabStops[i] : TabSTOP{};
    TransferTabStop(stream, t);
  }
}

void ParaFORMAT::Read(TitleSTREAM& stream) {
  SerializeNameId(stream);
  uint64_t at = stream.GetPosition();
  uint32_t size = stream.ReadU32();
  if (size < kMinBodyBytes || size > kBodyBytes)
    throw stream.ErrorAt(at, kTitleBadFormat, "a paragraph format's body size is out of range");
  // Zeroed so that fields beyond a shorter stored body, or in the gaps of the older one, read as
  // 0.
  uint8_t body[kBodyBytes] = {};
  if (size > kOldBodyBytes) {
    stream.Read(body, size);
  } else {
    for (const BodyPIECE& piece : kOldBodyPieces) stream.Read(body + piece.bodyOffset, piece.bytes);
    // The body ends at 372, so at most 292 tail bytes fit, a stored size of 360. kMinBodyBytes
    // must be no less than 68 or the subtraction wraps.
    stream.Read(body + kOldBodyTailOffset, size - kOldBodyHeadBytes);
  }
  LoadBody(body);
  stream.CheckCount(TabCount, kTabStopBytes);
  tabStops.assign(TabCount, TabSTOP{});
  for (TabSTOP& t : tabStops) TransferTabStop(stream, t);
  // LoadBody has filled this from the stream; the stored count is discarded, so the reset has to
  // come after it.
  ExtraCount = 0;
}

TextFORMAT* TextFORMAT::Duplicate() const {
  try {
    auto* copy = new TextFORMAT;
    copy->CopyFrom(*this);
    copy->ExtraCount = 0;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int TextFORMAT::ReplaceColor(uint32_t styleId, const ColorRECORD& record) {
  return ReplaceColorInUnits(units.data(), units.data() + units.size(), styleId, record);
}

// ExtraCount is left out; Duplicate sets it to 0 itself.
void TextFORMAT::CopyFrom(const TextFORMAT& other) {
  id = other.id;
  name = other.name;
  units = other.units;
}

void TextFORMAT::Write(TitleSTREAM& stream) {
  SerializeNameId(stream);
  stream.WriteU32(uint32_t(units.size()));
  for (uint16_t u : units) stream.WriteU16(u);
}

void TextFORMAT::Read(TitleSTREAM& stream) {
  SerializeNameId(stream);
  uint32_t count = stream.ReadU32();
  stream.CheckCount(count, 2);
  units.assign(count, 0);
  for (uint16_t& u : units) u = stream.ReadU16();
}

void ApplyAttributeUnits(ParaFORMAT& f, const uint16_t* units, size_t count, bool base,
                         std::vector<TabSTOP>* tabStopsInPlace) {
  const uint16_t* end = units + count;
  for (const uint16_t* p = units; p && p < end;) {
    const uint16_t* next = NextAttributeUnit(p, end);
    // A null here ends the walk; the units before it stay applied.
    if (!next) break;
    const uint16_t a = *p;
    // Must be tested first: format token codes lie below 1024 and would otherwise be read as tab
    // lists.
    if (a >= 3072 || IsFormatToken(a)) {
      // style ids change nothing here; format tokens are applied with the character fields
    } else if (a >= 2048) {
      if (int32_t* field = LongAttributeField(f, a - 2048u)) {
        *field = int32_t(Word32(p + 1));
        if (a - 2048u == kAttrStartMinHeight) f.StartRule = 6;
      }
    } else if (a >= 1024) {
      ApplyWordAttribute(f, a - 1024u, p[1], base);
    } else {
      // n units = n / 6 tab stops of 6 units each
      const uint16_t n = p[1];
      // With a base and a vector given, the stops go to that vector while TabCount is still set on
      // f.
      std::vector<TabSTOP>& stops = base && tabStopsInPlace ? *tabStopsInPlace : f.tabStops;
      stops.clear();
      // Only whole groups of six are taken: n = 15 gives stops at 0 and 6, and the last three
      // units are ignored.
      for (size_t i = 0; i + 6 <= n; i += 6) {
        const uint16_t* s = p + 2 + i;
        stops.push_back(TabSTOP{s[0], s[1], int32_t(Word32(s + 2)), int32_t(Word32(s + 4))});
      }
      f.TabCount = uint16_t(stops.size());
    }
    p = next;
  }
}

// ---- SorrelDocINFO ----

namespace {

constexpr unsigned kColorStyleNameText = 5392;
constexpr unsigned kParaFormatNameTexts[] = {1300, 1301};
constexpr unsigned kStandardStyleNameTexts[] = {5120, 5121};
// In 2.14 fixed point 0x4000 is 1.0. The two styles share one size, 0x800000 / 2^24 = 0.5, and
// differ in raise.
constexpr int32_t kStandardStyleRaise[] = {0, 0x4000};
constexpr int32_t kHalfSize = 0x800000;  // 8.24
constexpr uint32_t kRequestSizePair = 131;
constexpr uint32_t kRequestColour = 8;

}  // namespace

SorrelDocINFO::SorrelDocINFO() {
  colorStyles.resize(kColorStyleCount);
  for (size_t i = 0; i < kColorStyleCount; ++i) {
    ColorSTYLE& s = colorStyles[i];
    std::string name = LoadUiString(kColorStyleNameText + unsigned(i));
    // Long names are cut one short of the array, leaving its last byte alone; ColorStyleName reads
    // up to the first zero byte.
    std::memcpy(s.name.data(), name.data(), std::min(name.size(), s.name.size() - 1));
    s.colour = kStandardColors[i];
    if (i == 1) {
      s.colour = kStandardColors[0];
      s.colour.mode |= kColorOverprint;
    }
    // Ids run 0, 1, 10, 11 and on, so 2 to 9 start out free.
    s.id = i < 2 ? int32_t(i) : int32_t(i + 8);
  }
  for (uint32_t i = 0; i < 2; ++i) {
    ParaFORMAT* f = paraFormats.AppendNew();
    f->id = i;
    f->SetName(ResourceTextUnits(kParaFormatNameTexts[i]));
  }
  uint16_t tokens[kMaxFormatTokenUnits];
  TextFORMAT* d = defaultStyles.AppendNew();
  d->id = 1;
  d->SetName(u"Default");
  // The token buffer is reused below; assign copies the n units written, so the styles do not
  // share it.
  size_t n = EncodeFormatChange(tokens, kRequestColour, 0, 0, &kStandardColors[2]);
  d->units.assign(tokens, tokens + n);
  for (uint32_t i = 0; i < 2; ++i) {
    TextFORMAT* s = standardStyles.AppendNew();
    s->id = i;
    s->SetName(ResourceTextUnits(kStandardStyleNameTexts[i]));
    n = EncodeFormatChange(tokens, kRequestSizePair, kStandardStyleRaise[i], kHalfSize);
    s->units.assign(tokens, tokens + n);
  }
  grids = {{{0, 0, 37042, 55563}, {0, 0, 55563, 37042}, {0, 0, 37042, 55563}, {0, 0, 55563, 37042}}};
}

// An unknown id falls back to the first style; null means there are no styles. The pointer goes
// into colorStyles and dangles once that vector reallocates.
const ColorRECORD* SorrelDocINFO::FindColorStyle(int32_t id) const {
  if (colorStyles.empty()) return nullptr;
  for (const ColorSTYLE& s : colorStyles)
    if (s.id == id) return &s.colour;
  return &colorStyles.front().colour;
}

// Unlike FindColorStyle, an unknown id gives an empty string, not the first style's name.
std::string SorrelDocINFO::ColorStyleName(int32_t id) const {
  for (const ColorSTYLE& s : colorStyles)
    if (s.id == id) return std::string(reinterpret_cast<const char*>(s.name.data()));
  return {};
}

int32_t SorrelDocINFO::FreeColorStyleId(int32_t from) const {
  // Tries ids upward one at a time; with the initial styles, from = 0 gives 2.
  for (int32_t id = from;; ++id) {
    bool taken = std::any_of(colorStyles.begin(), colorStyles.end(), [id](const ColorSTYLE& s) { return s.id == id; });
    if (!taken) return id;
  }
}

// Bit 0 of the flags mirrors the pages: even pages then take the outer margin. Without it the
// parity does not matter.
int32_t SorrelDocINFO::MarginForPageParity(int32_t pageNumber) const {
  bool mirrored = page.flags & 1;
  return (!mirrored || (pageNumber & 1)) ? page.innerMargin : page.outerMargin;
}

// Same test as MarginForPageParity with the results swapped; the two conditions must stay
// identical, or both methods could return the same margin for a page.
int32_t SorrelDocINFO::OtherMarginForPageParity(int32_t pageNumber) const {
  bool mirrored = page.flags & 1;
  return (!mirrored || (pageNumber & 1)) ? page.outerMargin : page.innerMargin;
}
