// Engine behaviour that the case tables cannot show: the code image, the host interface,
// the title-wide context across scripts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
// GCC 12 warns inside <regex>'s own std::function members (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <vector>

#include "script/basic/codepage.h"
#include "script/basic/globalcontext.h"
#include "script/basic/like.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/input_dialog.h"
#include "script/mysystemcontext.h"

namespace {

// Builds one expected record by hand: the length 6, the token, then the operand copied in the
// machine's own byte order. The length in the first byte is what lets a reader step from one
// record to the next.
std::vector<uint8_t> Record6(uint8_t token, int32_t v) {
  std::vector<uint8_t> r = {6, token, 0, 0, 0, 0};
  std::memcpy(&r[2], &v, 4);
  return r;
}

// Lays the records end to end with no gap, as the image is expected to hold them, so a whole image
// can be compared in one go.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ScriptImage, EmptySourceIsLineAndEndCode) {
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  ASSERT_EQ(scanner.DoScan("", nullptr, PGT_ACTION, nullptr, image), SS_OK);
  EXPECT_EQ(image->code, Join({Record6(TK_LINE, 1), {2, TK_ENDCODE}}));
  CodeBUFFER::Release(image, 3);
}

TEST(ScriptImage, AssignmentWithoutFinalLineBreak) {
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  ASSERT_EQ(scanner.DoScan("a = 1", nullptr, PGT_ACTION, nullptr, image), SS_OK);
  // The operands of the variable and constant records are indexes into the image's tables, both 0
  // because each is the first of its kind. The end of the text closes the line as a line break
  // would, so TK_ENDLINE still precedes TK_ENDCODE.
  EXPECT_EQ(image->code, Join({Record6(TK_LINE, 1), Record6(TK_SCRIPTVAR, 0), {2, TK_EQ}, Record6(TK_CONSTANT, 0),
                               {2, TK_ENDLINE}, {2, TK_ENDCODE}}));
  ASSERT_EQ(image->constants.size(), 1u);
  EXPECT_EQ(image->constants[0].type, TYPE_INTEGER);
  // An undeclared variable is DOUBLE even when the value assigned to it is INTEGER; the constant
  // does not decide the type.
  EXPECT_EQ(image->vars[0].type, TYPE_DOUBLE);
  CodeBUFFER::Release(image, 3);
}

TEST(ScriptImage, GotoLinksToLabelledLine) {
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  ASSERT_EQ(scanner.DoScan("x = 1\n10 PRINT 1\nGOTO 10\n", nullptr, PGT_ACTION, nullptr, image), SS_OK);
  const uint8_t* g = image->FindCode(image->code.data(), TK_GOTO, false);
  ASSERT_NE(g, nullptr);
  // The first byte of a record is its length, so g + g[0] is the record after GOTO. Its operand is
  // the target's byte offset from the start of the code, not a line number or a label.
  int32_t target = RecordOperand(g + g[0]);
  const uint8_t* line = image->code.data() + target;
  EXPECT_EQ(line[1], TK_LINE);
  // The label 10 stands on the second line of the source. The line record counts source lines, so
  // its operand is 2 and not 10.
  EXPECT_EQ(RecordOperand(line), 2);
  CodeBUFFER::Release(image, 3);
}

TEST(ScriptImage, DimStoresDimensionsAndLength) {
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  ASSERT_EQ(scanner.DoScan("DIM a(3, 4) AS STRING * 10\n", nullptr, PGT_ACTION, nullptr, image), SS_OK);
  ASSERT_EQ(image->vars.size(), 1u);
  EXPECT_EQ(image->vars[0].type, TYPE_FIXSTRING);
  // The 10 of STRING * 10 is kept as the length of one element, apart from the dimensions, which
  // are stored in the order they are written.
  EXPECT_EQ(image->vars[0].length, 10);
  ASSERT_EQ(image->vars[0].dimCount, 2);
  EXPECT_EQ(image->vars[0].dims[0], 3);
  EXPECT_EQ(image->vars[0].dims[1], 4);
  CodeBUFFER::Release(image, 3);
}

