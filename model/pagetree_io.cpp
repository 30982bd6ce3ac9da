// The records of the page tree in title files, current and pre-1.48 forms.
#include <memory>

#include "model/classfactory.h"
#include "model/corvanedoc.h"
#include "model/pagetree.h"

namespace {

// Smallest object record: code, empty name, four words, and at least the script's user word.
constexpr uint64_t kMinObjectRecordBytes = 2 + 5 + 16 + 4;
// Smallest page index record of the current form.
constexpr uint64_t kMinPageRecordBytes = 2 + 5 + 12;

// Makes the node the parent of each object in its group list, which is what the loaders need after
// the objects have come in through the shape. It does nothing when the node has no group list.
void ClearGroupParents(ObjectNODE* node) {
  if (ObjectLIST* group = node->GroupList())
    for (ListNODE* n = group->head; n; n = n->next) static_cast<LayoutOBJECT*>(n)->parent = node;
}

}  // namespace

// ---- current form

void ObjectNODE::SerializeInline(TitleSTREAM& stream) {
  // The guard lives for the whole call, so each object inside another one counts as a level of
  // nesting.
  TitleSTREAM::NestingGUARD nest(stream);
  if (stream.IsStoring()) {
    // Everything missing is made before the first byte goes out, so an object whose class cannot
    // be made throws without leaving half a record in the stream.
    if (!shape) shape = MakeByClassCode(classCode);
    if (!shape) throw TitleERROR(kTitleUnknownClass, "object of a class that cannot be made");
    if (!script) script = std::make_unique<ObjectSCRIPT>();
    stream.WriteU16(classCode);
    stream.WriteString(name);
    // The two offsets only keep the record's layout here: when an inline record is read, shape and
    // script follow it directly and no seek uses them.
    stream.WriteU32(contentOffset);
    stream.WriteU32(childIndexPos);
    stream.WriteU32(visibilityMask);
    // The modified bit means nothing in a file (readers clear it), so a title read and written
    // again gives the same bytes.
    stream.WriteU32(flags & ~(kNodeSelected | kNodeModified));
    shape->SerializeStream(stream);
    script->SerializeStream(stream);
    // Cleared only after shape and script are both written, so a write that throws leaves the
    // object marked as modified.
    flags &= ~kNodeModified;
    ReportSaveProgress(this);
    return;
  }
  // Kept so that the error below can point at the class code, although the name and four words
  // have been read by then.
  const uint64_t codeOffset = stream.GetPosition();
  classCode = stream.ReadU16();
  stream.ReadString(name);
  contentOffset = stream.ReadU32();
  childIndexPos = stream.ReadU32();
  visibilityMask = stream.ReadU32();
  flags = stream.ReadU32() & ~kNodeModified;
  shape = MakeByClassCode(classCode);
  if (!shape) throw stream.ErrorAt(codeOffset, kTitleUnknownClass, "object of a class that cannot be made", classCode);
  ReadObjectStream(stream, *shape);
  script = std::make_unique<ObjectSCRIPT>();
  script->SerializeStream(stream);
  // Must follow the reading of the shape, because the group list is reached through this node and
  // is filled by then.
  ClearGroupParents(this);
  ReportLoadProgress(this);
}

// A count followed by that many inline records. Loading appends to whatever the list holds, so
// callers pass a new list. The parent is used only when loading.
void ObjectLIST::SerializeInline(LayoutOBJECT* parent, TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    stream.WriteU32(uint32_t(count));
    for (ListNODE* n = head; n; n = n->next) static_cast<ObjectNODE*>(n)->SerializeInline(stream);
    return;
  }
  uint32_t n = stream.ReadU32();
  // The count comes from the file, so it is checked against 27 bytes a record (2 + 5 + 16 + 4)
  // before any node is made.
  stream.CheckCount(n, kMinObjectRecordBytes);
  for (uint32_t i = 0; i < n; ++i) {
    auto node = std::make_unique<ObjectNODE>();
    node->parent = parent;
    node->SerializeInline(stream);
    // The list owns the node from here on. If reading throws earlier, the unique_ptr frees the
    // unfinished node and the list keeps those already appended.
    AppendNode(node.release());
  }
}

