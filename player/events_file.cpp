/*
 * Turns the text of a scripted input file into a list of timed events. LoadEventsFile reads the
 * bytes and hands them to ParseEvents, which cuts them into lines and passes each one to
 * ParseEventLine. That peels words off the front of a string_view and fills one ScriptedEvent,
 * with small parsers for points and keys. A failure travels back up as false plus a text, with the
 * line number and then the path put in front on the way.
 */
#include "player/events_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "platform/asciicase.h"
#include "platform/win/winkeys.h"

namespace cvplayer {

using platform::AsciiEqualNoCase;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && AsciiEqualNoCase(s.substr(0, prefix.size()), prefix);
}

// Splits off the next word; `rest` keeps what follows its one separator.
std::string_view NextWord(std::string_view* rest) {
  size_t i = 0;
  while (i < rest->size() && IsBlank((*rest)[i])) ++i;
  size_t start = i;
  while (i < rest->size() && !IsBlank((*rest)[i])) ++i;
  // Blanks before the word are skipped, but just one after it is dropped: of "type  hi" the rest
  // is " hi", so typed text keeps its own leading blanks. At the end of the input the rest becomes
  // empty.
  std::string_view word = rest->substr(start, i - start);
  *rest = rest->substr(i < rest->size() ? i + 1 : i);
  return word;
}

bool OnlyBlanks(std::string_view s) {
  for (char c : s)
    if (!IsBlank(c)) return false;
  return true;
}

bool ParseUnsigned(std::string_view word, uint64_t limit, uint64_t* out) {
  // Twelve digits keep the value below 10^12, so the sum cannot overflow 64 bits before it is
  // compared with the limit. Leading zeros count towards the twelve.
  if (word.empty() || word.size() > 12) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > limit) return false;
  *out = v;
  return true;
}

bool ParseCoordinate(std::string_view word, int* out) {
  bool negative = !word.empty() && word[0] == '-';
  uint64_t v = 0;
  // The negative side reaches one further, as in a signed 16-bit number: "-32768" passes and
  // "32768" fails. A lone "-" leaves an empty word, which ParseUnsigned refuses.
  if (!ParseUnsigned(negative ? word.substr(1) : word, uint64_t(kMaxEventCoordinate) + (negative ? 1 : 0), &v))
    return false;
  *out = negative ? -int(v) : int(v);
  return true;
}

// The result is false in every case, so a caller can report and leave in one statement; a null
// `error` just drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool ParsePoint(std::string_view* rest, ScriptedEvent* e, std::string* error) {
  std::string_view xs = NextWord(rest);
  std::string_view ys = NextWord(rest);
  if (!ParseCoordinate(xs, &e->x) || !ParseCoordinate(ys, &e->y))
    return Fail(error, "expected two coordinates from -32768 to 32767");
  if (!OnlyBlanks(*rest)) return Fail(error, "unexpected text after the coordinates");
  return true;
}

bool ParseKey(std::string_view* rest, ScriptedEvent* e, std::string* error) {
  std::string_view spec = NextWord(rest);
  if (!OnlyBlanks(*rest)) return Fail(error, "unexpected text after the key");
  struct Modifier {
    std::string_view prefix;
    bool ScriptedEvent::*flag;
  };
  static constexpr Modifier kModifiers[] = {
      {"alt+", &ScriptedEvent::alt}, {"ctrl+", &ScriptedEvent::ctrl}, {"shift+", &ScriptedEvent::shift}};
  // Passes repeat until one strips nothing, so the order of modifiers is free: "shift+alt+F4"
  // loses "shift+" in the first pass, "alt+" in the second, and the third ends the loop.
  for (bool more = true; more;) {
    more = false;
    for (const Modifier& m : kModifiers) {
      // The strict size test leaves a bare "ctrl+" whole, so it goes to the key name lookup
      // instead of becoming an empty name.
      if (spec.size() > m.prefix.size() && StartsWithNoCase(spec, m.prefix)) {
        if (e->*m.flag) return Fail(error, "a modifier given twice");
        e->*m.flag = true;
        spec.remove_prefix(m.prefix.size());
        more = true;
      }
    }
  }
  e->virtualKey = platform::VirtualKeyFromName(spec.data(), spec.size());
  if (e->virtualKey == 0) return Fail(error, "unknown key name '" + std::string(spec) + "'");
  return true;
}

}  // namespace

