/*
 * Implements text frames, their hot-text ranges and graphic texts: creation by class code,
 * copying, storing and loading, plus reading plain characters out of token streams. A
 * ShapeTxtFRAME's text hangs on Info.textInfo, which counts only while kHasTextInfo is set, so the
 * two must change together. Its laid-out lines live in a LinePOOL slot held from constructor to
 * destructor, and InvalidateLayout clears them. Hot-text ranges refer to marks in the text by id,
 * and storing drops those whose mark is gone.
 */
#include "text/text_objects.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "model/classfactory.h"
#include "model/titlestream.h"
#include "text/annotation.h"
#include "text/line_pool.h"
#include "text/token_stream.h"

namespace {

// Int rows over the frame information embedded in the frame.
template <auto Field>
int32_t& FrameInfoField(ScriptBASE& o) {
  auto& f = static_cast<ShapeTxtFRAME&>(o).Info.*Field;
  // The cast below reads the member as an int32_t, so a field of another size must not compile.
  static_assert(sizeof(f) == 4);
  return reinterpret_cast<int32_t&>(f);
}
template <auto Field>
constexpr PropertyDESC PropFrameInfo(const char* name) {
  return {name, 0, kPropInt, PropertyDESC::IntMember(&FrameInfoField<Field>), 0, 0};
}

constexpr PropertyDESC kTxtFrameProps[] = {
    PropInt<&ShapeTxtFRAME::Attr>("Attr"),
    PropFrameInfo<&FrameINFO::FrameFlag>("FrameFlag"),
    PropFrameInfo<&FrameINFO::MarginLeft>("MarginLeft"),
    PropFrameInfo<&FrameINFO::MarginTop>("MarginTop"),
    PropFrameInfo<&FrameINFO::MarginRight>("MarginRight"),
    PropFrameInfo<&FrameINFO::MarginBottom>("MarginBottom"),
    PropInt<&ShapeTxtFRAME::StartLine>("StartLine"),
    PropInt<&ShapeTxtFRAME::TotalLines>("TotalLines"),
    PropInt<&ShapeTxtFRAME::ScrollBar>("ScrollBar"),
    PropScriptArray<&ShapeTxtFRAME::HotTxtArray>("HotTxtArray", kClassHotTXT),
};

constexpr PropertyDESC kHotTxtProps[] = {
    PropInt<&HotTXT::ID>("ID"),
    PropInt<&HotTXT::ParaID>("ParaID"),
    PropInt<&HotTXT::TxtFrom>("TxtFrom"),
    PropInt<&HotTXT::TxtTo>("TxtTo"),
    PropInt<&HotTXT::Reserved>("______"),
    PropObject<&HotTXT::Feedback>("Feedback", kClassFeedbackSCRIPT),
};

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint16_t kPlainTextMarker = 0xF8F1;
constexpr uint16_t kPlainTextGroupHead = 256;

template <class T>
ScriptBASE* MakeNew() {
  try {
    return new T;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Every hot-text id that a mark in the paragraphs of any section carries (a range whose mark
// sits in a later section is as much the frame's as one in the first).
std::set<int32_t> HotTextIdsInText(const StringINFO* text) {
  std::set<int32_t> ids;
  if (!text) return ids;
  for (const ParaSECTION* section = text->sections.First(); section; section = ReadWriteLIST<ParaSECTION>::Next(section))
    for (const ParaGRAPH* p = section->paragraphs.First(); p; p = ReadWriteLIST<ParaGRAPH>::Next(p)) {
      // The walk goes token by token, so units inside another token are not taken for a mark; a
      // null token end stops the paragraph.
      const uint16_t* end = p->TextEnd();
      for (const uint16_t* u = p->Text(); u && u < end; u = TextTokenEnd(u, end))
        if (IsHotTextMark(u, end)) ids.insert(HotTextMarkId(u));
    }
  return ids;
}

}  // namespace

CV_DEFINE_PROPERTIES(ShapeTxtFRAME, ShapeRECT, kTxtFrameProps)
CV_DEFINE_PROPERTIES(HotTXT, ScriptBASE, kHotTxtProps)

void RegisterTextClasses() {
  RegisterClassCode(kClassHotTXT, &HotTXT::Create);
  RegisterClassCode(kClassShapeTxtFRAME, &ShapeTxtFRAME::Create);
  RegisterClassCode(kClassGraphTEXT, &GraphTEXT::Create);
  InstallAnnotationMeasure();  // line building measures annotated characters through it
}

bool IsHotTextMark(const uint16_t* p, const uint16_t* limit) {
  return p && limit - p >= 2 && p[0] == kTokenLong && p[1] == kHotTextMarkKind;
}

// The id's low half comes first: units 5 and 1 give 0x10005.
int32_t HotTextMarkId(const uint16_t* p) { return int32_t(uint32_t(p[2]) | (uint32_t(p[3]) << 16)); }

int ExtractPlainText(std::vector<uint16_t>& out, const uint16_t* from, const uint16_t* to) {
  try {
    // Dropping the zero of an earlier call lets calls append to one string, which ends in a single
    // zero.
    if (!out.empty() && out.back() == 0) out.pop_back();
    for (const uint16_t* p = from; p && p < to;) {
      const uint16_t u = *p;
      const uint16_t* next = TextTokenEnd(p, to);
      if (!next) break;
      if (u >= kFirstCharacterUnit) {
        out.push_back(u);
      } else if (u == kUnitLineBreak) {
        out.push_back(13);
        out.push_back(10);
      } else if (u == kGroupItem && next - p >= 3 && p[1] == kPlainTextGroupHead && p[2] == kGroupSeparator) {
        const uint16_t* close = next - 1;
        const uint16_t* marker = std::find(p + 3, close, kPlainTextMarker);
        // Just the units between the marker and the group's last unit are plain text: x, marker,
        // A, B, last unit gives AB. A group without the marker adds nothing.
        if (marker != close) out.insert(out.end(), marker + 1, close);
      }
      p = next;
    }
    out.push_back(0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

std::vector<uint16_t> TextPlainUnits(const StringINFO& text) {
  std::vector<uint16_t> out;
  bool first = true;
  for (const ParaSECTION* s = text.sections.First(); s; s = ReadWriteLIST<ParaSECTION>::Next(s)) {
    for (const ParaGRAPH* p = s->paragraphs.First(); p; p = ReadWriteLIST<ParaGRAPH>::Next(p)) {
      // A flag and not out.empty() decides, since an empty first paragraph still needs its break:
      // an empty one and AB give 13, 10, A, B.
      if (!first) {
        if (!out.empty() && out.back() == 0) out.pop_back();
        out.push_back(13);
        out.push_back(10);
      }
      first = false;
      ExtractPlainText(out, p->Text(), p->TextEnd());
    }
  }
  if (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

// ---- HotTXT ----

ScriptBASE* HotTXT::Create(uint16_t) { return MakeNew<HotTXT>(); }

// ---- ShapeTxtFRAME ----

ScriptBASE* ShapeTxtFRAME::Create(uint16_t) { return MakeNew<ShapeTxtFRAME>(); }

ShapeTxtFRAME::ShapeTxtFRAME() : HotTxtArray(std::make_unique<ScriptARRAY>(kClassHotTXT)) {
  BrushColor1 = kWhite;
  lineSlot = LinePOOL::NewSlot();
}

ShapeTxtFRAME::~ShapeTxtFRAME() { LinePOOL::FreeSlot(lineSlot); }

// A record whose bit is clear counts as absent, even if the pointer is set.
FrameTxtINFO* ShapeTxtFRAME::TextInfo() const {
  return (Info.FrameFlag & FrameINFO::kHasTextInfo) ? Info.textInfo.get() : nullptr;
}

StringINFO* ShapeTxtFRAME::Text() const {
  FrameTxtINFO* info = TextInfo();
  return info ? info->text.get() : nullptr;
}

FrameTxtINFO* ShapeTxtFRAME::EnsureTextInfo(int32_t value) {
  if (FrameTxtINFO* info = TextInfo()) return info;
  try {
    Info.textInfo = std::make_unique<FrameTxtINFO>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  Info.textInfo->start = TextPOS{0, 0, 0, 0};
  Info.textInfo->reserved[0] = value;
  // Set last, so that a failed allocation returns null without raising the bit.
  Info.FrameFlag |= FrameINFO::kHasTextInfo;
  return Info.textInfo.get();
}

void ShapeTxtFRAME::InvalidateLayout() {
  Attr |= kAttrLayoutReset;
  LinePOOL::ClearSlot(lineSlot);
  // The start and end positions stay as read: a copy writes what its source wrote, and the
  // next layout sets them afresh.
  if (FrameTxtINFO* info = TextInfo()) info->lineHandle = 0;
}

RECT ShapeTxtFRAME::GetBoundsPixels() {
  constexpr int32_t kBoundsGrowth = 5;
  const RECT r = ShapeRECT::GetBoundsPixels();
  return RECT{r.left - kBoundsGrowth, r.top - kBoundsGrowth, r.right + kBoundsGrowth, r.bottom + kBoundsGrowth};
}

void ShapeTxtFRAME::PruneHotTextRanges() {
  if (!HotTxtArray) return;
  std::set<int32_t> ids = HotTextIdsInText(Text());
  // Going backwards keeps the indices still to be visited right when an entry is removed. A null
  // entry goes too, and a frame without text loses all its ranges.
  for (int32_t i = HotTxtArray->GetSize() - 1; i >= 0; --i) {
    auto* range = static_cast<HotTXT*>(HotTxtArray->GetAt(i));
    if (range && ids.count(range->ID)) continue;
    HotTxtArray->RemoveAt(i, 1);
    delete range;
  }
}

void ShapeTxtFRAME::CopyFrom(const ScriptBASE& source) {
  ScriptBASE::CopyFrom(source);
  const auto& from = static_cast<const ShapeTxtFRAME&>(source);
  Attr &= ~kAttrLayoutReset;
  // This comes before the source is read, so the source must be another object than this one.
  Info.textInfo.reset();
  if (const FrameTxtINFO* info = from.TextInfo()) {
    try {
      auto copy = std::make_unique<FrameTxtINFO>();
      copy->reserved[0] = info->reserved[0];
      copy->reserved[1] = info->reserved[1];
      copy->start = info->start;
      copy->end = info->end;
      if (info->text) {
        copy->text.reset(info->text->Duplicate());
        // The duplicate must name this frame as its owner, not the source.
        if (copy->text) copy->text->owner = this;
      }
      Info.textInfo = std::move(copy);
    } catch (const std::bad_alloc&) {
    }
  }
  // No record is here when the source has none or memory ran out; in both cases the bit must go,
  // since SerializeStream decides by it.
  if (!Info.textInfo) Info.FrameFlag &= ~FrameINFO::kHasTextInfo;
  InvalidateLayout();
}

void ShapeTxtFRAME::SerializeStream(TitleSTREAM& stream) {
  // Pruning precedes the base class's writing, so that ranges without a mark are gone by then.
  if (stream.IsStoring()) PruneHotTextRanges();
  ShapeRECT::SerializeStream(stream);
  if (stream.IsStoring()) {
    if (!(Info.FrameFlag & FrameINFO::kHasTextInfo)) return;
    FrameTxtINFO* info = Info.textInfo.get();
    // Loading relies on this order: presence, fixed part, presence of the string, string. With the
    // bit clear, nothing follows.
    stream.WritePresence(info != nullptr);
    if (!info) return;
    info->SerializePart(stream);
    stream.WritePresence(info->text != nullptr);
    if (info->text) info->text->Serialize(stream);
    return;
  }
  Info.textInfo.reset();
  if (Info.FrameFlag & FrameINFO::kHasTextInfo) {
    if (stream.ReadPresence()) {
      // The record stays local until it is read whole, so an exception from the stream leaves no
      // half-read text in the frame.
      auto info = std::make_unique<FrameTxtINFO>();
      info->SerializePart(stream);
      if (stream.ReadPresence()) {
        info->text = std::make_unique<StringINFO>();
        info->text->Serialize(stream);
        info->text->owner = this;
      }
      Info.textInfo = std::move(info);
    } else {
      // Without text information the bit would promise a record that is not there.
      Info.FrameFlag &= ~FrameINFO::kHasTextInfo;
    }
  }
  Attr &= ~kAttrLayoutReset;
}

// ---- GraphTEXT ----

ScriptBASE* GraphTEXT::Create(uint16_t) { return MakeNew<GraphTEXT>(); }

void GraphTEXT::SetText(const uint16_t* units, int32_t count) {
  // Clearing first means that units must not point into this object's own text. Three units give a
  // text of 4 with its zero and a UnitCount of 3.
  text.clear();
  UnitCount = 0;
  if (!units || count <= 0) return;
  text.assign(units, units + count);
  text.push_back(0);
  UnitCount = count;
}

// The 64-bit result keeps -1, for no effect, apart from a word of 0xFFFFFFFF. Bytes 1, 2, 0, 0
// give 513.
int64_t GraphTEXT::EffectWord() const {
  if (effect.size() < 4) return -1;
  return int64_t(uint32_t(effect[0]) | uint32_t(effect[1]) << 8 | uint32_t(effect[2]) << 16 | uint32_t(effect[3]) << 24);
}

void GraphTEXT::SetEffect(uint32_t word) {
  // The word decides the block's length: 0 and 1 take the short one. The bytes after the word
  // start as zeros.
  effect.assign(word <= 1 ? kShortEffectBytes : kLongEffectBytes, 0);
  for (int i = 0; i < 4; ++i) effect[size_t(i)] = uint8_t(word >> (8 * i));
}

void GraphTEXT::CopyFrom(const ScriptBASE& source) {
  ScriptBASE::CopyFrom(source);
  const auto& from = static_cast<const GraphTEXT&>(source);
  Flags = from.Flags;
  OutputFlags = from.OutputFlags;
  WidthScale = from.WidthScale;
  Size = from.Size;
  FirstFont = from.FirstFont;
  SecondFont = from.SecondFont;
  StyleByte = from.StyleByte;
  LanguageByte = from.LanguageByte;
  LayoutByte = from.LayoutByte;
  SpareByte = from.SpareByte;
  std::copy(std::begin(from.Spacing), std::end(from.Spacing), Spacing);
  SetText(from.Units(), from.UnitCount);
  effect = from.effect;
  storedTextWord = from.storedTextWord;
  storedEffectWord = from.storedEffectWord;
}

void GraphTEXT::SerializeStream(TitleSTREAM& stream) {
  ShapeRECT::SerializeStream(stream);
  const bool hasText = UnitCount > 0 && !text.empty();
  // Both words are written as marks of presence: 0 for none, else the value kept from loading, or
  // 1 where no value was kept.
  uint32_t textWord = hasText ? (storedTextWord ? storedTextWord : 1) : 0;
  uint32_t effectWord = effect.empty() ? 0 : (storedEffectWord ? storedEffectWord : 1);
  int32_t count = hasText ? UnitCount : 0;
  const bool shortBlock = stream.IsLoading() && stream.version <= kLastShortAttributeVersion;
  stream.Transfer(Flags);
  // Older streams have no such field, and reading one would shift what follows.
  if (shortBlock) OutputFlags = 0;
  else stream.Transfer(OutputFlags);
  stream.Transfer(textWord);
  stream.Transfer(count);
  stream.Transfer(WidthScale);
  stream.Transfer(Size);
  stream.Transfer(FirstFont);
  stream.Transfer(SecondFont);
  uint8_t bytes[4] = {StyleByte, LanguageByte, LayoutByte, SpareByte};
  stream.TransferBlock(bytes, 4);
  for (int32_t& s : Spacing) stream.Transfer(s);
  stream.Transfer(effectWord);
  if (stream.IsStoring()) {
    // The terminator is written too, so a count of 2 puts out three units; a count of 0 puts out
    // none.
    for (int32_t i = 0; i <= count && count > 0; ++i) stream.WriteU16(i < count ? text[size_t(i)] : 0);
    if (!effect.empty()) stream.Write(effect.data(), effect.size());
    return;
  }
  StyleByte = bytes[0];
  LanguageByte = bytes[1];
  LayoutByte = bytes[2];
  SpareByte = bytes[3];
  storedTextWord = textWord;
  storedEffectWord = effectWord;
  text.clear();
  UnitCount = 0;
  if (count < 0) throw stream.Error(kTitleBadFormat, "a graphic text has a negative length");
  if (count > 0) {
    // Checked before the resize, so that a damaged count is caught before memory is taken; 64 bits
    // keep count + 1 from overflowing.
    stream.CheckCount(uint64_t(count) + 1, 2);
    text.resize(size_t(count) + 1);
    for (uint16_t& u : text) u = stream.ReadU16();
    // The last unit becomes 0 whatever the stream held, and UnitCount is set after the reads
    // succeed.
    text.back() = 0;
    UnitCount = count;
  }
  effect.clear();
  if (effectWord) {
    // The first word must be read alone, because SetEffect derives the block's size from it; the
    // rest is then read in after those four bytes.
    uint32_t word = stream.ReadU32();
    SetEffect(word);
    stream.Read(effect.data() + 4, effect.size() - 4);
  }
}