// Variable names are found case-blind through the image's index, also after it grows past
// its first table; a double-byte character's trail byte is compared as it stands.
TEST(ScriptImage, VariablesFoundCaseBlindAcrossManyNames) {
  // The first loop defines indexes 0 to 299. The second spells the same names in other cases and
  // must add nothing; one missed lookup would raise the count checked below.
  std::string source;
  for (int i = 0; i < 300; ++i) source += "Var" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  for (int i = 0; i < 300; ++i) source += "vAR" + std::to_string(i) + " = VAR" + std::to_string(i) + " + 1\n";
  // The literals are split after \x81 because a C++ hex escape takes in every hex digit that
  // follows, and both a and A are hex digits. As double-byte characters the two names differ, so
  // they become variables 300 and 301 and the total is 302.
  source += "\x81" "a = 1\n\x81" "A = 2\n";
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  ASSERT_EQ(scanner.DoScan(source.c_str(), nullptr, PGT_ACTION, nullptr, image), SS_OK);
  ASSERT_EQ(image->vars.size(), 302u);
  EXPECT_EQ(image->LookupVarDefine("var299"), 299);
  EXPECT_EQ(image->LookupVarDefine("VAR0"), 0);
  EXPECT_EQ(image->LookupVarDefine("var300"), -1);
  EXPECT_EQ(image->LookupVarDefine("\x81" "a"), 300);
  EXPECT_EQ(image->LookupVarDefine("\x81" "A"), 301);
  SetScriptCodePage(ScriptCodePage::SingleByte);
  EXPECT_EQ(image->LookupVarDefine("\x81" "A"), 300);  // no double-byte characters: folded
  // The code page is set by a free function and not on the image, so it is put back here for the
  // lookups that follow.
  SetScriptCodePage(ScriptCodePage::Gbk);
  EXPECT_EQ(image->LookupVarDefine("\x81" "A"), 301);
  CodeBUFFER::Release(image, 3);
}

// Number constants: whole ones in the int32 range are INTEGER, others DOUBLE, with the
// value strtod gives, at the lengths where digits alone stop being read directly.
TEST(ScriptImage, NumberConstantsTakeTheirTypeAndValue) {
  // The type follows the value and not the spelling: 3E2 and "12." are whole and fit, so they are
  // INTEGER, while 2147483648 is one past the int32 maximum and becomes DOUBLE. The rows with 15
  // and 16 digits stand on either side of what a double holds exactly: 9999999999999999 has no
  // double of its own and rounds to 1e16.
  struct {
    const char* text;
    uint8_t type;
    double value;
  } const kCases[] = {
      {"0", TYPE_INTEGER, 0},
      {"2147483647", TYPE_INTEGER, 2147483647.0},
      {"2147483648", TYPE_DOUBLE, 2147483648.0},
      {"999999999999999", TYPE_DOUBLE, 999999999999999.0},
      {"9999999999999999", TYPE_DOUBLE, 1e16},
      {"12345678901234567890123", TYPE_DOUBLE, 1.2345678901234568e22},
      {"007", TYPE_INTEGER, 7},
      {"12.", TYPE_INTEGER, 12},
      {"2.5", TYPE_DOUBLE, 2.5},
      {"3E2", TYPE_INTEGER, 300},
      {"1E+300", TYPE_DOUBLE, 1e300},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    ScriptSCANNER scanner;
    CodeBUFFER* image = nullptr;
    std::string source = std::string("a = ") + c.text + "\n";
    ASSERT_EQ(scanner.DoScan(source.c_str(), nullptr, PGT_ACTION, nullptr, image), SS_OK);
    ASSERT_EQ(image->constants.size(), 1u);
    EXPECT_EQ(image->constants[0].type, c.type);
    // The stored value is read through the member that belongs to its type. The cast to int32_t is
    // exact, as the INTEGER rows hold whole numbers within range.
    if (c.type == TYPE_INTEGER)
      EXPECT_EQ(image->constants[0].value.i, int32_t(c.value));
    else
      EXPECT_EQ(image->constants[0].value.d, c.value);
    CodeBUFFER::Release(image, 3);
  }
}

