/*
 * Answers the readings of ideographs from three table files kept in one shared set, each loaded by
 * the first lookup that needs it. LookupPhoneticTable indexes a plain array of words, while
 * LookupPhoneticInContext hands its file to a PhoneticTABLE, which compares the units around the
 * character. A file is marked as tried before it is opened, so a failed read is not repeated until
 * ReleasePhoneticTables, or a change of folder, resets the marks.
 */
#include "text/phonetic_table.h"

#include <algorithm>
#include <cstdio>

#include "platform/script_files.h"
#include "text/phonetic_code.h"

namespace {

constexpr uint16_t kLastEntry = 0x8000;
constexpr uint16_t kContextFollows = 0x80;
constexpr uint32_t kOffsetMask = 0xFFFFFF;
// A block's offset has 24 bits and its length 7 bits of 512-byte units: nothing past this is
// ever addressed, so a longer file is read no further.
constexpr size_t kLongestTable = (size_t(1) << 24) + size_t(127) * PhoneticTABLE::kBlockUnit;
constexpr size_t kWordTableBytes = size_t(kTableIdeographs) * 2;

// Little-endian. There is no range check here: the caller must know that at + 1 lies inside b.
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

struct TableFILE {
  const char* name;
  size_t limit;
  bool tried = false;
  std::vector<uint8_t> bytes;
};

struct TableSET {
  std::string folder;
  bool folderSet = false;
  TableFILE context{"autophon.tbl", kLongestTable};
  TableFILE codes{"AutoPh.tbl", kWordTableBytes};
  TableFILE hangul{"AutoHg.tbl", kWordTableBytes};
  PhoneticTABLE table;
};

TableSET& Tables() {
  static TableSET set;
  return set;
}

// The file's bytes (up to its limit), read once; empty when it cannot be read.
const std::vector<uint8_t>& Load(TableFILE& f) {
  if (f.tried) return f.bytes;
  f.tried = true;
  TableSET& set = Tables();
  const std::string path = (set.folderSet ? set.folder : platform::ProgramFolder()) + "/" + f.name;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::vector<uint8_t> bytes(4096);
    size_t n = 0;
    while (n < f.limit) {
      // Doubles the buffer but stops at the limit: 4096, 8192, 16384, 32768, then 41804 for a word
      // table. A limit below the first 4096 bytes would not be kept.
      if (n == bytes.size()) bytes.resize(std::min(bytes.size() * 2, f.limit));
      const size_t got = std::fread(bytes.data() + n, 1, bytes.size() - n, file);
      // End of file and a read error look alike here; the bytes read so far are kept.
      if (got == 0) break;
      n += got;
    }
    std::fclose(file);
    bytes.resize(n);
    f.bytes = std::move(bytes);
  }
  return f.bytes;
}

}  // namespace

uint16_t PhoneticTABLE::Lookup(const uint16_t* at, const uint16_t* text, const uint16_t* end) const {
  if (!at || !text || !end || at < text || at >= end || !IsTableIdeograph(*at)) return 0;
  const size_t slot = size_t(*at - kFirstTableIdeograph) * 4;
  if (slot + 4 > bytes_.size()) return 0;
  const uint32_t entry = uint32_t(bytes_[slot]) | uint32_t(bytes_[slot + 1]) << 8 | uint32_t(bytes_[slot + 2]) << 16 |
                         uint32_t(bytes_[slot + 3]) << 24;
  if (!(entry & kContextEntry)) {
    const uint16_t first = uint16_t(entry), second = uint16_t(entry >> 16);
    if (!first) return 0;
    return uint16_t((first & kPhoneticCodeMask) | (second ? kPhoneticOtherReadings : 0));
  }
  // The block as the index gives it, cut to the file.
  const size_t offset = entry & kOffsetMask;
  const size_t length = size_t((entry >> 24) & 0x7F) * kBlockUnit;
  if (offset >= bytes_.size()) return 0;
  const size_t blockEnd = offset + std::min(length, bytes_.size() - offset);
  const size_t words = (blockEnd - offset) / 2;
  if (words == 0) return 0;
  auto word = [&](size_t i) { return U16At(bytes_, offset + i * 2); };
  // The default is the code of the block's first entry, even when that entry has a context that
  // does not match.
  const uint16_t fallback = uint16_t((word(0) & kPhoneticCodeMask) | kPhoneticOtherReadings);
  for (size_t i = 0; i < words;) {
    const uint16_t code = word(i);
    // An entry without a context is never a match in this walk; it counts only as the default,
    // when it comes first.
    if (!(code & kContextFollows)) {
      if (code & kLastEntry) break;
      ++i;
      continue;
    }
    if (i + 1 >= words) break;
    const uint16_t counts = word(i + 1);
    // A count word of 0x0021 means one unit before and two after, and the whole entry then takes 2
    // + 1 + 2 = 5 words.
    const size_t before = counts & 0x0F, after = counts >> 4;
    if (i + 2 + before + after > words) break;  // a context that runs past the block
    // Must come before the two loops: it keeps at[-1 - k] and at[1 + k] inside text..end.
    bool match = size_t(at - text) >= before && size_t(end - at - 1) >= after;
    for (size_t k = 0; match && k < before; ++k) match = at[-1 - std::ptrdiff_t(k)] == word(i + 2 + k);
    for (size_t k = 0; match && k < after; ++k) match = at[1 + std::ptrdiff_t(k)] == word(i + 2 + before + k);
    if (match) return uint16_t((code & kPhoneticCodeMask) | kPhoneticByContext);
    if (code & kLastEntry) break;
    i += 2 + before + after;
  }
  return fallback;
}

uint16_t LookupPhoneticInContext(const uint16_t* at, const uint16_t* text, const uint16_t* end) {
  if (!at || at < text || at >= end || !IsTableIdeograph(*at)) return 0;
  TableSET& set = Tables();
  if (!set.context.tried) {
    Load(set.context);
    // The bytes move into the table, so `tried`, not the size of context.bytes, tells that the
    // file was read.
    set.table.Assign(std::move(set.context.bytes));
  }
  return set.table.Lookup(at, text, end);
}

uint16_t LookupPhoneticTable(uint32_t codePoint, int kind) {
  if (!IsTableIdeograph(codePoint) || kind < 1) return 0;
  TableSET& set = Tables();
  const std::vector<uint8_t>& b = Load(kind <= 3 ? set.codes : set.hangul);
  const size_t at = size_t(codePoint - kFirstTableIdeograph) * 2;
  // Covers a file that is absent or cut short: U+4E01 needs bytes 2 and 3.
  return at + 2 <= b.size() ? U16At(b, at) : 0;
}

void SetPhoneticTableFolder(const std::string& folder) {
  // Dropping the old bytes first makes the next lookup read from the new folder. An empty name
  // goes back to the program folder.
  ReleasePhoneticTables();
  Tables().folder = folder;
  Tables().folderSet = !folder.empty();
}

void ReleasePhoneticTables() {
  TableSET& set = Tables();
  for (TableFILE* f : {&set.context, &set.codes, &set.hangul}) {
    f->tried = false;
    f->bytes.clear();
  }
  // Once loaded, the context bytes belong to the table, so the loop above does not reach them.
  set.table.Assign({});
}
