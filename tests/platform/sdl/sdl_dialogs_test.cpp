// The SDL back end's own text prompt and open-file dialog in real windows (under Xvfb in the
// test run), worked with keys pushed before they open: keys go to the dialog while it is open.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backends/sdl/backend_sdl.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_text.h"
#include "platform/win/menupaint.h"
#include "platform/win/win.h"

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

// Typed text comes in pieces: an SDL text event holds at most 31 bytes.
void PushTyped(const std::string& utf8) {
  for (size_t at = 0; at < utf8.size(); at += 16) PushText(utf8.substr(at, 16).c_str());
}

std::string MakeFolder(const std::vector<std::string>& files) {
  char tmpl[] = "/tmp/cv-sdl-open-XXXXXX";
  if (!mkdtemp(tmpl)) return std::string();
  const std::string root = tmpl;
  for (const std::string& name : files) {
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) mkdir((root + "/" + name.substr(0, slash)).c_str(), 0755);
    std::fclose(std::fopen((root + "/" + name).c_str(), "w"));
  }
  return root;
}

// A text as the dialog's list draws it (its font, black on white), cut to the inked box.
platform::Surface Rendered(const std::string& utf8) {
  platform::Surface s(400, 40, platform::MakePixel(255, 255, 255));
  HDC dc = platform::CreateSurfaceDC(&s);
  HFONT font = platform::CreateUiFont();
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  platform::TextOutUtf8(dc, 10, 10, 0, nullptr, utf8);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  int left = s.width(), top = s.height(), right = 0, bottom = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) != platform::MakePixel(255, 255, 255)) {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
      }
  platform::Surface cut(std::max(0, right - left), std::max(0, bottom - top));
  for (int y = 0; y < cut.height(); ++y)
    for (int x = 0; x < cut.width(); ++x) cut.set(x, y, s.at(left + x, top + y));
  return cut;
}

bool Contains(const platform::Surface& picture, const platform::Surface& part) {
  if (part.empty()) return false;
  for (int y = 0; y + part.height() <= picture.height(); ++y)
    for (int x = 0; x + part.width() <= picture.width(); ++x) {
      bool same = true;
      for (int v = 0; v < part.height() && same; ++v)
        for (int u = 0; u < part.width() && same; ++u) same = picture.at(x + u, y + v) == part.at(u, v);
      if (same) return true;
    }
  return false;
}

// `folder` must outlive the request.
OPENFILENAME OpenRequest(const char* folder, char* file, DWORD size) {
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "Titles\0*.cvt\0All files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = size;
  ofn.lpstrInitialDir = folder;
  ofn.Flags = OFN_FILEMUSTEXIST;
  return ofn;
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

TEST_F(SdlDialogs, OpenDialogDrawsNamesAsTheFileSystemHasThem) {
  const std::string name = "\xC3\xBC" "n\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.cvt";  // "ünïcödé.cvt"
  const std::string root = MakeFolder({"a.cvt", name});
  ASSERT_FALSE(root.empty());
  PushKey(SDLK_ESCAPE);
  char file[260] = "";
  OPENFILENAME ofn = OpenRequest(root.c_str(), file, sizeof file);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Listed below "a.cvt" (the selected row), black on the list's white: every letter as it is,
  // none made a '?' by a code page that lacks it.
  const platform::Surface& shown = backend_.LastDialogPicture();
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(Contains(shown, Rendered(name)));
  EXPECT_FALSE(Contains(shown, Rendered("n?c?d")));
  std::system(("rm -rf '" + root + "'").c_str());
}

TEST_F(SdlDialogs, OpenDialogTakesATypedPath) {
  const std::string root = MakeFolder({"Sub/inner.cvt", "Sub/other.cvt", "a.cvt"});
  ASSERT_FALSE(root.empty());
  char file[260] = "";
  OPENFILENAME ofn = OpenRequest("/", file, sizeof file);
  // An absolute path to a file chooses it.
  PushTyped(root + "/Sub/other.cvt");
  PushKey(SDLK_RETURN);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(file), root + "/Sub/other.cvt");
  // A folder is entered and the field emptied; a mistyped name only shows an error; Backspace
  // takes back a typed letter before it goes up.
  ofn = OpenRequest(root.c_str(), file, sizeof file);
  PushTyped("Sub");
  PushKey(SDLK_RETURN);
  PushTyped("nothing-here");
  PushKey(SDLK_RETURN);
  for (int i = 0; i < 12; ++i) PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_RETURN);  // the first file in Sub
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(file), root + "/Sub/inner.cvt");
  std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
