#pragma once
// What the text engine's layout and drawing tests share: the units of a text, and a test that
// runs with the engine's vector fonts, generated at build time into the program's folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/gdi/vectorfont.h"

namespace text_tests {

using Units = std::vector<uint16_t>;

inline const std::string& GeneratedFolder() {
  static const std::string folder = std::string(CV_BINARY_DIR) + "/player";
  return folder;
}
inline std::string InGenerated(const char* name) { return GeneratedFolder() + "/" + name; }

// The units of an ASCII text.
inline Units U(const char* s) {
  Units u;
  for (; *s; ++s) u.push_back(uint16_t(uint8_t(*s)));
  return u;
}

// A test with the engine's fonts loaded; it skips when the font files were not generated.
class EngineFontsTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(GeneratedFolder() + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    ForgetGlyphCache();
  }
  void TearDown() override {
    FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
  }
};

}  // namespace text_tests
