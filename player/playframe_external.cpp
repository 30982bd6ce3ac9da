// External programs, web addresses and printing.

#include <algorithm>
#include <cstdio>

#include "model/corvanedoc.h"
#include "model/settings.h"
#include "model/textutil.h"
#include "model/uistring.h"
#include "platform/asciicase.h"
#include "platform/associations.h"
#include "platform/files.h"
#include "platform/gdi/gdi.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "player/external.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "shapes/drawobj.h"
#include "shapes/picture_host.h"
#include "text/text_layout.h"
#include "text/text_objects.h"

namespace {

// The limit is counted in bytes. ExecuteProgram cuts its text there, at a character boundary.
constexpr size_t kProgramTextLimit = 256;
constexpr unsigned kTextNoDefaultPrinter = 4154;
constexpr const char* kFailedToStartPrinting = "Failed to start print job.";
constexpr int32_t kClassText = 320;

// Input, timed links and freeing off and the script-running flag on while a program runs; all
// four back as they were afterwards.
class WaitingForProgram {
 public:
  // The old values are saved, not assumed to be 1, so an inner wait that starts while an outer one
  // holds the flags off leaves them off when it ends. A null window makes both constructor and
  // destructor do nothing.
  explicit WaitingForProgram(PlayFRAME* f) : f_(f) {
    if (!f_) return;
    input_ = f_->input.on;
    timed_ = f_->actions.timedLinksOn;
    freeing_ = f_->nodes.freeingOn;
    running_ = f_->script.running;
    f_->input.on = 0;
    f_->actions.timedLinksOn = 0;
    f_->nodes.freeingOn = 0;
    f_->script.running = true;
  }
  ~WaitingForProgram() {
    if (!f_) return;
    f_->input.on = input_;
    f_->actions.timedLinksOn = timed_;
    f_->nodes.freeingOn = freeing_;
    f_->script.running = running_;
  }
  WaitingForProgram(const WaitingForProgram&) = delete;
  WaitingForProgram& operator=(const WaitingForProgram&) = delete;

 private:
  PlayFRAME* f_;
  int32_t input_ = 1, timed_ = 1, freeing_ = 1;
  bool running_ = false;
};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::string_view p(prefix);
  return text.size() >= p.size() && platform::AsciiEqualNoCase(std::string_view(text).substr(0, p.size()), p);
}

// The registered command of a file type: its open command, else its play command.
bool RegisteredCommand(const std::string& type, std::string* command) {
  // The play command is asked for only when the open query fails. A command that is found can
  // still be empty, which the caller tests for.
  return platform::QueryClassValue(type + "\\shell\\open\\command", command) ||
         platform::QueryClassValue(type + "\\shell\\play\\command", command);
}

// A file argument that a program cannot take for an option.
std::string AsFileArgument(std::string path) {
  // For example "-a.txt" becomes "./-a.txt", which names the same file in the current folder.
  if (!path.empty() && path[0] == '-') path.insert(0, "./");
  return path;
}

// Gives 1 when the program was started, 0 when the list is empty, the program cannot be resolved
// or the start fails. Element 0 is the program, and each further element reaches it as one
// argument, so spaces in a file name need no quoting.
int RunArgv(std::vector<std::string> argv, int wait, PlayFRAME* window) {
  if (argv.empty()) return 0;
  argv[0] = platform::ResolveProgram(argv[0]);
  if (argv[0].empty()) return 0;
  if (!wait) return platform::StartArgv(argv, false) ? 1 : 0;
  // The guard must be a named local: it lives until the waiting start below has returned, and only
  // then are the window's flags put back.
  WaitingForProgram waiting(window);
  return platform::StartArgv(argv, true) ? 1 : 0;
}


}  // namespace

