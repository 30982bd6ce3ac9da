/*
 * Builds, copies and edits the tree of pages and objects, and passes load and save progress on to
 * callbacks. The child operations of a node reach their list through the virtual ChildList, so the
 * same code edits a page's own list or the list inside an object's group shape. Each list owns its
 * nodes, while parent is a plain back pointer that has to be set again whenever nodes are added,
 * moved or copied. Sub-pages hang in a separate list beside a page's objects. Page content can be
 * absent, and kNodeLoaded tells whether the script and objects in memory count.
 */
#include "model/pagetree.h"

#include <new>

#include "model/classfactory.h"

namespace {
NodeProgressPROC g_loadProgress = nullptr;
NodeProgressPROC g_saveProgress = nullptr;

// Turns a failed allocation into null, including one made inside the constructor of T. AddNewChild
// and AddSubPage test for that null instead of catching an exception.
template <class T>
ListNODE* MakeNode() {
  try {
    return new T;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

void SetLoadProgressCallback(NodeProgressPROC callback) { g_loadProgress = callback; }
void SetSaveProgressCallback(NodeProgressPROC callback) { g_saveProgress = callback; }
void ReportLoadProgress(LayoutOBJECT* node) {
  // The phase is fixed at 1, one call per node; with no callback set the report is dropped.
  if (g_loadProgress) g_loadProgress(1, node);
}
void ReportSaveProgress(LayoutOBJECT* node) {
  if (g_saveProgress) g_saveProgress(1, node);
}

ListNODE* LayoutLIST::NewNode() { return MakeNode<LayoutOBJECT>(); }
size_t LayoutLIST::GetNodeSize() const { return sizeof(LayoutOBJECT); }
// AddNewChild casts the appended node to ObjectNODE without a check, so this override has to
// create exactly that type. PageLIST has the same duty towards AddSubPage.
ListNODE* ObjectLIST::NewNode() { return MakeNode<ObjectNODE>(); }
size_t ObjectLIST::GetNodeSize() const { return sizeof(ObjectNODE); }
ListNODE* PageLIST::NewNode() { return MakeNode<PageNODE>(); }
size_t PageLIST::GetNodeSize() const { return sizeof(PageNODE); }

ObjectNODE* ObjectLIST::ObjectAt(int32_t index) const { return static_cast<ObjectNODE*>(VirLIST::NodeAt(index)); }
PageNODE* PageLIST::PageAt(int32_t index) const { return static_cast<PageNODE*>(VirLIST::NodeAt(index)); }

PageNODE* PageLIST::FindByName(std::string_view name) const {
  for (ListNODE* n = head; n; n = n->next)
    if (static_cast<PageNODE*>(n)->name == name) return static_cast<PageNODE*>(n);
  return nullptr;
}

// Goes down through all sub-page levels, since each page holds its own document pointer.
void PageLIST::SetOwnerDocument(CorvaneDoc* document) {
  for (ListNODE* n = head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    page->document = document;
    if (page->subPages) page->subPages->SetOwnerDocument(document);
  }
}

// ---- LayoutOBJECT

LayoutOBJECT::LayoutOBJECT() = default;

// The parent, the content offset and the child index position are not taken over: the copy belongs
// to no tree yet and has no place in a file.
LayoutOBJECT::LayoutOBJECT(const LayoutOBJECT& other)
    : ListNODE(other), classCode(other.classCode), flags(other.flags), name(other.name) {
  if (other.children) {
    children = std::make_unique<ObjectLIST>();
    children->CopyFrom(*other.children);
    // Copied nodes start with a null parent, so they are tied to this node here.
    for (ListNODE* n = children->head; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = this;
  }
}

LayoutOBJECT::~LayoutOBJECT() = default;

// Queries pass false, so merely looking at a node never creates a list. The cast lets this const
// method create one when a child is about to be added.
ObjectLIST* LayoutOBJECT::ChildList(bool create) const {
  if (!children && create) const_cast<LayoutOBJECT*>(this)->children = std::make_unique<ObjectLIST>();
  return children.get();
}

// Looks at the node's own list only, so a group shape keeps its list even when that becomes empty.
// List pointers fetched earlier must not be used after this call.
void LayoutOBJECT::DropEmptyChildList() {
  if (children && children->count == 0) children.reset();
}

int32_t LayoutOBJECT::GetChildCount() const {
  ObjectLIST* list = ChildList(false);
  return list ? list->count : 0;
}

LayoutOBJECT* LayoutOBJECT::GetChildAt(int32_t index) const {
  ObjectLIST* list = ChildList(false);
  return list ? list->NodeAt(index) : nullptr;
}

LayoutOBJECT* LayoutOBJECT::GetFirstChild() const {
  ObjectLIST* list = ChildList(false);
  return list ? list->First() : nullptr;
}

LayoutOBJECT* LayoutOBJECT::GetLastChild() const {
  ObjectLIST* list = ChildList(false);
  return list ? list->Last() : nullptr;
}

int32_t LayoutOBJECT::IndexOfChild(const LayoutOBJECT* node) const {
  ObjectLIST* list = ChildList(false);
  return list ? list->IndexOf(node) : -1;
}

// The new object gets a fresh ObjectSCRIPT at once. Returns null when the node can hold no
// children or memory runs out.
ObjectNODE* LayoutOBJECT::AddNewChild() {
  ObjectLIST* list = ChildList(true);
  if (!list) return nullptr;
  auto* node = static_cast<ObjectNODE*>(list->AppendNew());
  if (!node) return nullptr;
  node->SetObjectScript(std::make_unique<ObjectSCRIPT>());
  node->parent = this;
  return node;
}

LayoutOBJECT* LayoutOBJECT::InsertChildAt(int32_t index, LayoutOBJECT* node) {
  ObjectLIST* list = ChildList(true);
  if (!list) return nullptr;
  auto* inserted = static_cast<LayoutOBJECT*>(list->InsertAt(index, node));
  if (inserted) inserted->parent = this;
  return inserted;
}

void LayoutOBJECT::AddChild(LayoutOBJECT* node) {
  if (!node) return;
  ObjectLIST* list = ChildList(true);
  if (!list) return;
  node->parent = this;
  list->AppendNode(node);
}

// With three children this deletes index 2. A node without a list gives index -1, which
// DetachChildAt ignores because it finds no list.
void LayoutOBJECT::DeleteLastChild() { DeleteChildAt(GetChildCount() - 1); }

void LayoutOBJECT::DeleteChildAt(int32_t index) {
  LayoutOBJECT* child = DetachChildAt(index);
  delete child;
}

// The caller owns the returned node and must delete it or put it into another list. Detaching the
// last child also deletes the node's own list.
LayoutOBJECT* LayoutOBJECT::DetachChildAt(int32_t index) {
  ObjectLIST* list = ChildList(false);
  if (!list) return nullptr;
  auto* child = static_cast<LayoutOBJECT*>(list->DetachAt(index));
  if (child) child->parent = nullptr;
  DropEmptyChildList();
  return child;
}

void LayoutOBJECT::UnlinkChild(LayoutOBJECT* node) {
  ObjectLIST* list = ChildList(false);
  // The membership test keeps a node of some other list from being unlinked through this one. The
  // node itself is not deleted.
  if (!list || !node || list->IndexOf(node) < 0) return;
  list->Unlink(node);
  node->parent = nullptr;
  DropEmptyChildList();
}

void LayoutOBJECT::DeleteChildren() { children.reset(); }

void LayoutOBJECT::MoveChildrenFrom(VirLIST& list) {
  // The head is remembered before the move, because the nodes then leave the source list and could
  // not be found through it.
  ListNODE* first = list.head;
  ObjectLIST* own = ChildList(true);
  if (!own) return;
  own->MoveFrom(list);
  for (ListNODE* n = first; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = this;
  // An empty source may have caused an empty list to be created above; it is removed again.
  DropEmptyChildList();
}

void LayoutOBJECT::MoveChildRange(VirLIST& target, int32_t first, int32_t last) {
  ObjectLIST* list = ChildList(false);
  if (!list) return;
  list->MoveRangeTo(target, first, last);
  DropEmptyChildList();
}

void LayoutOBJECT::CopyChildrenFrom(const VirLIST& list) {
  ObjectLIST* own = ChildList(false);
  if (!own) return;
  // The old children are destroyed before the copy, so the source must not be this node's own
  // list.
  own->Clear();
  own->CopyFrom(list);
  for (ListNODE* n = own->head; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = this;
}

LayoutOBJECT* LayoutOBJECT::FindChildByName(std::string_view wanted) const {
  ObjectLIST* list = ChildList(false);
  if (!list) return nullptr;
  for (ListNODE* n = list->head; n; n = n->next)
    if (static_cast<LayoutOBJECT*>(n)->name == wanted) return static_cast<LayoutOBJECT*>(n);
  return nullptr;
}

// ---- ObjectNODE

ObjectNODE::ObjectNODE() { flags = kNodeModified; }

// Starts from a plain LayoutOBJECT rather than copying the base, because an object's children live
// in its group shape and are copied with it.
ObjectNODE::ObjectNODE(const ObjectNODE& other) : LayoutOBJECT() {
  classCode = other.classCode;
  name = other.name;
  visibilityMask = other.visibilityMask;
  // The copy is unselected and counts as changed: flags 0x43 become 0x49.
  flags = (other.flags & ~kNodeSelected) | kNodeModified;
  if (other.shape) {
    shape = MakeByClassCode(other.classCode);
    if (shape) shape->CopyFrom(*other.shape);
  }
  if (other.script) {
    script = std::make_unique<ObjectSCRIPT>();
    script->CopyFrom(*other.script);
  }
  // The shape cannot know the node that holds it, so the copied group members get their parent
  // here.
  if (ObjectLIST* group = GroupList())
    for (ListNODE* n = group->head; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = this;
}

ObjectNODE::~ObjectNODE() = default;

ObjectLIST* ObjectNODE::GroupList() const {
  if (classCode != kClassGroupShape || !shape) return nullptr;
  return shape->GroupObjectList(false);
}

// The create request is ignored, since only a group shape can supply a list. On any other object
// AddNewChild and InsertChildAt therefore return null.
ObjectLIST* ObjectNODE::ChildList(bool) const { return GroupList(); }

void ObjectNODE::DeleteChildren() {
  // The list belongs to the shape, so it is emptied rather than deleted.
  if (ObjectLIST* group = GroupList()) group->Clear();
}

DrawOBJ* ObjectNODE::GetShape() const {
  if (classCode < 301 || classCode > 1319 || !shape) return nullptr;
  return shape->AsDrawOBJ();
}

bool ObjectNODE::GetBounds(RECT* out, int frame) { return shape && shape->GetLayoutBounds(out, frame); }
void* ObjectNODE::GetTextData() { return shape ? shape->GetLayoutTextData() : nullptr; }

void ObjectNODE::SetObjectScript(std::unique_ptr<ObjectSCRIPT> s) {
  // The previous script is destroyed, so pointers from GetObjectScript become invalid.
  script = std::move(s);
  flags |= kNodeModified;
}

// ---- PageNODE

PageNODE::PageNODE() {
  classCode = kClassPageSCRIPT;
  flags = kNodeModified | kNodeNavigation;
}

PageNODE::PageNODE(const PageNODE& other) : LayoutOBJECT() {
  classCode = kClassPageSCRIPT;
  name = other.name;
  objectCount = other.objectCount;
  document = other.document;
  flags = (other.flags & ~kNodeSelected) | kNodeModified;
  // The flag decides, not the presence of a script or objects: without it the copy takes only the
  // content offset, and anything held in memory is left behind.
  if (other.flags & kNodeLoaded) {
    if (other.script) {
      script = std::make_unique<PageSCRIPT>();
      script->CopyFrom(*other.script);
    }
    if (other.children) {
      children = std::make_unique<ObjectLIST>();
      children->CopyFrom(*other.children);
      for (ListNODE* n = children->head; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = this;
    }
  } else {
    // So that the copy can load the same content on demand.
    contentOffset = other.contentOffset;
  }
  // Sub-pages are copied whether or not this page is loaded, and each one decides by its own flag
  // how its content is taken over.
  if (other.subPages) {
    subPages = std::make_unique<PageLIST>();
    subPages->CopyFrom(*other.subPages);
    for (ListNODE* n = subPages->head; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = this;
  }
}

PageNODE::~PageNODE() = default;

void PageNODE::SetPageScript(std::unique_ptr<PageSCRIPT> s) {
  script = std::move(s);
  flags |= kNodeModified;
}

ObjectNODE* PageNODE::GetObjectAt(int32_t index) const { return children ? children->ObjectAt(index) : nullptr; }

int32_t PageNODE::GetSubPageCount() const { return subPages ? subPages->count : 0; }
PageNODE* PageNODE::GetSubPageAt(int32_t index) const { return subPages ? subPages->PageAt(index) : nullptr; }
PageNODE* PageNODE::GetFirstSubPage() const { return subPages ? static_cast<PageNODE*>(subPages->head) : nullptr; }
PageNODE* PageNODE::GetLastSubPage() const { return subPages ? static_cast<PageNODE*>(subPages->tail) : nullptr; }
PageNODE* PageNODE::FindSubPage(std::string_view wanted) const { return subPages ? subPages->FindByName(wanted) : nullptr; }

PageNODE* PageNODE::AddSubPage() {
  if (!subPages) subPages = std::make_unique<PageLIST>();
  auto* page = static_cast<PageNODE*>(subPages->AppendNew());
  if (page) {
    page->parent = this;
    // The document is handed down so that the new page belongs to the same title as its parent.
    page->document = document;
  }
  return page;
}

// Frees the script and objects but keeps the sub-pages, the name and the content offset, so the
// page stays in the tree and can be read again. Unsaved changes to the content are lost, and
// pointers to its objects become invalid.
void PageNODE::UnloadContent() {
  script.reset();
  children.reset();
  flags &= ~kNodeLoaded;
}

std::string GetPagePath(const LayoutOBJECT* node) {
  std::string path;
  // Walks upwards and puts each name in front: for B below A the path is first "\B", then "\A\B".
  // A null node gives an empty path.
  for (const LayoutOBJECT* n = node; n; n = n->parent) path.insert(0, "\\" + n->name);
  return path;
}