// Storing writes the offsets and object count the node holds at that moment. SerializeContentBlock
// sets contentOffset and objectCount, so content blocks must be written before the index that
// points to them.
void PageNODE::SerializeIndex(TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    // Sub pages are marked to load on demand, in memory as well as in the file. Pages of the top
    // level have no parent and keep the flag as it is.
    if (parent) flags |= kNodeOnDemand;
    stream.WriteU16(kClassPageSCRIPT);
    stream.WriteString(name);
    stream.WriteU32(contentOffset);
    stream.WriteU32(childIndexPos);
    stream.WriteU32(subPageIndexPos);
    // The stream's version decides the layout, and the same tests must stand in the reading half.
    // Version 0x10044 has no object count, 0x10045 has one.
    if (stream.version > 0x10044) stream.WriteU32(objectCount);
    if (stream.version > 0x10002) stream.WriteU32(flags & ~(kNodeSelected | kNodeModified | kNodeLoaded));
    return;
  }
  const uint64_t codeOffset = stream.GetPosition();
  if (const uint16_t code = stream.ReadU16(); code != kClassPageSCRIPT)
    throw stream.ErrorAt(codeOffset, kTitleUnknownClass, "page record of another class", code);
  stream.ReadString(name);
  contentOffset = stream.ReadU32();
  childIndexPos = stream.ReadU32();
  subPageIndexPos = stream.ReadU32();
  if (stream.version > 0x10044) objectCount = stream.ReadU32();
  // The loaded bit is dropped because only the index has been read. Versions up to 0x10002 have no
  // flags word, so their pages are taken as on demand.
  if (stream.version > 0x10002)
    flags = stream.ReadU32() & ~kNodeLoaded;
  else
    flags |= kNodeOnDemand;
}

// Writes or reads the script and the objects of one page. Storing records where the block starts,
// and loading seeks to that place, so the page's index record must be read first.
void PageNODE::SerializeContentBlock(TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    contentOffset = uint32_t(stream.GetPosition());
    if (!script) script = std::make_unique<PageSCRIPT>();
    script->SerializeStream(stream);
    ReportSaveProgress(this);
    // A missing list and an empty one are stored alike, as absent, and read back as a null
    // pointer.
    bool present = children && children->count > 0;
    stream.WritePresence(present);
    objectCount = present ? uint32_t(children->count) : 0;
    if (present) children->SerializeInline(this, stream);
    flags &= ~kNodeModified;
    return;
  }
  stream.Seek(contentOffset);
  // Read into a new script first, so a failure here leaves the page with its old script and
  // objects. The old objects go only after that.
  auto newScript = std::make_unique<PageSCRIPT>();
  newScript->SerializeStream(stream);
  script = std::move(newScript);
  children.reset();
  if (stream.ReadPresence()) {
    children = std::make_unique<ObjectLIST>();
    children->SerializeInline(this, stream);
  }
  flags &= ~kNodeModified;
  ReportLoadProgress(this);
}

// Writes all index records of one level, then for each page a presence mark and, if set, its
// subtree. With pages A and B, and A1 under A, the order is: 2, A, B, yes, 1, A1, no, no. The
// first "no" belongs to A1, the second to B.
void PageLIST::SerializeTree(PageNODE* parentPage, TitleSTREAM& stream) {
  TitleSTREAM::NestingGUARD nest(stream);
  if (stream.IsStoring()) {
    stream.WriteU32(uint32_t(count));
    for (ListNODE* n = head; n; n = n->next) static_cast<PageNODE*>(n)->SerializeIndex(stream);
    for (ListNODE* n = head; n; n = n->next) {
      auto* page = static_cast<PageNODE*>(n);
      bool has = page->subPages && page->subPages->count > 0;
      stream.WritePresence(has);
      if (has) page->subPages->SerializeTree(page, stream);
    }
    return;
  }
  uint32_t n = stream.ReadU32();
  stream.CheckCount(n, kMinPageRecordBytes);
  for (uint32_t i = 0; i < n; ++i) {
    auto page = std::make_unique<PageNODE>();
    page->parent = parentPage;
    page->SerializeIndex(stream);
    AppendNode(page.release());
  }
  // This needs a second pass because the presence marks start only after the last index record of
  // the level. It walks from the head, so the list must have been empty at the start.
  for (ListNODE* node = head; node; node = node->next) {
    auto* page = static_cast<PageNODE*>(node);
    if (!stream.ReadPresence()) continue;
    page->subPages = std::make_unique<PageLIST>();
    page->subPages->SerializeTree(page, stream);
  }
}

