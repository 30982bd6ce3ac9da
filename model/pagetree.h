#pragma once
// The page tree of a title: pages with their settings, objects and sub-pages; objects with
// their shape and settings. Nodes are list nodes derived from LayoutOBJECT.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/scriptbase.h"
#include "model/settings.h"
#include "model/titlestream.h"
#include "model/virlist.h"

class CorvaneDoc;
class DrawOBJ;
class LayoutOBJECT;
class ObjectNODE;
class PageNODE;
class ObjectLIST;
class PageLIST;

// Node flags.
enum : uint32_t {
  kNodeOnDemand = 0x01,    // page content is loaded when the page is played
  kNodeSelected = 0x02,    // editing state, never stored
  kNodeModified = 0x08,    // changed since loaded or saved
  kNodeLoaded = 0x20,      // page content is in memory
  kNodeNavigation = 0x40,  // takes part in next and previous page navigation
};

constexpr uint16_t kClassGroupShape = 301;

// Called with (1, node) after each page's or object's content is read or written.
using NodeProgressPROC = void (*)(int phase, LayoutOBJECT* node);
void SetLoadProgressCallback(NodeProgressPROC callback);
void SetSaveProgressCallback(NodeProgressPROC callback);
void ReportLoadProgress(LayoutOBJECT* node);
void ReportSaveProgress(LayoutOBJECT* node);

class LayoutLIST : public MyLIST0<LayoutOBJECT> {
 public:
  ~LayoutLIST() override { Clear(); }
  ListNODE* NewNode() override;
  size_t GetNodeSize() const override;
};

class ObjectLIST : public LayoutLIST {
 public:
  ~ObjectLIST() override { Clear(); }
  ListNODE* NewNode() override;
  size_t GetNodeSize() const override;
  ObjectNODE* ObjectAt(int32_t index) const;
  // u32 count, then that many object records, each read with `parent` as parent (null for
  // the objects of a group, whose node sets them afterwards).
  void SerializeInline(LayoutOBJECT* parent, TitleSTREAM& stream);
};

class PageLIST : public LayoutLIST {
 public:
  ~PageLIST() override { Clear(); }
  ListNODE* NewNode() override;
  size_t GetNodeSize() const override;
  PageNODE* PageAt(int32_t index) const;
  // The page tree: count, index records, then each page's sub-page list.
  void SerializeTree(PageNODE* parent, TitleSTREAM& stream);
  // The content blocks of the tree. Reading with readAll clear leaves sub-pages unloaded.
  // Writing with writeAll clear writes only modified pages.
  void SerializeContents(TitleSTREAM& content, bool readAllOrWriteAll);
  void SetOwnerDocument(CorvaneDoc* document);
  PageNODE* FindByName(std::string_view name) const;
};

class LayoutOBJECT : public ListNODE {
 public:
  LayoutOBJECT();
  LayoutOBJECT(const LayoutOBJECT& other);
  ~LayoutOBJECT() override;
  ListNODE* Clone() const override { return new LayoutOBJECT(*this); }

  // Child operations, on the node's own list (created when a child comes, deleted when the
  // last one goes). Object nodes use their group shape's list instead.
  virtual int32_t GetChildCount() const;
  virtual LayoutOBJECT* GetChildAt(int32_t index) const;
  virtual LayoutOBJECT* GetFirstChild() const;
  virtual LayoutOBJECT* GetLastChild() const;
  virtual int32_t IndexOfChild(const LayoutOBJECT* node) const;
  virtual ObjectNODE* AddNewChild();
  virtual LayoutOBJECT* InsertChildAt(int32_t index, LayoutOBJECT* node);
  virtual void DeleteLastChild();
  virtual void DeleteChildAt(int32_t index);
  virtual void AddChild(LayoutOBJECT* node);
  virtual LayoutOBJECT* DetachChildAt(int32_t index);
  virtual void UnlinkChild(LayoutOBJECT* node);
  virtual void DeleteChildren();
  virtual void MoveChildrenFrom(VirLIST& list);
  virtual void MoveChildRange(VirLIST& target, int32_t first, int32_t last);
  virtual void CopyChildrenFrom(const VirLIST& list);
  virtual bool GetBounds(RECT* out, int frame) { return false; }
  virtual void* GetTextData() { return nullptr; }

