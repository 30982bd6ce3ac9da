/*
 * Reads case tables from text files and runs each case through the script engine with a host that
 * records printed text and takes input from a list. LoadScriptCases fills a case's source, answers
 * and expected result; RunScriptCase scans the source into an image, runs it according to the mode
 * and returns what happened. Comparing that with the expectation is left to the caller. Each run
 * builds its own host, context, scanner and runner, so variables do not pass from one case to the
 * next.
 */
#include "script_case_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/scanner.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/mysystemcontext.h"

namespace {

class RecordingHost : public MySystemCONTEXT {
 public:
  std::string out;
  std::vector<std::string> answers;
  size_t next = 0;
  void Print(const char* text, int newline) override {
    out += text;
    if (newline) out += "\n";
  }
  // Writes prompts and defaults into the same text as Print, so a case can check them: prompt "A"
  // with default "0" gives "[A]{0}" and a line break. A prompt may be null, a default may not.
  // Once the answers run out, the remaining fields get empty strings.
  int AskInput(const char* const* prompts, const char* const* defaults, char** result, int count) override {
    for (int i = 0; i < count; ++i) {
      if (prompts[i]) out += std::string("[") + prompts[i] + "]";
      out += std::string("{") + defaults[i] + "}";
    }
    out += "\n";
    // Only the first answer of a request can cancel it; the answer is used up and no result is
    // set.
    if (next < answers.size() && answers[next] == "<cancel>") {
      ++next;
      return 0;
    }
    for (int i = 0; i < count; ++i) {
      std::string a = next < answers.size() ? answers[next++] : std::string();
      result[i] = ScriptStrNew(a.data(), a.size());
    }
    return 1;
  }
};

}  // namespace

std::vector<std::string> ScriptCaseFiles() {
  std::vector<std::string> files;
  std::filesystem::path dir = std::filesystem::path(CV_SOURCE_DIR) / "tests/script/cases";
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path().string());
  // Directory iteration has no defined order, so sorting keeps the order of the cases steady.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<ScriptCASE> LoadScriptCases(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<ScriptCASE> cases;
  std::string line;
  enum { None, Source, Input, Output } part = None;
  bool crlf = false;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.rfind("=== ", 0) == 0) {
      ScriptCASE c;
      c.file = std::filesystem::path(path).filename().string();
      std::istringstream words(line.substr(4));
      words >> c.name;
      std::string w;
      // Cleared at each header, so that one case's "crlf" does not carry over to the next.
      crlf = false;
      while (words >> w) {
        if (w.rfind("mode=", 0) == 0) c.mode = std::atoi(w.c_str() + 5);
        if (w == "crlf") crlf = true;
      }
      c.fileLine = lineNo;
      cases.push_back(c);
      part = Source;
      continue;
    }
    if (cases.empty()) continue;
    ScriptCASE& c = cases.back();
    if (line == "--- input") {
      part = Input;
      continue;
    }
    if (line == "--- output") {
      part = Output;
      continue;
    }
    // The code is read as hexadecimal with or without "0x". The status line also closes the case,
    // so blank lines up to the next header belong to nothing.
    if (line.rfind("--- status ", 0) == 0) {
      std::istringstream words(line.substr(11));
      std::string code, lineWord;
      words >> code >> lineWord;
      c.status = int(std::strtol(code.c_str(), nullptr, 16));
      if (lineWord == "line") words >> c.line;
      part = None;
      continue;
    }
    switch (part) {
      case Source: c.source += line + (crlf ? "\r\n" : "\n"); break;
      case Input: c.input.push_back(line); break;
      case Output: c.output += line + "\n"; break;
      case None: break;
    }
  }
  return cases;
}

ScriptOUTCOME RunScriptCase(const ScriptCASE& c, unsigned long long maxSteps, bool useCompiled) {
  InitBuiltinModule();
  SetScriptHostContext(nullptr, nullptr, nullptr);
  RecordingHost host;
  host.answers = c.input;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  ScriptRUNNER runner(1);
  runner.maxSteps = maxSteps;
  runner.useCompiled = useCompiled;
  CodeBUFFER* image = nullptr;
  ScriptOUTCOME o;
  o.status = scanner.DoScan(c.source.c_str(), &host, c.mode, &context, image);
  // After a failed scan the line comes from the scanner, and the output stays empty with zero
  // steps.
  if (o.status != SS_OK) {
    o.line = scanner.nLine();
    return o;
  }
  runner.InitRunner(image, &host, &context);
  if (c.mode == 1) {
    context.PrepareRunning(&runner);
    o.status = runner.DoRun(1);
  } else if (c.mode == 0) {
    o.status = runner.DoRun(0);
  } else {
    int result = 1;
    o.status = runner.GetConditionResult(&result);
    host.out += std::to_string(result) + "\n";
  }
  o.line = runner.nLine();
  o.output = host.out;
  o.steps = runner.StepsTaken();
  runner.FreeAllVar();
  context.FreeAllVar();
  CodeBUFFER::Release(image, 3);
  return o;
}