TEST(ScriptImage, FortyBlockIfsScanAndFortyOneFail) {
  for (int n : {40, 41}) {
    std::string src;
    // All the blocks are opened before the first is closed, so n is the nesting depth and not just
    // the number of blocks. Depth 40 scans, and depth 41 gives SS_IF_DEEP.
    for (int i = 0; i < n; ++i) src += "IF 1 THEN\n";
    for (int i = 0; i < n; ++i) src += "END IF\n";
    ScriptSCANNER scanner;
    CodeBUFFER* image = nullptr;
    int status = scanner.DoScan(src.c_str(), nullptr, PGT_ACTION, nullptr, image);
    EXPECT_EQ(status, n == 40 ? SS_OK : SS_IF_DEEP) << n;
    CodeBUFFER::Release(image, 3);
  }
}

TEST(ScriptHost, BuiltinAndConstantLookup) {
  MySystemCONTEXT host;
  // A built-in's id is 0x10000 plus its row in the table, so inserting or moving a row changes the
  // ids checked here. Names match in any letter case but must match whole: "Midd" gives -1 and
  // does not fall back to Mid.
  EXPECT_EQ(host.LookupFunction("mid"), 0x10000 + 28);
  EXPECT_EQ(host.LookupFunction("MID"), 0x10000 + 28);
  EXPECT_EQ(host.LookupFunction("Midd"), -1);
  EXPECT_EQ(host.LookupFunction("GetInputState"), 0x10000 + 121);
  int constants = 0;
  // The table has no stored size here; an entry with a null name ends it.
  for (const ConstDESC* c = kConstTable; c->name; ++c) ++constants;
  EXPECT_EQ(constants, 41);
  PoolRECORD r;
  host.GetConstant("pi", &r);
  EXPECT_EQ(r.type, TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(r.value.d, 3.141592653589793);
  EXPECT_STREQ(host.GetFuncDeclare(0x10000 + 121)->name, "GetInputState");
  // Row 121 is the last one, so the next id has no declaration and gives null.
  EXPECT_EQ(host.GetFuncDeclare(0x10000 + 122), nullptr);
}

// Every constant is found under any letter case with its own value; names around them are not.
TEST(ScriptHost, EveryConstantIsFoundInAnyCase) {
  MySystemCONTEXT host;
  for (const ConstDESC* c = kConstTable; c->name; ++c) {
    std::string lower = c->name, mixed = c->name;
    for (size_t i = 0; i < lower.size(); ++i) {
      lower[i] = char(std::tolower(uint8_t(lower[i])));
      // Lowers the letters at odd positions and leaves the rest, so a name starting with COLOR
      // becomes CoLoR. This catches a lookup that handles all-upper and all-lower names but not a
      // mixture.
      if (i % 2) mixed[i] = lower[i];
    }
    for (const std::string& name : {std::string(c->name), lower, mixed}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(host.IsConstant(name.c_str()), 1);
      PoolRECORD r{};
      host.GetConstant(name.c_str(), &r);
      EXPECT_EQ(r.type, c->type);
      // Float constants keep their value in a different field from the others, so the type picks
      // which pair to compare. The comparison is exact because the value should be handed over
      // unchanged.
      if (IsFloatType(c->type))
        EXPECT_EQ(r.value.d, c->doubleValue);
      else
        EXPECT_EQ(r.value.i, c->intValue);
    }
    // Near misses: one letter too many at the end, then the first letter gone. A lookup that
    // compares just a prefix or a suffix would accept one of them.
    EXPECT_EQ(host.IsConstant((std::string(c->name) + "X").c_str()), 0);
    EXPECT_EQ(host.IsConstant(std::string(c->name).substr(1).c_str()), 0);
  }
  EXPECT_EQ(host.IsConstant(""), 0);
  EXPECT_EQ(host.IsConstant("COLOR_"), 0);
}

// A built-in not carried out yet answers zero and lets the run go on, and says so once. Every
// row of the table is carried out now, so the stand-in and its note are called directly.
TEST(ScriptHost, BuiltinNotSupportedYetAnswersZeroAndSaysSoOnce) {
  for (int i = 0; i < kBuiltinCount; ++i) EXPECT_NE(kBuiltinTable[i].function, BuiltinNotSupportedYet) << i;
  MySystemCONTEXT host;
  // Ties row 110 to the name expected in the log, so a shifted table fails here and not with a
  // puzzling message below.
  ASSERT_EQ(host.LookupFunction("PlaySimpleSound"), 0x10000 + 110);
  testing::internal::CaptureStderr();
  for (int call = 0; call < 2; ++call) {
    int status = SS_OK;
    VALUE* v = BuiltinNotSupportedYet(nullptr, nullptr, &status);
    NoteNotSupportedYet(110);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(status, SS_OK);
    EXPECT_EQ(v->i, 0);
    delete v;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // Two notes were asked for and one line is expected: the second request for the same row stays
  // silent.
  EXPECT_EQ(log, "cvplayer: PlaySimpleSound is not supported yet\n");
}

TEST(ScriptRandomTest, FirstDrawFromStateOneIs346) {
  ScriptRandom r;
  r.Seed(1);
  // Pins the generator's arithmetic: a change to its steps would alter the numbers that scripts
  // draw from a given seed.
  EXPECT_EQ(r.Draw(), 346u);
}

TEST(ScriptInputDialog, HiddenEntryPrompts) {
  const char* prompts[] = {"Password****", "Name", nullptr, "***"};
  const char* defaults[] = {"", "bob", "x", ""};
  PgmInputDLG dlg;
  // Asterisks at the end of a prompt ask for hidden entry and are cut from the shown text, so
  // "Password****" becomes "Password". The prompt "***" does not count as such a mark. A null
  // prompt still gets its row, which keeps row numbers in step with the caller's arrays.
  dlg.Prepare(prompts, defaults, 4);
  ASSERT_EQ(dlg.rows.size(), 4u);
  EXPECT_TRUE(dlg.rows[0].hiddenEntry);
  EXPECT_EQ(dlg.rows[0].prompt, "Password");
  EXPECT_FALSE(dlg.rows[1].hiddenEntry);
  EXPECT_EQ(dlg.rows[1].answer, "bob");
  EXPECT_FALSE(dlg.rows[2].hasPrompt);
  EXPECT_FALSE(dlg.rows[3].hiddenEntry);
}

// LIKE against a regular-expression translation of the same pattern, on random cases.
std::string Esc(char c) { return isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("\\") + c; }

// Translates the pattern item by item into a regular expression that regex_match applies to the
// whole text. Other characters go through Esc, so a dash or a dot stands for itself.
std::string LikeToRegex(const std::string& p) {
  std::string r;
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '*') {
      // A star needs at least one character here: "a*" matches "ab" but not "a". Using ".*" would
      // make the comparison fail.
      r += ".+";
    } else if (c == '?') {
      r += ".";
    } else if (c == '#') {
      r += "[0-9]";
    } else if (c == '[') {
      // The bracket must be closed, which holds for each item the test draws from. Setting i to
      // the closing bracket at the end lets the loop's own step move past the set.
      size_t close = p.find(']', i + 1);
      std::string body = p.substr(i + 1, close - i - 1);
      // An exclamation mark negates when something follows it; in "[!]" it is an ordinary member
      // of the set.
      bool negate = body.size() > 1 && body[0] == '!';
      if (negate) body = body.substr(1);
      std::string set;
      for (size_t k = 0; k < body.size();) {
        if (k + 2 < body.size() && body[k + 1] == '-') {
          // The ends of a range may come in either order, so "[b-a]" means the same as "[a-b]".
          // std::regex rejects a reversed range with an exception, hence the sorting.
          char lo = std::min(body[k], body[k + 2]), hi = std::max(body[k], body[k + 2]);
          set += Esc(lo) + "-" + Esc(hi);
          k += 3;
        } else {
          set += Esc(body[k]);
          ++k;
        }
      }
      // An empty set matches no character, written as the complement of "space or non-space".
      r += set.empty() ? (negate ? "[\\s\\S]" : "[^\\s\\S]") : (negate ? "[^" + set + "]" : "[" + set + "]");
      i = close;
    } else {
      r += Esc(c);
    }
  }
  return r;
}

