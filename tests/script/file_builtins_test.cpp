// The file built-ins against Python's reading and writing of the same files: text fields and
// lines, printed text, binary and random records, folder listings and Windows-style paths.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"
#include "script/playframe_services.h"

namespace {

class PrintingHost : public MySystemCONTEXT {
 public:
  std::string out;
  void Print(const char* text, int newline) override {
    out += text;
    if (newline) out += "\n";
  }
};

// A window for the host context: files need one to belong to.
class FileWindow : public PlayFrameSERVICES {
 public:
  uint32_t GetPlayTime() override { return 0; }
  void PrintText(const char*, int) override {}
  int RunInputDialog(PgmInputDLG&) override { return 0; }
};

// When the scan fails, status holds the scanner's code and out stays empty; otherwise status is
// that of the run.
struct Outcome {
  std::string out;
  int status = 0;
};

class FileBuiltinTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("python3 -c 0") != 0) GTEST_SKIP() << "python3 is needed";
    // The process id and test name give each test a folder of its own, so tests running side by
    // side do not meet. A leftover folder of the same name is removed first.
    dir_ = std::filesystem::temp_directory_path() / ("cv_files_" + std::to_string(getpid()) + "_" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Many of the scripts leave their files open, so they are closed before the folder goes. This
    // also runs after a skipped SetUp, when dir_ is empty; the error_code form of remove_all keeps
    // a failure from throwing.
    CloseScriptFiles(&window_, 1);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs an action program; "@" in it stands for the test's folder.
  Outcome Run(std::string program) {
    // The search starts from the beginning after each replacement, so the folder's own path must
    // not contain "@".
    for (size_t at; (at = program.find('@')) != std::string::npos;) program.replace(at, 1, dir_.string());
    InitBuiltinModule();
    PrintingHost host;
    GlobalCONTEXT context;
    ScriptSCANNER scanner;
    ScriptRUNNER runner(1);
    CodeBUFFER* image = nullptr;
    Outcome o;
    o.status = scanner.DoScan(program.c_str(), &host, 0, &context, image);
    if (o.status != SS_OK) return o;
    // The window has to be in place before the run, since opened files are tied to it. A failed
    // scan has returned by now, so there is nothing to undo on that path.
    SetScriptHostContext(&window_, nullptr, nullptr);
    runner.InitRunner(image, &host, &context);
    o.status = runner.DoRun(0);
    EndScriptHostContext();
    // Detaches the runner from the image before the image is released, because the runner itself
    // lives until the function returns.
    runner.InitRunner(nullptr, nullptr, nullptr);
    CodeBUFFER::Release(image, 3);
    o.out = host.out;
    return o;
  }

  // Runs Python with `dir` bound to the test's folder; its printed text.
  std::string Python(const std::string& code) {
    const std::string script = (dir_ / "probe.py").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(script) << "import os, struct, fnmatch\ndir = " << '"' << dir_.string() << '"' << "\n" << code;
    const std::string command = "python3 '" + script + "'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[512];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    // Removed so that it is not among the files that later scripts find in the folder.
    std::filesystem::remove(script);
    return out;
  }

  std::filesystem::path dir_;
  // Shared by all runs of one test, so TearDown can close what any of them left open.
  FileWindow window_;
};

TEST_F(FileBuiltinTest, TextFieldsAsPythonWroteThem) {
  Python("open(os.path.join(dir, 'f.txt'), 'wb').write(b'12,3.5,\"a,b\" x\\r\\n2.9 -0.7 abc,5')");
  // Commas, spaces and line breaks separate fields, while quotes keep the comma in "a,b" as text.
  // The four calls each return 1, which makes r 4. The INTEGER fields are cut towards zero: 2.9
  // gives 2 and -0.7 gives 0.
  const Outcome o = Run(
      "DIM i AS INTEGER, d AS DOUBLE, s AS STRING, t AS STRING, j AS INTEGER\n"
      "f = FileOpen(\"@/f.txt\", OM_INPUT, OA_READ, 0)\n"
      "r = FileInput(f, i) + FileInput(f, d) + FileInput(f, s) + FileInput(f, t)\n"
      "PRINT r; \"|\"; i; \"|\"; d; \"|\"; s; \"|\"; t\n"
      "DO WHILE FileInput(f, j) = 1\n  PRINT j; \",\";\nLOOP\n");
  ASSERT_EQ(o.status, SS_OK);
  // A field that is no number reads as 0 and is passed over, so the loop ends.
  EXPECT_EQ(o.out, "4|12|3.5|a,b|x\n2,0,0,5,");
}