// Goes through the pages of this level and then through their sub pages. Without `all`, loading
// leaves out on-demand pages and storing leaves out unmodified ones, which keep their old
// contentOffset. Skipped pages still report progress.
void PageLIST::SerializeContents(TitleSTREAM& content, bool all) {
  TitleSTREAM::NestingGUARD nest(content);
  for (ListNODE* n = head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    if (content.IsLoading()) {
      if (!all && (page->flags & kNodeOnDemand)) {
        ReportLoadProgress(page);
        continue;
      }
      page->SerializeContentBlock(content);
      // SerializeContentBlock does not set this bit, so it is set here once the block has been
      // read without a throw.
      page->flags |= kNodeLoaded;
      continue;
    }
    if (!all && !(page->flags & kNodeModified)) {
      ReportSaveProgress(page);
      continue;
    }
    bool loadedHere = false;
    // A page that is not in memory has to be loaded before it is stored. Otherwise
    // SerializeContentBlock would write an empty script and no objects in place of its content.
    if (!page->IsContentLoaded() && page->document && page->document->HasContentFile()) {
      page->LoadContentOnDemand();
      loadedHere = true;
    }
    // New blocks go to the end of the file, so no earlier block is overwritten. With a file of
    // 5000 bytes the page's contentOffset becomes 5000.
    content.Seek(content.file->GetLength());
    page->SerializeContentBlock(content);
    // Only content loaded for this save is dropped again; pages that were in memory before stay
    // there.
    if (loadedHere) page->UnloadContent();
  }
  for (ListNODE* n = head; n; n = n->next) {
    auto* page = static_cast<PageNODE*>(n);
    if (page->subPages) page->subPages->SerializeContents(content, all);
  }
}

// Reads the same block as SerializeContentBlock, but through a stream of its own. Script and
// objects are read into locals and moved into the page together, so a throw at any point leaves
// the page as it was.
void PageNODE::LoadContentFrom(TitleFILE* contentFile, uint32_t version) {
  TitleSTREAM stream(contentFile, false, version);
  stream.Seek(contentOffset);
  auto newScript = std::make_unique<PageSCRIPT>();
  newScript->SerializeStream(stream);
  std::unique_ptr<ObjectLIST> objects;
  if (stream.ReadPresence()) {
    objects = std::make_unique<ObjectLIST>();
    objects->SerializeInline(this, stream);
  }
  script = std::move(newScript);
  children = std::move(objects);
  flags |= kNodeLoaded;
}

// ---- titles before 1.48

void ObjectNODE::SerializeIndex(TitleSTREAM& stream) {
  // The old form keeps only this record in the index; shape and script lie elsewhere, at
  // contentOffset, and SerializeContent reads them.
  if (stream.IsStoring()) {
    stream.WriteU16(classCode);
    stream.WriteString(name);
    stream.WriteU32(contentOffset);
    stream.WriteU32(childIndexPos);
    stream.WriteU32(visibilityMask);
    if (stream.version > 0x10002) stream.WriteU32(flags & ~(kNodeSelected | kNodeModified));
    return;
  }
  classCode = stream.ReadU16();
  stream.ReadString(name);
  contentOffset = stream.ReadU32();
  childIndexPos = stream.ReadU32();
  visibilityMask = stream.ReadU32();
  if (stream.version > 0x10002)
    flags = stream.ReadU32();
  else
    flags |= kNodeOnDemand;
}

// On loading it needs contentOffset and classCode, so SerializeIndex must have run for this node.
// Storing makes nothing up: an object lacking its shape or script throws.
void ObjectNODE::SerializeContent(TitleSTREAM& stream) {
  TitleSTREAM::NestingGUARD nest(stream);
  if (stream.IsStoring()) {
    if (!shape || !script) throw TitleERROR(kTitleBadFormat, "object without content");
    shape->SerializeStream(stream);
    script->SerializeStream(stream);
    return;
  }
  stream.Seek(contentOffset);
  shape = MakeByClassCode(classCode);
  if (!shape) throw stream.Error(kTitleUnknownClass, "object of a class that cannot be made", classCode);
  ReadObjectStream(stream, *shape);
  script = std::make_unique<ObjectSCRIPT>();
  script->SerializeStream(stream);
  flags &= ~kNodeModified;
  ReportLoadProgress(this);
}

