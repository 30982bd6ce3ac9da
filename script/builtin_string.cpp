// String built-ins. Strings are code-page bytes: positions and lengths count bytes, and
// case-blind work never folds the trail byte of a double-byte character.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/basic/codepage.h"
#include "script/builtins.h"

namespace {

// Returns a pointer into the argument itself, not a copy, and reads a null string as empty, so
// callers can use the pointer and length without a test.
const char* Text(VALUE** args, int i, size_t* n) {
  const char* s = args[i]->s;
  if (!s) {
    *n = 0;
    return "";
  }
  *n = ScriptStrLen(s);
  return s;
}

// Folds the letters a to z alone and ignores the locale, so bytes above 127 pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Which bytes of a text are trail bytes of double-byte characters.
std::vector<bool> TrailBytes(const char* s, size_t n) {
  std::vector<bool> trail(n, false);
  // The walk has to start at the first byte: a trail byte can have the same value as a letter and
  // is recognised only by the character before it.
  for (size_t i = 0; i < n;) {
    size_t len = ScriptCharLength(s, i, n);
    if (len == 2) trail[i + 1] = true;
    i += len;
  }
  return trail;
}

// Limits the upper end only; callers turn away counts below 1 first, since a negative one would
// become huge as size_t.
int64_t ClampCount(int32_t n) { return n > kMaxStringBytes ? kMaxStringBytes : n; }

}  // namespace

CV_BUILTIN(InStr) {
  // The offset counts bytes to skip, while the result counts from 1: searching "hello" for "l"
  // gives 3 with skip 0 and 4 with skip 3.
  int32_t skip = args[0]->i;
  size_t n, m;
  const char* text = Text(args, 1, &n);
  const char* find = Text(args, 2, &m);
  bool ignoreCase = args[3]->i != 0;
  // The order matters: the sign is tested before the cast, and skip against n before the
  // subtraction, which would otherwise wrap. An empty search text passes and is found at once,
  // giving skip + 1.
  if (skip < 0 || size_t(skip) > n || n - size_t(skip) < m) return NewIntResult(0);
  std::vector<bool> textTrail, findTrail;
  if (ignoreCase) {
    textTrail = TrailBytes(text, n);
    findTrail = TrailBytes(find, m);
  }
  for (size_t i = size_t(skip); i + m <= n; ++i) {
    size_t k = 0;
    for (; k < m; ++k) {
      char a = text[i + k], b = find[k];
      // Folding needs both bytes to be outside a trail position; otherwise they are compared
      // exactly.
      if (ignoreCase && !textTrail[i + k] && !findTrail[k]) {
        a = Upper(a);
        b = Upper(b);
      }
      if (a != b) break;
    }
    if (k == m) return NewIntResult(int32_t(i + 1));
  }
  return NewIntResult(0);
}

CV_BUILTIN(Str) {
  char out[64];
  int n = FormatScriptDoubleFull(args[0]->d, out);
  return NewStringResult(out, size_t(n));
}

CV_BUILTIN(StrComp) {
  size_t na, nb;
  const char* a = Text(args, 0, &na);
  const char* b = Text(args, 1, &nb);
  bool ignoreCase = args[2]->i != 0;
  std::vector<bool> ta, tb;
  if (ignoreCase) {
    ta = TrailBytes(a, na);
    tb = TrailBytes(b, nb);
  }
  for (size_t i = 0; i < na && i < nb; ++i) {
    // Compared as unsigned bytes, so codes from 128 up sort after ASCII even where char is signed.
    uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
    if (ignoreCase) {
      if (!ta[i]) x = uint8_t(Upper(char(x)));
      if (!tb[i]) y = uint8_t(Upper(char(y)));
    }
    if (x != y) return NewIntResult(x < y ? -1 : 1);
  }
  // Reached when one text begins with the other, or both are equal; the shorter one sorts first.
  return NewIntResult(na < nb ? -1 : na > nb ? 1 : 0);
}

CV_BUILTIN(StrConv) {
  size_t n;
  const char* s = Text(args, 0, &n);
  // The conversion edits this new copy in place, which works because no mode changes the length,
  // and the argument keeps its text. Modes other than 1 to 3 return the plain copy.
  VALUE* r = NewStringResult(s, n);
  char* out = r->s;
  switch (args[1]->i) {
    case 1: ScriptLowerCase(out, n); break;
    case 2: ScriptUpperCase(out, n); break;
    case 3: {
      bool wordStart = true;
      for (size_t i = 0; i < n;) {
        size_t len = ScriptCharLength(out, i, n);
        char c = out[i];
        if (c == ' ' || c == '\t') {
          wordStart = true;
        } else {
          // Only the first letter of a word is raised and the rest stays as it was, so "hELLO
          // world" becomes "HELLO World". A double-byte character also ends the word start,
          // unchanged.
          if (wordStart && len == 1) out[i] = Upper(c);
          wordStart = false;
        }
        i += len;
      }
      break;
    }
    default: break;
  }
  return r;
}

CV_BUILTIN(Chr) {
  int32_t code = args[0]->i;
  if (code < 1 || code > 255) return NewStringResult("", 0);
  char c = char(code);
  return NewStringResult(&c, 1);
}

CV_BUILTIN(LCase) {
  size_t n;
  const char* s = Text(args, 0, &n);
  VALUE* r = NewStringResult(s, n);
  ScriptLowerCase(r->s, n);
  return r;
}

CV_BUILTIN(UCase) {
  size_t n;
  const char* s = Text(args, 0, &n);
  VALUE* r = NewStringResult(s, n);
  ScriptUpperCase(r->s, n);
  return r;
}

