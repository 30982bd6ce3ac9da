#pragma once
// The phonetic tables of the ideographs U+4E00-U+9FA5 in the program folder, read on first use
// and kept: "autophon.tbl" (readings, some chosen by the neighbouring characters), "AutoPh.tbl"
// (one code per ideograph for annotation kinds 1-3) and "AutoHg.tbl" (one unit for kinds 4-5).
// A file that cannot be read makes every lookup in it answer 0 for the rest of the run.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kFirstTableIdeograph = 0x4E00;
constexpr uint32_t kLastTableIdeograph = 0x9FA5;
constexpr uint32_t kTableIdeographs = kLastTableIdeograph - kFirstTableIdeograph + 1;  // 20902
constexpr bool IsTableIdeograph(uint32_t c) { return c >= kFirstTableIdeograph && c <= kLastTableIdeograph; }

// "autophon.tbl" as bytes. Index entry (little-endian dword) per ideograph: bit 31 clear, the
// low word the first reading and the high word a second one (0 none); bit 31 set, bits 0-23 the
// file offset of a context block and bits 24-30 its length in 512-byte units. A context block
// is a run of entries: a code word (bit 15 on the last entry, bit 7 when a context follows),
// then for a context entry a count word (bits 0-3 the n units before the character, the
// higher bits the m units after it), the n units before (nearest first) and the m after.
class PhoneticTABLE {
 public:
  static constexpr uint32_t kContextEntry = 0x80000000u;
  static constexpr uint32_t kBlockUnit = 512;

  void Assign(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }
  bool Empty() const { return bytes_.empty(); }
  // The reading of the ideograph at `at` among text..end (0 when it is none or has none). A
  // block reaches no further than its length and the file; an entry whose context runs past
  // the block ends the walk with the default.
  uint16_t Lookup(const uint16_t* at, const uint16_t* text, const uint16_t* end) const;

 private:
  std::vector<uint8_t> bytes_;
};

// (position of the ideograph, text start, text end) -> phonetic code, 0 when the unit is no
// ideograph of the table or the table is missing.
uint16_t LookupPhoneticInContext(const uint16_t* at, const uint16_t* text, const uint16_t* end);
// The 16-bit value of "AutoPh.tbl" (kinds 1-3) or "AutoHg.tbl" (kinds above 3); 0 when none.
uint16_t LookupPhoneticTable(uint32_t codePoint, int kind);

// Where the tables are read from (default the program folder); forgets what was read.
void SetPhoneticTableFolder(const std::string& folder);
void ReleasePhoneticTables();
