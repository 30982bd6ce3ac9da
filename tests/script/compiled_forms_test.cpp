// Compiled expressions against the record walker: every case table, and seeded random
// programs over the number rules, give the same output, status and line both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "script/basic/value.h"
#include "script_case_file.h"

namespace {

void ExpectSameOutcome(const ScriptOUTCOME& walked, const ScriptOUTCOME& compiled) {
  EXPECT_EQ(walked.status, compiled.status);
  EXPECT_EQ(walked.line, compiled.line);
  EXPECT_EQ(walked.output, compiled.output);
  EXPECT_EQ(walked.steps, compiled.steps);
}

TEST(CompiledForms, CaseTablesGiveTheSameOutcomeFromTheRecords) {
  for (const std::string& file : ScriptCaseFiles()) {
    for (const ScriptCASE& c : LoadScriptCases(file)) {
      SCOPED_TRACE(c.file + ":" + std::to_string(c.fileLine) + " " + c.name);
      ExpectSameOutcome(RunScriptCase(c, 10000000, false), RunScriptCase(c, 10000000, true));
    }
  }
}

// The step limit falling on every record of loops and FUNCTION bodies that run without the
// statement dispatch, one of whose steps sometimes needs the records (a zero divisor).
TEST(CompiledForms, StepLimitFallsOnEveryRecordAlike) {
  ScriptCASE c;
  c.name = "steps";
  c.source =
      "FUNCTION F(x)\n  F = x + 1\n  x = x * 2\nEND FUNCTION\n"
      "FUNCTION G(x)\n  G = x * 3\nEND FUNCTION\n"
      "s = 0\nd = 3\n"
      "FOR i = 1 TO 6\n  s = F(s) + i\n  d = d - 1\n  t = 6 / d\nNEXT\n"
      "FOR j = 1 TO 4\n  FOR k = 1 TO 3\n    s = s + F(k) + G(j)\n  NEXT\n  s = G(G(s) - F(1))\nNEXT\n"
      "PRINT s; t\n";
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 1) c.source.replace(c.source.find("6 / d"), 5, "6 * d");
    ScriptOUTCOME all = RunScriptCase(c, 1000000, false);
    ASSERT_EQ(all.status, variant == 0 ? SS_DIV_ZERO : SS_OK);
    for (unsigned long long maxSteps = 1; maxSteps <= all.steps + 1; ++maxSteps) {
      SCOPED_TRACE("variant " + std::to_string(variant) + " step limit " + std::to_string(maxSteps));
      ExpectSameOutcome(RunScriptCase(c, maxSteps, false), RunScriptCase(c, maxSteps, true));
      if (HasFailure()) return;
    }
  }
}

// FOR bodies whose pairs of operations run as one (a variable with a constant, a variable as
// the right operand, such a load as the right operand of + - *, the last store with the
// NEXT, a pass taking the double stored last from the register unless it is the count),
// integers wrapping, a zero divisor in the last statement; every step limit.
TEST(CompiledForms, FusedLoopOperationsRunAlike) {
  ScriptCASE c;
  c.name = "fused";
  c.source =
      "DIM n AS INTEGER, m AS INTEGER\n"
      "s = 0.5\nt = 3\nn = 2147483000\nm = 7\nd = 4\n"
      "FOR i = 1 TO 5\n"
      "  s = s + i * 2 - 1\n"
      "  t = t - (i + 0.25) * (i - 3)\n"
      "  u = s * (t * 1.5) - (i - 2)\n"
      "  n = n + m * 3 + 1000\n"
      "  m = m - 1 + n - 5\n"
      "  v = u + t - s * 2\n"
      "  x = s + (i + 1) - (t + 2)\n"
      "  y = x * (i - 1) - s * u\n"
      "  z = t - s\n"
      "  e = i * 3 + s\n"
      "  n = n + 2 - m\n"
      "  d = d - 1\n"
      "  r = 6 / d\n"
      "NEXT\n"
      "FOR k = 10 TO 1 STEP -3\n  w = w * (k + 1) + (k - 0.5)\nNEXT\n"
      "FOR j = 1 TO 7\n  g = g + j * 2 - 1\n  h = h + g\n  g = g * 0.75 + h\nNEXT\n"
      "FOR q = 1 TO 30\n  q = q + q * 0.5\nNEXT\n"
      "PRINT s; t; u; n; m; v; x; y; z; e; r; w; g; h; q\n";
  for (int variant = 0; variant < 2; ++variant) {
    if (variant == 1) c.source.replace(c.source.find("6 / d"), 5, "6 * d");
    ScriptOUTCOME all = RunScriptCase(c, 1000000, false);
    ASSERT_EQ(all.status, variant == 0 ? SS_DIV_ZERO : SS_OK);
    for (unsigned long long maxSteps = 1; maxSteps <= all.steps + 1; ++maxSteps) {
      SCOPED_TRACE("variant " + std::to_string(variant) + " step limit " + std::to_string(maxSteps));
      ExpectSameOutcome(RunScriptCase(c, maxSteps, false), RunScriptCase(c, maxSteps, true));
      if (HasFailure()) return;
    }
    ExpectSameOutcome(RunScriptCase(c, 0, false), RunScriptCase(c, 0, true));
  }
}

