/*
 * Checks how ParseCommandLine turns an argument list into an action, an error text and a filled
 * CommandLine. A table of argument lists looks at the action, and for bad usage also at the error,
 * while two further tests read the fields back, one with values given and one with the defaults.
 * All of them go through Parse, which puts a program name in front, so the lists hold just what
 * follows it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/cmdline.h"

namespace {

using cvplayer::CommandLineAction;

struct Case {
  std::vector<const char*> args;  // after the program name
  CommandLineAction action;
};

// Rows sit on both sides of a limit: --ticks takes 100000000 but not 100000001, and --scale takes
// 1 and 8 but not 0 or 9. A value must be an argument of its own, so "--ticks=5" is refused. An
// unknown option ahead of --help still gives bad usage.
const Case kCases[] = {
    {{}, CommandLineAction::Run},
    {{"title.cvr"}, CommandLineAction::Run},
    {{"--help"}, CommandLineAction::ShowHelp},
    {{"-h"}, CommandLineAction::ShowHelp},
    {{"--version"}, CommandLineAction::ShowVersion},
    {{"--headless", "--help"}, CommandLineAction::ShowHelp},
    {{"--help", "--version"}, CommandLineAction::ShowHelp},
    {{"--headless", "--ticks", "0"}, CommandLineAction::Run},
    {{"--ticks", "100000000"}, CommandLineAction::Run},
    {{"--screen", "640x480"}, CommandLineAction::Run},
    {{"--scale", "1"}, CommandLineAction::Run},
    {{"--scale", "8"}, CommandLineAction::Run},
    {{"--", "--odd-title"}, CommandLineAction::Run},
    // bad usage
    {{"--bogus"}, CommandLineAction::BadUsage},
    {{"-x"}, CommandLineAction::BadUsage},
    {{"a.cvr", "b.cvr"}, CommandLineAction::BadUsage},
    {{"--ticks"}, CommandLineAction::BadUsage},
    {{"--ticks", "-1"}, CommandLineAction::BadUsage},
    {{"--ticks", "5x"}, CommandLineAction::BadUsage},
    {{"--ticks", "100000001"}, CommandLineAction::BadUsage},
    {{"--screen"}, CommandLineAction::BadUsage},
    {{"--screen", "640"}, CommandLineAction::BadUsage},
    {{"--screen", "0x480"}, CommandLineAction::BadUsage},
    {{"--screen", "8193x10"}, CommandLineAction::BadUsage},
    {{"--screen", "x"}, CommandLineAction::BadUsage},
    {{"--scale"}, CommandLineAction::BadUsage},
    {{"--scale", "0"}, CommandLineAction::BadUsage},
    {{"--scale", "9"}, CommandLineAction::BadUsage},
    {{"--scale", "2x"}, CommandLineAction::BadUsage},
    {{"--events"}, CommandLineAction::BadUsage},
    {{"--events", ""}, CommandLineAction::BadUsage},
    {{"--screenshot"}, CommandLineAction::BadUsage},
    {{"--frames"}, CommandLineAction::BadUsage},
    {{"--audio-out"}, CommandLineAction::BadUsage},
    {{"--dump-state"}, CommandLineAction::BadUsage},
    {{"--bogus", "--help"}, CommandLineAction::BadUsage},
    {{"--ticks=5"}, CommandLineAction::BadUsage},
};

// Only pointers are copied into argv, and no null pointer follows the last one, so the count
// passed along is what bounds the array.
CommandLineAction Parse(const std::vector<const char*>& args, cvplayer::CommandLine* out, std::string* error) {
  std::vector<const char*> argv{"cvplayer"};
  argv.insert(argv.end(), args.begin(), args.end());
  return cvplayer::ParseCommandLine(int(argv.size()), argv.data(), out, error);
}

}  // namespace

TEST(CommandLine, ActionsTable) {
  for (const Case& c : kCases) {
    // Made anew for each row, so that an error text left by an earlier row cannot satisfy the
    // check below.
    cvplayer::CommandLine cl;
    std::string error;
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(Parse(c.args, &cl, &error), c.action) << shown;
    if (c.action == CommandLineAction::BadUsage) {
      EXPECT_FALSE(error.empty()) << shown;
    }
  }
}

TEST(CommandLine, EveryOptionLandsInItsField) {
  cvplayer::CommandLine cl;
  std::string error;
  // The capital X is deliberate: the table has the size with a small one, and both must work. The
  // assertion stops the test on failure, since the fields say nothing after a refused parse.
  ASSERT_EQ(Parse({"--headless", "--screen", "1024X768", "--ticks", "5", "--events", "e.txt", "--screenshot", "s.png",
                   "--frames", "fr", "--audio-out", "a.wav", "--dump-state", "d.json", "My Title.cvr"},
                  &cl, &error),
            CommandLineAction::Run)
      << error;
  EXPECT_TRUE(cl.headless);
  EXPECT_TRUE(cl.screenGiven);
  EXPECT_EQ(cl.screenWidth, 1024);
  EXPECT_EQ(cl.screenHeight, 768);
  EXPECT_TRUE(cl.ticksGiven);
  EXPECT_EQ(cl.ticks, 5u);
  EXPECT_EQ(cl.eventsFile, "e.txt");
  EXPECT_EQ(cl.screenshotFile, "s.png");
  EXPECT_EQ(cl.framesDir, "fr");
  EXPECT_EQ(cl.audioOutFile, "a.wav");
  EXPECT_EQ(cl.dumpStateFile, "d.json");
  EXPECT_EQ(cl.title, "My Title.cvr");
}

TEST(CommandLine, DefaultsAndTitleAfterDoubleDash) {
  cvplayer::CommandLine cl;
  std::string error;
  // After "--" a leading dash no longer marks an option, so this becomes the title, where "-x"
  // alone is bad usage.
  ASSERT_EQ(Parse({"--", "-dash.cvr"}, &cl, &error), CommandLineAction::Run);
  EXPECT_EQ(cl.title, "-dash.cvr");
  EXPECT_FALSE(cl.headless);
  EXPECT_FALSE(cl.ticksGiven);
  EXPECT_EQ(cl.screenWidth, 800);
  EXPECT_EQ(cl.screenHeight, 600);
  EXPECT_EQ(cl.scale, 1);
  // The same cl is parsed into again, and its scale must move from the default 1 to 3.
  ASSERT_EQ(Parse({"--scale", "3"}, &cl, &error), CommandLineAction::Run);
  EXPECT_EQ(cl.scale, 3);
}