// Handles the script alone. The page's objects come from the index stream, through
// OldListCONTEXT::ReadObjects.
void PageNODE::SerializeContent(TitleSTREAM& stream) {
  if (stream.IsStoring()) {
    if (!script) script = std::make_unique<PageSCRIPT>();
    script->SerializeStream(stream);
    return;
  }
  stream.Seek(contentOffset);
  auto newScript = std::make_unique<PageSCRIPT>();
  newScript->SerializeStream(stream);
  script = std::move(newScript);
  flags |= kNodeLoaded;
  // The navigation flag is derived from the script, whatever the index record said.
  if (script->Navigation) flags |= kNodeNavigation;
  ReportLoadProgress(this);
}

// Reads one level of objects from two streams: records from `index`, shapes and scripts from
// `content`. Child lists are read in a second pass, since seeking to them would lose the place
// among this level's records.
void OldListCONTEXT::ReadObjects(ObjectLIST& list, LayoutOBJECT* parent) {
  TitleSTREAM::NestingGUARD nest(index);
  uint32_t n = index.ReadU32();
  // An old index record: code, name, four words.
  index.CheckCount(n, 2 + 5 + 16);
  for (uint32_t i = 0; i < n; ++i) {
    auto node = std::make_unique<ObjectNODE>();
    node->parent = parent;
    node->SerializeIndex(index);
    node->SerializeContent(content);
    list.AppendNode(node.release());
  }
  for (ListNODE* n2 = list.head; n2; n2 = n2->next) {
    auto* node = static_cast<ObjectNODE*>(n2);
    // Child positions count from `base`, so base 1000 and position 40 give 1040. The sum is made
    // in 64 bits so that it cannot wrap. A count is read there for each object, even one without
    // children.
    index.Seek(uint64_t(base) + node->childIndexPos);
    auto childList = std::make_unique<ObjectLIST>();
    ReadObjects(*childList, node);
    if (node->classCode == kClassGroupShape && node->shape) {
      // The group shape alone owns its objects; the node keeps no second pointer to them.
      if (ObjectLIST* group = node->shape->GroupObjectList(true)) {
        group->MoveFrom(*childList);
        ClearGroupParents(node);
      }
    } else if (childList->count > 0) {
      node->children = std::move(childList);
    }
  }
}

// Reads as much of a damaged page tree as it can. An error in the records ends this level but
// keeps the pages already appended, and an error below one page empties that page only.
void OldListCONTEXT::ReadPages(PageLIST& list, PageNODE* parent) {
  TitleSTREAM::NestingGUARD nest(index);
  try {
    uint32_t n = index.ReadU32();
    index.CheckCount(n, 2 + 5 + 12);
    for (uint32_t i = 0; i < n; ++i) {
      auto page = std::make_unique<PageNODE>();
      page->parent = parent;
      page->SerializeIndex(index);
      page->SerializeContent(content);
      list.AppendNode(page.release());
    }
  } catch (const TitleERROR& e) {
    // These two errors go up through all levels and end the load, instead of being reported for
    // one page.
    if (e.code == kTitleTooDeep || e.code == kTitleTooLarge) throw;
    Report(4108, "");
  }
  int messages = 0;
  for (ListNODE* node = list.head; node; node = node->next) {
    auto* page = static_cast<PageNODE*>(node);
    // Tells the handler how far the page got: 0 while its objects are read (message 4107), 1 from
    // the seek to its sub pages on (message 4106).
    int stage = 0;
    try {
      index.Seek(uint64_t(base) + page->childIndexPos);
      auto objects = std::make_unique<ObjectLIST>();
      ReadObjects(*objects, page);
      page->children = objects->count > 0 ? std::move(objects) : nullptr;
      stage = 1;
      index.Seek(uint64_t(base) + page->subPageIndexPos);
      auto subs = std::make_unique<PageLIST>();
      ReadPages(*subs, page);
      page->subPages = subs->count > 0 ? std::move(subs) : nullptr;
    } catch (const TitleERROR& e) {
      if (e.code == kTitleTooDeep || e.code == kTitleTooLarge) throw;
      // At most ten messages for each list; every nested call has its own counter.
      if (messages++ < 10) Report(stage == 0 ? 4107 : 4106, page->name);
      // The page stays in the list under its name, with an empty script, no objects and no sub
      // pages, so its siblings keep their places. The positions are zeroed with the rest.
      page->flags = 0;
      page->children.reset();
      page->subPages.reset();
      page->contentOffset = page->childIndexPos = page->subPageIndexPos = 0;
      page->script = std::make_unique<PageSCRIPT>();
    }
  }
}

// Without a document there is nowhere to show the message, and it is dropped.
void OldListCONTEXT::Report(unsigned id, const std::string& pageName) {
  if (document) document->ShowMessage(id, pageName);
}
