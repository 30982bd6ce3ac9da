// The cvbasic tool: output, exit status and the error line on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the built cvbasic program as a child process through the shell and checks its exit status
// and output. RunTool saves the script text to a file and passes its path to RunArgs, which feeds
// standard input from a file, redirects both output streams to files and reads them back. These
// files share the TestFiles prefix, so a later run in the same test overwrites them.
struct ToolRun {
  std::string out, err;
  int exitStatus = -1;
};

std::string TestFiles() {
  // One set of files per test: CTest runs the tests in parallel.
  return testing::TempDir() + "/cvbasic_" + testing::UnitTest::GetInstance()->current_test_info()->name();
}

// args goes into the shell command unquoted, so the shell splits it at spaces: "a.bas b.bas"
// arrives as two arguments, and a path holding a space would be split too.
ToolRun RunArgs(const std::string& args, const std::string& input = "") {
  std::string dir = TestFiles();
  std::string in = dir + ".in", out = dir + ".out", err = dir + ".err";
  // The temporary stream closes at the end of this statement, so the input is written out before
  // the command starts.
  std::ofstream(in, std::ios::binary) << input;
  std::string cmd = std::string(CV_BINARY_DIR) + "/tools/cvbasic/cvbasic " + args + " <" + in + " >" + out + " 2>" + err;
  int rc = std::system(cmd.c_str());
  ToolRun r;
  // std::system returns a wait status, from which the exit code must be extracted; -1 means no
  // normal exit.
  r.exitStatus = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream o(out, std::ios::binary), e(err, std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  return r;
}

ToolRun RunTool(const std::string& source, const std::string& input) {
  std::string script = TestFiles() + ".bas";
  std::ofstream(script, std::ios::binary) << source;
  return RunArgs(script, input);
}

TEST(CvBasicTool, RunsCrLfScriptWithInput) {
  // The semicolon keeps the line open, so the prompt "? " follows the "a"; 21 * 2 gives 42.
  ToolRun r = RunTool("PRINT \"a\";\r\nINPUT n%\r\nPRINT n% * 2\r\n", "21\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "a? 42\n");
  EXPECT_EQ(r.err, "");
}

TEST(CvBasicTool, ErrorGivesStatusAndLine) {
  ToolRun r = RunTool("x = 1\ny = 2\nz = y / 0\nPRINT 1\n", "");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "status 0x4044 line 3\nDivision by zero.\n");
}

TEST(CvBasicTool, ScanErrorGivesItsLine) {
  ToolRun r = RunTool("x = 1\nGOTO 77\n", "");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "status 0x400A line 2\nUndefined label.\n");
}

TEST(CvBasicTool, EndIsSuccess) {
  ToolRun r = RunTool("PRINT 1\nEND\nPRINT 2\n", "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "1\n");
}

// Usage and files that cannot be read: refused with a clear line, never an abort.
TEST(CvBasicTool, UsageAndUnreadableFiles) {
  const std::string folder = TestFiles() + "_folder";
  std::filesystem::create_directories(folder);
  struct Case {
    std::string args;
    int status;
    const char* out;  // a part of standard output
    const char* err;  // a part of standard error
  } cases[] = {
      {"--help", 0, "usage: cvbasic FILE", ""},
      {"", 2, "", "usage: cvbasic FILE"},
      {"--bogus", 2, "", "unknown option '--bogus'"},
      {"a.bas b.bas", 2, "", "usage: cvbasic FILE"},
      {folder, 2, "", ": is a directory"},
      {folder + "/none.bas", 2, "", "none.bas: No such file or directory"},
  };
  for (const Case& c : cases) {
    ToolRun r = RunArgs(c.args);
    EXPECT_EQ(r.exitStatus, c.status) << c.args << "\n" << r.err;
    // An empty expected part is found at position 0, so it leaves that stream unchecked.
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
  }
}

}  // namespace