TEST_F(FileBuiltinTest, FieldsStoppedByNulOrCtrlZStillMoveOn) {
  // Python's \x takes exactly two digits, so the 7 is a character of its own. The NUL and the
  // Ctrl-Z account for one empty field each, and neither ends the file: the 7 after them is still
  // read.
  Python("open(os.path.join(dir, 'z.txt'), 'wb').write(b'a\\x00\\x1a7')");
  const Outcome o = Run("DIM s AS STRING, k AS INTEGER\nf = FileOpen(\"@/z.txt\", OM_INPUT, OA_READ, 0)\n"
                        "DO WHILE FileInput(f, s) = 1\n  PRINT \"[\"; s; \"]\";\nLOOP\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "[a][][][7]");
}

TEST_F(FileBuiltinTest, LinesEndAtTheirFirstCrOrLf) {
  Python("open(os.path.join(dir, 'l.txt'), 'wb').write(b'ab\\r\\ncd\\nef\\rgh\\n\\nij')");
  const Outcome o = Run("DIM s AS STRING, k AS STRING * 1\nf = FileOpen(\"@/l.txt\", OM_INPUT, OA_READ, 0)\n"
                        "DO WHILE FileLineInput(f, s) = 1\n  PRINT s; \"|\";\nLOOP\n"
                        "FileClose(f)\nf = FileOpen(\"@/l.txt\", OM_INPUT, OA_READ, 0)\n"
                        "r = FileLineInput(f, k)\nPRINT k; r\n");
  ASSERT_EQ(o.status, SS_OK);
  const std::string lines = Python("print('|'.join(open(os.path.join(dir, 'l.txt'), newline='').read().splitlines()), end='')");
  // CR LF counts as one line end, and the empty line between gh and ij is kept. The script prints
  // a bar after the last line too, which join does not, so one is added. Then "a1" is the line
  // "ab" cut to the one-character variable, followed by the result 1.
  EXPECT_EQ(o.out, lines + "|a1\n");
}

TEST_F(FileBuiltinTest, OutputReplacesALongerFileAndPrintsFullDigits) {
  Python("open(os.path.join(dir, 'o.txt'), 'wb').write(b'x' * 100)");
  // The old 100 bytes must be gone, or x's would remain behind the new text. PRN_NEWLINE adds CR
  // LF, PRN_TABPOS a tab and PRN_CLOSETO nothing. The script does not close the appended file, yet
  // its 600 characters must be on disk once the run has ended.
  const Outcome o = Run("f = FileOpen(\"@/o.txt\", OM_OUTPUT, OA_WRITE, 0)\n"
                        "FilePrint(f, 42, PRN_NEWLINE)\nFilePrint(f, 1.5, PRN_TABPOS)\n"
                        "FilePrint(f, 12345678901, PRN_CLOSETO)\nFilePrint(f, \"abc\", PRN_NEWLINE)\nFileClose(f)\n"
                        "f = FileOpen(\"@/o.txt\", OM_APPEND, OA_WRITE, 0)\nFilePrint(f, Repeat(600, \"z\"), 0)\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(Python("print(open(os.path.join(dir, 'o.txt'), 'rb').read() == b'42\\r\\n1.5\\t12345678901abc\\r\\n' + b'z' * 600)"),
            "True\n");
}

TEST_F(FileBuiltinTest, BinaryRecordsAsPythonPacksThem) {
  const Outcome o = Run("TYPE Rec\n  b AS BYTE\n  n(2) AS SHORT\n  name AS STRING * 4\nEND TYPE\n"
                        "DIM r AS Rec, q AS Rec, s AS STRING\nr.b = 300\nr.n(1) = -2\nr.n(2) = 7\nr.name = \"ab\"\n"
                        "f = FileOpen(\"@/b.bin\", OM_BINARY, OA_READWRITE, 0)\n"
                        "PRINT FilePut(f, 123456); FilePut(f, 2.5); FilePut(f, \"hey\"); FilePut(f, r)\n"
                        "PRINT FilePut(f, Repeat(32000, \"q\")); FileLoc(f)\n"
                        "PRINT FileSeek(f, 13); FileGet(f, s); FileGet(f, q); q.b; q.n(1); q.name; FileGet(f, q); s\n");
  ASSERT_EQ(o.status, SS_OK);
  // The 32,000-character string is refused: it could not be read back.
  EXPECT_EQ(o.out, "1111\n028\n11144-2ab0hey\n");
  // Fields are packed without alignment gaps, 1 + 2 + 2 + 4 bytes. The BYTE field keeps 300 - 256
  // = 44, and the short name is filled up with NULs.
  EXPECT_EQ(Python("want = struct.pack('<id', 123456, 2.5) + struct.pack('<i', 3) + b'hey' + "
                   "struct.pack('<Bhh', 44, -2, 7) + b'ab\\0\\0'\n"
                   "print(open(os.path.join(dir, 'b.bin'), 'rb').read() == want)"),
            "True\n");
}

TEST_F(FileBuiltinTest, RandomRecordsArePaddedAndSought) {
  // Each 4-byte integer fills a 10-byte record. FileLoc gives the number of the last record
  // passed: 3 after writing, 1 after seeking to record 2, and 2 once 22 has been read. Refused
  // seeks return 0 and leave the position alone. With a record length of 0 the integer moves
  // FileLoc to 4, a count in bytes.
  const Outcome o = Run("DIM v AS INTEGER, i AS INTEGER, w AS INTEGER\nf = FileOpen(\"@/r.bin\", OM_RANDOM, OA_READWRITE, 10)\n"
                        "FOR i = 1 TO 3\n  w = i * 11\n  FilePut(f, w)\nNEXT i\n"
                        "PRINT FileLoc(f); FileSeek(f, 2); FileLoc(f); FileGet(f, v); v; FileLoc(f)\n"
                        "PRINT FileSeek(f, 5); FileLoc(f); FileSeek(f, -2147483647)\n"
                        "g = FileOpen(\"@/z.bin\", OM_RANDOM, OA_READWRITE, 0)\nFilePut(g, 5)\nPRINT FileLoc(g)\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "3111222\n020\n4\n");
  EXPECT_EQ(Python("d = open(os.path.join(dir, 'r.bin'), 'rb').read()\n"
                   "print(len(d), [struct.unpack_from('<i', d, k)[0] for k in (0, 10, 20)], d[4:10] == bytes(6))"),
            "30 [11, 22, 33] True\n");
}

TEST_F(FileBuiltinTest, BadNumbersAndModesStopTheRun) {
  EXPECT_EQ(Run("FileClose(21)").status, SS_FILE_NUMBER);
  // No file was opened under number 3 in this run, and the status is the same as for 21.
  EXPECT_EQ(Run("FileClose(3)").status, SS_FILE_NUMBER);
  EXPECT_EQ(Run("f = FileOpen(\"@/m.txt\", OM_OUTPUT, OA_WRITE, 0)\nDIM s AS STRING\nFileInput(f, s)").status,
            SS_FILE_MODE);
  // The file exists from the run before, so the open succeeds and it is the write to a file opened
  // for reading that is refused.
  EXPECT_EQ(Run("f = FileOpen(\"@/m.txt\", OM_BINARY, OA_READ, 0)\nFilePut(f, 1)").status, SS_FILE_MODE);
  EXPECT_EQ(Run("f = FileOpen(\"@/none/m.txt\", OM_INPUT, OA_READ, 0)").status, SS_FILE_OPEN);
}

TEST_F(FileBuiltinTest, FolderListingsAndWindowsPaths) {
  Python("for n in ('Alpha.TXT', 'beta.txt', 'Long File Name.text', 'gamma.doc'): open(os.path.join(dir, n), 'wb').write(b'12345')\n"
         "os.mkdir(os.path.join(dir, 'Sub'))\nopen(os.path.join(dir, 'Sub', 'In.txt'), 'wb').write(b'abc')");
  std::string windows = "C:" + dir_.string();
  // Upper case and backslashes make the path differ from the real one on disk, so each lookup has
  // to find its folders without regard to case.
  for (char& c : windows) c = c == '/' ? '\\' : char(std::toupper(uint8_t(c)));
  const Outcome o = Run("DIM n AS STRING\nn = DirFirst(\"" + windows +
                        "\\*.TXT\")\nDO WHILE n <> \"\"\n  PRINT n; \"|\";\n  n = DirNext()\nLOOP\nPRINT\n"
                        "PRINT FileSize(\"" + windows + "\\SUB\\in.TXT\"); FileSize(\"" + windows +
                        "\\LONGFI~1.TEX\"); FileSize(\"" + windows + "\\nothing\")\n"
                        "PRINT ChDir(\"" + windows + "\\sub\"); FileSize(\"IN.TXT\"); FileAttr(\"..\\sub\"); ChDir(\"nowhere\")\n"
                        "PRINT GetDir(GD_CURDIR)\n");
  ASSERT_EQ(o.status, SS_OK);
  const std::string listing = Python(
      "print('|'.join(sorted(n for n in os.listdir(dir) if fnmatch.fnmatch(n.lower(), '*.txt'))) + '|')\n"
      "print(os.path.getsize(os.path.join(dir, 'Sub', 'In.txt')), os.path.getsize(os.path.join(dir, 'Long File Name.text')), 0, sep='')");
  // The listing gives names as spelled on disk, in sorted order. The short name LONGFI~1.TEX finds
  // "Long File Name.text". In "13160", ChDir gives 1, the size is 3, the folder's attribute is 16
  // and the failed ChDir gives 0, leaving SUB as the current folder.
  EXPECT_EQ(o.out, listing + "13160\n" + windows + "\\SUB\n");
  Run("ChDir(\"" + std::filesystem::current_path().string() + "\")");
}

TEST_F(FileBuiltinTest, GetDirNamesTheProgramFolder) {
  const Outcome o = Run("PRINT GetDir(GD_EXEDIR)\nPRINT GetDir(GD_TITLEDIR); \"|\"; GetDir(9); \"|\"\nPRINT GetDir(GD_SYSDIR)");
  // Resolves the Linux link to the running program, so the expected folder does not depend on
  // where the test was started.
  std::string exe = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  std::string windows = "C:" + exe;
  for (char& c : windows) c = c == '/' ? '\\' : char(std::toupper(uint8_t(c)));
  // The title folder and the unknown code 9 both give empty text, which leaves the two bars side
  // by side. The system folder is named beneath the program's own folder.
  EXPECT_EQ(o.out, windows + "\n||\n" + windows + "\\WINDOWS\\SYSTEM\n");
}

}  // namespace