// FUNCTIONs calling each other in a long chain: each is looked into only so deep when calls
// are made in place, and the outcome is the records'.
TEST(CompiledForms, ChainOfCallsRunsAlike) {
  ScriptCASE c;
  c.name = "chain";
  c.source = "FUNCTION F0(x)\n  F0 = x + 1\nEND FUNCTION\n";
  for (int k = 1; k < 30; ++k)
    c.source += "FUNCTION F" + std::to_string(k) + "(x)\n  F" + std::to_string(k) + " = F" + std::to_string(k - 1) +
                "(x) * 2 - " + std::to_string(k) + "\nEND FUNCTION\n";
  c.source += "s = 0\nFOR i = 1 TO 20\n  s = s + F29(i) - F3(s)\nNEXT\nPRINT s\n";
  ScriptOUTCOME walked = RunScriptCase(c, 0, false);
  EXPECT_EQ(walked.status, SS_OK);
  ExpectSameOutcome(walked, RunScriptCase(c, 0, true));
}

// Random statements over numbers of every type, arrays, FUNCTIONs with parameters (one that
// changes a script variable and can fail), FOR loops and one-line IFs, including zero
// divisors, bounds, overflow and NaN.
class ProgramGEN {
 public:
  explicit ProgramGEN(uint32_t seed) : rng_(seed) {}

  std::string Program() {
    std::string s =
        "DIM b AS BYTE, h AS SHORT, n AS INTEGER, g AS SINGLE, q AS DOUBLE\n"
        "DIM a(3, 4), m%(5)\n"
        "FUNCTION F(x, BYVAL y%)\n  F = x * 2 + y%\n  x = x - 1\nEND FUNCTION\n"
        "FUNCTION R(v)\n  R = 100 / v\n  n = n + 1\nEND FUNCTION\n"
        "FUNCTION P(u, BYVAL w%) AS DOUBLE\n  P = u * w% - h\nEND FUNCTION\n"
        "FUNCTION D%(u)\n  D% = 10 / u + a(2, 3)\nEND FUNCTION\n"
        "b = 7\nh = 300\nn = -5\ng = 1.5\nq = 2.25\nx = 3\ny% = 2147483647\n"
        "FOR i = 1 TO 3\n  FOR j = 1 TO 4\n    a(i, j) = i * 10 + j\n  NEXT\nNEXT\n"
        "FOR i = 1 TO 5\n  m%(i) = i + 1\nNEXT\n";
    int lines = 4 + Pick(12);
    for (int i = 0; i < lines; ++i) s += Statement() + "\n";
    s += "PRINT b; h; n; g; q; x; y%; a(1, 1); a(3, 4); m%(2); b + b; h * h; b - h\n";
    return s;
  }

 private:
  int Pick(int n) { return int(rng_() % uint32_t(n)); }

