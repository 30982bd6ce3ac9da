// The SDL back end's own modal dialogs, as SDL has none: the text prompt (one text field per
// row) and the open-file dialog (the folder's entries that match the filter, a scroll bar, and a
// field to type a path into). Each is a plain SDL window drawn with the GDI stand-in; while one is
// open, every key goes to it. The title's texts are in its code page; file names are drawn as
// the file system has them, in UTF-8.

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/backends/sdl/backend_sdl.h"
#include "platform/codepage.h"
#include "platform/win/filechooser.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_text.h"
#include "platform/win/menupaint.h"
#include "platform/win/winwindow.h"
#include "platform/win/uicolours.h"

namespace platform {

namespace {

// Runs modal dialogs in a nested event loop and gives their result back as a bool. Both dialogs
// build a DialogWindow, keep their state in local variables, draw once, then hand RunDialog a
// callback that changes this state, redraws and returns a DialogStep. Drawing goes through a GDI
// context into a memory surface, which Show copies to an SDL texture and presents. Typed text is
// held in UTF-8 while it is edited. The caller's output is written after a confirm, so a cancelled
// dialog leaves it as it was.
constexpr COLORREF kField = RGB(255, 255, 255);
constexpr COLORREF kHintText = RGB(100, 100, 100);
constexpr COLORREF kErrorText = RGB(190, 0, 0);
constexpr COLORREF kFolderIcon = RGB(230, 190, 80);
constexpr COLORREF kTrack = RGB(225, 225, 225);
constexpr COLORREF kThumb = RGB(170, 170, 170);
constexpr int kMargin = 10;
constexpr int kRowHeight = 18;
constexpr int kFieldHeight = kRowHeight + 4;
constexpr int kScrollBarWidth = 14;
// Input that would take a field past this many bytes is dropped as a whole event, so the limit
// itself cannot cut a UTF-8 character in half.
constexpr size_t kMaxTypedBytes = 1024;
constexpr int kWheelRows = 3;

// A plain window of its own for a dialog, drawn through a GDI context over its pixels.
class DialogWindow {
 public:
  // The window, renderer and texture are made in a chain, where a step runs if the one before it
  // succeeded. The GDI objects are made regardless of that chain, so the destructor can delete
  // them without a test. Callers must check ok() before they use the dialog.
  DialogWindow(const std::string& title, int width, int height) : canvas_(width, height) {
    window_ = SDL_CreateWindow(CodePageToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, 0);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // The first attempt leaves the choice of driver to SDL; the software renderer is the fallback
    // when that attempt gives none.
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
    dc_ = CreateSurfaceDC(&canvas_);
    font_ = CreateUiFont();
    SelectObject(dc_, font_);
    SetBkMode(dc_, TRANSPARENT);
    if (window_) SDL_RaiseWindow(window_);
  }
  // The order matters: the context goes before the font that is still selected into it, and the
  // texture before the renderer, because SDL_DestroyRenderer frees the textures that belong to it.
  ~DialogWindow() {
    DeleteDC(dc_);
    DeleteObject(font_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  // The object owns raw handles, so a copy would destroy them a second time.
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // The texture is the last link of the chain, so a non-null one proves that the window and
  // renderer exist too.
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
    RECT clip{x, y, std::min(right, canvas_.width()), y + kRowHeight};
    ExtTextOutA(dc_, x, y + 2, ETO_CLIPPED, &clip, bytes.data(), UINT(std::min<size_t>(bytes.size(), 4096)), nullptr);
    SIZE size{0, 0};
    // The whole text is measured, not the clipped part, so the returned end can lie past `right`.
    // The fields rely on this to tell when there is no room for the caret.
    GetTextExtentPoint32A(dc_, bytes.data(), int(std::min<size_t>(bytes.size(), 4096)), &size);
    return x + int(size.cx);
  }
  // The same for UTF-8 (file names, system messages).
  int TextUtf8(int x, int y, const std::string& utf8, COLORREF color, int right = 1 << 20) {
    SetTextColor(dc_, color);
    RECT clip{x, y, std::min(right, canvas_.width()), y + kRowHeight};
    std::string_view shown(utf8.data(), std::min<size_t>(utf8.size(), 4096));
    TextOutUtf8(dc_, x, y + 2, ETO_CLIPPED, &clip, shown);
    SIZE size{0, 0};
    GetTextExtentUtf8(dc_, shown, &size);
    return x + int(size.cx);
  }
  const Surface& canvas() const { return canvas_; }
  void Show() {
    if (!ok()) return;
    // The pitch is in bytes, not pixels. SDL's RGB888 format stores a pixel in four bytes, so the
    // surface's 32-bit rows can be handed over without conversion.
    SDL_UpdateTexture(texture_, nullptr, canvas_.data(), canvas_.width() * int(sizeof(Pixel32)));
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  // The context draws straight into this surface, so the surface has to outlive it; members are
  // destroyed after the destructor's body, which deletes the context.
  Surface canvas_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

// SDL_TEXTEDITING reports text still being composed. It passes as keyboard input, but both
// callbacks ignore it and take the finished text from SDL_TEXTINPUT.
bool IsKeyboard(const SDL_Event& e) {
  return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING;
}

}  // namespace

// Blocks until the callback returns something other than Continue. True means Confirm alone;
// Cancel, a quit request, closing the dialog's window and a failed wait all give false.
bool SdlBackend::RunDialog(uint32_t dialogId, const std::function<DialogStep(const SDL_Event&)>& handle) {
  SDL_Event e;
  for (;;) {
    if (!SDL_WaitEvent(&e)) return false;
    if (e.type == SDL_QUIT) return false;
    if (e.type == SDL_WINDOWEVENT && e.window.windowID != dialogId) {
      // The program's windows still show what they showed.
      HWND w = WindowOfSdlId(e.window.windowID);
      if (w && e.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw(&shown_[w]);
      continue;
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
    // Mouse input of the program's windows waits; keys are the dialog's wherever they come from.
    bool mine = IsKeyboard(e) || (e.type == SDL_WINDOWEVENT) ||
                ((e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) && e.button.windowID == dialogId) ||
                (e.type == SDL_MOUSEMOTION && e.motion.windowID == dialogId) ||
                (e.type == SDL_MOUSEWHEEL && e.wheel.windowID == dialogId);
    // SDL_WaitEvent has already taken the event off the queue, and it is not put back. The
    // window-event test above needs no id, since events of other windows were dealt with earlier
    // in the loop.
    if (!mine) continue;
    DialogStep step = handle(e);
    if (step != DialogStep::Continue) return step == DialogStep::Confirm;
  }
}

bool SdlBackend::AskTexts(HWND owner, const std::vector<std::string>& prompts, std::vector<std::string>* answers) {
  if (!started_ || prompts.empty()) return false;
  const int fieldHeight = kRowHeight + 4;
  // A row is a prompt line, its field and a gap: 18 + 22 + 6 = 46 pixels. Two prompts make the
  // window 10 + 92 + 18 + 10 = 130 pixels high, and the second field starts at 10 + 46 + 18 = 74.
  const int rowPitch = kRowHeight + fieldHeight + 6;
  DialogWindow d(WindowTitle(TopLevelOf(owner)), 420, kMargin + int(prompts.size()) * rowPitch + kRowHeight + kMargin);
  if (!d.ok()) return false;
  std::vector<std::string> typed(prompts.size());
  // The answers passed in are the fields' starting texts. There may be fewer of them than prompts;
  // the remaining fields start empty.
  for (size_t i = 0; i < prompts.size() && i < answers->size(); ++i) typed[i] = CodePageToUtf8((*answers)[i]);
  size_t active = 0;
  // Used for drawing and for mouse hits alike, so a click finds the field where it was drawn.
  auto fieldBox = [&](size_t row) {
    int top = kMargin + int(row) * rowPitch + kRowHeight;
    return RECT{kMargin, top, d.width() - kMargin, top + fieldHeight};
  };
  auto draw = [&] {
    d.Fill(RECT{0, 0, d.width(), d.height()}, kUiFace);
    for (size_t row = 0; row < prompts.size(); ++row) {
      d.Text(kMargin, kMargin + int(row) * rowPitch, prompts[row], kUiText, d.width() - kMargin);
      RECT box = fieldBox(row);
      d.Fill(box, kField);
      d.Frame(box, row == active ? kUiHot : kUiFrame);
      int end = d.Text(box.left + 4, box.top + 1, Utf8ToCodePage(typed[row]), kUiText, box.right - 4);
      // The caret is a bar one pixel wide after the text. It is left out once the text reaches the
      // clip edge, as it would otherwise land on or beyond the frame.
      if (row == active && end < box.right - 4) d.Fill(RECT{end + 1, box.top + 3, end + 2, box.bottom - 3}, kUiText);
    }
    d.Text(kMargin, d.height() - kMargin - kRowHeight, "Return: OK    Tab: next row    Escape: Cancel", kHintText);
    d.Show();
    lastDialog_ = d.canvas();
  };
  // The first draw has to come before the loop, which does nothing until an event arrives.
  draw();
  SDL_StartTextInput();
  bool confirmed = RunDialog(d.id(), [&](const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT) {
      if (typed[active].size() + std::strlen(e.text.text) <= kMaxTypedBytes) typed[active] += e.text.text;
    } else if (e.type == SDL_KEYDOWN) {
      switch (e.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return DialogStep::Confirm;
        case SDLK_ESCAPE: return DialogStep::Cancel;
        case SDLK_BACKSPACE: EraseLastUtf8Character(&typed[active]); break;
        case SDLK_TAB:
        case SDLK_DOWN: active = (active + 1) % prompts.size(); break;
        // The count is added before the subtraction because `active` is unsigned. With three rows,
        // going up from row 0 gives (0 + 3 - 1) % 3 = 2, the last one.
        case SDLK_UP: active = (active + prompts.size() - 1) % prompts.size(); break;
        // Letter keys end up here too; their text comes separately as SDL_TEXTINPUT, so nothing
        // has changed that needs a redraw.
        default: return DialogStep::Continue;
      }
    } else if (e.type == SDL_MOUSEBUTTONDOWN) {
      for (size_t row = 0; row < prompts.size(); ++row)
        if (PointInRect(fieldBox(row), POINT{e.button.x, e.button.y})) active = row;
    } else if (!(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      // An exposed event is the one that falls through to the draw below with no state changed;
      // other unhandled events skip it.
      return DialogStep::Continue;
    }
    draw();
    return DialogStep::Continue;
  });
  // Runs before the result is looked at, so text input is switched off after a cancel as well.
  SDL_StopTextInput();
  if (!confirmed) return false;
  answers->resize(prompts.size());
  for (size_t i = 0; i < prompts.size(); ++i) (*answers)[i] = Utf8ToCodePage(typed[i]);
  return true;
}

bool SdlBackend::AskOpenFile(HWND owner, const OpenFileRequest& request, std::string* path) {
  if (!started_) return false;
  if (request.save) {
    // Saving needs a new name: asked in a text prompt, in the folder the dialog starts in.
    std::vector<std::string> names{request.fileName};
    // The request's title serves as the prompt above the field. A cancelled prompt and an empty
    // name both return false with `path` untouched.
    if (!AskTexts(owner, {request.title}, &names) || names[0].empty()) return false;
    // A name that begins with a slash is used as a full path. Otherwise it is joined to the
    // folder: "/home/x" and "a.txt" give "/home/x/a.txt", while the root folder counts as empty,
    // so the result is "/a.txt" and not "//a.txt".
    FileChooser where(request.folder, request.patterns);
    *path = names[0][0] == '/' ? names[0] : (where.folder() == "/" ? "" : where.folder()) + "/" + names[0];
    return true;
  }
  FileChooser chooser(request.folder, request.patterns);
  DialogWindow d(request.title, 520, 400);
  if (!d.ok()) return false;
  // From the top: the folder, the list with its scroll bar, the path field, the hint line.
  const RECT hintLine{kMargin, d.height() - kMargin - kRowHeight, d.width() - kMargin, d.height() - kMargin};
  const RECT field{kMargin + 70, hintLine.top - 6 - kFieldHeight, d.width() - kMargin, hintLine.top - 6};
  const RECT list{kMargin, kMargin + kRowHeight + 4, d.width() - kMargin, field.top - 6};
  // The bar lies inside the list's rectangle, so hit tests must tell the two apart: rowAt leaves
  // out the bar's columns, and the mouse handler tests the bar first.
  const RECT bar{list.right - 1 - kScrollBarWidth, list.top + 1, list.right - 1, list.bottom - 1};
  const int trackLength = int(bar.bottom - bar.top);
  // With a window 400 pixels high the list runs from 32 to 338, which leaves 302 pixels inside its
  // border, or 16 full rows of 18. At least one row is assumed, so paging always moves.
  const int visible = std::max(1, int(list.bottom - list.top - 4) / kRowHeight);
  int scroll = 0;
  std::string typed;           // UTF-8, as the file system names things
  int dragFrom = -1;           // while the thumb is dragged: where in it the mouse took it
  auto total = [&] { return int(chooser.entries().size()); };
  // With 40 entries and 16 visible rows the last allowed first row is 24. A list shorter than the
  // window stays at 0, since the inner max keeps the upper bound from going negative.
  auto clampScroll = [&] { scroll = std::clamp(scroll, 0, std::max(0, total() - visible)); };
  auto thumb = [&] { return ThumbFor(total(), visible, scroll, trackLength); };
  // After the list moved by its bar or the wheel: the selection stays in view, the draw does not
  // move the list back.
  auto scrolled = [&] {
    clampScroll();
    // Without this, draw would scroll back to the old selection. With row 3 selected, a scroll to
    // first row 6 moves the selection to row 6.
    chooser.Select(std::clamp(chooser.selected(), scroll, scroll + visible - 1));
  };
  auto rowAt = [&](POINT p) {
    if (!PointInRect(list, p) || p.x >= bar.left) return -1;
    // The 2 matches the inset at which draw places the first row. With the list's top at 32, a
    // click at y = 70 gives (70 - 32 - 2) / 18 = 2, the third row shown.
    int row = scroll + int(p.y - list.top - 2) / kRowHeight;
    return row < total() ? row : -1;
  };
  auto draw = [&] {
    int sel = chooser.selected();
    // The view follows the selection after keyboard moves. With 16 visible rows and the view at 0,
    // selecting row 20 sets the first row to 20 - 16 + 1 = 5, so row 20 becomes the last one
    // shown.
    if (sel >= 0 && sel < scroll) scroll = sel;
    if (sel >= scroll + visible) scroll = sel - visible + 1;
    clampScroll();
    d.Fill(RECT{0, 0, d.width(), d.height()}, kUiFace);
    d.TextUtf8(kMargin, kMargin, chooser.folder(), kUiText, d.width() - kMargin);
    d.Fill(list, kField);
    d.Frame(list, kUiFrame);
    for (int i = 0; i < visible && scroll + i < total(); ++i) {
      const FolderEntry& e = chooser.entries()[size_t(scroll + i)];
      RECT row{list.left + 2, list.top + 2 + i * kRowHeight, bar.left - 1, list.top + 2 + (i + 1) * kRowHeight};
      bool lit = scroll + i == sel;
      if (lit) d.Fill(row, kUiHot);
      if (e.folder) d.Fill(RECT{row.left + 3, row.top + 5, row.left + 14, row.top + 14}, kFolderIcon);
      d.TextUtf8(row.left + 20, row.top, e.name, lit ? kUiHotText : kUiText, row.right - 2);
    }
    d.Fill(bar, kTrack);
    ScrollTHUMB t = thumb();
    d.Fill(RECT{bar.left + 2, bar.top + t.offset, bar.right - 2, bar.top + t.offset + t.length}, kThumb);
    d.Text(kMargin, field.top + 2, "File name:", kUiText);
    d.Fill(field, kField);
    d.Frame(field, kUiHot);
    int end = d.TextUtf8(field.left + 4, field.top + 1, typed, kUiText, field.right - 4);
    if (end < field.right - 4) d.Fill(RECT{end + 1, field.top + 3, end + 2, field.bottom - 3}, kUiText);
    // An error takes the place of the key hints and is shown for as long as the chooser reports
    // one.
    if (!chooser.error().empty())
      d.TextUtf8(hintLine.left, hintLine.top, chooser.error(), kErrorText, hintLine.right);
    else
      d.Text(hintLine.left, hintLine.top, "Return: open    Backspace: up    Escape: cancel    or type a path", kHintText,
             hintLine.right);
    d.Show();
    lastDialog_ = d.canvas();
  };
  draw();
  std::string chosen;
  SDL_StartTextInput();
  bool ok = RunDialog(d.id(), [&](const SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT) {
      if (typed.size() + std::strlen(e.text.text) <= kMaxTypedBytes) typed += e.text.text;
    } else if (e.type == SDL_KEYDOWN) {
      switch (e.key.keysym.sym) {
        case SDLK_UP: chooser.Move(-1); break;
        case SDLK_DOWN: chooser.Move(1); break;
        case SDLK_PAGEUP: chooser.Move(-visible); break;
        case SDLK_PAGEDOWN: chooser.Move(visible); break;
        // Home and End are relative moves with a step far larger than a real list. Half of int's
        // range leaves room to add a row index without overflow.
        case SDLK_HOME: chooser.Move(-(1 << 30)); break;
        case SDLK_END: chooser.Move(1 << 30); break;
        case SDLK_BACKSPACE:
          // The field's while it holds text, else the way up.
          if (!typed.empty()) EraseLastUtf8Character(&typed);
          else chooser.EnterParent();
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (!typed.empty()) {
            if (chooser.OpenTyped(typed, &chosen)) return DialogStep::Confirm;
            // A failed OpenTyped without an error means the text led to a folder, so the field is
            // emptied for the next name. With an error the text stays, ready to be corrected.
            if (chooser.error().empty()) typed.clear();  // a folder, now shown
          } else if (chooser.Activate(&chosen)) {
            return DialogStep::Confirm;
          }
          break;
        case SDLK_ESCAPE: return DialogStep::Cancel;
        default: return DialogStep::Continue;
      }
    } else if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
      const POINT p{e.button.x, e.button.y};
      if (PointInRect(bar, p)) {
        ScrollTHUMB t = thumb();
        int at = int(p.y - bar.top);
        // A click above or below the thumb moves one page. A click on it starts a drag and
        // remembers the grip: with the thumb at 40 and the mouse at 50, dragFrom is 10.
        if (at < t.offset) scroll -= visible;
        else if (at >= t.offset + t.length) scroll += visible;
        else dragFrom = at - t.offset;
        scrolled();
      } else {
        int row = rowAt(p);
        if (row < 0) return DialogStep::Continue;
        chooser.Select(row);
        // The row is selected first, so Activate works on the one under the pointer. When it gives
        // no file, the dialog stays open and is redrawn.
        if (e.button.clicks >= 2 && chooser.Activate(&chosen)) return DialogStep::Confirm;
      }
    } else if (e.type == SDL_MOUSEMOTION && dragFrom >= 0) {
      // Subtracting the grip keeps the thumb from jumping to the pointer: with a grip of 10, a
      // mouse at 75 on the track asks for a thumb top of 65.
      scroll = FirstRowForThumb(total(), visible, int(e.motion.y - bar.top) - dragFrom, trackLength);
      scrolled();
    } else if (e.type == SDL_MOUSEBUTTONUP && dragFrom >= 0) {
      dragFrom = -1;
      // No redraw is needed, as the last motion event already drew the final position.
      return DialogStep::Continue;
    } else if (e.type == SDL_MOUSEWHEEL) {
      // SDL reports a turn away from the user as positive, which must lower the first row; one
      // notch moves three rows.
      scroll -= e.wheel.y * kWheelRows;
      scrolled();
    } else if (!(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)) {
      return DialogStep::Continue;
    }
    draw();
    return DialogStep::Continue;
  });
  // As in AskTexts, text input ends before the result is tested, so both outcomes switch it off.
  SDL_StopTextInput();
  if (!ok) return false;
  *path = chosen;
  return true;
}

}  // namespace platform
