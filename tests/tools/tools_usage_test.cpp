// The tools run with table-driven command lines: --help, bad usage (exit 2, before anything is
// opened), files that cannot be read and input that is not what the tool reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ToolCASE {
  const char* tool;  // its folder and name under tools/
  std::string args;
  int status;
  const char* out;  // a part of standard output ("" for any)
  const char* err;  // a part of standard error ("" for any)
};

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("tools_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Run(const ToolCASE& c) {
    // A tool that blocks is cut off, and the status shows it (124).
    const std::string command = "cd '" + dir_.string() + "' && timeout 60 '" + std::string(CV_BINARY_DIR) + "/tools/" +
                                c.tool + "/" + c.tool + "' " + c.args + " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string out = Read(dir_ / "out.txt"), err = Read(dir_ / "err.txt");
    const std::string what = std::string(c.tool) + " " + c.args;
    EXPECT_EQ(status, c.status) << what << "\n" << err;
    EXPECT_NE(out.find(c.out), std::string::npos) << what << "\n" << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << what << "\n" << err;
  }
  fs::path dir_;
};

TEST_F(ToolsTest, HelpAndBadUsage) {
  const ToolCASE cases[] = {
      {"cvinfo", "--help", 0, "usage: cvinfo TITLE.cvr|TITLE.cvl", ""},
      {"cvinfo", "", 2, "", "usage: cvinfo"},
      {"cvinfo", "--bogus", 2, "", "unknown option '--bogus'"},
      {"cvinfo", "a.cvr b.cvr", 2, "", "usage: cvinfo"},
      {"cvbasic", "--help", 0, "usage: cvbasic FILE", ""},
      {"mp3dec", "--help", 0, "usage: mp3dec IN OUT.pcm|OUT.wav", ""},
      {"mp3dec", "in.mp3", 2, "", "usage: mp3dec"},
      {"mp3play", "--help", 0, "usage: mp3play FILE [--seek TENTHS] [--pause MS] [--audio-out OUT.wav]", ""},
      // Refused before the sound card is opened: none is needed to see these.
      {"mp3play", "", 2, "", "mp3play: no file given"},
      {"mp3play", "--bogus", 2, "", "mp3play: unknown option '--bogus'"},
      {"mp3play", "a.mp3 b.mp3", 2, "", "more than one file given"},
      {"mp3play", "a.mp3 --seek abc", 2, "", "--seek: 'abc' is not a number"},
      {"mp3play", "a.mp3 --seek -5", 2, "", "--seek: '-5' is not a number"},
      {"mp3play", "a.mp3 --pause", 2, "", "--pause needs a number"},
      {"mp3play", "a.mp3 --audio-out", 2, "", "--audio-out needs a file name"},
      {"mp3play", "--audio-out out.wav missing.mp3", 1, "", "mp3play: cannot play missing.mp3"},
  };
  for (const ToolCASE& c : cases) Run(c);
}

TEST_F(ToolsTest, Mp3decSaysWhyItDecodesNothing) {
  ASSERT_EQ(mkfifo((dir_ / "pipe.mp3").c_str(), 0600), 0);
  // Text with a stray free-format-looking header in its middle.
  std::ofstream(dir_ / "notes.txt", std::ios::binary)
      << std::string(500, 'a') << std::string("\xFF\xFB\x00\x44", 4) << std::string(500, 'b');
  // A stream that opens with a free-format header.
  std::ofstream(dir_ / "free.mp3", std::ios::binary) << std::string("\xFF\xFB\x00\x44", 4) << std::string(2000, '\0');
  std::ofstream(dir_ / "empty.mp3", std::ios::binary);
  const ToolCASE cases[] = {
      {"mp3dec", "notes.txt out.pcm", 1, "", "mp3dec: notes.txt: no MPEG audio frames found"},
      {"mp3dec", "empty.mp3 out.pcm", 1, "", "mp3dec: empty.mp3: no MPEG audio frames found"},
      {"mp3dec", "free.mp3 out.pcm", 1, "", "mp3dec: free.mp3: free-format streams are not supported"},
      {"mp3dec", "pipe.mp3 out.pcm", 1, "", "mp3dec: cannot open pipe.mp3: is not a regular file"},
      {"mp3dec", "folder out.pcm", 1, "", "mp3dec: cannot open folder: is a directory"},
      {"mp3dec", "missing.mp3 out.pcm", 1, "", "mp3dec: cannot open missing.mp3: No such file or directory"},
  };
  for (const ToolCASE& c : cases) Run(c);
  EXPECT_FALSE(fs::exists(dir_ / "out.pcm"));
}

}  // namespace