CV_BUILTIN(LTrim) {
  size_t n;
  const char* s = Text(args, 0, &n);
  size_t a = 0;
  while (a < n && s[a] == ' ') ++a;
  return NewStringResult(s + a, n - a);
}

CV_BUILTIN(RTrim) {
  size_t n;
  const char* s = Text(args, 0, &n);
  while (n > 0 && s[n - 1] == ' ') --n;
  return NewStringResult(s, n);
}

CV_BUILTIN(Trim) {
  size_t n;
  const char* s = Text(args, 0, &n);
  size_t a = 0;
  while (a < n && s[a] == ' ') ++a;
  while (n > a && s[n - 1] == ' ') --n;
  return NewStringResult(s + a, n - a);
}

CV_BUILTIN(Repeat) {
  int32_t count = args[0]->i;
  size_t n;
  const char* s = Text(args, 1, &n);
  if (count < 1 || n == 0) return NewStringResult("", 0);
  // Repeats the first byte of the text, not the whole of it: a count of 3 with "ab" gives "aaa".
  std::string out(size_t(ClampCount(count)), s[0]);
  return NewStringResult(out.data(), out.size());
}

CV_BUILTIN(Space) {
  int32_t count = args[0]->i;
  if (count < 1) return NewStringResult("", 0);
  std::string out(size_t(ClampCount(count)), ' ');
  return NewStringResult(out.data(), out.size());
}

CV_BUILTIN(Asc) {
  size_t n;
  const char* s = Text(args, 0, &n);
  // The byte is read as signed, so codes above 127 come back negative: Chr(176) followed by Asc
  // gives -80.
  return NewIntResult(n ? int32_t(int8_t(s[0])) : 0);
}

CV_BUILTIN(Left) {
  size_t n;
  const char* s = Text(args, 0, &n);
  int32_t k = args[1]->i;
  if (k < 1) return NewStringResult("", 0);
  return NewStringResult(s, size_t(k) < n ? size_t(k) : n);
}

CV_BUILTIN(Right) {
  size_t n;
  const char* s = Text(args, 0, &n);
  int32_t k = args[1]->i;
  if (k < 1) return NewStringResult("", 0);
  // Capping at the length keeps the start pointer below from moving in front of the text.
  size_t take = size_t(k) < n ? size_t(k) : n;
  return NewStringResult(s + n - take, take);
}

CV_BUILTIN(Mid) {
  size_t n;
  const char* s = Text(args, 0, &n);
  int32_t start = args[1]->i, count = args[2]->i;
  if (start < 1 || size_t(start) > n || count < 1) return NewStringResult("", 0);
  size_t from = size_t(start) - 1;
  // Compares with what is left instead of adding start and count, so a large count cannot
  // overflow. For "abcdef", start 5 and count 10, two bytes remain and the result is "ef".
  size_t take = n - from < size_t(count) ? n - from : size_t(count);
  return NewStringResult(s + from, take);
}

CV_BUILTIN(Len) {
  size_t n;
  Text(args, 0, &n);
  return NewIntResult(int32_t(n));
}

// Marks out the longest leading number by hand and ignores what follows, so " -12.5e3abc" gives
// -12500. Since strtod sees only that part, the hexadecimal, infinity and NaN spellings it would
// accept never reach it.
CV_BUILTIN(Val) {
  size_t n;
  const char* s = Text(args, 0, &n);
  size_t i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  size_t start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // A sign or a point without any digit is not a number and gives 0.
  if (digits == 0) return NewDoubleResult(0.0);
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent is scanned with a separate index and taken only if it has a digit, so "1e+" is
    // read as 1.
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && s[j] >= '0' && s[j] <= '9') {
      while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  std::string number(s + start, i - start);
  return NewDoubleResult(std::strtod(number.c_str(), nullptr));
}

namespace {
// Calls `line(start, length)` for each line; returns the count (a break at the very end
// does not start another line).
template <typename F>
int ForEachLine(const char* s, size_t n, F line) {
  int count = 0;
  size_t start = 0;
  for (size_t i = 0; i <= n;) {
    if (i == n) {
      // The count test makes an empty text one line, while the start test keeps "a\n" at one line
      // as well; "a\n\nb" has three.
      if (start < n || count == 0) {
        ++count;
        if (line(start, n - start)) return count;
      }
      break;
    }
    if (s[i] == '\r' || s[i] == '\n') {
      ++count;
      if (line(start, i - start)) return count;
      // Takes a carriage return and line feed pair as one break, so "a\r\nb" has two lines and not
      // three.
      if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ++i;
      ++i;
      start = i;
      continue;
    }
    ++i;
  }
  return count;
}
}  // namespace

CV_BUILTIN(LineCount) {
  size_t n;
  const char* s = Text(args, 0, &n);
  return NewIntResult(ForEachLine(s, n, [](size_t, size_t) { return false; }));
}

CV_BUILTIN(GetLine) {
  size_t n;
  const char* s = Text(args, 0, &n);
  // Line numbers below 1 mean the first line; a number past the end leaves found unset and gives
  // an empty string.
  int32_t want = args[1]->i < 2 ? 1 : args[1]->i;
  size_t from = 0, length = 0;
  int seen = 0;
  bool found = false;
  ForEachLine(s, n, [&](size_t start, size_t len) {
    if (++seen == want) {
      from = start;
      length = len;
      found = true;
      // Returning true ends the walk, so the lines after the wanted one are not scanned.
      return true;
    }
    return false;
  });
  return found ? NewStringResult(s + from, length) : NewStringResult("", 0);
}
