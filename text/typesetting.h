#pragma once
// The typesetting state of one walk over a paragraph: the paragraph's format with its
// overrides, the character format in force at the walk position, the active named style, and
// the metrics derived from them. Composition and drawing walk the same text with copies of it.

#include <cstdint>

#include "text/formats.h"
#include "text/paragraph.h"

// A format image with the character extras that only tokens set.
struct TxtSTATUS {
  static constexpr int32_t kUnitSizeFactor = 0x1000000;  // 8.24
  static constexpr int32_t kUnitRaiseFactor = 0x4000;    // 2.14
  static constexpr int kHotTextAttribute = 31;

  // The format's image with the extras reset.
  void CopyFrom(const ParaFORMAT& f);
  void ResetExtras();

  ParaFORMAT format;
  uint32_t attributes = 0;
  int32_t hotTextId = -1;
  int32_t sizeFactor = kUnitSizeFactor;
  int32_t raiseFactor = kUnitRaiseFactor;
  int32_t tracking = 0;
};

// Bits of the change word (what applying tokens changed, for the drawing side).
constexpr uint32_t kChangedColour = 1u << 31;    // a colour record or an effect by key was decoded
constexpr uint32_t kChangedSizePair = 1u << 29;
constexpr uint32_t kChangedStyle = 1u << 28;
// bit n (n < 16): attribute n was set or cleared

// The program-wide change word: read and cleared by the drawing side.
uint32_t& TextChangeWord();
uint32_t TakeTextChangeWord();

class TypesetSTATUS {
 public:
  // Starts a paragraph: its format (format 0 for an unknown id) with the attribute units
  // applied, no named style, the metrics and line starts.
  void BeginParagraph(const ParaGRAPH& paragraph, const MyNameIdLIST<ParaFORMAT>& formats,
                      const MyNameIdLIST<TextFORMAT>* styles, bool vertical);
  // Applies every format token 6-11 of from..to in order; answers where the walk stopped.
  const uint16_t* ApplyTextTokens(const uint16_t* from, const uint16_t* to);
  // One token; answers the position past it (null when it runs past the limit).
  const uint16_t* ApplyFormatToken(const uint16_t* p, const uint16_t* limit);
  void UpdateMetrics();

  const ParaFORMAT* formatEntry = nullptr;  // not owned
  ParaFORMAT paragraphFormat;               // P: the entry with the paragraph's attributes
  const MyNameIdLIST<TextFORMAT>* styleList = nullptr;
  const TextFORMAT* activeStyle = nullptr;
  TxtSTATUS saved;
  TxtSTATUS base;     // P with reset extras and the active style: the source of marker values
  TxtSTATUS current;  // SpacingLow/High hold shrink and stretch relative to Spacing

  int32_t firstLineStart = 0, otherLinesStart = 0;
  int32_t ascentAllowance = 0, descentAllowance = 0;
  int32_t lineGap = 0;
  int32_t size = 0;       // FontSize x size factor
  int32_t widthSize = 0;  // size x WidthScale
  int32_t raise = 0;      // how far the characters sit above the base line
  uint32_t cjkFont = 0, westernFont = 0;
  uint8_t styleNibbles = 0;
  uint8_t spacingTable = 0;
  uint8_t layoutFlags = 0;
  uint8_t metricsChanged = 0;

 private:
  void ApplyNamedStyle(uint32_t id);
  void EndNamedStyle();
  void RecomputeTracking();
};

// A paragraph's attribute units applied to a format, format tokens among them without a base.
void ApplyParagraphAttributes(ParaFORMAT& target, const ParaFORMAT* base, const uint16_t* from, const uint16_t* to);
// A named style's units applied to a state image: extra kinds (128 and above) set the extras.
void ApplyStyleUnits(TxtSTATUS& target, const ParaFORMAT& base, const uint16_t* from, const uint16_t* to);
void ApplyExtraToken(TxtSTATUS& target, const uint16_t* p, const uint16_t* limit);
