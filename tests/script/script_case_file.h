#pragma once
// Case tables of scripts: each case is a script, the output it prints, and the status and
// line its run ends with.
//
//   === name [mode=0|1|2] [crlf]
//   script lines
//   --- input            (optional: one answer per line for INPUT; "<cancel>" cancels)
//   answers
//   --- output
//   printed text (PRINT without newline adds no line break)
//   --- status 0x4000 [line N]

#include <string>
#include <vector>

struct ScriptCASE {
  std::string file;
  std::string name;
  int mode = 1;
  std::string source;
  std::vector<std::string> input;
  std::string output;
  int status = 0x4000;
  int line = -1;  // -1: not checked
  int fileLine = 0;
};

std::vector<ScriptCASE> LoadScriptCases(const std::string& path);
std::vector<std::string> ScriptCaseFiles();

// Runs a case's script as the title-wide script (mode 1), an action program (mode 0) or a
// condition (mode 2, printing the condition's value); returns the printed text. Without
// `useCompiled` every expression is evaluated from its records.
struct ScriptOUTCOME {
  std::string output;
  int status = 0;
  int line = 0;
  unsigned long long steps = 0;  // records the step limit counted
};
ScriptOUTCOME RunScriptCase(const ScriptCASE& c, unsigned long long maxSteps = 0, bool useCompiled = true);
