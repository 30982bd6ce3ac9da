#pragma once
// Split groups: a group (token 19, sub-kind 256 + n) whose text is set in n lines stacked inside
// the line it stands in, at 1/n of the size. Its breaks are balanced so that the widest of the
// n lines is as narrow as it can be.

#include <cstdint>
#include <vector>

#include "text/typesetting.h"

class DeviceCONTEXT;

// At most this many characters of a group are measured; the rest are not set.
constexpr int kSplitGroupEntries = 2048;
constexpr int kMaxSplitCharacters = kSplitGroupEntries - 1;
constexpr uint16_t kSplitGroupFirstKind = 256, kSplitGroupLastKind = 511;
constexpr uint16_t kSplitTextMark = 0xF8F1;  // after a head ended by unit 22, the text follows this

struct SplitGROUP {
  const uint16_t* text = nullptr;     // the characters to set
  const uint16_t* textEnd = nullptr;  // the closing unit 21
  const uint16_t* end = nullptr;      // past the closing unit 21
  int lines = 1;
};
// The split group whose token 19 is at p, within limit; false for any other unit or group, or a
// group that does not close before the limit.
bool FindSplitGroup(const uint16_t* p, const uint16_t* limit, SplitGROUP* group);

// As FindSplitGroup, and a group that the limit cuts before its close is the group up to the limit
// (a line that ends inside it).
bool FindSplitGroupUpTo(const uint16_t* p, const uint16_t* limit, SplitGROUP* group);
// The split group whose text a walk from p starts inside (a line after one that broke inside the
// group), with its text from p and cut at the limit; false when p is not inside one. Only a group
// without a head is continued, and p must follow one of its characters.
bool FindGroupStart(const uint16_t* p, const uint16_t* text, const uint16_t* limit, SplitGROUP* group);

// One measured character of a group: where it starts (after its spacing) and ends, from the
// group's start, and whether a line may break after it.
struct SplitENTRY {
  int32_t start = 0, end = 0;
  uint16_t unit = 0;
  bool breakAfter = false;
  int32_t at = 0;  // the character's unit offset from the group's text
  uint8_t cls = 0;
  int32_t minSpacing = 0;   // the least the spacing before it may shrink to
  bool hyphenAfter = false; // the break after it is inside a word: a line ending there adds a hyphen
  int32_t hyphen = 0;       // that hyphen's width with its spacing
};
// The state a group's text is measured and drawn with: size and width size over the line count.
TypesetSTATUS ScaleStateForSplit(const TypesetSTATUS& state, int lines);
// Measures up to kMaxSplitCharacters characters of the group with the scaled state.
void MeasureBreakCandidates(const SplitGROUP& group, const TypesetSTATUS& scaled, std::vector<SplitENTRY>* entries);
// Width of the characters from..to-1 set as one line (the first one's spacing left out), with the
// hyphen of a line that ends inside a word.
int32_t SegmentWidth(const std::vector<SplitENTRY>& entries, int from, int to);
// The end (exclusive) of the longest line from `from` that fits `width` and ends at a break or at
// the text end; `from` when not even the first break fits.
int FitCandidates(const std::vector<SplitENTRY>& entries, int from, int32_t width);
// Break points (line ends, exclusive) that set the entries in at most `lines` lines with the
// widest line as narrow as the breaks allow; answers that width. The search bisects on the width
// and fills lines greedily, so its depth and work are bounded by the entry count, whatever the
// line count.
int32_t BalanceSplit(const std::vector<SplitENTRY>& entries, int lines, std::vector<int>* ends);
// The longest first part of the group, ending at a break, whose lines fit `width`: answers where
// the rest of the group starts (null when not even its first break fits) and the part's width.
const uint16_t* FitSplitGroup(const SplitGROUP& group, const TypesetSTATUS& state, int32_t width, int32_t* partWidth);
// The width the group takes in its line (the widest of its lines).
int32_t MeasureSplitGroup(const SplitGROUP& group, const TypesetSTATUS& state);
// Draws the group's lines stacked from `top`, the first line at the left x.
void DrawGroupRun(DeviceCONTEXT* dc, const SplitGROUP& group, const TypesetSTATUS& state, int32_t x, int32_t top);
