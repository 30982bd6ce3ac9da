/*
 * Turns packed syllable codes into pinyin and bopomofo, and spellings back into codes.
 * PinyinSyllable builds the bare letters from the tables below, and both directions rest on it:
 * PhoneticToPinyin puts the tone mark and the capital on its letters, while EncodePinyin runs it
 * once over the combinations of the three parts and then looks spellings up in the result.
 * EncodeMarkedPinyin takes the tone out of UTF-8 input before it asks EncodePinyin. Bopomofo needs
 * no letters in between, since each part of a code maps straight to a unit.
 */
#include "text/phonetic_code.h"

#include <array>
#include <cstring>
#include <map>

namespace {

constexpr const char* kInitials[kPinyinInitials] = {"",  "b",  "p",  "m",  "f", "d", "t", "n", "l", "g", "k",
                                                    "h", "j",  "q",  "x",  "zh", "ch", "sh", "r", "z", "c", "s"};
constexpr int kFirstRetroflexInitial = 15;  // zh .. s take a bare "i" as their syllable
constexpr int kInitialJ = 12, kInitialX = 14;

// Each final in its four columns by medial: none, i, u, ü ("v").
constexpr const char* kFinals[kPinyinFinals][kPinyinMedials] = {
    {"", "i", "u", "v"},          {"a", "ia", "ua", "va"},       {"o", "io", "uo", "vo"},
    {"e", "ie", "ue", "ve"},      {"{", "ie", "ue", "ve"},       {"ai", "iai", "uai", "vai"},
    {"ei", "iei", "ui", "vei"},   {"ao", "iao", "uao", "vao"},   {"ou", "iu", "uou", "vou"},
    {"an", "ian", "uan", "van"},  {"en", "in", "un", "vn"},      {"ang", "iang", "uang", "vang"},
    {"eng", "ing", "ong", "iong"}, {"er", "ier", "uer", "ver"},
};
constexpr int kFinalIn = 10, kFinalIng = 12;

// Tone marks by row and vowel a, e, i, o, u, ü (row 1, the neutral tone, marks nothing).
constexpr uint16_t kToneMarks[kToneRows][6] = {
    {0x0101, 0x0113, 0x012B, 0x014D, 0x016B, 0x01D6},
    {'a', 'e', 'i', 'o', 'u', 0x00FC},
    {0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x01D8},
    {0x01CE, 0x011B, 0x01D0, 0x01D2, 0x01D4, 0x01DA},
    {0x00E0, 0x00E8, 0x00EC, 0x00F2, 0x00F9, 0x01DC},
};
constexpr uint16_t kUnitUmlautU = 0x00FC;

// The result is also the column in kToneMarks, so the two orders must stay the same. The "{" of ê
// answers -1 and so takes no mark.
int VowelIndex(char c) {
  switch (c) {
    case 'a': return 0;
    case 'e': return 1;
    case 'i': return 2;
    case 'o': return 3;
    case 'u': return 4;
    case 'v': return 5;
    default: return -1;
  }
}

// Stops at kMaxPinyinLetters and terminates after each call, so `out` needs one char more than
// that, and *n is the index of the terminator.
void Append(char* out, int* n, const char* s) {
  for (; *s && *n < kMaxPinyinLetters; ++s) out[(*n)++] = *s;
  out[*n] = 0;
}

}  // namespace

int PinyinSyllable(char* out, int a, int c, int n) {
  int len = 0;
  out[0] = 0;
  if (a < 0 || a >= kPinyinInitials || c < 0 || c >= kPinyinMedials || n < 0 || n >= kPinyinFinals) return 0;
  Append(out, &len, kInitials[a]);
  // The added i counts as the final: for zh the letters are "zhi" and the answer is 2.
  if (a >= kFirstRetroflexInitial && c == 0 && n == 0) {
    const int head = len;
    Append(out, &len, "i");
    return head;
  }
  int column = c;
  // Without an initial the medial is written as w or y, and the column changes so that it is not
  // spelt twice. Medial 2 with final 1 gives "w" + "a", medial 1 with final 10 keeps its column
  // for "y" + "in", and medial 3 with final 3 reads column 2 for "y" + "ue".
  if (a == 0 && c != 0) {
    Append(out, &len, c == 2 ? "w" : "y");
    if (c == 3) column = 2;  // yu, yue, yuan, yun, yong
    else if (n != 0 && (c == 2 || (n != kFinalIn && n != kFinalIng))) column = 0;  // wa, yan, ye; yin, ying
  }
  const int head = len;
  Append(out, &len, kFinals[n][column]);
  // Final 4 is "{" in column 0; after y it is spelt e, so finals 3 and 4 both give "ye".
  if (a == 0 && c == 1 && len >= 2 && out[head - 1] == 'y' && out[head] == '{') out[head] = 'e';
  // After j, q and x the ü is written u: "jv" becomes "ju" and "xve" becomes "xue". Other initials
  // keep the v, which holds "lv" and "lu" apart.
  if (a >= kInitialJ && a <= kInitialX)
    for (int i = head; i < len; ++i)
      if (out[i] == 'v') out[i] = 'u';
  return head;
}

