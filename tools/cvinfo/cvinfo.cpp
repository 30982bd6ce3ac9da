// cvinfo TITLE: prints a title's settings, its page tree, every object with its properties and the
// plain text of each text object.
// Exit status 1 when the title cannot be read (the reason on standard error), 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/corvanedoc.h"
#include "model/paths.h"
#include "model/propertydump.h"
#include "model/uistring.h"
#include "parts/drawpart.h"
#include "platform/asciicase.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"

namespace {

// UTF-8 of 16-bit text units inside double quotes: quote, backslash and control units escaped
// (13, 10 as \r\n), a unit that is half of a surrogate pair as U+FFFD.
std::string QuotedUnits(const uint16_t* units, size_t count) {
  std::string out = "\"";
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = units[i];
    // Escaping both characters keeps the closing quote unambiguous: the units a"b come out as
    // "a\"b", and a lone backslash is doubled.
    if (u == '"' || u == '\\') {
      out += '\\';
      out += char(u);
    } else if (u == 13) {
      out += "\\r";
    } else if (u == 10) {
      out += "\\n";
    } else if (u < 32) {
      // The escape takes four characters and the NUL, so 8 bytes are enough: a tab (9) gives \x09.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", unsigned(u));
      out += esc;
    } else {
      // Units are taken singly, so even a well-formed surrogate pair gives two U+FFFD. With no
      // surrogate left, three bytes are the longest sequence needed below.
      if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
      if (u < 0x80) {
        out += char(u);
      } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
      } else {
        // For example, 0x4E2D becomes E4 B8 AD: the top 4 bits, the middle 6 and the low 6.
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
      }
    }
  }
  return out + "\"";
}

// The plain text of a text object, one line.
void PrintObjectText(ScriptBASE* shape, std::string& out) {
  if (auto* frame = dynamic_cast<ShapeTxtFRAME*>(shape)) {
    if (const StringINFO* text = frame->Text()) {
      std::vector<uint16_t> units = TextPlainUnits(*text);
      out += "      Text " + QuotedUnits(units.data(), units.size()) + "\n";
    } else {
      // A frame without a text is told apart from one whose text is empty, which prints as "".
      out += "      Text none\n";
    }
  } else if (auto* graphic = dynamic_cast<GraphTEXT*>(shape)) {
    out += "      Text " + QuotedUnits(graphic->Units(), size_t(graphic->UnitCount)) + "\n";
  }
}

// The message sink that main installs. The second line, with path and reason, appears only if the
// document's lastFailure holds a reason at the time of the call.
void PrintMessage(CorvaneDoc& document, unsigned id, const std::string& text) {
  std::fprintf(stderr, "cvinfo: message %u%s%s\n", id, text.empty() ? "" : ": ", text.c_str());
  if (const CorvaneDoc::OpenFAILURE& failure = document.lastFailure; !failure.reason.empty())
    std::fprintf(stderr, "cvinfo: %s: %s\n", failure.path.c_str(), failure.reason.c_str());
}

// Walks the list depth first, each page ahead of its subpages, and appends to `out`. The first
// page whose content cannot be read ends the whole walk, since false passes up through every
// level; what was gathered until then stays in `out`.
bool PrintPages(PageLIST& list, std::string& out) {
  for (ListNODE* n = list.head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    char head[128];
    std::snprintf(head, sizeof head, " flags=0x%02X objects=%u", page->flags, page->objectCount);
    out += "Page " + GetPagePath(page) + head + "\n";
    // Remembers who loaded the content, so that a page already loaded on entry is left loaded.
    bool loadedHere = false;
    if (!page->IsContentLoaded()) {
      try {
        page->LoadContentOnDemand();
        loadedHere = true;
      } catch (const TitleERROR& e) {
        out += "   content cannot be read: " + DescribeTitleError(e) + "\n";
        if (page->document)
          std::fprintf(stderr, "cvinfo: %s: %s\n", page->document->pathName.c_str(), DescribeTitleError(e).c_str());
        return false;
      } catch (const std::exception& e) {
        out += "   content cannot be read: " + std::string(e.what()) + "\n";
        return false;
      }
    }
    if (page->script) DumpProperties(*page->script, out, 3);
    for (int32_t i = 0; i < page->GetChildCount(); ++i) {
      auto* object = static_cast<ObjectNODE*>(page->GetChildAt(i));
      char line[64];
      std::snprintf(line, sizeof line, " class=%u visible=0x%08X", object->classCode, object->visibilityMask);
      out += "   Object \"" + object->name + "\"" + line + "\n";
      // An object without a shape gets its heading line only.
      if (object->GetShapeRaw()) {
        DumpProperties(*object->GetShapeRaw(), out, 6);
        PrintObjectText(object->GetShapeRaw(), out);
      }
    }
    // Unloading waits until the script and objects are printed, and comes before the subpages, so
    // nested levels don't pile up content loaded by this walk.
    if (loadedHere) page->UnloadContent();
    if (page->subPages && !PrintPages(*page->subPages, out)) return false;
  }
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: cvinfo TITLE.cvr|TITLE.cvl\n"
    "Prints the title's settings, its page tree and every object with its properties, and the\n"
    "plain text of each text object.\n"
    "A .cvl content file is read with the .idx index file beside it.\n"
    "exit status: 0 done, 1 the title cannot be read, 2 bad usage\n";

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A lone "-" passes as a title name, while "-x" is refused. The argc test comes first, so
  // argv[1] is read only when it exists.
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
    if (argc == 2) std::fprintf(stderr, "cvinfo: unknown option '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  RegisterShapeClasses();
  RegisterShapePartClasses();
  RegisterTextClasses();
  // Must precede the open: main prints nothing itself when opening fails, so the reason reaches
  // standard error through this sink.
  SetTitleMessageSink(&PrintMessage);
  CorvaneDoc doc;
  std::string path = argv[1];
  std::string ext = GetExtension(path);
  // The case of the extension doesn't matter: "A.CVR" goes to OpenRuntimeFile, and anything but
  // .cvr goes to OpenTitle.
  bool runtime = platform::AsciiLower(ext) == ".cvr";
  int ok = runtime ? doc.OpenRuntimeFile(path) : doc.OpenTitle(path);
  if (!ok) return 1;
  std::string out;
  char version[64];
  // The high 16 bits are the major number and the low 16 the minor: 0x00020005 prints as 2.5.
  std::snprintf(version, sizeof version, "%u.%u", doc.fileVersion >> 16, doc.fileVersion & 0xFFFF);
  out += "Title \"" + doc.titleName + "\" version " + version + "\n";
  DumpProperties(*doc.titleScript, out);
  // The result is held back until the text is written, so a failed walk still prints the pages
  // before the failure and the line that tells of it.
  bool pagesOk = PrintPages(doc.pages, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return pagesOk ? 0 : 1;
}
