// The SDL back end's own text prompt and open-file dialog in real windows (under Xvfb in the
// test run), worked with keys pushed before they open: keys go to the dialog while it is open.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend_sdl.h"
#include "platform/win.h"

namespace {

void PushKey(SDL_Keycode key) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
}

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  SDL_PushEvent(&e);
}

class SdlDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(backend_.Init(SIZE{0, 0}, &error)) << error;
    platform::SetBackend(&backend_);
  }
  void TearDown() override { platform::SetBackend(nullptr); }
  platform::SdlBackend backend_;
};

TEST_F(SdlDialogs, PromptTakesTypedTextInTheCodePage) {
  PushText("\xE4\xB8\xAD\xE6\x96\x87");  // typed as UTF-8
  PushText("x");
  PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_TAB);
  PushText("2");
  PushKey(SDLK_RETURN);
  std::vector<std::string> answers;
  ASSERT_TRUE(platform::PromptTexts(nullptr, "Input", {"Name", "Age"}, {"ab", ""}, &answers));
  EXPECT_EQ(answers, (std::vector<std::string>{"ab\xD6\xD0\xCE\xC4", "2"}));  // GBK
}

TEST_F(SdlDialogs, EscapeCancelsThePrompt) {
  PushText("zz");
  PushKey(SDLK_ESCAPE);
  std::vector<std::string> answers;
  EXPECT_FALSE(platform::PromptTexts(nullptr, "Input", {"Name"}, {"ab"}, &answers));
  EXPECT_EQ(answers, std::vector<std::string>{"ab"});
}

TEST_F(SdlDialogs, OpenDialogWalksIntoAFolderAndChoosesAMatchingFile) {
  char tmpl[] = "/tmp/cv-sdl-open-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  mkdir((root + "/Sub").c_str(), 0755);
  for (const char* name : {"/Sub/inner.cvt", "/Sub/notes.txt", "/a.cvt"}) std::fclose(std::fopen((root + name).c_str(), "w"));

  // Listed: "..", "Sub", "a.cvt", with "Sub" selected; in Sub: "..", "inner.cvt".
  PushKey(SDLK_RETURN);
  PushKey(SDLK_RETURN);
  char file[260] = "";
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Titles\0*.cvt\0All files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = root.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST;
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(file), root + "/Sub/inner.cvt");

  PushKey(SDLK_DOWN);
  PushKey(SDLK_ESCAPE);
  file[0] = 0;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
