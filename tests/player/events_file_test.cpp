/*
 * Checks the reader of scripted events at three levels: ParseEventLine on single lines,
 * ParseEvents on a whole text, and LoadEventsFile on paths that cannot be read. Single lines have
 * three outcomes, told apart by the return value and isEvent: an event, a line without one, or a
 * refusal with a reason. The whole-text tests add what one line cannot show, namely line numbers
 * and the order of times.
 */
#include <gtest/gtest.h>

#include "player/events_file.h"
#include "platform/win/winkeys.h"

namespace {

using platform::ScriptedAnswer;
using K = platform::ScriptedEventKind;

// One accepted line and the full event expected from it. Fields that the kind of event does not
// use are listed too, with their neutral values: false, 0, Ok and an empty text.
struct GoodLine {
  const char* line;
  uint32_t ms;
  K kind;
  bool right;
  int x, y;
  UINT vk;
  bool alt, ctrl, shift;
  ScriptedAnswer answer;
  const char* text;
};

// Words are matched in either case, and blanks, tabs or a closing carriage return around them do
// not matter. The text after "type" is the exception: its trailing blank is kept, and it may be
// missing altogether. Coordinates reach down to -32768 and up to 32767, and the latest time is
// 2147483647. A letter key gives the capital's code, so "key a" expects 'A'.
constexpr GoodLine kGoodLines[] = {
    {"0 click left 10 20", 0, K::Click, false, 10, 20, 0, false, false, false, ScriptedAnswer::Ok, ""},
    {"15 down right 0 0", 15, K::Down, true, 0, 0, 0, false, false, false, ScriptedAnswer::Ok, ""},
    {"16 up right -5 32767", 16, K::Up, true, -5, 32767, 0, false, false, false, ScriptedAnswer::Ok, ""},
    {"  40\tdblclick  LEFT 1 2  ", 40, K::DoubleClick, false, 1, 2, 0, false, false, false, ScriptedAnswer::Ok, ""},
    {"50 move -32768 7\r", 50, K::Move, false, -32768, 7, 0, false, false, false, ScriptedAnswer::Ok, ""},
    {"60 key a", 60, K::Key, false, 0, 0, 'A', false, false, false, ScriptedAnswer::Ok, ""},
    {"61 key 7", 61, K::Key, false, 0, 0, '7', false, false, false, ScriptedAnswer::Ok, ""},
    {"62 key F1", 62, K::Key, false, 0, 0, VK_F1, false, false, false, ScriptedAnswer::Ok, ""},
    {"63 key f12", 63, K::Key, false, 0, 0, VK_F12, false, false, false, ScriptedAnswer::Ok, ""},
    {"64 key alt+ctrl+shift+F1", 64, K::Key, false, 0, 0, VK_F1, true, true, true, ScriptedAnswer::Ok, ""},
    {"65 key ctrl+RETURN", 65, K::Key, false, 0, 0, VK_RETURN, false, true, false, ScriptedAnswer::Ok, ""},
    {"66 key shift+prior", 66, K::Key, false, 0, 0, VK_PRIOR, false, false, true, ScriptedAnswer::Ok, ""},
    {"67 key NEXT", 67, K::Key, false, 0, 0, VK_NEXT, false, false, false, ScriptedAnswer::Ok, ""},
    {"68 key ESCAPE", 68, K::Key, false, 0, 0, VK_ESCAPE, false, false, false, ScriptedAnswer::Ok, ""},
    {"69 key BACK", 69, K::Key, false, 0, 0, VK_BACK, false, false, false, ScriptedAnswer::Ok, ""},
    {"70 answer yes", 70, K::Answer, false, 0, 0, 0, false, false, false, ScriptedAnswer::Yes, ""},
    {"71 answer Cancel", 71, K::Answer, false, 0, 0, 0, false, false, false, ScriptedAnswer::Cancel, ""},
    {"72 type hello world ", 72, K::Type, false, 0, 0, 0, false, false, false, ScriptedAnswer::Ok, "hello world "},
    {"73 type", 73, K::Type, false, 0, 0, 0, false, false, false, ScriptedAnswer::Ok, ""},
    {"74 open C:\\Titles\\demo.cvr", 74, K::Open, false, 0, 0, 0, false, false, false, ScriptedAnswer::Ok,
     "C:\\Titles\\demo.cvr"},
    {"2147483647 move 0 0", 2147483647u, K::Move, false, 0, 0, 0, false, false, false, ScriptedAnswer::Ok, ""},
};

// Several rows are one step past a good line: 2147483648 is one more than the latest time, and
// 32768 one more than the largest coordinate. Unlike "type", "open" needs its text, and blanks
// alone do not count as a path.
constexpr const char* kBadLines[] = {
    "click left 1 2",          // no time
    "-1 move 0 0",             // negative time
    "2147483648 move 0 0",     // later than the clock can tell
    "10",                      // no event
    "10 clack left 1 2",       // unknown event
    "10 click middle 1 2",     // only left and right
    "10 click left 1",         // one coordinate
    "10 click left 1 2 3",     // three
    "10 move 32768 0",         // outside 16 bits
    "10 move 1.5 0",           // not an integer
    "10 key",                  // no key
    "10 key F13",              // no such key
    "10 key F0",
    "10 key ctrl+",            // modifier without key
    "10 key ctrl+ctrl+A",      // a modifier twice
    "10 key A B",              // two keys
    "10 key enter",            // RETURN is the name
    "10 answer maybe",
    "10 answer",
    "10 answer ok now",
    "10 open",                 // no path
    "10 open   ",
};

}  // namespace

