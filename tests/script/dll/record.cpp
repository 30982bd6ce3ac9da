// A library that records the arguments of the calls made into it, for the tests of declared
// library functions. Built into <test program folder>/dll/record.so.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

extern "C" {

static char g_log[512];

static void Log(const char* text) {
  strncpy(g_log, text, sizeof g_log - 1);
  g_log[sizeof g_log - 1] = 0;
}

const char* rec_log(void) { return g_log; }

// By value: (BYTE, SHORT, INTEGER, DOUBLE, SINGLE, STRING, STRING*n).
int rec_values(unsigned char b, short s, int i, double d, float f, const char* text, const char* fixed) {
  char line[512];
  int n = 0;
  const char* p;
  n += snprintf(line + n, sizeof line - n, "%u %d %d %.3f %.3f %s ", b, s, i, d, f, text);
  for (p = fixed; p < fixed + 4; ++p) line[n++] = *p ? *p : '.';
  line[n] = 0;
  Log(line);
  return 7;
}

// By reference: every cell 8-byte aligned, of its own size; the values replaced.
int rec_refs(unsigned char* b, short* s, int* i, double* d, float* f, char* text) {
  int aligned = ((uintptr_t)b | (uintptr_t)s | (uintptr_t)i | (uintptr_t)d | (uintptr_t)f) % 8 == 0;
  char line[256];
  snprintf(line, sizeof line, "%u %d %d %.2f %.2f %s", *b, *s, *i, *d, *f, text);
  Log(line);
  *b = 200;
  *s = -2;
  *i = -70000;
  *d = 2.25;
  *f = 0.5f;
  if (text[0]) text[0] = 'X';
  return aligned;
}

// BYREF TYPE of (BYTE, DOUBLE): byte 0, double at offset 1.
int rec_pair(unsigned char* rec) {
  double d;
  memcpy(&d, rec + 1, 8);
  rec[0] = (unsigned char)(rec[0] + 1);
  d *= 2;
  memcpy(rec + 1, &d, 8);
  return (int)d;
}

// BYREF TYPE of (INTEGER, STRING, SHORT): the string as a 64-bit address at offset 4.
int rec_named(unsigned char* rec) {
  int32_t k;
  const char* name;
  short s;
  memcpy(&k, rec, 4);
  memcpy(&name, rec + 4, sizeof name);
  memcpy(&s, rec + 12, 2);
  s = (short)(s + (short)strlen(name));
  memcpy(rec + 12, &s, 2);
  return k * 100 + (int)strlen(name);
}

// BYREF ANY: the cells of an INTEGER array from the element passed.
int rec_array(int* cells, int count) {
  int sum = 0, k;
  for (k = 0; k < count; ++k) {
    sum += cells[k];
    cells[k] = k * k;
  }
  return sum;
}

// Only an "A" form.
int rec_suffixA(int x) { return x + 1; }

const char* rec_name(void) { return "recorded"; }
const char* rec_none(void) { return 0; }
const char* rec_fixed(void) { return "abcdefgh"; }
double rec_half(double x) { return x / 2; }
float rec_third(float x) { return x / 3; }
unsigned char rec_byte(void) { return 250; }
short rec_short(void) { return -5; }

}  // extern "C"
