// Starting programs: the Windows command-line rules, where a program named by a title is found,
// and the processes really started.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/associations.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// A command line and the exact argument vector it must split into; an empty vector means that not
// even a program name comes out.
struct SplitCASE {
  const char* line;
  std::vector<std::string> argv;
};

// Gives each test a folder of its own, named by process id and test name, so that test processes
// running side by side do not share files.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("cv-process-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A crashed earlier run may have had the same process id, so leftovers go before the folder is
    // made anew.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "Tools");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the path as a string, so a test can compare it directly with what ResolveProgram gives
  // back.
  std::string Write(const fs::path& path, const std::string& text, bool executable) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // mode is set or the script is started.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path.string();
  }

  fs::path dir_;
};

}  // namespace

// Two cases traced: in p a\\\"b the three backslashes are 2*1+1, giving one backslash and a
// literal quote. In p a\\"b c" the two backslashes give one, and the quote opens quoting, so the
// space stays inside the argument.
TEST(CommandLineSplit, FollowsTheWindowsRules) {
  const SplitCASE cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\ta   b  ", {"prog", "a", "b"}},
      {R"("C:\Program Files\x.exe" "a b" c)", {R"(C:\Program Files\x.exe)", "a b", "c"}},
      // The program name takes no escapes.
      {R"(c:\dir\prog.exe a)", {R"(c:\dir\prog.exe)", "a"}},
      {R"("unterminated prog)", {"unterminated prog"}},
      // 2n+1 backslashes before a quote: n and a literal quote.
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      // 2n backslashes before a quote: n, and the quote opens or closes quoting.
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      // Backslashes not before a quote stand as they are.
      {R"(p a\\b c\)", {"p", R"(a\\b)", R"(c\)"}},
      // "" inside quotes is one literal quote.
      {R"(p "a""b")", {"p", R"(a"b)"}},
      {R"(p "")", {"p", ""}},
      {R"(p "a b)", {"p", "a b"}},
      {"", {}},
      {"   ", {}},
  };
  for (const SplitCASE& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.argv) << c.line;
}

TEST_F(ProcessTest, FindsProgramsByWindowsPathAndOnPath) {
  const std::string script = Write(dir_ / "Tools" / "run.sh", "#!/bin/sh\nexit 0\n", true);
  Write(dir_ / "Tools" / "plain.txt", "text", false);
  // The length is passed because the text holds zero bytes; without it the string would end after
  // three. The file is made executable, so its refusal below cannot come from its mode.
  Write(dir_ / "Tools" / "game.exe", std::string("MZ\x90\0\3\0\0\0", 8), true);
  // Backslashes, a drive letter and another letter case reach the same file.
  std::string windows = "C:" + dir_.string() + "\\TOOLS\\Run.SH";
  // The temporary folder's slashes are turned too, so /tmp/x becomes C:\tmp\x\TOOLS\Run.SH and no
  // forward slash is left to help the lookup.
  for (char& c : windows)
    if (c == '/') c = '\\';
  EXPECT_EQ(platform::ResolveProgram(windows), script);
  EXPECT_EQ(platform::ResolveProgram((dir_ / "Tools" / "plain.txt").string()), "") << "not executable";
  EXPECT_EQ(platform::ResolveProgram((dir_ / "Tools" / "game.exe").string()), "") << "a Windows program";
  EXPECT_EQ(platform::ResolveProgram((dir_ / "Tools" / "missing").string()), "");
  EXPECT_EQ(platform::ResolveProgram(""), "");
  // Where sh lives differs between systems, so only a non-empty answer is asked for.
  EXPECT_NE(platform::ResolveProgram("sh"), "");
  // A relative PATH entry (the current folder) is never searched.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH and the current folder belong to the whole process. Both are put back at the end, or
  // later tests would inherit them and TearDown would delete the folder the process stands in.
  const fs::path oldDir = fs::current_path();
  fs::current_path(dir_ / "Tools");
  // With Tools as the current folder, the entry "." would reach run.sh if it were searched.
  setenv("PATH", ".:Tools", 1);
  EXPECT_EQ(platform::ResolveProgram("run.sh"), "");
  setenv("PATH", (dir_ / "Tools").c_str(), 1);
  EXPECT_EQ(platform::ResolveProgram("run.sh"), script);
  setenv("PATH", oldPath.c_str(), 1);
  fs::current_path(oldDir);
}