int PhoneticToPinyin(uint16_t* out, uint16_t code) {
  char letters[kMaxPinyinLetters + 1];
  PinyinSyllable(letters, PhoneticInitial(code), PhoneticMedial(code), PhoneticFinal(code));
  // A code whose parts lie outside the tables leaves the letters empty; the loops then do nothing
  // and the answer is 0.
  const int len = int(std::strlen(letters));
  const int row = PhoneticToneRow(code);
  int marked = -1;
  if (row != kToneRowNeutral) {
    for (int i = 0; i < len; ++i) {
      if (VowelIndex(letters[i]) < 0) continue;
      const char v = letters[i];
      // i, u and ü hand the mark on to a vowel right after them (guì, liù, xué)
      if ((v == 'i' || v == 'u' || v == 'v') && i + 1 < len && VowelIndex(letters[i + 1]) >= 0) continue;
      marked = i;
      break;
    }
  }
  for (int i = 0; i < len; ++i) {
    const int v = VowelIndex(letters[i]);
    if (i == marked) out[i] = kToneMarks[row][v];
    else out[i] = letters[i] == 'v' ? kUnitUmlautU : uint16_t(uint8_t(letters[i]));
  }
  out[len] = 0;
  // Capitals of ASCII and Latin-1 letters lie 32 lower, so á 0x00E1 becomes 0x00C1. Units from 256
  // up do not follow this: 0x0101 less 32 would turn ā into á.
  if ((code & kPhoneticCapital) && len > 0 && out[0] < 256) out[0] = uint16_t(out[0] - 32);
  return len;
}

int PhoneticToBopomofo(uint16_t units[4], int32_t pos[5], uint16_t code, bool vertical, int32_t s) {
  const int a = PhoneticInitial(code), c = PhoneticMedial(code), f = PhoneticFinal(code);
  const int row = PhoneticToneRow(code);
  units[0] = row == 0 ? kBopomofoToneFirst : row == kToneRowNeutral ? kBopomofoToneNeutral : uint16_t(0x3100 + row);
  int n = 0;
  int medialAt = 0;
  if (a > 0 && a < kPinyinInitials) units[++n] = uint16_t(kBopomofoInitialBase + a);
  if (c == 1) {
    units[++n] = vertical ? kBopomofoMedialIVertical : kBopomofoMedialI;
    medialAt = n;
  } else if (c > 1) {
    units[++n] = uint16_t(kBopomofoMedialBase + c);
  }
  if (f > 0) units[++n] = uint16_t(kBopomofoFinalBase + f);
  for (int i = n + 1; i < 4; ++i) units[i] = 0;
  for (int i = 0; i < 5; ++i) pos[i] = 0;
  // Three letters overlap: at s = 100 they start at 0, 80 and 160 with the tone at 120, and the
  // extent is 260. Two letters start at 0 and 100 with the tone at 50.
  if (n == 3) {
    pos[1] = 0, pos[2] = 4 * s / 5, pos[3] = 8 * s / 5, pos[0] = 6 * s / 5;
  } else if (n == 2) {
    pos[1] = 0, pos[2] = s, pos[0] = s / 2;
  } else if (n == 1) {
    pos[0] = -s / 2;
  }
  int32_t extent = n > 0 ? s + pos[n] : 0;
  // The i medial closes up by a sixth on both sides. For jia at s = 100 the sixth is 16: the
  // letters move from 0, 80, 160 to 0, 64, 128, the tone from 120 to 88 and the extent from 260 to
  // 228.
  if (medialAt) {
    const int32_t sixth = s / 6;
    pos[medialAt] -= sixth;
    for (int i = medialAt + 1; i <= n; ++i) pos[i] -= 2 * sixth;
    if (medialAt < n) pos[0] -= 2 * sixth;
    extent -= 2 * sixth;
  }
  // The neutral tone goes before the letters, so its offset replaces what was worked out above.
  // Rows 2 to 4 are only shifted: row 2 in horizontal text at s = 100 moves by 100 * 30 / 256 =
  // 11.
  if (units[0] == kBopomofoToneNeutral) {
    pos[0] = -2 * s / 3;
    extent -= n == 3 ? 2 * s / 5 : s / 2;
  } else if (row >= 2) {
    static constexpr int32_t kHorizontal[3] = {30, 40, -30}, kVertical[3] = {-30, 0, 30};
    pos[0] += s * (vertical ? kVertical : kHorizontal)[row - 2] / 256;
  }
  pos[4] = extent;
  return n;
}