  // First child whose name equals `name` exactly.
  LayoutOBJECT* FindChildByName(std::string_view name) const;

  uint16_t classCode = 100;
  LayoutOBJECT* parent = nullptr;
  uint32_t contentOffset = 0;
  uint32_t childIndexPos = 0;
  uint32_t flags = 0;
  std::string name = "Empty";
  std::unique_ptr<ObjectLIST> children;

 protected:
  // The list the child operations work on; null when there is none (and !create).
  virtual ObjectLIST* ChildList(bool create) const;
  void DropEmptyChildList();
};

class ObjectNODE : public LayoutOBJECT {
 public:
  ObjectNODE();
  ObjectNODE(const ObjectNODE& other);
  ~ObjectNODE() override;
  ListNODE* Clone() const override { return new ObjectNODE(*this); }

  void DeleteChildren() override;
  bool GetBounds(RECT* out, int frame) override;
  void* GetTextData() override;

  // The drawing object for class codes 301-1319, else null.
  DrawOBJ* GetShape() const;
  ScriptBASE* GetShapeRaw() const { return shape.get(); }
  ObjectSCRIPT* GetObjectScript() const { return script.get(); }
  void SetObjectScript(std::unique_ptr<ObjectSCRIPT> s);
  // The objects of a group shape, or null.
  ObjectLIST* GroupList() const;

  // Object record: u16 code, name, content offset, child index position, visibility mask,
  // flags, the shape's stream, the ObjectSCRIPT stream.
  void SerializeInline(TitleSTREAM& stream);
  // Titles before 1.48: the index record and the content at contentOffset.
  void SerializeIndex(TitleSTREAM& stream);
  void SerializeContent(TitleSTREAM& stream);

  std::unique_ptr<ScriptBASE> shape;
  std::unique_ptr<ObjectSCRIPT> script;
  uint32_t visibilityMask = 0;

 protected:
  ObjectLIST* ChildList(bool create) const override;
};

class PageNODE : public LayoutOBJECT {
 public:
  PageNODE();
  PageNODE(const PageNODE& other);
  ~PageNODE() override;
  ListNODE* Clone() const override { return new PageNODE(*this); }

  PageSCRIPT* GetPageScript() const { return script.get(); }
  void SetPageScript(std::unique_ptr<PageSCRIPT> s);
  ObjectNODE* GetObjectAt(int32_t index) const;

  int32_t GetSubPageCount() const;
  PageNODE* GetSubPageAt(int32_t index) const;
  PageNODE* GetFirstSubPage() const;
  PageNODE* GetLastSubPage() const;
  PageNODE* FindSubPage(std::string_view name) const;
  // Appends a new sub-page with this page as parent.
  PageNODE* AddSubPage();

  // Page index record (u16 code, name, offsets, object count above 1.68, flags above 1.02).
  void SerializeIndex(TitleSTREAM& stream);
  // Page content block at the content offset: PageSCRIPT, presence, count, object records.
  void SerializeContentBlock(TitleSTREAM& stream);
  // Titles before 1.48: the PageSCRIPT alone.
  void SerializeContent(TitleSTREAM& stream);

  // Reads the content from the document's kept content file. Throws TitleERROR on damage.
  void LoadContentOnDemand();
  void LoadContentFrom(TitleFILE* contentFile, uint32_t version);
  void UnloadContent();
  bool IsContentLoaded() const { return (flags & kNodeLoaded) != 0; }

  std::unique_ptr<PageSCRIPT> script;
  uint32_t subPageIndexPos = 0;
  std::unique_ptr<PageLIST> subPages;
  CorvaneDoc* document = nullptr;
  uint32_t objectCount = 0;
};

class UndoITEM : public ListNODE {
 public:
  ListNODE* Clone() const override { return nullptr; }
};

class UndoLIST : public MyLIST0<UndoITEM> {
 public:
  ~UndoLIST() override { Clear(); }
  ListNODE* NewNode() override { return new UndoITEM; }
  size_t GetNodeSize() const override { return sizeof(UndoITEM); }
};

// "\A\B" for sub-page B of top-level page A; object nodes get their page chain too.
std::string GetPagePath(const LayoutOBJECT* node);
