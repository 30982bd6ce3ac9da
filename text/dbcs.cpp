/*
 * Walks, searches, compares and recases multibyte strings, and offers the plain string operations
 * on 16-bit units. The walking functions move by StepDBCS, which takes sequence lengths from a
 * shared table that is filled on first use and can be replaced at run time, so text must be walked
 * under the table it was written for.
 */
#include "text/dbcs.h"

#include "platform/asciicase.h"

namespace {

uint8_t g_lead_length[128];
bool g_table_ready = false;

void EnsureTable() {
  if (g_table_ready) return;
  for (int b = 0x80; b <= 0xFF; ++b) g_lead_length[b - 0x80] = b == 0xFF ? 3 : 2;
  g_table_ready = true;
}

}  // namespace

int LeadByteLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  EnsureTable();
  return g_lead_length[lead - 0x80];
}

void SetLeadByteTable(const uint8_t table[128]) {
  // Marks the table ready before it is overwritten; otherwise the next LeadByteLength call would
  // put the defaults back over the new lengths.
  EnsureTable();
  for (int i = 0; i < 128; ++i) {
    // A length outside 1..3 would step past the sequences the conversions know.
    uint8_t len = table[i];
    g_lead_length[i] = len >= 1 && len <= 3 ? len : 2;
  }
}

void ResetLeadByteTable() {
  g_table_ready = false;
  EnsureTable();
}

size_t StepDBCS(const char* s) {
  auto b = uint8_t(s[0]);
  if (b == 0) return 0;
  size_t len;
  if (b < 0x80) {
    len = 1;
  } else if (b == 0x80) {
    // The table isn't asked for 0x80: a second byte with its high bit set makes a pair, any other
    // the three-byte escape.
    len = (uint8_t(s[1]) & 0x80) ? 2 : 3;
  } else {
    len = size_t(LeadByteLength(b));
  }
  // A sequence cut short by the end of the string ends at the terminating zero.
  for (size_t i = 1; i < len; ++i)
    if (s[i] == 0) return i;
  return len;
}

// Searching for 0 answers null, unlike strchr, because the loop stops at the terminator first.
char* StrChrDBCS(const char* s, int c) {
  if (!s) return nullptr;
  for (; *s; s += StepDBCS(s))
    if (uint8_t(*s) < 0x80 && *s == char(c)) return const_cast<char*>(s);
  return nullptr;
}

// Scans forward and keeps the last match, since going backwards can't tell a trail byte such as
// 0x5C from a real backslash.
char* StrRChrDBCS(const char* s, int c) {
  if (!s) return nullptr;
  const char* found = nullptr;
  for (; *s; s += StepDBCS(s))
    if (uint8_t(*s) < 0x80 && *s == char(c)) found = s;
  return const_cast<char*>(found);
}

int StrNICmpDBCS(const char* a, const char* b, size_t n) {
  size_t done = 0;
  while (done < n) {
    char ca = platform::AsciiUpperChar(*a);
    char cb = platform::AsciiUpperChar(*b);
    // Bytes compare as signed values, so multibyte characters sort before ASCII: 0x81 counts as
    // -127.
    if (ca != cb) return int(static_cast<signed char>(ca)) - int(static_cast<signed char>(cb));
    if (ca == 0) return 0;
    if ((uint8_t(*a) & 0x80) && (uint8_t(*b) & 0x80)) {
      // Equal lead bytes: the trail bytes compare exactly.
      if (done + 1 >= n) return 0;
      if (a[1] != b[1]) return int(static_cast<signed char>(a[1])) - int(static_cast<signed char>(b[1]));
      if (a[1] == 0) return 0;
      a += 2;
      b += 2;
      done += 2;
    } else {
      ++a;
      ++b;
      ++done;
    }
  }
  return 0;
}

int StrICmpDBCS(const char* a, const char* b) { return StrNICmpDBCS(a, b, SIZE_MAX); }

void StrUprDBCS(char* s) {
  for (; *s; s += StepDBCS(s))
    if (uint8_t(*s) < 0x80) *s = platform::AsciiUpperChar(*s);
}

void StrLwrDBCS(char* s) {
  for (; *s; s += StepDBCS(s))
    if (uint8_t(*s) < 0x80) *s = platform::AsciiLowerChar(*s);
}

size_t TextUnitsLength(const uint16_t* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The terminator is copied too, so out needs room for the length plus one.
uint16_t* TextUnitsCopy(uint16_t* out, const uint16_t* in) {
  size_t i = 0;
  do {
    out[i] = in[i];
  } while (in[i++]);
  return out;
}

uint16_t* TextUnitsConcat(uint16_t* out, const uint16_t* in) {
  TextUnitsCopy(out + TextUnitsLength(out), in);
  return out;
}

int TextUnitsCompare(const uint16_t* a, const uint16_t* b) {
  while (*a && *a == *b) ++a, ++b;
  return int(*a) - int(*b);
}

int TextUnitsICompare(const uint16_t* a, const uint16_t* b) {
  // Folding to lower case puts the underscore (95) before the letters (97 and up).
  auto fold = [](uint16_t u) -> uint16_t { return u >= 65 && u <= 90 ? uint16_t(u + 32) : u; };
  while (*a && fold(*a) == fold(*b)) ++a, ++b;
  return int(fold(*a)) - int(fold(*b));
}
