#pragma once
// The program's command line: cvplayer [options] [TITLE].

#include <cstdint>
#include <string>

namespace cvplayer {

struct CommandLine {
  bool headless = false;
  int screenWidth = 800;
  int screenHeight = 600;
  bool screenGiven = false;
  bool ticksGiven = false;
  uint32_t ticks = 0;  // 20 ms clock ticks to run before the window is closed
  int scale = 1;       // each window shown this many times its size
  std::string eventsFile;
  std::string screenshotFile;
  std::string framesDir;
  std::string audioOutFile;
  std::string dumpStateFile;
  std::string printDir;  // documents print into PDF files here instead of the default printer
  std::string title;  // one argument, as given; empty when none
};

enum class CommandLineAction { Run, ShowHelp, ShowVersion, BadUsage };

// Exit statuses of the program.
constexpr int kExitOk = 0;
constexpr int kExitStartFailed = 1;  // the title cannot be opened or start-up failed
constexpr int kExitBadUsage = 2;

constexpr int kMaxScreenSide = 8192;
constexpr uint32_t kMaxTicks = 100000000;  // keeps 20 ms x ticks inside the wrapping clock

// Parses argv[1..argc-1]; on BadUsage *error says why.
CommandLineAction ParseCommandLine(int argc, const char* const* argv, CommandLine* out, std::string* error);

// The text --help prints.
const char* UsageText();

}  // namespace cvplayer
