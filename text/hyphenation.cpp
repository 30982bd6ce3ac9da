#include "text/hyphenation.h"

#include <hyphen.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "text/line_break.h"

namespace {

// The language indexes' pattern files: English (US and GB), German, French, Spanish,
// Portuguese, Italian, Dutch.
constexpr const char* kDictionaries[kHyphenLanguageCount] = {
    nullptr,
    "/usr/share/hyphen/hyph_en_US.dic",
    "/usr/share/hyphen/hyph_en_GB.dic",
    "/usr/share/hyphen/hyph_de_DE.dic",
    "/usr/share/hyphen/hyph_fr_FR.dic",
    "/usr/share/hyphen/hyph_es_ES.dic",
    "/usr/share/hyphen/hyph_pt_PT.dic",
    "/usr/share/hyphen/hyph_it_IT.dic",
    "/usr/share/hyphen/hyph_nl_NL.dic",
};

// The shortest text the built-in rule breaks, the longest it spreads its breaks over, and the
// breaks it makes: seven, evenly, at eighths of the text.
constexpr int32_t kBuiltinMinLength = 25, kBuiltinSpan = 60, kBuiltinParts = 8;

// Letters and hyphenmins as the pattern files' authors expect them (TeX's defaults).
constexpr int kLeftHyphenMin = 2, kRightHyphenMin = 2;
constexpr int kMaxWordBytes = 250;

// The one dictionary held, by the index it was loaded for (-1: none asked yet).
struct HyphenCACHE {
  int language = -1;
  HyphenDict* dict = nullptr;
  bool utf8 = false;
  ~HyphenCACHE() {
    if (dict) hnj_hyphen_free(dict);
  }
};
HyphenCACHE g_cache;

// Lower-case form of a Latin letter unit (A-Z and the Latin-1 capitals).
uint16_t Lower(uint16_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return uint16_t(u + 32);
  return u;
}

int DictionaryHyphenate(int32_t* out, const uint16_t* text, int32_t length) {
  HyphenDict* dict = g_cache.dict;
  if (!dict || !text || length <= 0) return 0;
  // The word: the run of letters that ends the text (the units before it are context).
  const int32_t last = length;
  int32_t first = last;
  while (first > 0 && ClassOf(CharClassOf(text[first - 1], 0)) == kClassLatin) --first;
  if (last - first < kLeftHyphenMin + kRightHyphenMin) return 0;
  std::string word;
  for (int32_t i = first; i < last; ++i) {
    const uint16_t u = Lower(text[i]);
    if (u < 0x80) {
      word += char(u);
    } else if (!g_cache.utf8) {
      if (u > 0xFF) return 0;  // not in the file's code page
      word += char(u);
    } else if (u < 0x800) {
      word += char(0xC0 | (u >> 6));
      word += char(0x80 | (u & 0x3F));
    } else {
      word += char(0xE0 | (u >> 12));
      word += char(0x80 | ((u >> 6) & 0x3F));
      word += char(0x80 | (u & 0x3F));
    }
  }
  if (word.size() > size_t(kMaxWordBytes)) return 0;
  std::vector<char> hyphens(word.size() + 5, '0');
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  if (hnj_hyphen_hyphenate3(dict, word.data(), int(word.size()), hyphens.data(), nullptr, &rep, &pos, &cut,
                            kLeftHyphenMin, kRightHyphenMin, kLeftHyphenMin, kRightHyphenMin) != 0)
    return 0;
  if (rep) {
    for (size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  int n = 0;
  // One digit a character (in UTF-8 files too): an odd one lets a hyphen follow it, that is
  // stand before the next unit.
  for (int32_t c = 0; c + 1 < last - first && n < kMaxHyphenOffsets; ++c)
    if (hyphens[size_t(c)] & 1) out[n++] = first + c + 1;
  return n;
}

}  // namespace

int BuiltinHyphenate(int32_t* out, const uint16_t*, int32_t length) {
  if (length < kBuiltinMinLength) return 0;
  const int32_t span = std::min(length, kBuiltinSpan);
  int n = 0;
  for (int32_t k = 1; k < kBuiltinParts; ++k) out[n++] = k * span / kBuiltinParts;
  return n;
}

const char* HyphenDictionaryPath(int language) {
  return language > 0 && language < kHyphenLanguageCount ? kDictionaries[language] : nullptr;
}

HyphenFUNCTION GetHyphenFunction(int language) {
  if (language <= 0 || language >= kHyphenLanguageCount) return BuiltinHyphenate;
  if (language != g_cache.language) {
    ReleaseHyphenation();
    g_cache.language = language;
    g_cache.dict = hnj_hyphen_load(kDictionaries[language]);
    g_cache.utf8 = g_cache.dict && std::strncmp(g_cache.dict->cset, "UTF-8", 5) == 0;
  }
  // a file that did not load is not tried again while its index stays cached
  return g_cache.dict ? DictionaryHyphenate : BuiltinHyphenate;
}

void ReleaseHyphenation() {
  if (g_cache.dict) hnj_hyphen_free(g_cache.dict);
  g_cache.dict = nullptr;
  g_cache.language = -1;
}
