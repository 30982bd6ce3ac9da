#pragma once
// The INPUT dialog's rows: prompts, default answers, hidden-entry flags and answers.

#include <string>
#include <vector>

struct PgmInputDLG {
  struct Row {
    bool hasPrompt = false;
    std::string prompt;       // as shown (without a hidden-entry mark)
    bool hiddenEntry = false; // the prompt ended with "****"
    std::string answer;       // starts as the default answer
  };
  std::vector<Row> rows;  // at most 10

  // Builds the rows from what INPUT passes.
  void Prepare(const char* const* prompts, const char* const* defaults, int count);
};
