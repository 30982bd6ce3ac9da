#pragma once
// Paragraph formats (ParaFORMAT: the paragraph fields and the character fields in one record),
// named character styles (TextFORMAT: format tokens) and SorrelDocINFO, the one set of
// typesetting defaults that holds the format lists the layout uses.
//
// Units: the authoring side measures lengths at 254000 to the inch; the player reads the same
// fields as pixels of the frame (font size 16 is 16 pixels). "Em" factors are 2.14 fixed point
// (0x4000 = 1.0) of the character's width size.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/colour_record.h"
#include "text/default_fonts.h"
#include "text/format_tables.h"
#include "text/paragraph.h"
#include "text/text_records.h"

class TitleSTREAM;

constexpr size_t kFormatNameUnits = 32;

// The named base of the two format classes. Stored part: id, then the 64 name bytes.
class NameIdNODE : public TextNODE {
 public:
  static constexpr size_t kStoredBytes = 68;
  void SerializeNameId(TitleSTREAM& stream);
  void SetName(const uint16_t* units);
  void SetName(const std::u16string& units);

  uint32_t id = 0;
  std::array<uint16_t, kFormatNameUnits> name{};  // zero-terminated
};

// A tab stop: kind 0 left, 1 centred, 2 right, 3 left with the text before it justified up to
// the stop, above 31 aligned on that character.
struct TabSTOP {
  uint16_t kind = 0;
  uint16_t fillChar = 0;
  int32_t position = 0;
  int32_t fillStyle = 0;
  friend bool operator==(const TabSTOP&, const TabSTOP&) = default;
};
constexpr size_t kTabStopBytes = 12;

constexpr size_t kSpacingKinds = 5;

// The annotation effect of a new format: standard effect 1 with key 0 (use the text effect).
inline TextEFFECT DefaultAnnotationEffect() {
  TextEFFECT e = kStandardEffects[1];
  e.key = 0;
  return e;
}

// The fields of a paragraph format, in stored order: the body that is copied as a whole.
struct ParaFormatBODY {
  int32_t FirstLineIndent = 0;
  int32_t LeftIndent = 0;
  int32_t SpaceBefore = 0;
  int32_t RightIndent = 0;
  int32_t SpaceAfter = 0;
  std::array<int32_t, kSpacingKinds> Spacing = {0, 0, 0x1000, 0x4000, 0x1000};
  std::array<int32_t, kSpacingKinds> SpacingLow = {-491, 0, 0x800, 0x3000, 0x800};
  std::array<int32_t, kSpacingKinds> SpacingHigh = {491, 0, 0x2000, 0x6000, 0x2000};
  int32_t JustifyMinFill = 0;
  int32_t LineGap = 0x2000;
  int32_t AscentAllowance = 0x1000;
  int32_t DescentAllowance = 0x1000;
  uint32_t LayoutFlags = 0x40F;
  uint8_t KeepWithNext = 0, KeepTogether = 0, WidowLines = 0, OrphanLines = 0;
  uint8_t Alignment = 2;
  uint8_t StartRule = 0;
  uint8_t HyphenLanguage = 1;
  uint8_t GridIndex = 0;
  uint8_t AutoAnnotation = 0;
  uint8_t AnnotationAlign = 0;
  uint16_t BulletChar = 0;
  int32_t BulletIndent = 0x8000;
  int32_t StartMinHeight = 0;
  uint16_t TabCount = 0;
  uint16_t FillChar = 32;
  int32_t FillStyle = 0;
  uint32_t TabStopsWord = 0;  // the stored reference word; not meaningful
  int32_t AnnotationGap = 0;
  int32_t PinyinSize = 0x2000;
  int32_t BopomofoSize = 0x1555;
  int32_t AnnotationTextSize = 0x199A;
  int32_t TableAnnotationSize = 0x2000;
  int32_t WidthScale = 0x4000;
  int32_t FontSize = 16;
  // The provider's defaults: the user-interface face and "Times New Roman" once they are scanned.
  uint32_t CjkFont = CjkDefaultFontId();
  uint32_t WesternFont = WesternDefaultFontId();
  uint8_t StyleNibbles = 0;
  uint8_t SpacingTable = 5;
  uint8_t Direction = 0;
  uint8_t Reserved171 = 0;
  TextEFFECT TextEffect = kStandardEffects[11];
  uint8_t EffectNibble = 0;
  uint8_t EffectMode = 0;
  uint16_t EffectFlags = 1;
  int32_t SlantAngle = 0;
  std::array<uint8_t, 4> Decoration{};
  uint32_t AnnotationCjkFont = 0;
  uint32_t AnnotationWesternFont = 0;
  TextEFFECT AnnotationEffect = DefaultAnnotationEffect();
  int32_t ExtraCount = 0;
  uint32_t ExtraBlockWord = 0;  // the stored reference word; the extra block is always none
  int32_t Reserved368 = -1;

  std::vector<TabSTOP> tabStops;
};