// Only the program is taken from the registered command; switches and placeholders after it are
// dropped and the file becomes the sole argument. With x.txt, the command "C:\A B\v.exe" /p "%1"
// gives C:\A B\v.exe and x.txt. An unquoted command is cut at its first space.
std::vector<std::string> SpliceRegisteredCommand(const std::string& command, const std::string& file) {
  std::string program;
  if (!command.empty() && command[0] == '"') {
    const size_t close = command.find('"', 1);
    // The text starts at index 1, so its length is close - 1: in "ab" with its quotes, close is 3
    // and 2 characters are taken. Without a closing quote the whole rest is the program.
    program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  return {program, file};
}

bool IsAcceptedWebAddress(const std::string& address) {
  if (address.empty() || address[0] == '-') return false;
  // Read as unsigned so that bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7F) return false;
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://") ||
         StartsWithNoCase(address, "mailto:");
}

int RunProgram(const std::string& commandLine, int show, int wait, PlayFRAME* window) {
  // WinExec reports success with a value above 31; lower values are error codes.
  if (!wait) return platform::WinExec(commandLine, show) >= 32 ? 1 : 0;
  WaitingForProgram waiting(window);
  return platform::CreateProcessAndWait(commandLine, show) ? 1 : 0;
}

int OpenWithAssociation(const std::string& file, int wait, PlayFRAME* window) {
  const size_t slash = file.find_last_of("\\/");
  const size_t dot = file.rfind('.');
  // A dot before the last slash belongs to a folder: in C:\a.b\readme the dot is at 4 and the
  // slash at 6, so the file has no extension and no association is looked up.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  std::string type, command;
  // The lookup takes two steps: the extension with its dot gives the type name, and that name
  // leads to the command.
  if (!platform::QueryClassValue(file.substr(dot), &type) || type.empty()) return 0;
  if (!RegisteredCommand(type, &command) || command.empty()) return 0;
  return RunArgv(SpliceRegisteredCommand(command, AsFileArgument(file)), wait, window);
}

void OpenUrlInBrowser(const std::string& address) {
  if (!IsAcceptedWebAddress(address)) {
    std::fprintf(stderr, "cvplayer: web address \"%s\" refused: only http, https and mailto addresses open\n",
                 address.c_str());
    return;
  }
  std::string type, command;
  if (!platform::QueryClassValue(".htm", &type) && !platform::QueryClassValue(".html", &type)) return;
  if (!platform::QueryClassValue(type + "\\shell\\open\\command", &command) || command.empty()) return;
  // The address goes to the program registered for web pages. Nothing waits for it, so no window
  // is passed and input stays on.
  RunArgv(SpliceRegisteredCommand(command, address), 0, nullptr);
}

// Makes up to three attempts and stops at the first that succeeds: the text as a command line, the
// same text below the title's main folder, then the text as a document opened by its file type.
// With `wait` set, a successful attempt returns only after the program has ended.
void PlayFRAME::ExecuteProgram(const std::string& programText, int32_t wait) {
  std::string text;
  for (size_t i = 0; i < programText.size();) {
    const size_t n = platform::CodePageCharLength(programText, i);
    // Whole characters only: with 255 bytes taken, a two-byte character would make 257, so the
    // loop ends there and no half character is left.
    if (text.size() + n > kProgramTextLimit) break;
    text.append(programText, i, n);
    i += n;
  }
  TrimSpaces(text, true, false, false);
  if (text.empty()) return;
  if (RunProgram(text, platform::SW_SHOWNORMAL, wait, this)) return;
  // Without a document or title script the folder is empty, which skips both attempts that use it.
  const std::string mainDir =
      title.document && title.document->titleScript ? title.document->titleScript->MainDir : std::string();
  if (!mainDir.empty() && RunProgram(mainDir + "\\" + text, platform::SW_SHOWNORMAL, wait, this)) return;
  // A document: found as it is named, else in the title's folder.
  std::string file = platform::FindFile(text);
  if (file.empty() && !mainDir.empty()) file = platform::FindFile(mainDir + "\\" + text);
  // A file found nowhere still goes on with its converted name, since the association depends on
  // the extension alone.
  if (file.empty()) file = platform::ToNativePath(text);
  if (OpenWithAssociation(file, wait, this)) return;
  // Nothing is shown to the user; the console says why nothing happened.
  std::fprintf(stderr, "cvplayer: program \"%s\" cannot be started\n", text.c_str());
}

void PlayFRAME::InternetWWW(const std::string& address) { OpenUrlInBrowser(address); }

void PlayFRAME::PrintPage() { PrintPageOrObject(nullptr, 0); }

// Draws the page or object at title size into an off-screen image, then stretches strips of that
// image onto the sheets. The window is disabled from before StartDoc until the job has ended, so a
// return added in between must enable it again.
void PlayFRAME::PrintPageOrObject(ObjectNODE* object, int32_t fullText) {
  platform::PrinterINFO printer;
  if (!platform::GetDefaultPrinter(&printer)) {
    MessageBox(window_, LoadUiStringOr(kTextNoDefaultPrinter, "No default printer is installed.").c_str(),
               LoadUiStringOr(kTextProgramCaption, "Corvane").c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // The object alone, drawn through a temporary node on a clone of its working object.
  std::unique_ptr<PlayNODE> temporary;
  if (object) {
    // Hidden nodes are found too. Without a node or its working copy, `temporary` stays null and
    // an empty sheet is printed further down.
    if (PlayNODE* node = FindPlayNode(object, false); node && node->copy) {
      temporary = std::make_unique<PlayNODE>(node->copy.get(), title.document);
      temporary->page = node->page;
      // A text frame printed with its whole text is laid out first in a column of the page's
      // width and three pages' height, which gives the frame the height of its text.
      if (fullText && temporary->ClassCode() == kClassText)
        if (auto* frame = dynamic_cast<ShapeTxtFRAME*>(temporary->GetShape())) {
          const RECT client = ClientRect();
          const WindowSTYLE* style =
              title.document && title.document->titleScript ? title.document->titleScript->WindowsStyle.get() : nullptr;
          const int32_t w0 = style && style->InitCX > 0 ? style->InitCX : std::max<int32_t>(1, client.right - client.left);
          const int32_t h0 = style && style->InitCY > 0 ? style->InitCY : std::max<int32_t>(1, client.bottom - client.top);
          PreviewTextFrame(*frame, RECT{0, 0, w0, 3 * h0}, PlayerDocInfo());
        }
      ClassifyNode(temporary.get(), 1);
      if (!(temporary->flags & kNodeDrawnDirect)) PrepareNodeBitmaps(temporary.get(), false);
    }
  }

  platform::PrinterDC dc(printer);
  EnableWindow(window_, FALSE);
  const std::string documentName = title.document ? title.document->titleName : std::string();
  if (dc.StartDoc(documentName.empty() ? std::string("cvplayer") : documentName) <= 0) {
    // Enabled before the message box opens, because the box is owned by this window.
    EnableWindow(window_, TRUE);
    MessageBox(window_, kFailedToStartPrinting, LoadUiStringOr(kTextProgramCaption, "Corvane").c_str(),
               MB_OK | MB_ICONEXCLAMATION);
    return;
  }

  // The page's width fills the paper's width with its proportions kept: title pixels (W0, H0)
  // map onto (PW, PH) dots.
  const RECT client = ClientRect();
  const WindowSTYLE* ws =
      title.document && title.document->titleScript ? title.document->titleScript->WindowsStyle.get() : nullptr;
  // A size of 0 or less (unset or damaged) is taken as the window's, as the window itself does.
  const int64_t w0 = ws && ws->InitCX > 0 ? ws->InitCX : std::max<int64_t>(1, client.right - client.left);
  // 64-bit values keep the products of dots and pixels below from overflowing.
  const int64_t h0 = ws && ws->InitCY > 0 ? ws->InitCY : std::max<int64_t>(1, client.bottom - client.top);
  const int64_t pw = dc.HorzRes();
  const int64_t ph = std::max<int64_t>(1, pw * h0 / w0);
  // Title rows that fit on one sheet. For a 640 by 480 title on 4800 by 6000 dots, ph is 4800 *
  // 480 / 640 = 3600 and a sheet takes 6000 * 480 / 3600 = 800 rows. The lower limit of 1 keeps
  // the strips from being empty.
  const int64_t rowsPerSheet = std::max<int64_t>(1, int64_t(dc.VertRes()) * h0 / ph);
  auto toDotsX = [&](int64_t x) { return int(x * pw / w0); };
  auto toDotsY = [&](int64_t y) { return int(y * ph / h0); };

  bool failed = false;
  // Prints `rows` image rows from `top` on as one sheet, placed at the paper's upper left corner.
  // False when the sheet cannot be started or ended.
  auto sheet = [&](const platform::Surface& image, int64_t top, int64_t rows) {
    if (dc.StartPage() <= 0) return false;
    dc.StretchImage(0, 0, toDotsX(image.width()), toDotsY(rows), image, 0, int(top), image.width(), int(rows));
    return dc.EndPage() > 0;
  };

  if (!object) {
    // The whole page: one sheet of what the window shows.
    const int cw = std::max<int>(1, client.right - client.left), chh = std::max<int>(1, client.bottom - client.top);
    platform::Surface image(cw, chh, platform::MakePixel(255, 255, 255));
    HDC target = platform::CreateSurfaceDC(&image);
    // Uses the window's own painting code, so the sheet shows the page as it stands now.
    PaintRect(target, client);
    DeleteDC(target);
    failed = !sheet(image, 0, image.height());
  } else if (temporary && temporary->GetShape()) {
    const RECT bounds = temporary->GetShape()->GetBoundsPixels();
    const int64_t w = int64_t(bounds.right) - bounds.left, h = int64_t(bounds.bottom) - bounds.top;
    if (w > 0 && h > 0 && platform::SurfaceSizeFits(w, h)) {
      platform::Surface image(int(w), int(h), platform::MakePixel(255, 255, 255));
      HDC target = platform::CreateSurfaceDC(&image);
      const RECT box = temporary->GetShape()->GetRectPixels();
      // The image begins at the bounds' corner, so the object's rectangle is shifted by it:
      // bounds.left 10 and box.left 12 draw at x 2. std::min copes with a rectangle whose sides
      // are swapped.
      DrawNode(target, std::min(box.left, box.right) - bounds.left, std::min(box.top, box.bottom) - bounds.top,
               kPictureOwnSize, kPictureOwnSize, temporary.get(), nullptr);
      DeleteDC(target);
      // Rounded up: 1000 rows at the scale above make 7500 dots, and (7500 + 5999) / 6000 gives 2
      // sheets, with rows 0 to 799 and 800 to 999.
      const int64_t sheets = (h * ph / h0 + dc.VertRes() - 1) / dc.VertRes();
      for (int64_t s = 0; s < sheets && !failed; ++s) {
        const int64_t top = s * rowsPerSheet;
        if (top >= h) break;
        failed = !sheet(image, top, std::min(rowsPerSheet, h - top));
      }
    } else {
      // An object with no area, or one too large for a surface, gives one empty sheet.
      failed = dc.StartPage() <= 0 || dc.EndPage() <= 0;
    }
  } else {
    // An object without a play node prints an empty page.
    failed = dc.StartPage() <= 0 || dc.EndPage() <= 0;
  }
  // One failed sheet ends the loop and drops the job as a whole, without a message to the user.
  if (failed) dc.AbortDoc();
  else dc.EndDoc();
  EnableWindow(window_, TRUE);
}
