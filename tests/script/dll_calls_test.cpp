// Declared library functions called through the program's library calls: a library of the tests
// (dll/record.so beside the test program) records the arguments it gets, every script type by
// value and by reference, TYPEs copied back, results of every type; the C and maths libraries
// and the platform's own library through their Windows names; libraries elsewhere never load.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"

namespace {

// Scans and runs small scripts inside the test process and compares their printed text and final
// status. A test joins Declare lines to script text and hands it to RunScript, which scans it into
// an image, runs that, and returns what PrintingHost collected. Many scripts call record.so, whose
// functions answer with values computed from their arguments or keep a text of them for rec_log.
// That text is one static buffer in the library, so rec_log has to be called after the call under
// test and before another that logs.
class PrintingHost : public MySystemCONTEXT {
 public:
  std::string out;
  void Print(const char* text, int newline) override {
    out += text;
    // Text may arrive in pieces; only a nonzero newline ends the line, which is why the expected
    // strings spell out their "\n".
    if (newline) out += "\n";
  }
};

struct Outcome {
  std::string out;
  int status = 0;
};

// Scan and run errors come back in the same status field, so a caller cannot tell from it which
// stage failed. Text printed before a run error is still returned in out.
Outcome RunScript(const std::string& program) {
  InitBuiltinModule();
  SetScriptHostContext(nullptr, nullptr, nullptr);
  PrintingHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER runner(1);
  CodeBUFFER* image = nullptr;
  Outcome o;
  o.status = scanner.DoScan(program.c_str(), &host, 0, &context, image);
  if (o.status == SS_OK) {
    runner.InitRunner(image, &host, &context);
    o.status = runner.DoRun(0);
    // Detaches the runner from the image, host and context before the image is released below; the
    // runner itself lives until the function returns.
    runner.InitRunner(nullptr, nullptr, nullptr);
  }
  // Reached on both paths, so also after a failed scan, when image may still be nullptr.
  CodeBUFFER::Release(image, 3);
  o.out = host.out;
  return o;
}

// Scripts use the Windows file name although the file on disk is record.so, so these tests also
// depend on the name being mapped.
const char* kRecord = "record.dll";

// params and result are pasted in as script text, so result may also be "STRING * 4" or the name
// of a TYPE. The closing newline lets declarations be joined directly.
std::string Declare(const std::string& name, const std::string& params, const std::string& result,
                    const std::string& library = kRecord) {
  return "DECLARE FUNCTION " + name + " LIB \"" + library + "\" (" + params + ") AS " + result + "\n";
}

class DllCallTest : public testing::Test {
 protected:
  void SetUp() override {
    // Resolved from the running executable, so the working directory does not matter. Skipping in
    // SetUp keeps the test body from running.
    const auto folder = std::filesystem::canonical("/proc/self/exe").parent_path() / "dll";
    if (!std::filesystem::exists(folder / "record.so")) GTEST_SKIP() << "dll/record.so is not built";
  }
};

TEST_F(DllCallTest, ValuesArriveInTheirCTypes) {
  // Numbers are cut to the width of the parameter: 300 - 256 = 44 for the BYTE and 70000 - 65536 =
  // 4464 for the SHORT. The two unused characters of fx arrive as zero bytes, which rec_values
  // logs as dots.
  const Outcome o = RunScript(Declare("rec_values",
                                "BYVAL b AS BYTE, s AS SHORT, i AS INTEGER, d AS DOUBLE, f AS SINGLE, t AS STRING, "
                                "BYVAL x AS STRING * 4",
                                "INTEGER") +
                        Declare("rec_log", "", "STRING") +
                        "DIM fx AS STRING * 4\nfx = \"ab\"\nPRINT rec_values(300, 70000, -5, 1.5, 0.25, \"hi\", fx)\n"
                        "PRINT rec_log()\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "7\n44 4464 -5 1.500 0.250 hi ab..\n");
}

TEST_F(DllCallTest, ByReferenceCellsHaveTheDeclaredSizeAndAreCopiedBack) {
  // The integer variables are wider than the BYTE and SHORT cells, so 511 arrives as 255 and 65537
  // as 1. The leading 1 says that all five numeric addresses were multiples of 8. The -2 written
  // to the SHORT cell reads back as 65534.
  const Outcome o = RunScript(Declare("rec_refs",
                                "BYREF b AS BYTE, BYREF s AS SHORT, BYREF i AS INTEGER, BYREF d AS DOUBLE, "
                                "BYREF f AS SINGLE, BYREF t AS STRING",
                                "INTEGER") +
                        Declare("rec_log", "", "STRING") +
                        "DIM b AS INTEGER, s AS INTEGER, i AS INTEGER, d AS DOUBLE, f AS DOUBLE, t AS STRING\n"
                        "b = 511\ns = 65537\ni = 3\nd = 1.25\nf = 0.75\nt = \"hello\"\n"
                        "PRINT rec_refs(b, s, i, d, f, t)\nPRINT rec_log()\n"
                        "PRINT b; \" \"; s; \" \"; i; \" \"; d; \" \"; f; \" \"; t\n");
  ASSERT_EQ(o.status, SS_OK);
  // BYTE and SHORT come back zero-extended, SINGLE widened from its own float cell.
  EXPECT_EQ(o.out, "1\n255 1 3 1.25 0.75 hello\n200 65534 -70000 2.25 0.5 Xello\n");
}

TEST_F(DllCallTest, TypesArePackedAndCopiedBack) {
  // The library reads d at offset 1 and s at offset 12, so padding between fields would break both
  // results. rec_pair doubles 1.5 to 3 and raises b to 5; rec_named returns 2 * 100 + 3 and adds
  // the length 3 to s, giving 13.
  const Outcome o = RunScript("TYPE PairT\n  b AS BYTE\n  d AS DOUBLE\nEND TYPE\n"
                        "TYPE NamedT\n  k AS INTEGER\n  name AS STRING\n  s AS SHORT\nEND TYPE\n" +
                        Declare("rec_pair", "BYREF p AS PairT", "INTEGER") + Declare("rec_named", "BYREF n AS NamedT", "INTEGER") +
                        "DIM p AS PairT, n AS NamedT\np.b = 4\np.d = 1.5\nn.k = 2\nn.name = \"abc\"\nn.s = 10\n"
                        "PRINT rec_pair(p); \" \"; p.b; \" \"; p.d\nPRINT rec_named(n); \" \"; n.s; \" \"; n.name\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "3 5 3\n203 13 abc\n");
}

TEST_F(DllCallTest, AnyArraysFromAnElementOn) {
  // The bare array name passes the first element. The first call sums ten ones and stores 0, 1, 4
  // up to 81. The second starts at a(3), sums 4 + 9 + ... + 81 = 284 and restarts the squares
  // there, so a(2) keeps its 1.
  const Outcome o = RunScript(Declare("rec_array", "BYREF c AS ANY, BYVAL n AS INTEGER", "INTEGER") +
                        "DIM a(10) AS INTEGER\nFOR k = 1 TO 10\n  a(k) = 1\nNEXT k\n"
                        "PRINT rec_array(a, 10); \" \"; a(3); \" \"; a(10)\n"
                        "PRINT rec_array(a(3), 8); \" \"; a(2); \" \"; a(3); \" \"; a(4)\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "10 4 81\n284 1 0 1\n");
}

TEST_F(DllCallTest, ResultsOfEveryTypeAndTheAnsiRetry) {
  // A null string result prints as empty, and STRING * 4 keeps four of the eight characters. The
  // library has rec_suffixA but no rec_suffix, so that call works only if the "A" name is tried
  // too. The loop adds halves totalling 5 and suffix results totalling 14, hence 19.
  const Outcome o = RunScript(Declare("rec_name", "", "STRING") + Declare("rec_none", "", "STRING") +
                        Declare("rec_fixed", "", "STRING * 4") + Declare("rec_half", "x AS DOUBLE", "DOUBLE") +
                        Declare("rec_third", "x AS SINGLE", "SINGLE") + Declare("rec_byte", "", "BYTE") +
                        Declare("rec_short", "", "SHORT") + Declare("rec_suffix", "x AS INTEGER", "INTEGER") +
                        "PRINT rec_name(); \"|\"; rec_none(); \"|\"; rec_fixed(); \"|\"; rec_half(3); \"|\"; "
                        "rec_third(0.75); \"|\"; rec_byte(); \"|\"; rec_short(); \"|\"; rec_suffix(5)\n"
                        // In a loop, the compiled form of the statement makes the call.
                        "DIM t AS DOUBLE\nFOR k = 1 TO 4\n  t = t + rec_half(k) + rec_suffix(k)\nNEXT k\nPRINT t\n");
  ASSERT_EQ(o.status, SS_OK);
  // PRINT shows a BYTE as a signed byte.
  EXPECT_EQ(o.out, "recorded||abcd|1.5|0.25|-6|-5|6\n19\n");
}

TEST_F(DllCallTest, SystemLibrariesThroughTheNameMap) {
  const Outcome o = RunScript(Declare("strlen", "s AS STRING", "INTEGER", "MSVCRT.DLL") +
                        Declare("pow", "x AS DOUBLE, y AS DOUBLE", "DOUBLE", "msvcrt.dll") +
                        "PRINT strlen(\"four\"); \" \"; pow(2, 10)\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "4 1024\n");
  // Only functions of strings and numbers: nothing that reaches processes or files.
  EXPECT_EQ(RunScript(Declare("system", "s AS STRING", "INTEGER", "msvcrt.dll") + "x = system(\"true\")\n").status,
            SS_NO_BODY);
  EXPECT_EQ(RunScript(Declare("fopen", "s AS STRING, m AS STRING", "INTEGER", "msvcrt.dll") + "x = fopen(\"a\", \"w\")\n").status,
            SS_NO_BODY);
}

TEST_F(DllCallTest, OwnLibraryReadsAndWritesInitTables) {
  const std::string ini = (std::filesystem::temp_directory_path() / ("cv_dll_" + std::to_string(getpid()) + ".ini")).string();
  std::ofstream(ini) << "[Game]\r\nLevel=3\r\n";
  // Section and key names match whatever their case, so "game" adds Name to the existing [Game]. b
  // is filled with 20 spaces first to give the call a buffer of the size it is told. The output
  // joins the length 3, "Ann", the stored level 3 and the default 9 for the absent key.
  const Outcome o = RunScript(Declare("WritePrivateProfileString", "a AS STRING, k AS STRING, v AS STRING, f AS STRING",
                                "INTEGER", "kernel32.dll") +
                        Declare("GetPrivateProfileString",
                                "a AS STRING, k AS STRING, d AS STRING, BYREF b AS STRING, n AS INTEGER, f AS STRING",
                                "INTEGER", "kernel32.dll") +
                        Declare("GetPrivateProfileInt", "a AS STRING, k AS STRING, d AS INTEGER, f AS STRING", "INTEGER",
                                "kernel32.dll") +
                        "DIM b AS STRING\nb = Space(20)\n"
                        "PRINT WritePrivateProfileString(\"game\", \"Name\", \"Ann\", \"" + ini + "\")\n"
                        "n = GetPrivateProfileString(\"GAME\", \"name\", \"?\", b, 20, \"" + ini + "\")\n"
                        "PRINT n; Left(b, n); GetPrivateProfileInt(\"Game\", \"Level\", 0, \"" + ini +
                        "\"); GetPrivateProfileInt(\"Game\", \"None\", 9, \"" + ini + "\")\n");
  ASSERT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "1\n3Ann39\n");
  // Binary mode keeps the CR characters, so the comparison also proves that the added line ends in
  // CR LF.
  std::ifstream in(ini, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[Game]\r\nLevel=3\r\nName=Ann\r\n");
  std::filesystem::remove(ini);
}

TEST_F(DllCallTest, LibrariesOutsideTheProgramFolderNeverLoad) {
  // A copy of the library in a folder of the test's own, named by its full path: the folder is
  // not searched; the program's dll folder has no "other.so".
  const auto folder = std::filesystem::temp_directory_path() / ("cv_dll_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto self = std::filesystem::canonical("/proc/self/exe").parent_path() / "dll" / "record.so";
  // Copies under both endings ensure that a refusal comes from where the library lies, not from a
  // missing file name.
  std::filesystem::copy_file(self, folder / "other.so", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(self, folder / "other.dll", std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(RunScript(Declare("rec_name", "", "STRING", (folder / "other.dll").string()) + "x$ = rec_name()\n").status,
            SS_NO_BODY);
  EXPECT_EQ(RunScript(Declare("rec_name", "", "STRING", "other.dll") + "x$ = rec_name()\n").status, SS_NO_BODY);
  // A folder in the declared name is dropped: the program's own library answers.
  const Outcome o = RunScript(Declare("rec_name", "", "STRING", "C:\\WINDOWS\\Record.DLL") + "PRINT rec_name()\n");
  EXPECT_EQ(o.status, SS_OK);
  EXPECT_EQ(o.out, "recorded\n");
  std::filesystem::remove_all(folder);
}

TEST_F(DllCallTest, TypeResultsFail) {
  // rec_name does exist in the library, so the failure comes from the declared TYPE result and has
  // its own status instead of SS_NO_BODY.
  EXPECT_EQ(RunScript("TYPE OneT\n  b AS BYTE\nEND TYPE\n" + Declare("rec_name", "", "OneT") + "DIM p AS OneT\np = rec_name()\n").status,
            SS_DLL_RETURN);
}

}  // namespace
