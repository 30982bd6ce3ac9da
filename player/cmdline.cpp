/*
 * Turns the program's arguments into a CommandLine record and tells the caller whether to run,
 * show the help, show the version or report bad usage. ParseCommandLine walks the arguments once
 * and stops at the first error, leaving a message for the user. Sizes and numbers go through
 * ParseScreen and ParseNumber, which accept plain digits only. Nothing is printed or opened here:
 * the help comes back as a string, and file names are stored unchecked.
 */
#include "player/cmdline.h"

#include <cstring>
#include <string_view>

#include "platform/backends/sdl/letterbox.h"

namespace cvplayer {

namespace {

// Signs, spaces and empty text are refused. Ten digits at most keep the value below 10^10, so the
// 64-bit sum cannot overflow before the limit is checked; leading zeros count towards the ten. On
// failure `out` is left unchanged.
bool ParseNumber(std::string_view s, uint64_t limit, uint64_t* out) {
  if (s.empty() || s.size() > 10) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > limit) return false;
  *out = v;
  return true;
}

// Splits at the first x: "800x600" gives 800 and 600, while "8x6x4" fails because "6x4" is not a
// number. Both results are written only when both sides are good.
bool ParseScreen(std::string_view s, int* w, int* h) {
  size_t x = s.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  uint64_t a = 0, b = 0;
  if (!ParseNumber(s.substr(0, x), kMaxScreenSide, &a) || !ParseNumber(s.substr(x + 1), kMaxScreenSide, &b)) return false;
  // ParseNumber accepts 0, so an empty screen is refused here.
  if (a == 0 || b == 0) return false;
  *w = int(a);
  *h = int(b);
  return true;
}

}  // namespace

// The ranges are written out here and in the error messages, so a change to one of the limit
// constants has to be repeated in both.
const char* UsageText() {
  return "usage: cvplayer [options] [TITLE]\n"
         "Plays the title TITLE (a .cvr file, or a .cvl file with its .idx beside it).\n"
         "\n"
         "options:\n"
         "  --help               show this text and exit\n"
         "  --version            show the version and exit\n"
         "  --headless           run without a display, on a virtual screen and a virtual clock\n"
         "  --screen WxH         size of the screen (default 800x600)\n"
         "  --scale N            show windows N times their size (1 to 8); Alt+Enter: full screen\n"
         "  --ticks N            run N clock ticks of 20 ms, then close the window\n"
         "                       (headless default: until 1 s after the last scripted event)\n"
         "  --events FILE        scripted input, one event a line:\n"
         "                         <ms> click|down|up|dblclick left|right <x> <y>\n"
         "                         <ms> move <x> <y>\n"
         "                         <ms> key [alt+][ctrl+][shift+]<name>\n"
         "                         <ms> answer ok|cancel|yes|no\n"
         "                         <ms> type <text>\n"
         "                         <ms> open <path>\n"
         "                       ms from the start; x, y in the client area; key names: a letter,\n"
         "                       a digit, F1-F12, RETURN, ESCAPE, SPACE, TAB, BACK, LEFT, RIGHT,\n"
         "                       UP, DOWN, HOME, END, PRIOR, NEXT\n"
         "  --screenshot FILE    write a PNG of the client area at the end\n"
         "  --frames DIR         write a PNG after every repaint into DIR\n"
         "  --audio-out FILE     write all sound produced as a WAV file, in virtual time\n"
         "  --dump-state FILE    write the player's state at the end as JSON\n"
         "  --print-to DIR       print into PDF files in DIR (A4, 300 dpi) instead of the default printer\n"
         "\n"
         "exit status: 0 normal end, 1 the title cannot be opened or start-up failed, 2 bad usage\n"
         "(also an output file or folder that cannot be written, checked before the title starts)\n";
}

// The record is reset to its defaults first, but after BadUsage it may be partly filled. `error`
// may be null.
CommandLineAction ParseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error) {
  *out = CommandLine{};
  auto bad = [&](std::string why) {
    if (error) *error = std::move(why);
    return CommandLineAction::BadUsage;
  };
  // Options that take a path differ only in name and target field, so a new one needs a row in
  // this table and a line in the usage text.
  struct PathOption {
    const char* name;
    std::string CommandLine::*field;
  };
  static constexpr PathOption kPathOptions[] = {
      {"--events", &CommandLine::eventsFile},         {"--screenshot", &CommandLine::screenshotFile},
      {"--frames", &CommandLine::framesDir},          {"--audio-out", &CommandLine::audioOutFile},
      {"--dump-state", &CommandLine::dumpStateFile},  {"--print-to", &CommandLine::printDir},
  };
  bool help = false, version = false, titleGiven = false, optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    // An empty argument and a lone "-" count as titles, as does everything after "--". Since a
    // title can be empty, `titleGiven` records that one was seen.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (titleGiven) return bad("more than one title given: '" + out->title + "' and '" + std::string(arg) + "'");
      out->title = std::string(arg);
      titleGiven = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Takes the next argument whatever it looks like and moves `i` past it, so "--screenshot
    // --headless" names a file "--headless".
    auto value = [&](std::string_view* v) {
      if (i + 1 >= argc || !argv[i + 1]) return false;
      *v = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--headless") {
      out->headless = true;
    } else if (arg == "--screen") {
      if (!value(&v)) return bad("--screen needs a size WxH");
      if (!ParseScreen(v, &out->screenWidth, &out->screenHeight))
        return bad("--screen: '" + std::string(v) + "' is not a size WxH from 1x1 to 8192x8192");
      out->screenGiven = true;
    } else if (arg == "--scale") {
      uint64_t n = 0;
      if (!value(&v)) return bad("--scale needs a number");
      if (!ParseNumber(v, platform::kMaxWindowScale, &n) || n == 0)
        return bad("--scale: '" + std::string(v) + "' is not a number from 1 to 8");
      out->scale = int(n);
    } else if (arg == "--ticks") {
      uint64_t n = 0;
      if (!value(&v)) return bad("--ticks needs a number");
      // 0 is allowed here, unlike for the scale; `ticksGiven` tells it apart from an absent
      // option.
      if (!ParseNumber(v, kMaxTicks, &n)) return bad("--ticks: '" + std::string(v) + "' is not a number from 0 to 100000000");
      out->ticks = uint32_t(n);
      out->ticksGiven = true;
    } else {
      bool known = false;
      for (const PathOption& o : kPathOptions) {
        if (arg != o.name) continue;
        if (!value(&v) || v.empty()) return bad(std::string(o.name) + " needs a file name");
        out->*o.field = std::string(v);
        known = true;
      }
      if (!known) return bad("unknown option '" + std::string(arg) + "'");
    }
  }
  // Decided after the loop, so a bad option still gives BadUsage even beside --help. Help wins
  // over version.
  if (help) return CommandLineAction::ShowHelp;
  if (version) return CommandLineAction::ShowVersion;
  return CommandLineAction::Run;
}

}  // namespace cvplayer
