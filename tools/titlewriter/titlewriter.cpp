/*
 * Grows one document node by node and serializes it on request. Pages are made first, because each
 * object needs an owner to go into; the references handed back can serve as parent or owner in
 * later calls.
 */
#include "tools/titlewriter/titlewriter.h"

#include <stdexcept>

#include "model/classfactory.h"

namespace titlewriter {

TitleBUILDER::TitleBUILDER(std::string titleName) { doc_.titleName = std::move(titleName); }

PageNODE& TitleBUILDER::AddPage(const std::string& name, PageNODE* parent) {
  PageNODE* page = parent ? parent->AddSubPage() : static_cast<PageNODE*>(doc_.pages.AppendNew());
  if (!page) throw std::bad_alloc();
  page->name = name;
  // The page keeps the address of this builder's own document, so the builder must stay in place
  // while the page is used.
  page->document = &doc_;
  page->script = std::make_unique<PageSCRIPT>();
  page->flags |= kNodeLoaded;
  return *page;
}

ObjectNODE& TitleBUILDER::AddObject(LayoutOBJECT& owner, const std::string& name, uint16_t code,
                                    std::unique_ptr<ScriptBASE> shape) {
  // A shape given by the caller is taken as it is, without comparing it with the code.
  if (!shape) shape = MakeByClassCode(code);
  if (!shape) throw std::invalid_argument("no class is registered for this code");
  auto node = std::make_unique<ObjectNODE>();
  node->name = name;
  node->classCode = code;
  node->shape = std::move(shape);
  node->script = std::make_unique<ObjectSCRIPT>();
  // Kept because release() below empties the unique_ptr.
  ObjectNODE* raw = node.get();
  if (auto* group = dynamic_cast<ObjectNODE*>(&owner)) {
    ObjectLIST* list = group->GetShapeRaw() ? group->GetShapeRaw()->GroupObjectList(true) : nullptr;
    // Throwing here still frees the new node, as it has not been released yet.
    if (!list) throw std::invalid_argument("objects go inside pages and groups only");
    node->parent = group;
    list->AppendNode(node.release());
  } else {
    owner.AddChild(node.release());
  }
  return *raw;
}

std::vector<uint8_t> TitleBUILDER::RuntimeBytes() {
  MemoryFILE out;
  doc_.WriteRuntimeFile(out);
  return out.bytes();
}

TitleBYTES TitleBUILDER::TitleFileBytes() {
  MemoryFILE content, index;
  doc_.WriteTitle(content, index);
  return {content.bytes(), index.bytes()};
}

bool TitleBUILDER::WriteRuntime(const std::string& path) { return doc_.WriteRuntimeFileAt(path); }
bool TitleBUILDER::WriteTitleFiles(const std::string& contentPath) { return doc_.WriteTitleFiles(contentPath); }

}  // namespace titlewriter