bool ParseEventLine(std::string_view line, ScriptedEvent* e, bool* isEvent, std::string* error) {
  *isEvent = false;
  *e = ScriptedEvent{};
  // Files with CR LF line ends leave the CR here; it goes before the length test and so does not
  // count towards the limit.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxEventLineBytes) return Fail(error, "line too long");
  std::string_view rest = line;
  std::string_view first = NextWord(&rest);
  // NextWord has skipped leading blanks, so an indented '#' starts a comment line too.
  if (first.empty() || first[0] == '#') return true;

  uint64_t time = 0;
  if (!ParseUnsigned(first, kMaxEventTimeMs, &time)) return Fail(error, "expected a time in ms from 0 to 2147483647");
  e->timeMs = uint32_t(time);
  std::string_view kind = NextWord(&rest);

  static constexpr struct {
    std::string_view name;
    ScriptedEventKind kind;
  } kButtonKinds[] = {{"click", ScriptedEventKind::Click},
                      {"down", ScriptedEventKind::Down},
                      {"up", ScriptedEventKind::Up},
                      {"dblclick", ScriptedEventKind::DoubleClick}};
  for (const auto& k : kButtonKinds) {
    if (!AsciiEqualNoCase(kind, k.name)) continue;
    e->kind = k.kind;
    std::string_view button = NextWord(&rest);
    if (AsciiEqualNoCase(button, "left")) {
      e->rightButton = false;
    } else if (AsciiEqualNoCase(button, "right")) {
      e->rightButton = true;
    } else {
      return Fail(error, "expected left or right");
    }
    if (!ParsePoint(&rest, e, error)) return false;
    *isEvent = true;
    return true;
  }
  if (AsciiEqualNoCase(kind, "move")) {
    e->kind = ScriptedEventKind::Move;
    if (!ParsePoint(&rest, e, error)) return false;
  } else if (AsciiEqualNoCase(kind, "key")) {
    e->kind = ScriptedEventKind::Key;
    if (!ParseKey(&rest, e, error)) return false;
  } else if (AsciiEqualNoCase(kind, "answer")) {
    e->kind = ScriptedEventKind::Answer;
    std::string_view a = NextWord(&rest);
    if (AsciiEqualNoCase(a, "ok")) {
      e->answer = ScriptedAnswer::Ok;
    } else if (AsciiEqualNoCase(a, "cancel")) {
      e->answer = ScriptedAnswer::Cancel;
    } else if (AsciiEqualNoCase(a, "yes")) {
      e->answer = ScriptedAnswer::Yes;
    } else if (AsciiEqualNoCase(a, "no")) {
      e->answer = ScriptedAnswer::No;
    } else {
      return Fail(error, "expected ok, cancel, yes or no");
    }
    if (!OnlyBlanks(rest)) return Fail(error, "unexpected text after the answer");
  } else if (AsciiEqualNoCase(kind, "type")) {
    // The text is everything after the one blank that follows the word, kept as it stands.
    e->kind = ScriptedEventKind::Type;
    // A missing text is accepted: the event then carries an empty string.
    e->text = std::string(rest);
  } else if (AsciiEqualNoCase(kind, "open")) {
    // Only blanks at the end are trimmed; those inside the path stay, so it needs no quotes.
    e->kind = ScriptedEventKind::Open;
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    if (rest.empty()) return Fail(error, "expected a path");
    e->text = std::string(rest);
  } else if (kind.empty()) {
    return Fail(error, "expected an event after the time");
  } else {
    return Fail(error, "unknown event '" + std::string(kind) + "'");
  }
  *isEvent = true;
  return true;
}

// The list is emptied first. After a failure it still holds the events read before the bad line,
// so callers must go by the result and not by the list.
bool ParseEvents(std::string_view text, std::vector<ScriptedEvent>* events, std::string* error) {
  events->clear();
  if (text.size() > kMaxEventsFileBytes) return Fail(error, "events file too large");
  int lineNumber = 0;
  uint32_t lastTime = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a final line end `end` is the text size, and this step past it ends the loop. A
    // final line end adds no extra empty line to the count.
    pos = end + 1;
    ++lineNumber;
    ScriptedEvent e;
    bool isEvent = false;
    std::string why;
    if (!ParseEventLine(line, &e, &isEvent, &why)) return Fail(error, "line " + std::to_string(lineNumber) + ": " + why);
    if (!isEvent) continue;
    // Equal times are allowed and keep their order in the file; only a smaller time is refused.
    if (e.timeMs < lastTime) return Fail(error, "line " + std::to_string(lineNumber) + ": time goes back");
    if (events->size() >= kMaxEvents) return Fail(error, "too many events");
    lastTime = e.timeMs;
    e.line = lineNumber;
    events->push_back(std::move(e));
  }
  return true;
}

bool LoadEventsFile(const std::string& path, std::vector<ScriptedEvent>* events, std::string* error) {
  struct stat st {};
  // Directories and devices are refused before opening. `events` stays untouched by each failure
  // up to the call of ParseEvents.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(error, "cannot read events file " + path);
  if (uint64_t(st.st_size) > kMaxEventsFileBytes) return Fail(error, "events file too large: " + path);
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return Fail(error, "cannot read events file " + path);
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) {
    text.append(buffer, n);
    // The size is tested again while reading, since the file can grow after stat; memory use thus
    // stays within the limit plus one buffer.
    if (text.size() > kMaxEventsFileBytes) return Fail(error, "events file too large: " + path);
  }
  std::string why;
  if (!ParseEvents(text, events, &why)) return Fail(error, path + ": " + why);
  return true;
}

}  // namespace cvplayer
