/*
 * Turns the parallel prompt and default arrays into fresh dialog rows, ignoring entries past the
 * tenth.
 */
#include "script/input_dialog.h"

#include <cstring>

void PgmInputDLG::Prepare(const char* const* prompts, const char* const* defaults, int count) {
  rows.clear();
  for (int i = 0; i < count && i < 10; ++i) {
    Row row;
    if (prompts[i]) {
      row.hasPrompt = true;
      size_t n = std::strlen(prompts[i]);
      row.prompt.assign(prompts[i], n);
      // "PIN****" becomes "PIN"; a bare "****" leaves an empty prompt with hasPrompt still true.
      if (n > 3 && n >= 4 && row.prompt.compare(n - 4, 4, "****") == 0) {
        row.hiddenEntry = true;
        row.prompt.resize(n - 4);
      }
    }
    if (defaults[i]) row.answer = defaults[i];
    rows.push_back(row);
  }
}