// The answer is -1 for letters that no combination spells. A combination Mandarin does not use,
// such as "fong", still has a code.
int32_t EncodePinyin(std::string_view letters) {
  // Every syllable spelt once; where two codes spell the same letters the first in this order
  // wins: no medial before ü before i before u (zhi, ju), and ê before e after a medial (jie,
  // yue), as their bopomofo writes them.
  static const std::map<std::string, int32_t> table = [] {
    std::map<std::string, int32_t> t;
    static constexpr int kMedialOrder[4] = {0, 3, 1, 2};
    static constexpr int kFinalOrder[kPinyinFinals] = {0, 1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int a = 0; a < kPinyinInitials; ++a)
      for (int c : kMedialOrder)
        for (int n : kFinalOrder) {
          char s[kMaxPinyinLetters + 1];
          PinyinSyllable(s, a, c, n);
          if (!*s) continue;
          // emplace leaves an existing entry alone, which is what lets the first spelling win; an
          // assignment would let the last one win.
          t.emplace(s, MakePhoneticCode(a, c, n, 0));
        }
    return t;
  }();
  std::string key;
  for (size_t i = 0; i < letters.size(); ++i) {
    const unsigned char ch = uint8_t(letters[i]);
    if (ch == 0xC3 && i + 1 < letters.size() && (uint8_t(letters[i + 1]) == 0xBC || uint8_t(letters[i + 1]) == 0xAA)) {
      key += uint8_t(letters[i + 1]) == 0xBC ? 'v' : '{';  // ü, ê
      ++i;
    } else if (ch >= 'A' && ch <= 'Z') {
      key += char(ch + 32);
    } else {
      key += char(ch);
    }
  }
  const auto it = table.find(key);
  return it == table.end() ? -1 : it->second;
}

namespace {

// One code point of a UTF-8 string; advances i (0xFFFD for a broken sequence).
uint32_t NextCodePoint(std::string_view s, size_t* i) {
  const unsigned char c = uint8_t(s[*i]);
  int more = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (more < 0) {
    ++*i;
    return 0xFFFD;
  }
  // The mask drops the length bits of the lead byte. For ō (C5 8D) it leaves 5, and 5 << 6 | 0x0D
  // gives 0x014D.
  uint32_t cp = more == 0 ? c : c & (0x3F >> more);
  ++*i;
  for (int k = 0; k < more; ++k, ++*i) {
    // The byte that breaks the sequence is not consumed, so the next call reads it as a start of
    // its own.
    if (*i >= s.size() || (uint8_t(s[*i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (uint8_t(s[*i]) & 0x3F);
  }
  return cp;
}

// The plain letter and Mandarin tone (0 none) of a marked vowel, or 0.
char MarkedVowel(uint32_t cp, int* tone) {
  static constexpr char kVowels[6] = {'a', 'e', 'i', 'o', 'u', 'v'};
  // Row 1 of kToneMarks holds the plain letters, so an unmarked a or ü is found here too, with
  // tone 0.
  static constexpr int kRowTone[kToneRows] = {1, 0, 2, 3, 4};
  for (int row = 0; row < kToneRows; ++row)
    for (int v = 0; v < 6; ++v)
      if (kToneMarks[row][v] == cp) {
        *tone = kRowTone[row];
        return kVowels[v];
      }
  return 0;
}

}  // namespace

// For "lǜ" the letters collected are "lv" and the tone is 4; EncodePinyin answers 0x2830, and row
// 4 makes it 0x2C30. A string without a tone gets the neutral row.
int32_t EncodeMarkedPinyin(std::string_view s) {
  std::string letters;
  int tone = 0;
  for (size_t i = 0; i < s.size();) {
    const uint32_t cp = NextCodePoint(s, &i);
    int t = 0;
    if (cp >= '1' && cp <= '5') {
      t = int(cp - '0');
    } else if (cp == 0x0304 || cp == 0x0301 || cp == 0x030C || cp == 0x0300) {
      t = cp == 0x0304 ? 1 : cp == 0x0301 ? 2 : cp == 0x030C ? 3 : 4;  // combining marks
    } else if (cp == 0x00EA || cp == 0x00CA) {
      letters += '{';
      continue;
    } else if (const char v = MarkedVowel(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp, &t)) {
      letters += v;
    } else if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) {
      letters += char(cp | 0x20);
      continue;
    } else {
      return -1;
    }
    if (t) {
      // The same tone given twice, as in "zhōng1", passes; two different tones do not.
      if (tone && tone != t) return -1;
      tone = t;
    }
  }
  const int32_t code = EncodePinyin(letters);
  if (code < 0) return -1;
  return code + (ToneRowOfMandarinTone(tone) << 8);  // the row adds to initial × 5
}

std::string UnitsToUtf8(const uint16_t* units, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const uint32_t u = units[i];
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | u >> 6);
      out += char(0x80 | (u & 0x3F));
    } else {
      // The shifts bind before the |. Unit 0x3105 comes out as the bytes E3 84 85.
      out += char(0xE0 | u >> 12);
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

std::string PhoneticToUnicodeBopomofo(uint16_t code) {
  uint16_t units[4];
  int32_t pos[5];
  // Size 0 will do because the offsets are not used, and `vertical` false selects the medial i at
  // 0x3127.
  const int n = PhoneticToBopomofo(units, pos, code, false, 0);
  std::string out = UnitsToUtf8(units + 1, n);
  switch (units[0]) {
    case kBopomofoToneNeutral: out += "\u02D9"; break;
    case 0x3102: out += "\u02CA"; break;
    case 0x3103: out += "\u02C7"; break;
    case 0x3104: out += "\u02CB"; break;
    default: break;
  }
  return out;
}
