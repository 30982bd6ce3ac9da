#pragma once
// Scripted input: the --events file, one event a line:
//   <ms> click|down|up|dblclick left|right <x> <y>
//   <ms> move <x> <y>
//   <ms> key [alt+][ctrl+][shift+]<name>      a letter, a digit, F1-F12, RETURN, ESCAPE, SPACE, TAB,
//                                             BACK, LEFT, RIGHT, UP, DOWN, HOME, END, PRIOR, NEXT
//   <ms> answer ok|cancel|yes|no              the next message box or dialog
//   <ms> type <text>                          the next text prompt
//   <ms> open <path>                          the next open-file dialog
// Times are ms from the start of the run and never go back; coordinates are in the client area.
// Blank lines and lines starting with '#' are skipped; words are matched without regard to case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/scripted_input.h"

namespace cvplayer {

using platform::ScriptedAnswer;
using platform::ScriptedEvent;
using platform::ScriptedEventKind;


// Limits on outside data.
constexpr uint32_t kMaxEventTimeMs = 0x7FFFFFFF;  // later times could not be told from earlier ones
constexpr int kMaxEventCoordinate = 32767;         // mouse messages carry 16-bit coordinates
constexpr size_t kMaxEventLineBytes = 4096;
constexpr size_t kMaxEventsFileBytes = 16u << 20;
constexpr size_t kMaxEvents = 1000000;

// One line (without its line end). A blank or comment line gives true with *isEvent false.
bool ParseEventLine(std::string_view line, ScriptedEvent* event, bool* isEvent, std::string* error);
// A whole file's text; errors read "line N: ...".
bool ParseEvents(std::string_view text, std::vector<ScriptedEvent>* events, std::string* error);
bool LoadEventsFile(const std::string& path, std::vector<ScriptedEvent>* events, std::string* error);

}  // namespace cvplayer
