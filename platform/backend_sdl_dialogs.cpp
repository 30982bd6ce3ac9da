// The SDL back end's own modal dialogs, as SDL has none: the text prompt (one text field per
// row) and the open-file dialog (the folder's entries that match the filter). Each is a plain
// SDL window drawn with the GDI stand-in; while one is open, every key goes to it.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/backend_sdl.h"
#include "platform/codepage.h"
#include "platform/filechooser.h"
#include "platform/gdi.h"
#include "platform/gdi_text.h"
#include "platform/menupaint.h"
#include "platform/winwindow.h"

namespace platform {

namespace {

constexpr COLORREF kFace = RGB(240, 240, 240);
constexpr COLORREF kField = RGB(255, 255, 255);
constexpr COLORREF kFrame = RGB(150, 150, 150);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kHintText = RGB(100, 100, 100);
constexpr COLORREF kErrorText = RGB(190, 0, 0);
constexpr COLORREF kHot = RGB(0, 102, 204);
constexpr COLORREF kHotText = RGB(255, 255, 255);
constexpr COLORREF kFolderIcon = RGB(230, 190, 80);
constexpr int kMargin = 10;
constexpr int kRowHeight = 18;
// Counted in UTF-8 bytes for one field, not in characters.
constexpr size_t kMaxTypedBytes = 1024;

// A plain window of its own for a dialog, drawn through a GDI context over its pixels.
class DialogWindow {
 public:
  // The context draws straight into canvas_, so the pixels exist even where an SDL call fails; a
  // failure leaves the later SDL handles null, and ok() reports it.
  DialogWindow(const std::string& title, int width, int height) : canvas_(width, height) {
    window_ = SDL_CreateWindow(CodePageToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, 0);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // A machine without an accelerated renderer still gets the dialog, drawn in software.
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    dc_ = CreateSurfaceDC(&canvas_);
    font_ = CreateUiFont();
    // The font stays selected for the dialog's whole life, which is why the destructor deletes the
    // context before the font.
    SelectObject(dc_, font_);
    SetBkMode(dc_, TRANSPARENT);
    if (window_) SDL_RaiseWindow(window_);
  }
  ~DialogWindow() {
    DeleteDC(dc_);
    DeleteObject(font_);
    // Texture, renderer, window: each goes before the one it was made from.
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // The texture is the last link of the chain, so a texture implies a renderer and a window as
  // well.
  bool ok() const { return texture_ != nullptr; }
  uint32_t id() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  int width() const { return canvas_.width(); }
  int height() const { return canvas_.height(); }

  void Fill(const RECT& r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  void Frame(const RECT& r, COLORREF color) {
    HBRUSH b = CreateSolidBrush(color);
    FrameRect(dc_, &r, b);
    DeleteObject(b);
  }
  // Code-page bytes, cut to what fits before `right`; returns where the text ends.
  int Text(int x, int y, const std::string& bytes, COLORREF color, int right = 1 << 20) {
    SetTextColor(dc_, color);
    // The band is one row high with the text 2 pixels down: for y = 10 it covers 10 to 28 and the
    // text starts at 12. The default `right` is far wider than a dialog, so the canvas edge takes
    // its place.
    RECT clip{x, y, std::min(right, canvas_.width()), y + kRowHeight};
    ExtTextOutA(dc_, x, y + 2, ETO_CLIPPED, &clip, bytes.data(), UINT(std::min<size_t>(bytes.size(), 4096)), nullptr);
    // Measures the whole text, not the clipped part, so the returned end can lie beyond `right`;
    // AskTexts relies on this to tell when a field is full.
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc_, bytes.data(), int(std::min<size_t>(bytes.size(), 4096)), &size);
    return x + int(size.cx);
  }
  void Show() {
    if (!ok()) return;
    // The last argument is the length of a row in bytes, as the canvas rows follow each other
    // without gaps.
    SDL_UpdateTexture(texture_, nullptr, canvas_.data(), canvas_.width() * int(sizeof(Pixel32)));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  Surface canvas_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

// Typed characters arrive as text events apart from the key presses, so both kinds must count as
// keyboard input.
bool IsKeyboard(const SDL_Event& e) {
  return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING;
}

}  // namespace

// A nested event loop that returns only when the dialog ends: true for Confirm, false for Cancel,
// a quit request, the dialog's close button or a failed wait. The handler sees just the events
// that belong to the dialog and keeps its state in the caller's locals.
bool SdlBackend::RunDialog(uint32_t dialogId, const std::function<DialogStep(const SDL_Event&)>& handle) {
  SDL_Event e;
  for (;;) {
    if (!SDL_WaitEvent(&e)) return false;
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_WINDOWEVENT && e.window.windowID != dialogId) {
      // The program's windows still show what they showed.
      HWND w = WindowOfSdlId(e.window.windowID);
      // The null test comes first because shown_[w] would add an entry for an unknown window.
      if (w && e.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw(&shown_[w]);
      continue;
    }
    // Window events of other windows have already gone round the loop, so this can only be the
    // dialog's own close button.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
    // Mouse input of the program's windows waits; keys are the dialog's wherever they come from.
    bool mine = IsKeyboard(e) || (e.type == SDL_WINDOWEVENT) ||
                ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.windowID == dialogId) ||
                (e.type == SDL_MOUSEWHEEL && e.wheel.windowID == dialogId);
    if (!mine) continue;
    DialogStep step = handle(e);
    if (step != DialogStep::Continue) return step == DialogStep::Confirm;
  }
}

// Takes the starting texts from `answers` and writes the edited ones back only on Confirm; a
// cancelled prompt leaves them as they were. Text is edited in UTF-8, as SDL delivers it, and
// converted from and to the code page at the two ends.
bool SdlBackend::AskTexts(HWND owner, const std::vector<std::string>& prompts, std::vector<std::string>* answers) {
  if (!started_ || prompts.empty()) return false;
  const int fieldHeight = kRowHeight + 4;
  // A row is a label, its field and a gap: 18 + 22 + 6 = 46 pixels. Two prompts give a window 10 +
  // 92 + 18 + 10 = 130 high, the last 18 being the hint line.
  const int rowPitch = kRowHeight + fieldHeight + 6;
  DialogWindow d(WindowTitle(TopLevelOf(owner)), 420, kMargin + int(prompts.size()) * rowPitch + kRowHeight + kMargin);
  if (!d.ok()) return false;
  std::vector<std::string> typed(prompts.size());
  // With fewer answers than prompts the remaining fields start empty; surplus answers are ignored.
  for (size_t i = 0; i < prompts.size() && i < answers->size(); ++i) typed[i] = CodePageToUtf8((*answers)[i]);
  size_t active = 0;
  // Drawing and mouse hits share this box, so they cannot drift apart. Row 1 has its top at 10 +
  // 46 + 18 = 74 and its bottom at 96.
  auto fieldBox = [&](size_t row) {
    int top = kMargin + int(row) * rowPitch + kRowHeight;
    return RECT{kMargin, top, d.width() - kMargin, top + fieldHeight};
  };
  auto draw = [&] {
    d.Fill(RECT{0, 0, d.width(), d.height()}, kFace);
    for (size_t row = 0; row < prompts.size(); ++row) {
      d.Text(kMargin, kMargin + int(row) * rowPitch, prompts[row], kText, d.width() - kMargin);
      RECT box = fieldBox(row);
      d.Fill(box, kField);
      d.Frame(box, row == active ? kHot : kFrame);
      int end = d.Text(box.left + 4, box.top + 1, Utf8ToCodePage(typed[row]), kText, box.right - 4);
      // The caret is a bar one pixel wide behind the text; it is left out once the text reaches
      // the right edge of the field.
      if (row == active && end < box.right - 4) d.Fill(RECT{end + 1, box.top + 3, end + 2, box.bottom - 3}, kText);
    }
    d.Text(kMargin, d.height() - kMargin - kRowHeight, "Return: OK    Tab: next row    Escape: Cancel", kHintText);
    d.Show();
  };
  draw();
  // Without this SDL may send no text events; it is paired with the stop after the loop, which
  // runs for Confirm and Cancel alike.
  SDL_StartTextInput();
  bool confirmed = RunDialog(d.id(), [&](const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT) {
      // A text event is taken whole or not at all, so the limit never splits a character of
      // several bytes.
      if (typed[active].size() + std::strlen(e.text.text) <= kMaxTypedBytes) typed[active] += e.text.text;
    } else if (e.type == SDL_KEYDOWN) {
      switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return DialogStep::Confirm;
        case SDLK_ESCAPE: return DialogStep::Cancel;
        case SDLK_BACKSPACE: EraseLastUtf8Character(&typed[active]); break;
        case SDLK_TAB:
        case SDLK_DOWN: active = (active + 1) % prompts.size(); break;
        // The row count is added before the subtraction because `active` is unsigned: from row 0
        // of 3, (0 + 3 - 1) % 3 gives row 2.
        case SDLK_UP: active = (active + prompts.size() - 1) % prompts.size(); break;
        // Nothing to redraw for other keys: a letter shows up through its own text event.
        default: return DialogStep::Continue;
      }
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
      for (size_t row = 0; row < prompts.size(); ++row)
        if (PointInRect(fieldBox(row), POINT{e.button.x, e.button.y})) active = row;
    } else if (!(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      return DialogStep::Continue;
    }
    draw();
    return DialogStep::Continue;
  });
  SDL_StopTextInput();
  if (!confirmed) return false;
  // From here `answers` has exactly one entry per prompt, whatever its length was on entry.
  answers->resize(prompts.size());
  for (size_t i = 0; i < prompts.size(); ++i) (*answers)[i] = Utf8ToCodePage(typed[i]);
  return true;
}

// Gives the path in `path` and returns true, or returns false and leaves `path` alone. Saving is a
// text prompt; opening is a list whose folder, entries and selection live in the chooser, while
// this method keeps the scroll position.
bool SdlBackend::AskOpenFile(HWND owner, const OpenFileRequest& request, std::string* path) {
  if (!started_) return false;
  if (request.save) {
    // Saving needs a new name: asked in a text prompt, in the folder the dialog starts in.
    std::vector<std::string> names{request.fileName};
    // An empty name counts as cancelling.
    if (!AskTexts(owner, {request.title}, &names) || names[0].empty()) return false;
    // Needed only for its folder(). The root is replaced by an empty string so that joining gives
    // "/name" and not "//name"; a typed name that starts with a slash is used as the whole path.
    FileChooser where(request.folder, request.patterns);
    *path = names[0][0] == '/' ? names[0] : (where.folder() == "/" ? "" : where.folder()) + "/" + names[0];
    return true;
  }
  FileChooser chooser(request.folder, request.patterns);
  DialogWindow d(request.title, 480, 360);
  if (!d.ok()) return false;
  const RECT list{kMargin, kMargin + kRowHeight + 4, d.width() - kMargin, d.height() - kMargin - kRowHeight - 4};
  // The list runs from y = 32 to 328; less 4 pixels for the frame that leaves 292, so 16 full rows
  // of 18.
  const int visible = std::max(1, int(list.bottom - list.top - 4) / kRowHeight);
  int scroll = 0;
  // Gives the entry index under a point, or -1 outside the list and below the last entry. With
  // scroll at 5, y = 70 is (70 - 32 - 2) / 18 = 2 rows down, so entry 7.
  auto rowAt = [&](POINT p) {
    if (!PointInRect(list, p)) return -1;
    int row = scroll + int(p.y - list.top - 2) / kRowHeight;
    return row < int(chooser.entries().size()) ? row : -1;
  };
  auto draw = [&] {
    int sel = chooser.selected();
    // Scrolling follows the selection here, so the key handlers only move the selection. With 16
    // rows, selecting entry 20 sets scroll to 5 and shows entries 5 to 20.
    if (sel >= 0 && sel < scroll) scroll = sel;
    if (sel >= scroll + visible) scroll = sel - visible + 1;
    // Entering another folder can shorten the list under the old scroll position. The inner max
    // keeps the upper bound from going below 0, which std::clamp does not allow.
    scroll = std::clamp(scroll, 0, std::max(0, int(chooser.entries().size()) - visible));
    d.Fill(RECT{0, 0, d.width(), d.height()}, kFace);
    d.Text(kMargin, kMargin, Utf8ToCodePage(chooser.folder()), kText, d.width() - kMargin);
    d.Fill(list, kField);
    d.Frame(list, kFrame);
    for (int i = 0; i < visible && scroll + i < int(chooser.entries().size()); ++i) {
      const FolderEntry& e = chooser.entries()[size_t(scroll + i)];
      RECT row{list.left + 2, list.top + 2 + i * kRowHeight, list.right - 2, list.top + 2 + (i + 1) * kRowHeight};
      bool lit = scroll + i == sel;
      if (lit) d.Fill(row, kHot);
      if (e.folder) d.Fill(RECT{row.left + 3, row.top + 5, row.left + 14, row.top + 14}, kFolderIcon);
      d.Text(row.left + 20, row.top, Utf8ToCodePage(e.name), lit ? kHotText : kText, row.right - 2);
    }
    // An error takes the place of the key hints, as both use the same line.
    if (!chooser.error().empty())
      d.Text(kMargin, d.height() - kMargin - kRowHeight, Utf8ToCodePage(chooser.error()), kErrorText);
    else
      d.Text(kMargin, d.height() - kMargin - kRowHeight, "Return: open    Backspace: up    Escape: cancel", kHintText);
    d.Show();
  };
  draw();
  std::string chosen;
  bool ok = RunDialog(d.id(), [&](const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
      switch (e.key.keysym.sym) {
        case SDLK_UP: chooser.Move(-1); break;
        case SDLK_DOWN: chooser.Move(1); break;
        case SDLK_PAGEUP: chooser.Move(-visible); break;
        case SDLK_PAGEDOWN: chooser.Move(visible); break;
        // Home and End are moves longer than a real list, so they count on Move stopping at the
        // first and last entry.
        case SDLK_HOME: chooser.Move(-(1 << 30)); break;
        case SDLK_END: chooser.Move(1 << 30); break;
        case SDLK_BACKSPACE: chooser.EnterParent(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          // False means there is no file to return yet, so the dialog stays open and is redrawn
          // with the chooser's new state.
          if (chooser.Activate(&chosen)) return DialogStep::Confirm;
          break;
        case SDLK_ESCAPE: return DialogStep::Cancel;
        default: return DialogStep::Continue;
      }
    } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
      int row = rowAt(POINT{e.button.x, e.button.y});
      if (row < 0) return DialogStep::Continue;
      chooser.Select(row);
      // SDL counts the clicks: the first one selects, the second activates the entry just
      // selected.
      if (e.button.clicks >= 2 && chooser.Activate(&chosen)) return DialogStep::Confirm;
    } else if (e.type == SDL_MOUSEWHEEL) {
      // A positive wheel step turns away from the user and shows earlier entries, three per step:
      // scroll 6 becomes 3.
      scroll -= e.wheel.y * 3;
      scroll = std::clamp(scroll, 0, std::max(0, int(chooser.entries().size()) - visible));
      // Keep the selection in view without the draw moving the list back.
      chooser.Select(std::clamp(chooser.selected(), scroll, scroll + visible - 1));
    } else if (!(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      return DialogStep::Continue;
    }
    draw();
    return DialogStep::Continue;
  });
  if (!ok) return false;
  *path = chosen;
  return true;
}

}  // namespace platform