TEST(EventsParse, GoodLines) {
  for (const GoodLine& g : kGoodLines) {
    platform::ScriptedEvent e;
    // Starts as the opposite of what is expected, so the parser has to set it.
    bool isEvent = false;
    std::string error;
    ASSERT_TRUE(cvplayer::ParseEventLine(g.line, &e, &isEvent, &error)) << g.line << ": " << error;
    ASSERT_TRUE(isEvent) << g.line;
    // Every field is compared for every kind, so a key line that also set a coordinate, or a click
    // that left a modifier on, would fail here.
    EXPECT_EQ(e.timeMs, g.ms) << g.line;
    EXPECT_EQ(e.kind, g.kind) << g.line;
    EXPECT_EQ(e.rightButton, g.right) << g.line;
    EXPECT_EQ(e.x, g.x) << g.line;
    EXPECT_EQ(e.y, g.y) << g.line;
    EXPECT_EQ(e.virtualKey, g.vk) << g.line;
    EXPECT_EQ(e.alt, g.alt) << g.line;
    EXPECT_EQ(e.ctrl, g.ctrl) << g.line;
    EXPECT_EQ(e.shift, g.shift) << g.line;
    EXPECT_EQ(e.answer, g.answer) << g.line;
    EXPECT_EQ(e.text, g.text) << g.line;
  }
}

TEST(EventsParse, BadLinesAreRefusedWithAReason) {
  for (const char* line : kBadLines) {
    platform::ScriptedEvent e;
    bool isEvent = true;
    std::string error;
    EXPECT_FALSE(cvplayer::ParseEventLine(line, &e, &isEvent, &error)) << line;
    // A refusal must come with some reason; the wording is compared only in the whole-text test
    // further down.
    EXPECT_FALSE(error.empty()) << line;
  }
}

TEST(EventsParse, BlankAndCommentLinesAreNoEvents) {
  for (const char* line : {"", "   ", "\r", "# a comment", "   # indented 10 click left 1 2"}) {
    platform::ScriptedEvent e;
    // Starts true, so the parser has to clear it. Such lines return true like events do, and a
    // caller can tell them apart only by this flag.
    bool isEvent = true;
    std::string error;
    EXPECT_TRUE(cvplayer::ParseEventLine(line, &e, &isEvent, &error)) << line;
    EXPECT_FALSE(isEvent) << line;
  }
}

TEST(EventsParse, FileKeepsOrderAndLineNumbers) {
  std::vector<platform::ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(cvplayer::ParseEvents("# start\r\n0 move 1 1\r\n\n20 click left 2 2\n20 key SPACE", &events, &error))
      << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].line, 2);
  EXPECT_EQ(events[1].line, 4);
  EXPECT_EQ(events[2].line, 5);
  EXPECT_EQ(events[2].virtualKey, VK_SPACE);
}

TEST(EventsParse, FileErrorsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"10 move 0 0\n5 move 0 0\n", "line 2: time goes back"},
      {"10 move 0 0\n\n10 jump\n", "line 3: unknown event 'jump'"},
  };
  for (const Case& c : cases) {
    std::vector<platform::ScriptedEvent> events;
    std::string error;
    EXPECT_FALSE(cvplayer::ParseEvents(c.text, &events, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(EventsParse, OverlongLineIsRefused) {
  // The prefix takes 8 bytes, so the line is over the limit by at least that much. "type" accepts
  // free text, which leaves the length as the reason for refusal.
  std::string line = "10 type " + std::string(cvplayer::kMaxEventLineBytes, 'x');
  platform::ScriptedEvent e;
  bool isEvent = false;
  std::string error;
  EXPECT_FALSE(cvplayer::ParseEventLine(line, &e, &isEvent, &error));
}

TEST(EventsParse, MissingFileAndFolderAreRefused) {
  std::vector<platform::ScriptedEvent> events;
  std::string error;
  EXPECT_FALSE(cvplayer::LoadEventsFile("/nonexistent/events.txt", &events, &error));
  // A folder is a case of its own, because on Linux opening one for reading can succeed and only
  // the read then fails.
  EXPECT_FALSE(cvplayer::LoadEventsFile("/tmp", &events, &error));
}
