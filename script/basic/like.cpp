/*
 * Matches by cutting the pattern at each "*" into segments, where one item stands for one byte of
 * text. The first segment is fixed to the start of the text and the last to its end; those between
 * are searched from left to right. No backtracking is needed.
 */
#include "script/basic/like.h"

#include <cstdint>
#include <vector>

namespace {

// A set is not copied: its contents stay in the pattern as the range from setStart up to, but
// without, setEnd.
struct Item {
  enum Kind { Any, Digit, Set, NotSet, Char } kind;
  uint8_t c = 0;
  size_t setStart = 0, setEnd = 0;  // pattern range of a set's contents
};

struct Segment {
  std::vector<Item> items;
};

bool InSet(const char* pattern, size_t start, size_t end, uint8_t c) {
  for (size_t i = start; i < end;) {
    uint8_t lo = uint8_t(pattern[i]);
    // A hyphen makes a range when a character follows it inside the set; in "[a-]" it stands for
    // itself.
    if (i + 2 < end && pattern[i + 1] == '-') {
      uint8_t hi = uint8_t(pattern[i + 2]);
      if (lo > hi) std::swap(lo, hi);  // a range written backwards
      if (c >= lo && c <= hi) return true;
      i += 3;
    } else {
      if (c == lo) return true;
      ++i;
    }
  }
  return false;
}

bool ItemMatches(const char* pattern, const Item& item, uint8_t c) {
  switch (item.kind) {
    case Item::Any: return true;
    case Item::Digit: return c >= '0' && c <= '9';
    case Item::Set: return InSet(pattern, item.setStart, item.setEnd, c);
    case Item::NotSet: return !InSet(pattern, item.setStart, item.setEnd, c);
    case Item::Char: return c == item.c;
  }
  return false;
}

bool SegmentAt(const char* text, size_t textLength, size_t at, const char* pattern, const Segment& seg) {
  if (at + seg.items.size() > textLength) return false;
  for (size_t k = 0; k < seg.items.size(); ++k)
    if (!ItemMatches(pattern, seg.items[k], uint8_t(text[at + k]))) return false;
  return true;
}

}  // namespace

bool LikeMatch(const char* text, size_t textLength, const char* pattern, size_t patternLength) {
  // Starts with one segment, so an empty pattern has an empty segment and matches just empty text.
  std::vector<Segment> segments(1);
  bool literalRest = false;  // after an "[" without "]", "*" no longer separates
  for (size_t i = 0; i < patternLength;) {
    char c = pattern[i];
    Item item{Item::Char};
    if (c == '*' && !literalRest) {
      segments.emplace_back();
      ++i;
      continue;
    }
    if (c == '?') {
      item.kind = Item::Any;
      ++i;
    } else if (c == '#') {
      item.kind = Item::Digit;
      ++i;
    } else if (c == '[' && !literalRest) {
      size_t close = i + 1;
      while (close < patternLength && pattern[close] != ']') ++close;
      if (close >= patternLength) {
        literalRest = true;
        item.c = uint8_t(c);
        ++i;
      } else {
        size_t start = i + 1;
        item.kind = Item::Set;
        // "[!]" has nothing after the mark, so it is a set holding "!" itself.
        if (start + 1 < close && pattern[start] == '!') {
          item.kind = Item::NotSet;
          ++start;
        }
        item.setStart = start;
        item.setEnd = close;
        i = close + 1;
      }
    } else {
      item.c = uint8_t(c);
      ++i;
    }
    segments.back().items.push_back(item);
  }

  // Each segment matches a fixed number of characters and each "*" at least one, so
  // placing every middle segment as early as it fits leaves the most room for the rest.
  const Segment& first = segments.front();
  if (!SegmentAt(text, textLength, 0, pattern, first)) return false;
  size_t pos = first.items.size();
  if (segments.size() == 1) return pos == textLength;
  for (size_t s = 1; s + 1 < segments.size(); ++s) {
    const Segment& seg = segments[s];
    // The "*" takes at least one character. For "a*b*c" on "axbyc", pos is 1, "b" is found at 2,
    // and pos becomes 3.
    size_t at = pos + 1;
    while (at + seg.items.size() <= textLength && !SegmentAt(text, textLength, at, pattern, seg)) ++at;
    if (at + seg.items.size() > textLength) return false;
    pos = at + seg.items.size();
  }
  const Segment& last = segments.back();
  if (textLength < last.items.size()) return false;
  size_t at = textLength - last.items.size();
  // In the same example the last segment sits at 4, which is pos + 1, so the "*" before it still
  // has its character.
  return at >= pos + 1 && SegmentAt(text, textLength, at, pattern, last);
}
