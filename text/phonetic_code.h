#pragma once
// Phonetic codes of ideographs and their spelling as pinyin (with tone marks) and as bopomofo.
// A code packs one Mandarin syllable into 16 bits:
//   bits 0-3   final index 0-13          bits 4-5  medial (0 none, 1 i, 2 u, 3 ü)
//   bit 6      capital first letter      bit 7     the reading was chosen by context
//   bits 8-14  initial index × 5 + tone row (row 0 first tone, 1 neutral, 2 second, 3 third, 4 fourth)
//   bit 15     the ideograph has other readings
// This file depends on nothing else of the engine: the table generator links it on its own.

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t kPhoneticCodeMask = 0x7F3F;   // the syllable and tone without the flag bits
constexpr uint16_t kPhoneticCapital = 0x40;
constexpr uint16_t kPhoneticByContext = 0x80;
constexpr uint16_t kPhoneticOtherReadings = 0x8000;
constexpr int kPinyinInitials = 22;  // 0 none, 1-21 b .. s
constexpr int kPinyinMedials = 4;
constexpr int kPinyinFinals = 14;
constexpr int kToneRows = 5;
constexpr int kToneRowNeutral = 1;
// The longest pinyin syllable ("zhuang", "chuang", "shuang", "xiong") with room to spare.
constexpr int kMaxPinyinLetters = 8;

constexpr int PhoneticFinal(uint16_t code) { return code & 0x0F; }
constexpr int PhoneticMedial(uint16_t code) { return (code >> 4) & 3; }
constexpr int PhoneticInitial(uint16_t code) { return ((code >> 8) & 0x7F) / kToneRows; }
constexpr int PhoneticToneRow(uint16_t code) { return ((code >> 8) & 0x7F) % kToneRows; }
constexpr uint16_t MakePhoneticCode(int initial, int medial, int final, int toneRow) {
  return uint16_t(((initial * kToneRows + toneRow) & 0x7F) << 8 | (medial & 3) << 4 | (final & 0x0F));
}
// Mandarin tone numbers 1-4, 5 (or 0) neutral, as tone rows.
constexpr int ToneRowOfMandarinTone(int tone) { return tone >= 1 && tone <= 4 ? (tone == 1 ? 0 : tone) : kToneRowNeutral; }

// The letters of a syllable ("v" for ü, "{" for ê), zero-terminated in `out` (kMaxPinyinLetters
// + 1 chars); answers how many letters come before the final (the initial, or the "y"/"w").
int PinyinSyllable(char* out, int initial, int medial, int final);
// The syllable's letters as 16-bit units with the tone mark on its vowel; zero-terminated in
// `out` (kMaxPinyinLetters + 1 units); answers the length.
int PhoneticToPinyin(uint16_t* out, uint16_t code);

// Bopomofo units of the annotation font (the U+3100 block): the tone unit first, then the
// initial, medial and final letters.
constexpr uint16_t kBopomofoToneFirst = 0x3101;  // tone row 0
constexpr uint16_t kBopomofoToneNeutral = 0x3100;
constexpr uint16_t kBopomofoInitialBase = 0x3104;
constexpr uint16_t kBopomofoMedialI = 0x3127;
constexpr uint16_t kBopomofoMedialIVertical = 0x312D;
constexpr uint16_t kBopomofoMedialBase = 0x3126;  // + medial for u and ü
constexpr uint16_t kBopomofoFinalBase = 0x3119;
// units[0] the tone and units[1..n] the letters; pos[0] the tone's offset along the annotation,
// pos[1..n] the letters', pos[4] the extent, for an annotation size `size`. Answers n (0-3).
int PhoneticToBopomofo(uint16_t units[4], int32_t pos[5], uint16_t code, bool vertical, int32_t size);

// The code (tone row 0, no flags) of a syllable's letters as PinyinSyllable writes them
// ("v" or "ü" for ü, "ê" as "{"), or -1 when the letters are no syllable.
int32_t EncodePinyin(std::string_view letters);
// A reading in UTF-8 with tone marks ("zhōng", "lǜ", "de") or a tone digit ("lv4"): its code
// with the tone, or -1.
int32_t EncodeMarkedPinyin(std::string_view utf8);

// Text helpers for tools and checks: units as UTF-8, and the bopomofo of a code spelt the
// way Unicode writes it (first tone unmarked, the others' marks after the letters).
std::string UnitsToUtf8(const uint16_t* units, int count);
std::string PhoneticToUnicodeBopomofo(uint16_t code);