  std::string Target() {
    static const char* const kTargets[] = {"b", "h", "n", "g", "q", "x", "y%", "z"};
    switch (Pick(40)) {
      case 0: return "s$";
      case 1: case 2: case 3: return "a(" + Subscript() + ", " + Subscript() + ")";
      case 4: case 5: return "m%(" + Subscript() + ")";
      default: return kTargets[Pick(8)];
    }
  }

  // Mostly in bounds.
  std::string Subscript() {
    static const char* const kSubscripts[] = {"1", "2", "3", "1.5", "2.5", "(b AND 1) + 1", "4"};
    return Pick(40) == 0 ? Operand(2) : kSubscripts[Pick(Pick(6) == 0 ? 7 : 6)];
  }

  std::string Operand(int depth) {
    static const char* const kNames[] = {"b", "h", "n", "g", "q", "x", "y%", "z"};
    static const char* const kConstants[] = {"7", "1", "2", "9", "255", "65535", "2147483647", "2.5", "1E+300", "3", "0", "0.5"};
    switch (Pick(depth > 2 ? 9 : 16)) {
      case 0: case 1: case 2: case 3: return kNames[Pick(8)];
      case 4: case 5: case 6: case 7: return kConstants[Pick(Pick(8) == 0 ? 12 : 10)];
      case 8: return Pick(20) == 0 ? "s$" : kNames[Pick(8)];
      case 9: case 10: case 11: return "(" + Expression(depth + 1) + ")";
      case 12: case 13: return "a(" + Subscript() + ", " + Subscript() + ")";
      case 14: return "m%(" + Subscript() + ")";
      default:
        switch (Pick(6)) {
          case 0: return "R(" + Operand(depth + 1) + ")";
          case 1: case 2: return "P(" + Operand(depth + 1) + ", " + Operand(depth + 1) + ")";
          case 3: return "D%(" + Operand(depth + 1) + ")";
          default: break;
        }
        return "F(" + Operand(depth + 1) + ", " + Operand(depth + 1) + ")";
    }
  }

  std::string Expression(int depth) {
    static const char* const kOps[] = {" + ", " - ", " * ", " / ", " \\ ", " MOD ", " ^ ", " = ", " < ",
                                       " >= ", " <> ", " AND ", " OR ", " XOR "};
    std::string e = Pick(5) == 0 ? "-" : Pick(8) == 0 ? "NOT " : "";
    e += Operand(depth);
    int terms = Pick(4);
    for (int i = 0; i < terms; ++i) e += kOps[Pick(Pick(3) == 0 ? 14 : 3)] + Operand(depth);
    return e;
  }

  std::string Statement(bool inLoop = false) {
    switch (Pick(inLoop ? 12 : 7)) {
      case 0: return "PRINT " + Expression(0) + "; \" \"; " + Expression(0);
      case 6: {
        if (inLoop) break;
        std::string body;
        for (int i = 1 + Pick(3); i > 0; --i) body += "  " + Statement(true) + "\n";
        return "FOR k = " + std::to_string(Pick(3)) + " TO " + std::to_string(Pick(30)) + "\n" + body + "NEXT";
      }
      case 1: return "IF " + Expression(0) + " THEN " + Target() + " = " + Expression(0) + " ELSE PRINT " +
                     Expression(0);
      default: break;
    }
    return Target() + " = " + Expression(0);
  }

  std::mt19937 rng_;
};

TEST(CompiledForms, RandomNumberProgramsGiveTheSameOutcomeFromTheRecords) {
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    ScriptCASE c;
    c.name = "random";
    c.source = ProgramGEN(seed).Program();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.source);
    // The step limit may fall anywhere, also inside a loop or a FUNCTION run without the
    // statement dispatch.
    for (unsigned long long maxSteps : {100000ull, 40ull + seed % 300}) {
      SCOPED_TRACE("step limit " + std::to_string(maxSteps));
      ExpectSameOutcome(RunScriptCase(c, maxSteps, false), RunScriptCase(c, maxSteps, true));
      if (HasFailure()) return;
    }
  }

}

}  // namespace
