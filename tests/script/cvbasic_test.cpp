// The cvbasic tool: output, exit status and the error line on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

struct ToolRun {
  std::string out, err;
  int exitStatus = -1;
};

ToolRun RunTool(const std::string& source, const std::string& input) {
  // One set of files per test: CTest runs the tests in parallel.
  std::string dir = testing::TempDir() + "/cvbasic_" + testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string script = dir + ".bas", in = dir + ".in", out = dir + ".out", err = dir + ".err";
  std::ofstream(script, std::ios::binary) << source;
  std::ofstream(in, std::ios::binary) << input;
  std::string cmd = std::string(CV_BINARY_DIR) + "/tools/cvbasic/cvbasic " + script + " <" + in + " >" + out + " 2>" + err;
  int rc = std::system(cmd.c_str());
  ToolRun r;
  r.exitStatus = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream o(out, std::ios::binary), e(err, std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(o), {});
  r.err.assign(std::istreambuf_iterator<char>(e), {});
  return r;
}

TEST(CvBasicTool, RunsCrLfScriptWithInput) {
  ToolRun r = RunTool("PRINT \"a\";\r\nINPUT n%\r\nPRINT n% * 2\r\n", "21\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "a? 42\n");
  EXPECT_EQ(r.err, "");
}

TEST(CvBasicTool, ErrorGivesStatusAndLine) {
  ToolRun r = RunTool("x = 1\ny = 2\nz = y / 0\nPRINT 1\n", "");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "status 0x4044 line 3\n");
}

TEST(CvBasicTool, ScanErrorGivesItsLine) {
  ToolRun r = RunTool("x = 1\nGOTO 77\n", "");
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "status 0x400A line 2\n");
}

TEST(CvBasicTool, EndIsSuccess) {
  ToolRun r = RunTool("PRINT 1\nEND\nPRINT 2\n", "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "1\n");
}

}  // namespace
