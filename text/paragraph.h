#pragma once
// ParaGRAPH: one paragraph's units. The buffer holds the attribute units (paragraph-level
// format overrides) followed by the text units; growth rounds the buffer up to 8 units,
// shrinking makes it exact.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/virlist.h"
#include "text/colour_record.h"

class TitleSTREAM;

// The base of the text classes: a list node whose deep copy is Duplicate; Clone makes nothing.
class TextNODE : public ListNODE {
 public:
  ListNODE* Clone() const override { return nullptr; }
  virtual TextNODE* Duplicate() const = 0;
};

class ParaGRAPH : public TextNODE {
 public:
  static constexpr size_t kNodeSize = 28;

  ParaGRAPH* Duplicate() const override;

  // 1, or 0 when the range lies outside the text or memory runs out (nothing changed then).
  int ReplaceText(int32_t position, int32_t count, const uint16_t* units, int32_t n);
  int SetAttributeUnits(const uint16_t* units, int32_t n);
  // A colour style reference in the text's colour tokens becomes the record (authoring side).
  // Inline objects, which would be asked too, are not kept by this program.
  int ReplaceColor(uint32_t styleId, const ColorRECORD& record);
  // A paragraph's own stored form: format id, attribute count, text count, 0, the units.
  // Reading validates the units and throws TitleERROR for a damaged paragraph.
  void Serialize(TitleSTREAM& stream);

  const uint16_t* Attributes() const { return buffer.data(); }
  const uint16_t* Text() const { return buffer.data() + attributeCount; }
  uint16_t* Text() { return buffer.data() + attributeCount; }
  const uint16_t* TextEnd() const { return Text() + textLength; }
  uint16_t* TextEnd() { return Text() + textLength; }
  // Units allocated (at least attributeCount + textLength).
  size_t BufferUnits() const { return buffer.size(); }

  uint32_t formatId = 0;
  std::vector<uint16_t> buffer;
  int32_t attributeCount = 0;
  int32_t textLength = 0;
};

// Units of the longest paragraph read: a stored count above this is refused.
constexpr uint32_t kMaxParagraphUnits = 1u << 24;
// Payload index of the in-memory object reference inside an inline-object token (units 6, 7).
constexpr size_t kInlineObjectRefUnit = 6;
