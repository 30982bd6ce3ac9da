/*
 * Trims by splitting text into code-page characters, moving two indexes inward past the spaces and
 * rebuilding the string from what is left.
 */
#include "model/textutil.h"

#include <vector>

#include "model/uistring.h"
#include "platform/asciicase.h"

void TrimSpacesWith(std::string& text, const std::string& wide, bool leading, bool trailing, bool all) {
  // Fewer than two bytes cannot form the wide space, so only ASCII spaces match then.
  const bool hasWide = wide.size() >= 2;
  // Split into characters so that matching happens only at character boundaries.
  std::vector<std::string> chars;
  for (size_t i = 0; i < text.size();) {
    size_t n = platform::CodePageCharLength(text, i);
    chars.push_back(text.substr(i, n));
    i += n;
  }
  auto isSpace = [&](const std::string& c) { return c == " " || (hasWide && c == wide.substr(0, 2)); };
  // The indexes stop where they meet, so text made only of spaces ends up empty.
  size_t begin = 0, end = chars.size();
  if (leading || all)
    while (begin < end && isSpace(chars[begin])) ++begin;
  if (trailing || all)
    while (end > begin && isSpace(chars[end - 1])) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i)
    if (!(all && isSpace(chars[i]))) out += chars[i];
  text = std::move(out);
}

void TrimSpaces(std::string& text, bool leading, bool trailing, bool all) {
  TrimSpacesWith(text, LoadUiString(4095), leading, trailing, all);
}

bool RectsOverlap(const RECT& a, const RECT& b) {
  // Spans 0 to 10 and 10 to 20 fail because 10 < 10 is false.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
