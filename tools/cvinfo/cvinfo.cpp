// cvinfo TITLE: prints a title's settings, its page tree and every object with its properties.
// Exit status 1 when the title cannot be read (the reason on standard error), 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "model/corvanedoc.h"
#include "model/paths.h"
#include "model/propertydump.h"
#include "model/uistring.h"
#include "parts/drawpart.h"
#include "platform/asciicase.h"
#include "shapes/shape_classes.h"

namespace {

void PrintMessage(CorvaneDoc& document, unsigned id, const std::string& text) {
  std::fprintf(stderr, "cvinfo: message %u%s%s\n", id, text.empty() ? "" : ": ", text.c_str());
  if (const CorvaneDoc::OpenFAILURE& failure = document.lastFailure; !failure.reason.empty())
    std::fprintf(stderr, "cvinfo: %s: %s\n", failure.path.c_str(), failure.reason.c_str());
}

bool PrintPages(PageLIST& list, std::string& out) {
  for (ListNODE* n = list.head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    char head[128];
    std::snprintf(head, sizeof head, " flags=0x%02X objects=%u", page->flags, page->objectCount);
    out += "Page " + GetPagePath(page) + head + "\n";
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
      if (object->GetShapeRaw()) DumpProperties(*object->GetShapeRaw(), out, 6);
    }
    if (loadedHere) page->UnloadContent();
    if (page->subPages && !PrintPages(*page->subPages, out)) return false;
  }
  return true;
}

}  // namespace

constexpr const char* kUsage =
    "usage: cvinfo TITLE.cvr|TITLE.cvl\n"
    "Prints the title's settings, its page tree and every object with its properties.\n"
    "A .cvl content file is read with the .idx index file beside it.\n"
    "exit status: 0 done, 1 the title cannot be read, 2 bad usage\n";

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
    if (argc == 2) std::fprintf(stderr, "cvinfo: unknown option '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  RegisterShapeClasses();
  RegisterShapePartClasses();
  SetTitleMessageSink(&PrintMessage);
  CorvaneDoc doc;
  std::string path = argv[1];
  std::string ext = GetExtension(path);
  bool runtime = platform::AsciiLower(ext) == ".cvr";
  int ok = runtime ? doc.OpenRuntimeFile(path) : doc.OpenTitle(path);
  if (!ok) return 1;
  std::string out;
  char version[64];
  std::snprintf(version, sizeof version, "%u.%u", doc.fileVersion >> 16, doc.fileVersion & 0xFFFF);
  out += "Title \"" + doc.titleName + "\" version " + version + "\n";
  DumpProperties(*doc.titleScript, out);
  bool pagesOk = PrintPages(doc.pages, out);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return pagesOk ? 0 : 1;
}