TEST_F(ProcessTest, StartsWithoutAShellAndWaitsWhenAsked) {
  const fs::path mark = dir_ / "ran.txt";
  // The script writes its arguments one a line: shell syntax in them stays text.
  const std::string script =
      Write(dir_ / "Tools" / "args.sh", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + mark.string() + "\"\n", true);
  // The line splits into the script and four arguments: the quotes keep "a b" whole, while ;ls,
  // $HOME and `id` are words of their own. The call returns after the script has ended, so its
  // output can be read at once.
  ASSERT_TRUE(platform::CreateProcessAndWait("\"" + script + "\" \"a b\" ;ls $HOME `id`", platform::SW_SHOWNORMAL));
  std::ifstream in(mark);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "a b\n;ls\n$HOME\n`id`\n");

  // Without this the file of the first run would satisfy the check for the second.
  fs::remove(mark);
  // WinExec reports success by a value above 31 and failure by a small error code; 2 means that
  // the file was not found.
  EXPECT_EQ(platform::WinExec("\"" + script + "\" x", platform::SW_SHOWNORMAL), 33u);
  // WinExec does not wait for the script, so the test polls for up to 500 * 10 ms, five seconds.
  // The file appears before its text is complete, hence only its existence is checked.
  for (int i = 0; i < 500 && !fs::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_EQ(platform::WinExec("no-such-program-here x", platform::SW_SHOWNORMAL), 2u);
  EXPECT_FALSE(platform::CreateProcessAndWait("no-such-program-here", platform::SW_SHOWNORMAL));
}

TEST_F(ProcessTest, RecordingStarterSeesTheResolvedVector) {
  const std::string script = Write(dir_ / "Tools" / "t.sh", "#!/bin/sh\n", true);
  std::vector<std::vector<std::string>> seen;
  std::vector<bool> waits;
  // The lambda holds references to the two local vectors, so the starter must be reset before they
  // go out of scope. Its true result is what makes WinExec answer 33 without starting anything.
  platform::SetProcessStarter([&](const std::vector<std::string>& argv, bool wait) {
    seen.push_back(argv);
    waits.push_back(wait);
    return true;
  });
  EXPECT_EQ(platform::WinExec(script + " one \"two three\"", platform::SW_SHOWNORMAL), 33u);
  EXPECT_TRUE(platform::CreateProcessAndWait(script, platform::SW_SHOWNORMAL));
  platform::SetProcessStarter(nullptr);
  // Stops the test here if a call went unrecorded, since the next lines index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{script, "one", "two three"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{script}));
  EXPECT_EQ(waits, (std::vector<bool>{false, true}));
}

// The output replaces what the string held: "hello" becomes "hel" under a limit of 3, and cutting
// it still counts as success. A non-zero exit status and a program that cannot be found both give
// false.
TEST(RunAndRead, ReadsOutputWithinItsLimit) {
  std::string out;
  EXPECT_TRUE(platform::RunAndRead({"printf", "hello"}, &out));
  EXPECT_EQ(out, "hello");
  EXPECT_TRUE(platform::RunAndRead({"printf", "hello"}, &out, 3));
  EXPECT_EQ(out, "hel");
  EXPECT_FALSE(platform::RunAndRead({"false"}, &out));
  EXPECT_FALSE(platform::RunAndRead({"no-such-program-here"}, &out));
}

TEST(Associations, ExtensionsTakeTheHeaviestGlob) {
  const std::string globs =
      "# a comment\n"
      "50:text/plain:*.txt\n"
      "60:text/x-readme:*.TXT\n"
      "50:text/html:*.htm\n"
      "40:text/x-c:*.c:cs\n"
      "50:text/x-c++:*.C:cs\n"
      "bad line\n"
      "x:text/bad:*.bad\n"
      "50::*.empty\n"
      "50:image/png:*.png";
  // The last two cases are not extensions: one lacks the dot, the other has nothing after it.
  struct CASE {
    const char* ext;
    const char* type;
  } cases[] = {{".txt", "text/x-readme"}, {".Txt", "text/x-readme"}, {".htm", "text/html"}, {".c", "text/x-c"},
               {".C", "text/x-c++"},      {".png", "image/png"},     {".bad", ""},          {".empty", ""},
               {".none", ""},             {"txt", ""},               {".", ""}};
  for (const CASE& c : cases) EXPECT_EQ(platform::MimeTypeOfExtension(globs, c.ext), c.type) << c.ext;
}

TEST(Associations, AStandInRegistryAnswersOnlyItsKeys) {
  const std::map<std::string, std::string> keys{{".txt", "txtfile"}, {"txtfile\\shell\\open\\command", "viewer %1"}};
  // The map is passed by address and withdrawn with nullptr before it goes out of scope.
  platform::SetClassRegistry(&keys);
  std::string value;
  EXPECT_TRUE(platform::QueryClassValue(".txt", &value));
  EXPECT_EQ(value, "txtfile");
  EXPECT_TRUE(platform::QueryClassValue("txtfile\\shell\\open\\command", &value));
  EXPECT_EQ(value, "viewer %1");
  EXPECT_FALSE(platform::QueryClassValue("txtfile\\shell\\play\\command", &value));
  platform::SetClassRegistry(nullptr);
  // The desktop's own answer: no play commands, and no value for keys of other shapes.
  EXPECT_FALSE(platform::QueryClassValue("txtfile\\shell\\play\\command", &value));
  EXPECT_FALSE(platform::QueryClassValue("", &value));
}
