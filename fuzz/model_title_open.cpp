// Both title openers over damaged input: a runtime file, or a content and index pair.
// Input: byte 0 even: the rest is a ".cvr". Odd: bytes 1-4 are the length of the ".idx"
// (little-endian), which follows, then the ".cvl". Every page is then loaded on demand.
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/classfactory.h"
#include "model/corvanedoc.h"
#include "model/propertydump.h"
#include "parts/drawpart.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"

namespace {

// A drawing-object stand-in so that seeds can hold objects on pages.
class FuzzBOX : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t _Left = 0;
  double Angle = 0;
  std::string Label;
  std::unique_ptr<IntARRAY> Points;
};
constexpr PropertyDESC kFuzzBoxProps[] = {
    PropInt<&FuzzBOX::_Left>("_Left"),
    PropDouble<&FuzzBOX::Angle>("Angle"),
    PropString<&FuzzBOX::Label>("Label"),
    PropIntArray<&FuzzBOX::Points>("Points"),
};
CV_DEFINE_PROPERTIES(FuzzBOX, ScriptBASE, kFuzzBoxProps)

void LoadAll(PageLIST& list, CorvaneDoc& doc, std::string& out) {
  for (ListNODE* n = list.head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    if (!page->IsContentLoaded() && doc.HasContentFile()) {
      try {
        page->LoadContentOnDemand();
      } catch (const TitleERROR&) {
      }
    }
    if (page->script) DumpProperties(*page->script, out);
    for (int32_t i = 0; i < page->GetChildCount(); ++i)
      if (auto* shape = static_cast<ObjectNODE*>(page->GetChildAt(i))->GetShapeRaw()) DumpProperties(*shape, out);
    page->UnloadContent();
    if (page->subPages) LoadAll(*page->subPages, doc, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = [] {
    RegisterShapeClasses();
    RegisterShapePartClasses();
    RegisterTextClasses();
    return RegisterClassCode(1200, [](uint16_t) -> ScriptBASE* { return new FuzzBOX; });
  }();
  (void)registered;
  if (size < 1) return 0;
  CorvaneDoc doc;
  int ok = 0;
  if ((data[0] & 1) == 0) {
    ok = doc.OpenRuntimeFiles(std::make_unique<MemoryFILE>(data + 1, size - 1),
                              std::make_unique<MemoryFILE>(data + 1, size - 1), "C:\\fuzz\\t.cvr");
  } else {
    if (size < 5) return 0;
    uint32_t indexLength;
    std::memcpy(&indexLength, data + 1, 4);
    size_t rest = size - 5;
    if (indexLength > rest) indexLength = uint32_t(rest);
    ok = doc.OpenTitleFiles(std::make_unique<MemoryFILE>(data + 5, indexLength),
                            std::make_unique<MemoryFILE>(data + 5 + indexLength, rest - indexLength), "C:\\fuzz\\t.cvl");
  }
  if (ok) {
    std::string out;
    LoadAll(doc.pages, doc, out);
  }
  return 0;
}
