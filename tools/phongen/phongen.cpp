// Writes the phonetic tables of the ideographs U+4E00-U+9FA5 from Unihan's readings:
//   autophon.tbl  one dword per ideograph: the customary reading (kMandarin) in the low word and
//                 a second reading in the high word, or, for the few characters whose reading
//                 follows their neighbours, the place of a context block (below);
//   AutoPh.tbl    one word per ideograph: the customary reading's phonetic code (bit 15 when
//                 it has others);
//   AutoHg.tbl    one word per ideograph: its Korean reading as one Hangul syllable (kHangul).
// Usage: phongen OUTDIR Unihan_Readings.txt
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/phonetic_code.h"

namespace {

constexpr uint32_t kFirst = 0x4E00, kLast = 0x9FA5;
constexpr uint32_t kCount = kLast - kFirst + 1;  // 20902
constexpr uint32_t kBlockUnit = 512;
constexpr uint32_t kContextFlag = 0x80000000u;

struct READINGS {
  std::vector<std::string> mandarin;  // kMandarin: the customary reading first
  std::vector<std::string> others;    // every other source, most frequent first
  uint16_t hangul = 0;
};

// Words whose characters read otherwise than alone: the character, the reading there, the
// characters before it (nearest first) and after it. Written for this program.
struct CONTEXT {
  const char* character;
  const char* reading;
  const char* before;
  const char* after;
};
constexpr CONTEXT kContexts[] = {
    {"行", "háng", "银", ""},  {"行", "háng", "", "业"},  {"长", "cháng", "", "城"},  {"长", "cháng", "很", ""},
    {"长", "cháng", "", "江"}, {"了", "liǎo", "", "解"},  {"的", "dì", "目", ""},     {"的", "dí", "", "确"},
    {"重", "chóng", "", "复"}, {"重", "chóng", "", "新"}, {"乐", "yuè", "音", ""},    {"还", "huán", "归", ""},
    {"中", "zhòng", "", "奖"}, {"好", "hào", "爱", ""},   {"得", "de", "觉", ""},     {"得", "de", "记", ""},
};

std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = uint8_t(s[i]);
    const int more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = more == 0 ? c : c & (0x3F >> more);
    ++i;
    for (int k = 0; k < more && i < s.size(); ++k, ++i) cp = cp << 6 | (uint8_t(s[i]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

std::vector<std::string> Split(const std::string& s, const char* separators) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (std::string(separators).find(c) != std::string::npos) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// "xíng(2943) háng(218)", "10028.100:zhōng,zhòng", "1494.100:zhōng 1501.040:zhòng": the readings.
std::vector<std::string> ReadingsOf(const std::string& field, const std::string& value) {
  std::vector<std::string> out;
  for (std::string item : Split(value, " ")) {
    if (const size_t paren = item.find('('); paren != std::string::npos) item.resize(paren);
    if (const size_t colon = item.find(':'); colon != std::string::npos) item = item.substr(colon + 1);
    for (const std::string& r : Split(item, ",")) out.push_back(r);
  }
  (void)field;
  return out;
}

int32_t CodeOf(const std::string& reading) { return EncodeMarkedPinyin(reading); }

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8);
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: phongen OUTDIR Unihan_Readings.txt\n");
    return 2;
  }
  const std::string out = argv[1];
  std::ifstream in(argv[2]);
  if (!in) {
    std::fprintf(stderr, "phongen: cannot read %s\n", argv[2]);
    return 1;
  }
  std::map<uint32_t, READINGS> readings;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Split(line, "\t");
    if (f.size() < 3 || f[0].rfind("U+", 0) != 0) continue;
    const uint32_t cp = uint32_t(std::stoul(f[0].substr(2), nullptr, 16));
    if (cp < kFirst || cp > kLast) continue;
    READINGS& r = readings[cp];
    if (f[1] == "kMandarin") {
      r.mandarin = Split(f[2], " ");
    } else if (f[1] == "kHanyuPinlu" || f[1] == "kXHC1983" || f[1] == "kTGHZ2013" || f[1] == "kHanyuPinyin") {
      for (const std::string& x : ReadingsOf(f[1], f[2])) r.others.push_back(x);
    } else if (f[1] == "kHangul") {
      const std::vector<uint32_t> h = CodePoints(f[2]);
      if (!h.empty() && h[0] >= 0xAC00 && h[0] <= 0xD7A3) r.hangul = uint16_t(h[0]);
    }
  }

  std::vector<uint8_t> index(kCount * 4, 0), ph(kCount * 2, 0), hg(kCount * 2, 0);
  std::vector<uint8_t> blocks;  // context blocks, each a whole number of 512-byte units
  std::map<uint32_t, std::vector<const CONTEXT*>> contexts;
  for (const CONTEXT& c : kContexts) contexts[CodePoints(c.character)[0]].push_back(&c);

  int written = 0;
  for (uint32_t cp = kFirst; cp <= kLast; ++cp) {
    const auto it = readings.find(cp);
    if (it == readings.end() || it->second.mandarin.empty()) continue;
    const READINGS& r = it->second;
    const int32_t first = CodeOf(r.mandarin[0]);
    if (first < 0) continue;  // a syllable without a vowel (hm, ng) has no code
    int32_t second = 0;
    for (const std::string& o : r.others) {
      const int32_t c = CodeOf(o);
      if (c > 0 && c != first) {
        second = c;
        break;
      }
    }
    const size_t at = size_t(cp - kFirst);
    uint32_t entry = uint32_t(first) | uint32_t(second) << 16;
    if (const auto ctx = contexts.find(cp); ctx != contexts.end()) {
      std::vector<uint16_t> words{uint16_t(first)};
      for (const CONTEXT* c : ctx->second) {
        const int32_t code = CodeOf(c->reading);
        const std::vector<uint32_t> before = CodePoints(c->before), after = CodePoints(c->after);
        if (code < 0) continue;
        words.push_back(uint16_t(code | kPhoneticByContext));
        words.push_back(uint16_t(before.size() | after.size() << 4));
        for (uint32_t u : before) words.push_back(uint16_t(u));
        for (uint32_t u : after) words.push_back(uint16_t(u));
      }
      // the last entry's code word carries bit 15; the entries start at the code words
      size_t last = 0;
      for (size_t i = 0; i < words.size();) {
        last = i;
        i += (words[i] & kPhoneticByContext) ? 2 + (words[i + 1] & 0x0F) + (words[i + 1] >> 4) : 1;
      }
      words[last] |= 0x8000;
      const size_t offset = index.size() + blocks.size();
      const size_t units = (words.size() * 2 + kBlockUnit - 1) / kBlockUnit;
      blocks.resize(blocks.size() + units * kBlockUnit, 0);
      for (size_t i = 0; i < words.size(); ++i) PutU16(blocks, offset - index.size() + i * 2, words[i]);
      entry = kContextFlag | uint32_t(units) << 24 | uint32_t(offset);
    }
    for (int b = 0; b < 4; ++b) index[at * 4 + size_t(b)] = uint8_t(entry >> (8 * b));
    PutU16(ph, at * 2, uint16_t(first | (second ? kPhoneticOtherReadings : 0)));
    ++written;
  }
  for (uint32_t cp = kFirst; cp <= kLast; ++cp)
    if (const auto it = readings.find(cp); it != readings.end()) PutU16(hg, size_t(cp - kFirst) * 2, it->second.hangul);

  index.insert(index.end(), blocks.begin(), blocks.end());
  if (!Write(out + "/autophon.tbl", index) || !Write(out + "/AutoPh.tbl", ph) || !Write(out + "/AutoHg.tbl", hg)) {
    std::fprintf(stderr, "phongen: cannot write the tables in %s\n", out.c_str());
    return 1;
  }
  std::printf("phongen: %d readings, %zu context blocks\n", written, contexts.size());
  return 0;
}
