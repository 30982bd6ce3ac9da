#pragma once
// The stored records of a text frame's text: StringINFO holds column sections, a section holds
// paragraphs, FrameTxtINFO names the frame's text and the range of it the frame shows. Stored
// forms are little-endian and read or written by the stream's storing flag.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/virlist.h"
#include "text/paragraph.h"

class ShapeTxtFRAME;

// A list of text nodes whose stored form is a u32 count and the nodes.
template <class T>
class ReadWriteLIST : public MyLIST0<T> {
 public:
  ListNODE* NewNode() override { return new T; }
  size_t GetNodeSize() const override { return T::kNodeSize; }
  void Serialize(TitleSTREAM& stream);
  // Clears this list and appends a Duplicate of every node of `from`; 1, or 0 when memory runs out.
  int DuplicateFrom(const ReadWriteLIST& from);
};

// Column pair of a section with unequal columns.
struct ColumnPAIR {
  int32_t widthShare = 0;  // 8.24 share of the section's column width (0x1000000 = all of it)
  int32_t gapAfter = 0;
};

class ParaSECTION : public TextNODE {
 public:
  static constexpr size_t kNodeSize = 44;
  static constexpr uint32_t kEqualColumns = 0x10;
  static constexpr uint32_t kBalanceMask = 0x0F;

  ParaSECTION* Duplicate() const override;
  void Serialize(TitleSTREAM& stream);
  bool EqualColumns() const { return (flags & kEqualColumns) != 0; }
  // One left/right pair per column over the text area x0..x1 (`ColumnCount` entries).
  void ColumnPositions(int32_t x0, int32_t x1, int32_t* left, int32_t* right) const;
  // The column count layout uses: at least 1.
  int32_t ColumnCount() const { return columnCount < 1 ? 1 : columnCount; }

  uint32_t flags = kEqualColumns;
  int32_t columnCount = 1;
  int32_t gap = 37042;
  std::vector<ColumnPAIR> pairs;  // count - 1 pairs unless the columns are equal
  std::unique_ptr<std::array<uint8_t, 16>> block;
  ReadWriteLIST<ParaGRAPH> paragraphs;
};

class StringINFO : public TextNODE {
 public:
  static constexpr size_t kNodeSize = 64;
  static constexpr size_t kStoredHeaderBytes = 16;

  StringINFO* Duplicate() const override;
  void Serialize(TitleSTREAM& stream);

  std::array<uint8_t, 32> header{};
  ShapeTxtFRAME* owner = nullptr;  // not owned
  ReadWriteLIST<ParaSECTION> sections;
};

// A position in a text: section number (1-based; kPastTheText past the end), paragraph index,
// unit offset in the paragraph's text, in-group flag (bit 0: inside a split 19-group).
struct TextPOS {
  int32_t section = 1;
  int32_t paragraph = 0;
  int32_t offset = 0;
  int32_t flags = 0;
  friend bool operator==(const TextPOS&, const TextPOS&) = default;
};
constexpr int32_t kPastTheText = 0x7FFFFFFF;
// -1, 0 or 1: section, then paragraph, then offset; equal offsets put a position with bit 0 of
// its flags after the other.
int CompareTextPos(const TextPOS& a, const TextPOS& b);
// -1, 0, 1 for a against the range from..to (before, inside, after).
int CompareTextRange(const TextPOS& a, const TextPOS& from, const TextPOS& to);

struct FrameTxtINFO {
  static constexpr size_t kStoredBytes = 44;
  // The stored part (reserved values, start, end, line handle); reading sets the handle to 0,
  // since line records never come with a stored frame.
  void SerializePart(TitleSTREAM& stream);

  std::unique_ptr<StringINFO> text;
  int32_t reserved[2] = {0, 0};
  TextPOS start;
  TextPOS end;
  uint32_t lineHandle = 0;  // slot x 32768 + index in the line pool; 0 none
};

// The paragraph at (0-based section, paragraph) of a text, or null.
ParaGRAPH* FindParagraphNode(const StringINFO& text, int32_t section, int32_t paragraph);
int CopySectionList(const ReadWriteLIST<ParaSECTION>& from, ReadWriteLIST<ParaSECTION>& to);
int CopyParagraphList(const ReadWriteLIST<ParaGRAPH>& from, ReadWriteLIST<ParaGRAPH>& to);