class ParaFORMAT : public NameIdNODE, public ParaFormatBODY {
 public:
  static constexpr size_t kNodeSize = 452;
  static constexpr uint32_t kBodyBytes = 372;
  // Bodies of this size and below lack the fifth spacing kind.
  static constexpr uint32_t kOldBodyBytes = 360;
  static constexpr uint32_t kMinBodyBytes = 68;

  ParaFORMAT() = default;
  ParaFORMAT(const ParaFORMAT&) = default;
  // The whole image: id, name, body and tab stops.
  ParaFORMAT& operator=(const ParaFORMAT& other);
  ParaFORMAT* Duplicate() const override;
  void Read(TitleSTREAM& stream);
  void Write(TitleSTREAM& stream);
  // The 372 stored body bytes, and back (references are kept as the stored words).
  void StoreBody(uint8_t out[kBodyBytes]) const;
  void LoadBody(const uint8_t in[kBodyBytes]);
};

class TextFORMAT : public NameIdNODE {
 public:
  static constexpr size_t kNodeSize = 96;
  TextFORMAT* Duplicate() const override;
  void CopyFrom(const TextFORMAT& other);
  void Read(TitleSTREAM& stream);
  void Write(TitleSTREAM& stream);
  void FreeUnits() { units.clear(); }
  // A colour style reference in the style's units becomes the record (authoring side).
  int ReplaceColor(uint32_t styleId, const ColorRECORD& record);

  std::vector<uint16_t> units;  // format tokens
  int32_t ExtraCount = 0;
};

template <class T>
class MyNameIdLIST : public MyLIST0<T> {
 public:
  ListNODE* NewNode() override { return new T; }
  size_t GetNodeSize() const override { return T::kNodeSize; }
};

template <class T>
T* FindFormatById(const MyNameIdLIST<T>& list, uint32_t id) {
  for (T* n = list.First(); n; n = MyNameIdLIST<T>::Next(n))
    if (n->id == id) return n;
  return nullptr;
}
template <class T>
T* FindFormatByName(const MyNameIdLIST<T>& list, const uint16_t* name) {
  for (T* n = list.First(); n; n = MyNameIdLIST<T>::Next(n)) {
    size_t i = 0;
    while (i < kFormatNameUnits && n->name[i] == name[i] && name[i]) ++i;
    if (i < kFormatNameUnits && n->name[i] == name[i]) return n;
  }
  return nullptr;
}
// The first id from 10 upward that no entry has.
template <class T>
uint32_t FindFreeFormatId(const MyNameIdLIST<T>& list) {
  for (uint32_t id = 10;; ++id)
    if (!FindFormatById(list, id)) return id;
}
template <class T>
T* AppendFormatEntry(MyNameIdLIST<T>& list) {
  uint32_t id = FindFreeFormatId(list);
  T* n = list.AppendNew();
  if (n) n->id = id;
  return n;
}

// Applies a paragraph's attribute units to a format (the overrides of the paragraph level).
// With `base` set, the tab stops are taken from `units` in place of being copied (the caller
// keeps the units alive) and unit 1036 zeroes the extra count.
void ApplyAttributeUnits(ParaFORMAT& format, const uint16_t* units, size_t count, bool base,
                         std::vector<TabSTOP>* tabStopsInPlace = nullptr);

struct ColorSTYLE {
  std::array<uint8_t, 16> name{};  // internal multibyte text, zero-terminated
  ColorRECORD colour;
  int32_t id = 0;
};

struct LayoutGRID {
  int32_t x = 0, y = 0, cellWidth = 0, linePitch = 0;
};

struct PageDESC {
  int32_t width = 0, height = 0, innerMargin = 0, outerMargin = 0, topMargin = 0, bottomMargin = 0;
  uint32_t flags = 0;  // bit 0 mirrored margins
};

class SorrelDocINFO {
 public:
  static constexpr uint32_t kUnitsPerInch = 254000;
  static constexpr size_t kColorStyleCount = 9;
  static constexpr const char* kBanner = "Lumen static usage docinfo";

  SorrelDocINFO();
  SorrelDocINFO(const SorrelDocINFO&) = delete;
  SorrelDocINFO& operator=(const SorrelDocINFO&) = delete;

  // The colour record of the style with that id, or of the first style.
  const ColorRECORD* FindColorStyle(int32_t id) const;
  std::string ColorStyleName(int32_t id) const;
  int32_t FreeColorStyleId(int32_t from) const;
  // The inner margin for odd pages or unmirrored margins, else the outer; and its twin.
  int32_t MarginForPageParity(int32_t page) const;
  int32_t OtherMarginForPageParity(int32_t page) const;

  uint32_t unitsPerInch = kUnitsPerInch;
  std::string banner = kBanner;
  PageDESC page;
  std::vector<ColorSTYLE> colorStyles;
  MyNameIdLIST<ParaFORMAT> paraFormats;
  MyNameIdLIST<TextFORMAT> defaultStyles;
  MyNameIdLIST<TextFORMAT> standardStyles;
  std::array<LayoutGRID, 4> grids{};
  // Extra font table (72-byte entries, font id first); empty in the player.
  std::vector<std::array<uint8_t, 72>> extraFonts;
};

// The resource text of `id` as text units, through the character-code driver.
std::u16string ResourceTextUnits(unsigned id);