TEST(ScriptLike, AgreesWithRegexTranslation) {
  // The seed is fixed and mt19937 gives the same numbers with any standard library, so a failing
  // case comes back on each run. Remainders are used because the results of the library's
  // distributions may differ between implementations.
  std::mt19937 rng(20240601);
  const char textChars[] = "ab1-";
  const char* patternItems[] = {"a", "b", "1", "-", "?", "#", "*", "[a-b]", "[!a]", "[b-a]", "[1]"};
  for (int n = 0; n < 4000; ++n) {
    std::string text, pattern;
    int tl = int(rng() % 7), pl = int(rng() % 5);
    for (int i = 0; i < tl; ++i) text += textChars[rng() % 4];
    for (int i = 0; i < pl; ++i) pattern += patternItems[rng() % 11];
    bool expected = std::regex_match(text, std::regex(LikeToRegex(pattern)));
    EXPECT_EQ(LikeMatch(text.data(), text.size(), pattern.data(), pattern.size()), expected)
        << "text '" << text << "' pattern '" << pattern << "'";
  }
}

// A host with one extra built-in that asks to stop the run quietly.
class StoppingHost : public MySystemCONTEXT {
 public:
  // Sets the status and still returns a value, so the caller has a result to own even when the run
  // is to stop.
  static VALUE* Stop(ScriptRUNNER*, VALUE**, int* status) {
    *status = SS_STOP;
    return NewIntResult(0);
  }
  // GetFuncDeclare hands out this member's address, so the host has to outlive the runners that
  // use it.
  FuncDECLARE stopDecl{"StopNow", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr};
  // The name is compared exactly, unlike the built-in names, so scripts must write StopNow. The id
  // 0x20000 lies clear of the built-in ids, and other names and ids go on to the base class.
  int LookupFunction(const char* name) override {
    return std::strcmp(name, "StopNow") == 0 ? 0x20000 : MySystemCONTEXT::LookupFunction(name);
  }
  const FuncDECLARE* GetFuncDeclare(int id) override {
    return id == 0x20000 ? &stopDecl : MySystemCONTEXT::GetFuncDeclare(id);
  }
  VALUE* CallFunction(ScriptRUNNER* r, int id, VALUE** args, int* status) override {
    return id == 0x20000 ? Stop(r, args, status) : MySystemCONTEXT::CallFunction(r, id, args, status);
  }
  std::string out;
  void Print(const char* text, int newline) override { out += std::string(text) + (newline ? "\n" : ""); }
};

