#pragma once
// The line pool: one process-wide array of slots, each a growing array of line records. Every
// text frame owns a slot; laying it out fills a block of records there, found again by the
// frame's line handle (slot x 32768 + index of the block's first record; 0 = no records).

#include <cstdint>
#include <vector>

// Record types (flag bits 2-3).
constexpr uint16_t kLineRecordText = 0, kLineRecordFloating = 4, kLineRecordParagraph = 8, kLineRecordSection = 12;
constexpr uint16_t kLineRecordTypeMask = 12;
// End kinds of a text line (flag bits 4-6).
constexpr uint16_t kLineEndBreak = 0, kLineEndHyphen = 0x10, kLineEndTab = 0x20, kLineEndFloating = 0x30,
                   kLineEndForced = 0x40, kLineEndParagraph = 0x50, kLineEndMask = 0x70;
constexpr uint16_t kLineFirstOfParagraph = 2, kLineAfterForcedBreak = 1, kLineFirstKindMask = 3;
constexpr uint16_t kLineLastOfPass = 0x200;

// Alignment nibbles of a text line (low nibble; the high nibble is the distribution level).
constexpr uint8_t kAlignCentre = 0, kAlignRight = 1, kAlignJustify = 2, kAlignNatural = 15;

// One line record. Text lines use every field; paragraph records the section and paragraph
// indexes; a block's first record (a section record) the record count. Positions are in the
// frame's layout units (pixels), relative to the top-left corner of its text area.
struct TextLINE {
  uint16_t flags = 0;
  uint8_t alignment = 0;
  uint8_t piece = 0;
  int32_t slack = 0;
  int32_t levelTotal = 0;
  int32_t left = 0, right = 0, top = 0, baseline = 0, bottom = 0;
  int32_t startOffset = 0;
  uint8_t extents[4] = {0, 0, 0, 0};
  int32_t section = 0, paragraph = 0;  // paragraph records; a section record's section index
  int32_t recordCount = 0;             // a block's first record; a paragraph record's records
  // A block's first record: its frame, told when the block's handle changes (0 when the block
  // is removed). The frame is reached through its own hook, never through a field address, as
  // the text information holding the handle may be replaced while the records stay.
  void* owner = nullptr;
  void (*moveHandle)(void* owner, uint32_t from, uint32_t to) = nullptr;
  // A section record: the smallest left of its lines.
  int32_t lineLeft = 0;
  // A block's first paragraph record: the bounds of the block's lines and floating items
  // (left > right and top > bottom when it has none). Scrolling moves them with the lines.
  int32_t contentLeft = INT32_MAX, contentTop = INT32_MAX, contentRight = INT32_MIN, contentBottom = INT32_MIN;

  uint16_t Type() const { return flags & kLineRecordTypeMask; }
  uint16_t EndKind() const { return flags & kLineEndMask; }
  bool IsText() const { return Type() == kLineRecordText; }
};

class LinePOOL {
 public:
  static constexpr uint32_t kSlotShift = 15;
  // A block's first record must fit below the slot bits of the handle: a slot holds at most
  // this many records (layout stops there).
  static constexpr int32_t kMaxSlotRecords = (1 << kSlotShift) - 1;
  static constexpr int32_t kNewSlotCapacity = 256;

  // The first free slot from 1 upward, or -1 when none can be made.
  static int32_t NewSlot();
  static void FreeSlot(int32_t slot);
  // Empties the slot; the records of every block in it are gone.
  static void ClearSlot(int32_t slot);
  // The records of a slot (null for a slot that is not in use).
  static std::vector<TextLINE>* Records(int32_t slot);
  static uint32_t MakeHandle(int32_t slot, int32_t index) { return (uint32_t(slot) << kSlotShift) + uint32_t(index); }
  static int32_t HandleSlot(uint32_t handle) { return int32_t(handle >> kSlotShift); }
  static int32_t HandleIndex(uint32_t handle) { return int32_t(handle & kMaxSlotRecords); }
  // The block of a handle: its first record and its record count; null when the handle names none.
  static TextLINE* Block(uint32_t handle, int32_t* count);
  static int32_t SlotsInUse();
  // Records in use in the slot (at most capacity - 2; 0 for a slot not in use).
  static int32_t UsedRecords(int32_t slot);
  // The slot's capacity becomes ((n + 2) & ~15) + 16 records; answers n, or capacity - 2 when
  // memory runs out (the capacity stays).
  static int32_t GrowSlot(int32_t slot, int32_t n);
  static int32_t Capacity(int32_t slot);
  // Removes the block starting at `index`: its frame's handle becomes 0, the blocks after it
  // move down and their frames' handles drop by the removed count.
  static void RemoveLines(int32_t slot, int32_t index);
  // Every paragraph record of the block gets the count of records up to the next paragraph or
  // section record.
  static void FinishLines(uint32_t handle);
};
