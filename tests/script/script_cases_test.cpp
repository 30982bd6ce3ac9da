// Runs every case of tests/script/cases/*.txt through the engine without a title.
#include <gtest/gtest.h>

#include <cstdio>

#include "script_case_file.h"

namespace {

// Pads to four digits, so 16384 shows as 0x4000, the way the tables write it.
std::string Hex(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

class ScriptCases : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCases, RunAsExpected) {
  auto cases = LoadScriptCases(GetParam());
  // A table that yields no cases fails here instead of passing with nothing checked.
  ASSERT_FALSE(cases.empty()) << GetParam();
  for (const ScriptCASE& c : cases) {
    SCOPED_TRACE(c.file + ":" + std::to_string(c.fileLine) + " " + c.name);
    ScriptOUTCOME o = RunScriptCase(c, 10000000);
    EXPECT_EQ(Hex(o.status), Hex(c.status));
    if (c.line >= 0) {
      EXPECT_EQ(o.line, c.line);
    }
    EXPECT_EQ(o.output, c.output);
  }
}

// gtest accepts only letters, digits and underscores in these names: "cases/for-next.txt" becomes
// "for_next". The four characters cut off are the ".txt" that ScriptCaseFiles filters by.
std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  name = name.substr(0, name.size() - 4);
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tables, ScriptCases, ::testing::ValuesIn(ScriptCaseFiles()), CaseName);

}  // namespace