TEST(ScriptGlobal, QuietStopInPublicFunctionIsAStatus) {
  StoppingHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER global(1), action(1);
  CodeBUFFER* title = nullptr;
  ASSERT_EQ(scanner.DoScan("PUBLIC FUNCTION Halt()\n  PRINT \"in\"\n  x = StopNow()\n  PRINT \"after\"\nEND FUNCTION\n",
                           &host, PGT_GLOBAL_DEF, &context, title),
            SS_OK);
  // The order matters: the title script is scanned into the context, its runner is set up and made
  // known through PrepareRunning, and it runs with 1 to keep its variables. Only then can an
  // action script call its public functions.
  global.InitRunner(title, &host, &context);
  context.PrepareRunning(&global);
  ASSERT_EQ(global.DoRun(1), SS_OK);

  CodeBUFFER* program = nullptr;
  ASSERT_EQ(scanner.DoScan("FOR i = 1 TO 3\n  y = Halt()\nNEXT\nPRINT \"end\"\n", &host, PGT_ACTION, &context, program),
            SS_OK);
  action.InitRunner(program, &host, &context);
  // The stop comes on the first turn of the loop, inside Halt. It must end the calling script as
  // well, so neither "after" nor "end" is printed and the loop does not go round again.
  EXPECT_EQ(action.DoRun(0), SS_STOP);
  EXPECT_EQ(host.out, "in\n");
  EXPECT_TRUE(action.ScriptVars().empty());  // freed without keep
  // The stop is recorded against the runner that was executing, which is the title-wide one and
  // not the action's.
  EXPECT_EQ(host.errorRunner, &global);
  // The title-wide runner is usable again afterwards.
  host.out.clear();
  action.InitRunner(program, &host, &context);
  EXPECT_EQ(action.DoRun(0), SS_STOP);
  EXPECT_EQ(host.out, "in\n");
  CodeBUFFER::Release(program, 3);
  global.FreeAllVar();
  context.FreeAllVar();
  CodeBUFFER::Release(title, 3);
}

