// The phonetic table "autophon.tbl" as outside data. The first 16 bytes are eight text units
// (the low nibble of each picks an ideograph from U+4E00, so that short tables are reached;
// bit 4 keeps the raw unit instead); the rest is the table. Every unit is looked up in its
// context and its code spelt as pinyin and as bopomofo.
#include <cstdint>
#include <vector>

#include "text/phonetic_code.h"
#include "text/phonetic_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kTextUnits = 8;
  if (size < kTextUnits * 2) return 0;
  uint16_t text[kTextUnits];
  for (size_t i = 0; i < kTextUnits; ++i) {
    const uint16_t raw = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
    text[i] = (raw & 0x10) ? raw : uint16_t(kFirstTableIdeograph + (raw & 0x0F));
  }
  PhoneticTABLE table;
  table.Assign(std::vector<uint8_t>(data + kTextUnits * 2, data + size));
  for (size_t i = 0; i < kTextUnits; ++i) {
    const uint16_t code = table.Lookup(text + i, text, text + kTextUnits);
    uint16_t units[kMaxPinyinLetters + 1];
    PhoneticToPinyin(units, code);
    uint16_t bopomofo[4];
    int32_t pos[5];
    PhoneticToBopomofo(bopomofo, pos, code, (i & 1) != 0, int32_t(size & 0xFFFF));
  }
  return 0;
}