TEST(ScriptGlobal, FailedTitleScanDropsItsPublicDeclarations) {
  MySystemCONTEXT host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  CodeBUFFER* title = nullptr;
  int status = scanner.DoScan("PUBLIC n AS INTEGER\nPUBLIC TYPE T\n a AS INTEGER\nEND TYPE\nPUBLIC FUNCTION F()\nEND FUNCTION\nx = @\n",
                              &host, PGT_GLOBAL_DEF, &context, title);
  EXPECT_EQ(status, SS_BAD_CHAR);
  EXPECT_EQ(scanner.nLine(), 7);
  EXPECT_EQ(title, nullptr);
  EXPECT_EQ(context.nFunc(), 0);
  EXPECT_TRUE(context.vars.empty());
  EXPECT_TRUE(context.types.empty());
  // A later script does not see them.
  CodeBUFFER* program = nullptr;
  // An unknown name with brackets scans as a variable with subscripts, so the mistake shows up
  // when the script runs and not during the scan.
  ASSERT_EQ(scanner.DoScan("y = F()\n", &host, PGT_ACTION, &context, program), SS_OK);
  ScriptRUNNER runner(1);
  runner.InitRunner(program, &host, &context);
  EXPECT_EQ(runner.DoRun(0), SS_FEW_SUBSCRIPTS);  // F is a new variable now
  CodeBUFFER::Release(program, 3);
}

TEST(ScriptGlobal, PublicVariableSharedAcrossScripts) {
  StoppingHost host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER global(1), action(1);
  CodeBUFFER* title = nullptr;
  ASSERT_EQ(scanner.DoScan("PUBLIC count AS INTEGER\ncount = 10\n", &host, PGT_GLOBAL_DEF, &context, title), SS_OK);
  global.InitRunner(title, &host, &context);
  context.PrepareRunning(&global);
  ASSERT_EQ(global.DoRun(1), SS_OK);
  CodeBUFFER* program = nullptr;
  ASSERT_EQ(scanner.DoScan("count = count + 1\nPRINT count\n", &host, PGT_ACTION, &context, program), SS_OK);
  for (int i = 0; i < 2; ++i) {
    // The runner is set up afresh for each round, so a count that survives must live in the
    // context. The title script set it to 10, and the two rounds print 11 and 12.
    action.InitRunner(program, &host, &context);
    EXPECT_EQ(action.DoRun(0), SS_OK);
  }
  EXPECT_EQ(host.out, "11\n12\n");
  CodeBUFFER::Release(program, 3);
  context.FreeAllVar();
  global.FreeAllVar();
  CodeBUFFER::Release(title, 3);
}

TEST(ScriptPrint, LongLinePassesInPieces) {
  StoppingHost host;
  ScriptSCANNER scanner;
  CodeBUFFER* image = nullptr;
  ASSERT_EQ(scanner.DoScan("s$ = Space(5000)\nPRINT s$; \"end\"\n", &host, PGT_ACTION, nullptr, image), SS_OK);
  ScriptRUNNER runner(1);
  runner.InitRunner(image, &host, nullptr);
  EXPECT_EQ(runner.DoRun(0), SS_OK);
  // The host appends whatever it is given, so a piece lost, repeated or followed by an early line
  // break would show up in this comparison.
  EXPECT_EQ(host.out, std::string(5000, ' ') + "end\n");
  CodeBUFFER::Release(image, 3);
}

TEST(ScriptCondition, ModeTwoGivesTruth) {
  MySystemCONTEXT host;
  ScriptSCANNER scanner;
  struct Case {
    const char* source;
    int status, result;
  } cases[] = {{"1 < 2", SS_OK, 1}, {"3 = 4", SS_OK, 0}, {"", SS_OK, 1}, {"\"a\"", SS_NOT_NUMBER, 1}, {"0.5", SS_OK, 1}};
  for (const Case& c : cases) {
    CodeBUFFER* image = nullptr;
    ASSERT_EQ(scanner.DoScan(c.source, &host, PGT_CONDITION, nullptr, image), SS_OK) << c.source;
    ScriptRUNNER runner(1);
    runner.InitRunner(image, &host, nullptr);
    int result = 1;
    EXPECT_EQ(runner.GetConditionResult(&result), c.status) << c.source;
    EXPECT_EQ(result, c.result) << c.source;
    runner.FreeAllVar();
    CodeBUFFER::Release(image, 3);
  }
}

}  // namespace
