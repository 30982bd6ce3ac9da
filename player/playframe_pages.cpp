// Page entry and exit, the open-page tree and the history.

#include <algorithm>

#include "media/medialayer.h"
#include "model/corvanedoc.h"
#include "model/titlestream.h"
#include "platform/gdi/memorydc.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "shapes/media_draw.h"
#include "shapes/picture_fill.h"

namespace {

// The pointer still belongs to the node's script. It is null when the node has no script or no
// such setting, and callers then count its times as 0.
const EnterSCRIPT* EnterSettingOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->Script();
  return s ? s->EnterScript.get() : nullptr;
}
const EnterSCRIPT* ExitSettingOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->Script();
  return s ? s->ExitScript.get() : nullptr;
}
// A setting with an empty file name counts as silent, whatever its SoundType. The due flags of a
// node are set from this test, which is why the later play reads Sound without checking it again.
bool HasSettingSound(const MotionSCRIPT* m) { return m && m->NeedSound && m->Sound && !m->Sound->SoundFile.empty(); }

bool IsSoundOrMovie(uint16_t code) { return code == kClassObjectSOUND || code == kClassObjectMOVIE; }

// The visibility bit of a page state; the state is taken mod 32 and never shifts by a negative
// amount.
bool VisibleInState(const ObjectNODE* object, int32_t pageState) {
  // The second remainder brings negative states back into range: with 32 states, -1 gives -1 + 32
  // = 31 and so bit 31, while 33 gives 1 + 32 = 33 and so bit 1.
  const uint32_t bit = uint32_t(((pageState % kPageStateCount) + kPageStateCount) % kPageStateCount);
  return (object->visibilityMask >> bit) & 1u;
}


// A plain walk that compares pointers. The enter code asks it before appending, because a node may
// join the object list while its enter record still names it, and must not be linked twice.
bool ListHolds(const PlayLIST& list, const PlayNODE* node) {
  for (PlayNODE* n = list.First(); n; n = PlayLIST::Next(n))
    if (n == node) return true;
  return false;
}

}  // namespace

// ---- Page states and history -----------------------------------------------------------------

void PageSTATE::Capture(PageSTATE* state, const PlayPAGE* page) {
  // Saves the page and, by calling itself, its sub-pages in list order. Every level is marked as a
  // tree, and earlier sub-states are dropped first so that a reused state does not grow.
  state->type = kSavedTree;
  state->pageNode = page->pageNode;
  state->pageState = page->pageState;
  state->subStates.clear();
  for (PlayPAGE* sub = page->subPages.First(); sub; sub = PlayPageLIST::Next(sub)) {
    PageSTATE child;
    Capture(&child, sub);
    state->subStates.push_back(std::move(child));
  }
}

// For a single page the reference supplies the page and its state; without one both keep their
// defaults. For a tree only the first open page and what lies under it are saved, and null comes
// back when no page is open. Other types record nothing but the type.
std::unique_ptr<PageSTATE> PageSTATE::Create(PlayFRAME* window, int32_t type, PlayPAGE* reference) {
  auto state = std::make_unique<PageSTATE>();
  state->type = type;
  if (type == kSavedPage) {
    if (reference) {
      state->pageNode = reference->pageNode;
      state->pageState = reference->pageState;
    }
  } else if (type == kSavedTree) {
    PlayPAGE* first = window->pages.open.First();
    if (!first) return nullptr;
    Capture(state.get(), first);
  }
  return state;
}

// ---- The open-page tree ----------------------------------------------------------------------

namespace {

// Newest first, sub-pages before their page.
PlayPAGE* SearchTree(const PlayPageLIST& list, const PlayPAGE* wanted, const PageNODE* node) {
  // Callers give either a page or a page node and pass null for the other. The wanted page is
  // compared by address and never followed, so the search also works for a pointer whose page may
  // be gone.
  for (PlayPAGE* p = list.Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    if (PlayPAGE* found = SearchTree(p->subPages, wanted, node)) return found;
    if ((wanted && p == wanted) || (node && p->pageNode == node)) return p;
  }
  return nullptr;
}

// Gathers the page's own nodes first, then those of its sub-pages. It reads the object list alone:
// sounds in channels and nodes in the media lists are not found here and are ended by
// StopPageMedia.
void CollectFrom(const PlayFRAME* frame, const PlayPAGE* page, std::vector<PlayNODE*>* out) {
  for (PlayNODE* n = frame->nodes.objects.First(); n; n = PlayLIST::Next(n))
    if (n->page == page) out->push_back(n);
  for (PlayPAGE* sub = page->subPages.First(); sub; sub = PlayPageLIST::Next(sub)) CollectFrom(frame, sub, out);
}

}  // namespace

// Without a reference the page goes to the end of the given list. With one, the reference is
// looked up in the whole tree under that list; 0 means that the page was linked nowhere and still
// needs a place.
int PlayFRAME::InsertPlayPage(PlayPageLIST* list, PlayPAGE* reference, PlayPAGE* page, int mode) {
  if (!reference) {
    list->AppendNode(page);
    page->holder = list;
    return 1;
  }
  PlayPAGE* found = SearchTree(*list, reference, nullptr);
  if (!found) return 0;
  PlayPageLIST* target = mode == kInsertSubPage ? &found->subPages : found->holder;
  if (!target) return 0;
  if (mode == kInsertSubPage) {
    target->AppendNode(page);
  } else {
    // The new page follows its reference directly among its siblings: beside a reference at index
    // 0 of three pages it takes index 1, and the other two move up.
    const int32_t index = target->IndexOf(found);
    target->InsertAt(index + 1, page);
  }
  // The holder must name the list the page is really in, since RemovePlayPage unlinks through it
  // and OpenPlayPage uses it to find the place of a page that was replaced.
  page->holder = target;
  return 1;
}

// Takes the page out of its list but does not delete it; its sub-pages stay attached to it.
// Effects and commands that refer to the page are dropped at the same time, so that none runs for
// a closed page.
int PlayFRAME::RemovePlayPage(PlayPageLIST* list, PlayPAGE* page) {
  PlayPAGE* found = SearchTree(*list, page, nullptr);
  if (!found || !found->holder) return 0;
  DropPageActions(found);
  found->holder->Unlink(found);
  found->holder = nullptr;
  return 1;
}

void PlayFRAME::DropPageActions(PlayPAGE* page) {
  for (PlayPAGE* sub = page->subPages.First(); sub; sub = PlayPageLIST::Next(sub)) DropPageActions(sub);
  for (EffectNODE* e = actions.effects.First(); e;) {
    EffectNODE* next = EffectLIST::Next(e);
    if (e->page == page) {
      // A walk over the effects may be standing on this one. Its cursor moves to the next effect
      // before this one is deleted, or it would point at freed memory.
      if (actions.effects.cursor == e) actions.effects.cursor = next;
      actions.effects.Unlink(e);
      delete e;
    }
    e = next;
  }
  for (CommandNODE* c = actions.commands.First(); c;) {
    CommandNODE* next = CommandLIST::Next(c);
    // Commands know their target by page node, not by open page as effects do.
    if (c->target == page->pageNode) {
      actions.commands.Unlink(c);
      delete c;
    }
    c = next;
  }
}

PlayPAGE* PlayFRAME::FindPlayPage(PlayPageLIST* list, const PageNODE* pageNode) const {
  return SearchTree(*list, nullptr, pageNode);
}

// OpenPlayPage relies on the pointer only being compared: its reference may have been deleted
// together with the page it has just left.
bool PlayFRAME::IsPageOpen(const PlayPAGE* page) const { return page && SearchTree(pages.open, page, nullptr); }

PlayPAGE* PlayFRAME::FindPageWithDueLink(PlayPageLIST* list, uint32_t t) const {
  for (PlayPAGE* p = list->Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    // Sub-pages are asked before the page that holds them, and later pages before earlier ones, so
    // the innermost due link wins.
    if (PlayPAGE* sub = FindPageWithDueLink(&p->subPages, t)) return sub;
    if (!p->linkArmed) continue;
    const PageSCRIPT* s = p->pageNode ? p->pageNode->GetPageScript() : nullptr;
    // A page without a script has a hold time of 0, so its armed link is due at once.
    const uint32_t hold = uint32_t(TenthsToMs(s ? s->HoldTime : 0));
    // Elapsed time on the wrapping clock, so a page held past 2^31 ms still counts right.
    if (uint32_t(t - p->linkTime) >= hold) return p;
  }
  return nullptr;
}

// The bitmap belongs to the caller. Its sides are kept at 1 or more because a side of 0 would make
// GDI return a 1 by 1 monochrome bitmap instead of a 32-bit one.
HBITMAP PlayFRAME::CopyBackground() const {
  const RECT c = ClientRect();
  const int w = std::max<int>(c.right, 1), h = std::max<int>(c.bottom, 1);
  HBITMAP copy = CreateBitmap(w, h, 1, 32, nullptr);
  if (!copy || !paint.backDC) return copy;
  MemoryDC memory(paint.backDC, copy);
  BitBlt(memory, 0, 0, w, h, paint.backDC, 0, 0, SRCCOPY);
  return copy;
}

// The object list decides first: a hidden node found there with shownOnly set ends the search with
// null. The channels and media lists do not look at shownOnly, and idle nodes are not searched;
// TakeIdleMediaNode finds those.
PlayNODE* PlayFRAME::FindPlayNode(const ObjectNODE* object, bool shownOnly) const {
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n))
    if (n->object == object) return shownOnly && !(n->flags & kNodeShown) ? nullptr : n;
  for (MciNODE* s : media.channels)
    if (s && s->object == object) return s;
  for (const MciLIST* list : {&media.animations, &media.flashObjects})
    for (MciNODE* n = list->First(); n; n = MciLIST::Next(n))
      if (n->object == object) return n;
  return nullptr;
}

// Unlike FindPlayNode, this search also covers the idle media nodes.
PlayNODE* PlayFRAME::FindNodeById(uint32_t id) const {
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n))
    if (n->id == id) return n;
  for (MciNODE* s : media.channels)
    if (s && s->id == id) return s;
  for (const MciLIST* list : {&media.animations, &media.flashObjects, &media.idle})
    for (MciNODE* n = list->First(); n; n = MciLIST::Next(n))
      if (n->id == id) return n;
  return nullptr;
}

// With take set, the node leaves the idle list and the caller becomes responsible for it.
// Otherwise it stays listed and is merely looked at.
MciNODE* PlayFRAME::TakeIdleMediaNode(const ObjectNODE* object, bool take) {
  for (MciNODE* n = media.idle.First(); n; n = MciLIST::Next(n))
    if (n->object == object) {
      if (take) media.idle.Unlink(n);
      return n;
    }
  return nullptr;
}

void PlayFRAME::CollectPageNodes(PlayPAGE* page, std::vector<PlayNODE*>* out) const { CollectFrom(this, page, out); }

// ---- Entering --------------------------------------------------------------------------------

void PlayFRAME::RecordHistory(PageNODE* pageNode, int32_t kind, PlayPAGE* reference) {
  // EnterPage calls this before it opens the new page, so a saved tree shows what was open until
  // then, while the entry's page node names the page being entered.
  auto state = PageSTATE::Create(this, kind, reference);
  // An empty open-page tree saves nothing, and then no entry is made.
  if (!state && kind == kSavedTree) return;
  // The oldest entry makes room, so the history never grows past its limit.
  if (pages.history.count >= kHistoryLimit) pages.history.DeleteAt(0);
  auto* entry = new HistoryNODE;
  entry->state = std::move(state);
  entry->pageNode = pageNode;
  pages.history.AppendNode(entry);
}

// Gives the new page its place in the open tree and returns it without nodes. The area must not be
// null: it grows by whatever an interrupted entry or a replaced page leaves to be redrawn.
PlayPAGE* PlayFRAME::OpenPlayPage(PageNODE* pageNode, int32_t pageState, int32_t kind, PlayPAGE* reference,
                                  RECT* area) {
  // There is one entering record, so an entry still under way is completed first. Its sounds and
  // movies that have not started yet are dropped, not started.
  if (pages.entering) FinishEnterPage(false, false, area);
  PlayPageLIST* list = &pages.open;
  // A page open already is left at once; the new one takes its place when the reference went.
  if (PlayPAGE* old = FindPlayPage(&pages.open, pageNode)) {
    // Read now, because the old page is deleted by the time its holder is needed.
    PlayPageLIST* oldHolder = old->holder;
    PlayPAGE* leavingPage = old;
    LeavePage(&leavingPage);
    RECT leaveArea{};
    // LeavePage may have set up a timed exit. It is finished here without its effect, so that the
    // page node is not open twice.
    if (pages.leaving) FinishLeavePage(false, &leaveArea);
    *area = UnionRect(*area, leaveArea);
    // The reference may have been the old page or one of its sub-pages. The new page then goes to
    // the end of the list the old one was in, provided that list still exists, else to the top
    // level.
    if (!reference || !IsPageOpen(reference)) {
      reference = nullptr;
      list = oldHolder && (oldHolder == &pages.open || IsListInTree(oldHolder)) ? oldHolder : &pages.open;
    }
  }
  PlayPAGE* page = nullptr;
  try {
    page = new PlayPAGE(pageNode);
  } catch (const TitleERROR&) {
    if (title.document) title.document->ShowMessage(kMsgLoadFailed);
    return nullptr;
  }
  const int mode = (kind == kSavedPopup || kind == kSavedTree) ? kInsertSubPage : kInsertBeside;
  // A reference that is not in the tree leaves the page unlinked, and it is then opened at the top
  // level.
  if (!InsertPlayPage(list, reference, page, mode)) {
    pages.open.AppendNode(page);
    page->holder = &pages.open;
  }
  page->pageState = pageState;
  page->path = GetPagePath(pageNode);
  return page;
}

// Makes a node for each object of the page that has none yet and returns how long their entry
// takes in milliseconds. Nodes go either into the record, to be entered in sequence, or into the
// idle list.
int64_t PlayFRAME::MakePageNodes(PlayPAGE* page, EnterPAGE* record, RECT* pageBounds) {
  PageNODE* pageNode = page->pageNode;
  int64_t total = 0;
  for (int32_t i = 0; i < pageNode->GetChildCount(); ++i) {
    auto* object = dynamic_cast<ObjectNODE*>(pageNode->GetChildAt(i));
    // An object can still have a node, such as a sound that outlived an earlier visit to the page.
    // It goes on undisturbed and gets no second node.
    if (!object || FindPlayNode(object, false)) continue;
    const bool visible = VisibleInState(object, page->pageState);
    PlayNODE* made = nullptr;
    bool toSequence = true;
    switch (object->classCode) {
      case kClassObjectSOUND:
        made = CreateSoundNode(object, page);
        // A hidden sound does not start with the page. It waits among the idle nodes, where it can
        // be found and started later.
        if (made && !visible) {
          media.idle.AppendNode(made);
          toSequence = false;
        }
        break;
      case kClassObjectMOVIE: {
        MciNODE* movie = CreateMovieNode(object, page);
        made = movie;
        auto* shape = movie ? dynamic_cast<ObjectANIMATE*>(movie->mediaObject) : nullptr;
        // A hidden movie goes idle unless it can play as an overlay; an overlay movie stays in the
        // sequence even when hidden.
        if (movie && !visible && !(shape && shape->CanOverlay && IsAMovieInstalled())) {
          media.idle.AppendNode(movie);
          toSequence = false;
        }
        break;
      }
      case kClassObjectFLASH:
        made = CreateFlashNode(object, page);
        if (made && !visible) {
          media.idle.AppendNode(made);
          toSequence = false;
        }
        break;
      case kClassObjectANIMATE:
        made = CreateAnimNode(object, page);
        if (made) {
          ClassifyNode(made, visible ? 1 : 0);
          PrepareNodeBitmaps(made, false);
        }
        break;
      default:
        made = new PlayNODE(object, title.document);
        made->page = page;
        ClassifyNode(made, visible ? 1 : 0);
        if (!(made->flags & kNodeDrawnDirect)) PrepareNodeBitmaps(made, false);
        // Plain objects alone widen the page bounds; sounds, movies, animations and Flash objects
        // add nothing to them.
        if (DrawOBJ* shape = made->GetShape()) *pageBounds = UnionRect(*pageBounds, shape->GetBoundsPixels());
        break;
    }
    if (!made) continue;
    if (toSequence) record->nodes.push_back(made);
    // A hidden sound adds no time, but a hidden movie or Flash object does, even though it went to
    // the idle list. Entries of 300 and 500 ms give 800 one by one and 500 together; for a whole
    // page the sum stays 0 and EnterPage uses the page's own duration.
    if (toSequence || object->classCode != kClassObjectSOUND) {
      const EnterSCRIPT* enter = EnterSettingOf(made);
      const int64_t ms = TenthsToMs(enter ? enter->During : 0);
      const int32_t option = record->option;
      total = option == kSequenceOneByOne ? total + ms : (option == kSequenceTogether ? std::max(total, ms) : total);
    }
  }
  return total;
}

void PlayFRAME::ComposePageImage(EnterPAGE* record) {
  const RECT& pageBounds = record->bounds;
  // The sides are computed in 64 bits so that bounds far apart cannot overflow before the size
  // check below.
  const int64_t w64 = int64_t(pageBounds.right) - pageBounds.left + 1, h64 = int64_t(pageBounds.bottom) - pageBounds.top + 1;
  // A page whose shapes reach beyond what a surface holds enters without a page image.
  if (!platform::SurfaceSizeFits(w64, h64)) return;
  const int w = int(w64), h = int(h64);
  platform::Surface image(w, h, platform::MakePixel(255, 255, 255));
  HDC imageDc = platform::CreateSurfaceDC(&image);
  // The image starts from what is already behind the page and the shown objects are drawn over it;
  // without a back picture it starts white.
  if (paint.backDC) BitBlt(imageDc, 0, 0, w, h, paint.backDC, pageBounds.left, pageBounds.top, SRCCOPY);
  {
    const ImageResolverSCOPE resolver(title.document);
    const FillPictureDocumentSCOPE fillPictures(title.document);
    for (PlayNODE* n : record->nodes) {
      if (IsSoundOrMovie(n->ClassCode()) || !(n->flags & kNodeShown)) continue;
      DrawOBJ* shape = n->GetShape();
      if (!shape) continue;
      // Positions in the image count from the corner of the bounds: an object at x = 120 in bounds
      // that begin at 100 is drawn at 20.
      const RECT box = NormalizedRect(shape->GetRectPixels());
      DrawNode(imageDc, box.left - pageBounds.left, box.top - pageBounds.top, kPictureOwnSize, kPictureOwnSize, n,
               nullptr);
    }
  }
  DeleteDC(imageDc);
  record->pageImage = platform::CreateBitmapFromSurface(image);
}

// Used when the page enters as a whole. A started node now belongs to its channel or media list
// and a failed one is deleted; either way the record must forget it. Animations, and movies that
// do not start with the page, stay in the record.
void PlayFRAME::StartPageWithMedia(EnterPAGE* record) {
  const uint32_t now = record->startTime;
  for (auto& n : record->nodes) {
    MciNODE* media = n ? n->AsMedia() : nullptr;
    if (!media) continue;
    const uint16_t code = n->ClassCode();
    bool started = false;
    if (code == kClassObjectSOUND) started = StartSoundNode(media, now);
    else if ((code == kClassObjectMOVIE || code == kClassObjectFLASH) && media->startsWithPage)
      started = StartMovieNode(media, now);
    else continue;
    if (!started) delete media;
    n = nullptr;
  }
  record->nodes.erase(std::remove(record->nodes.begin(), record->nodes.end(), nullptr), record->nodes.end());
}

int PlayFRAME::EnterPage(PageNODE* pageNode, int32_t pageState, uint32_t flags, PlayPAGE* reference,
                         int32_t* totalOut, PlayPAGE** newPage, RECT* dirtyOut) {
  if (!pageNode) return kPageUnchanged;
  const int32_t kind = int32_t(flags & kEnterKindMask);
  // This must come before OpenPlayPage, which may close pages that the saved state has to name.
  if (!(flags & kEnterNoHistory)) RecordHistory(pageNode, kind, reference);
  RECT area{};
  PlayPAGE* page = OpenPlayPage(pageNode, pageState, kind, reference, &area);
  if (!page) return kPageUnchanged;
  if (newPage) *newPage = page;

  PageSCRIPT* ps = pageNode->GetPageScript();
  auto record = std::make_unique<EnterPAGE>();
  record->page = page;
  record->option = ps ? ps->EnterOption : kSequenceWholePage;
  RECT pageBounds{};
  int64_t total = MakePageNodes(page, record.get(), &pageBounds);
  // Read after the nodes are made, so that the time spent loading them is not taken from the
  // effect.
  record->startTime = GetPlayTime();
  record->bounds = pageBounds;

  const RECT client = ClientRect();
  const bool overWindow = ps && ps->Background == kBackgroundKeepWindow;
  // The window is brought up to date first, because CopyBackground and ComposePageImage both read
  // the back picture.
  if (overWindow || record->option == kSequenceWholePage) RefreshRect(client);
  if (overWindow) {
    // A background prepared beforehand is used once: the record takes it over and the shared
    // pointer is cleared.
    if (pages.nextBackground) {
      record->background = pages.nextBackground;
      pages.nextBackground = nullptr;
    } else {
      record->background = CopyBackground();
    }
    area = UnionRect(area, client);
  }
  if (record->option == kSequenceOneByOne || record->option == kSequenceTogether) {
    // Objects with an effect of their own are drawn from bitmaps while they appear.
    for (PlayNODE* n : record->nodes) {
      const EnterSCRIPT* enter = EnterSettingOf(n);
      if (!IsSoundOrMovie(n->ClassCode()) && enter && enter->Mode) PrepareNodeBitmaps(n, true);
    }
  } else {
    const EnterSCRIPT* pageEnter = ps ? ps->EnterScript.get() : nullptr;
    record->duration = TenthsToMs(pageEnter ? pageEnter->During : 0);
    total = record->duration;
    // The image serves the page effect, so it is left out when the effect takes no time or no
    // shape has an area.
    if (record->duration != 0 && !IsRectEmpty(pageBounds)) ComposePageImage(record.get());
    StartPageWithMedia(record.get());
    if (pageEnter) {
      record->effect = pageEnter->Mode;
      record->fade = pageEnter->Fade;
      record->blockRate = pageEnter->BlockRate;
      if (HasSettingSound(pageEnter)) PlaySettingSound(pageEnter->Sound.get(), page, record->startTime);
    }
  }
  // Handed over last: starting a movie handles window messages while it waits, and code run from
  // them must not meet a half-filled record.
  pages.entering = std::move(record);
  if (dirtyOut) *dirtyOut = UnionRect(*dirtyOut, area);
  else if (!IsRectEmpty(area)) AddDirtyRect(area);
  // The sum is capped before it is narrowed, so that many long entries cannot wrap to a negative
  // time.
  if (totalOut) *totalOut = int32_t(std::min<int64_t>(total, kForEverMs));
  // Even a change at once leaves its record in place. The next StepEnterPage finds the time
  // already up and completes the entry.
  return total != 0 ? kPageChangeTimed : kPageChangedAtOnce;
}

// The list is compared by address and never read, so it may be one that went away with its page.
bool PlayFRAME::IsListInTree(const PlayPageLIST* list) const {
  if (list == &pages.open) return true;
  struct Walk {
    static bool In(const PlayPageLIST& l, const PlayPageLIST* wanted) {
      for (PlayPAGE* p = l.First(); p; p = PlayPageLIST::Next(p))
        if (&p->subPages == wanted || In(p->subPages, wanted)) return true;
      return false;
    }
  };
  return Walk::In(pages.open, list);
}

// Puts a node into its holding state from time t on, replacing the motion that brought it in with
// that of its hold setting. Without a time limit in that setting it holds for ever.
void PlayFRAME::RestartObjectMotion(PlayNODE* node, uint32_t t, RECT* rect) {
  ObjectSCRIPT* s = node->Script();
  const HoldSCRIPT* hold = s ? s->HoldScript.get() : nullptr;
  node->state = kStateHolding;
  node->stateTime = t;
  node->stateDuration = hold && hold->LimitTime ? TenthsToMs(hold->HoldTime) : kForEverMs;
  const bool hadMotion = node->motion != nullptr;
  if (hadMotion) {
    // The area is taken while the old motion still stands, before the node is placed anew.
    if (rect) *rect = UnionRect(*rect, GetNodeRedrawRect(node));
    node->motion.reset();
  }
  node->motion = PlayNODE::CreateMoveForScript(node, hold, !hadMotion);
  if (node->motion) node->motion->startTime = t;
  node->drag = PlayNODE::CreateDragInfo(node);
  if (hold && hold->Mode == kHoldEmphasised) PrepareNodeBitmaps(node, true);
}

// Moves the current entry on to time t; there must be one. A whole page waits for its single
// duration, other pages bring in their nodes in turn or together. Once no node is left, the page's
// timed actions start and the record is deleted.
void PlayFRAME::StepEnterPage(uint32_t t, RECT* rect) {
  EnterPAGE& e = *pages.entering;
  auto appendToObjects = [&](PlayNODE* n) {
    if (!ListHolds(nodes.objects, n)) nodes.objects.AppendNode(n);
  };
  auto addDirty = [&](const RECT& r) {
    if (rect) *rect = UnionRect(*rect, r);
    AddDirtyRect(r);
  };
  if (e.option == kSequenceWholePage) {
    addDirty(e.bounds);
    // The signed difference keeps the comparison right when the millisecond clock wraps between
    // the two times.
    if (int32_t(t - e.startTime) < e.duration) return;
    for (PlayNODE* n : e.nodes) {
      if (!n) continue;
      // Sounds, movies and Flash objects keep their own state; plain objects and animations begin
      // to hold.
      if (!n->AsMedia() || n->ClassCode() == kClassObjectANIMATE) RestartObjectMotion(n, t, rect);
      appendToObjects(n);
    }
    e.nodes.clear();
    if (e.pageImage) {
      DeleteObject(e.pageImage);
      e.pageImage = nullptr;
    }
    addDirty(e.bounds);
  } else {
    const bool oneByOne = e.option == kSequenceOneByOne;
    for (size_t i = 0; i < e.nodes.size(); ++i) {
      PlayNODE* n = e.nodes[i];
      // A slot may be empty: StopMediaNode clears the slots of a node it deletes while the page is
      // still entering.
      if (!n) continue;
      const uint16_t code = n->ClassCode();
      const EnterSCRIPT* enter = EnterSettingOf(n);
      MciNODE* media = n->AsMedia();
      if (media && code != kClassObjectANIMATE) {
        // A state time of 0 means not scheduled yet. A start delay of 2000 ms on a page entered at
        // 10000 gives 12000, and later steps compare against that.
        if (!oneByOne && media->stateTime == 0) media->stateTime = e.startTime + uint32_t(TenthsToMs(enter ? enter->StartTime : 0));
        if (oneByOne || int32_t(t - media->stateTime) >= 0) {
          const bool ok = code == kClassObjectSOUND ? StartSoundNode(media, t) : StartMovieNode(media, t);
          if (!ok) delete media;
          // Started or deleted, the node no longer belongs to the record. One by one, the loop
          // ends here, so the next node waits for a later step.
          e.nodes[i] = nullptr;
        }
        if (oneByOne) break;
        continue;
      }
      // One by one, a hidden node joins the objects without taking its entry time; it uses up just
      // this step.
      if (!(n->flags & kNodeShown) && oneByOne) {
        appendToObjects(n);
        e.nodes[i] = nullptr;
        break;
      }
      if (n->state == kStateNotEntered) {
        n->state = kStateAppearing;
        n->stateTime = oneByOne ? t : e.startTime + uint32_t(TenthsToMs(enter ? enter->StartTime : 0));
        n->stateDuration = TenthsToMsAtLeast10(enter ? enter->During : 0);
        if (HasSettingSound(enter)) n->flags |= kNodeAppearSoundDue;
        n->motion = PlayNODE::CreateMoveInfo(n, enter, false, ClientRect());
        if (n->motion) n->motion->startTime = n->stateTime;
        // The node joins the object list when its entry is scheduled, yet keeps its slot in the
        // record until its time is up, so for a while both name it.
        appendToObjects(n);
        if (oneByOne) break;
        continue;
      }
      if (int32_t(t - n->stateTime) < 0) {
        if (oneByOne) break;
        continue;
      }
      if ((n->flags & kNodeAppearSoundDue) && (n->flags & kNodeShown)) {
        n->flags &= ~kNodeAppearSoundDue;
        PlaySettingSound(enter->Sound.get(), e.page, t);
      }
      addDirty(GetNodeRedrawRect(n));
      // A shown node stays in the record for its full duration. A hidden one passes straight
      // through once its start time has come.
      if ((n->flags & kNodeShown) && int32_t(t - n->stateTime) < n->stateDuration) {
        if (oneByOne) break;
        continue;
      }
      // A node that has meanwhile begun to disappear must not be put back to holding.
      if (n->state < kStateDisappearing) RestartObjectMotion(n, t, rect);
      e.nodes[i] = nullptr;
      if (oneByOne) break;
    }
    // Slots are cleared in the loop and squeezed out here, so that indexes stay valid while it
    // runs.
    e.nodes.erase(std::remove(e.nodes.begin(), e.nodes.end(), nullptr), e.nodes.end());
    if (!e.nodes.empty()) return;
  }
  if (e.background) {
    DeleteObject(e.background);
    e.background = nullptr;
    AddDirtyRect(ClientRect());
  }
  // Timed actions count from the end of the entry, not from its start. The record is deleted after
  // this call, since e refers into it.
  e.page->StartTimedActions(t);
  pages.entering.reset();
}

// Ends an entry at once, without its remaining effects. With startMedia, waiting sounds and movies
// are started; without it they are deleted. The other nodes go straight to holding and into the
// object list.
void PlayFRAME::FinishEnterPage(bool startMedia, bool repaint, RECT* out) {
  if (!pages.entering) return;
  EnterPAGE& e = *pages.entering;
  const uint32_t t = GetPlayTime();
  for (PlayNODE* n : e.nodes) {
    if (!n) continue;
    MciNODE* media = n->AsMedia();
    const uint16_t code = n->ClassCode();
    if (media && code == kClassObjectSOUND) {
      if (!startMedia || !StartSoundNode(media, t)) {
        delete media;
        continue;
      }
      // StartSoundNode made the sound due at t; this moves it later by the fixed delay.
      media->state = kMediaWaiting;
      media->stateTime = t + kConfirmedStartDelayMs;
    } else if (media && code == kClassObjectMOVIE) {
      if (!startMedia || !StartMovieNode(media, t)) {
        // A node that the object list already holds is owned there and must not be deleted here.
        if (!ListHolds(nodes.objects, media)) delete media;
      }
    } else {
      if (n->state < kStateDisappearing) RestartObjectMotion(n, t, nullptr);
      if (!ListHolds(nodes.objects, n)) nodes.objects.AppendNode(n);
    }
  }
  e.nodes.clear();
  RECT area = e.bounds;
  // A kept background covered the whole window, so all of it has to be drawn again, not just the
  // page bounds.
  if (e.background) area = ClientRect();
  e.page->StartTimedActions(t);
  pages.entering.reset();
  if (out) *out = UnionRect(*out, area);
  if (repaint) RefreshRect(area);
}

// ---- Leaving ---------------------------------------------------------------------------------

int PlayFRAME::LeavePage(PlayPAGE** pagePtr) {
  PlayPAGE* page = pagePtr ? *pagePtr : nullptr;
  // One page leaves at a time, so an earlier exit is finished first. If it was this page, the page
  // has now been deleted and nothing is left to do.
  if (pages.leaving) {
    const bool same = pages.leaving->page == page;
    FinishLeavePage(true, nullptr);
    if (same) return kPageUnchanged;
  }
  // Tested after the earlier exit, which may have deleted this page as a sub-page of its own.
  if (!page || !IsPageOpen(page)) return kPageUnchanged;
  if (pages.entering) {
    // An entry of this page or of one beneath it is completed first. Its nodes then stand in the
    // object list, where CollectPageNodes finds them.
    const bool inside = pages.entering->page == page || SearchTree(page->subPages, pages.entering->page, nullptr);
    if (inside) FinishEnterPage(false, true, nullptr);
  }
  // This local hides the member of the same name: below, it means the nodes of the page being
  // left.
  std::vector<PlayNODE*> nodes;
  CollectPageNodes(page, &nodes);
  PageSCRIPT* ps = page->pageNode ? page->pageNode->GetPageScript() : nullptr;
  const int32_t option = ps ? ps->ExitOption : 0;
  RECT bounds{};
  int64_t total = 0;
  for (PlayNODE* n : nodes) {
    bounds = UnionRect(bounds, GetNodeRedrawRect(n));
    const EnterSCRIPT* exit = ExitSettingOf(n);
    const int64_t ms = TenthsToMs(exit ? exit->During : 0);
    total = option == kSequenceOneByOne ? total + ms : (option == kSequenceTogether ? std::max(total, ms) : total);
  }
  auto record = std::make_unique<EnterPAGE>();
  record->page = page;
  record->option = option;
  record->nodes = nodes;
  record->bounds = bounds;
  if (option == kSequenceOneByOne || option == kSequenceTogether) {
    for (PlayNODE* n : nodes) {
      const EnterSCRIPT* exit = ExitSettingOf(n);
      if ((n->flags & kNodeShown) && !IsSoundOrMovie(n->ClassCode()) && exit && exit->Mode) PrepareNodeBitmaps(n, true);
    }
  } else {
    const EnterSCRIPT* pageExit = ps ? ps->ExitScript.get() : nullptr;
    record->duration = TenthsToMs(pageExit ? pageExit->During : 0);
    total = record->duration;
    RECT clipped;
    // The exit effect plays from a copy of the visible part of the page. The copy is taken before
    // the nodes are stopped, as they are deleted then; at 10 ms or less there is no copy.
    if (record->duration > 10 && IntersectRect(&clipped, bounds, ClientRect())) {
      const int w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
      record->pageImage = CreateBitmap(w, h, 1, 32, nullptr);
      if (record->pageImage && paint.backDC) {
        MemoryDC memory(paint.backDC, record->pageImage);
        BitBlt(memory, 0, 0, w, h, paint.backDC, clipped.left, clipped.top, SRCCOPY);
      }
    }
    if (pageExit) {
      record->effect = pageExit->Mode;
      record->fade = pageExit->Fade;
      record->blockRate = pageExit->BlockRate;
      if (HasSettingSound(pageExit)) PlaySettingSound(pageExit->Sound.get(), page, GetPlayTime());
    }
    RECT area{};
    for (PlayNODE* n : nodes) StopMediaNode(n, &area);
    // The nodes were just deleted, and StopMediaNode could not clear their slots because this
    // record is not in place yet.
    record->nodes.clear();
    AddDirtyRect(bounds);
  }
  record->startTime = GetPlayTime();
  pages.leaving = std::move(record);
  // Sounds are left out on purpose: the exit sound may have just started, and it has to go on at
  // least until FinishLeavePage.
  StopPageMedia(page, kStopAnimations | kStopFlash);
  return total != 0 ? kPageChangeTimed : kPageChangedAtOnce;
}

void PlayFRAME::StepLeavePage(uint32_t t, RECT* rect) {
  EnterPAGE& e = *pages.leaving;
  auto addDirty = [&](const RECT& r) {
    if (rect) *rect = UnionRect(*rect, r);
    AddDirtyRect(r);
  };
  if (e.option == kSequenceWholePage) {
    addDirty(e.bounds);
    if (int32_t(t - e.startTime) < e.duration) return;
  } else {
    const bool oneByOne = e.option == kSequenceOneByOne;
    // Nodes leave in reverse order, the last one first. Testing before the decrement lets the
    // unsigned index run 2, 1, 0 for three nodes and then stop.
    for (size_t k = e.nodes.size(); k-- > 0;) {
      PlayNODE* n = e.nodes[k];
      if (!n) continue;
      // When nodes leave together, sounds have no exit of their own. They stay in the record and
      // are stopped by FinishLeavePage.
      if (!oneByOne && n->ClassCode() == kClassObjectSOUND) continue;
      const EnterSCRIPT* exit = ExitSettingOf(n);
      // First step for this node: its exit is scheduled, even if it was still appearing, and its
      // motion is replaced. Later steps find it disappearing and go past this block.
      if (n->state == kStateHolding || n->state == kStateNotEntered || n->state == kStateAppearing) {
        n->state = kStateDisappearing;
        n->stateTime = oneByOne ? t : e.startTime + uint32_t(TenthsToMs(exit ? exit->StartTime : 0));
        n->stateDuration = TenthsToMsAtLeast10(exit ? exit->During : 0);
        if (HasSettingSound(exit)) n->flags |= kNodeDisappearSoundDue;
        n->motion = PlayNODE::CreateMoveInfo(n, exit, true, ClientRect());
        if (n->motion) n->motion->startTime = n->stateTime;
        if (oneByOne) break;
        continue;
      }
      if (int32_t(t - n->stateTime) < 0) {
        if (oneByOne) break;
        continue;
      }
      if (n->flags & kNodeDisappearSoundDue) {
        n->flags &= ~kNodeDisappearSoundDue;
        PlaySettingSound(exit->Sound.get(), e.page, t);
      }
      addDirty(GetNodeRedrawRect(n));
      if (int32_t(t - n->stateTime) >= n->stateDuration) {
        // This deletes the node, so its redraw area was taken above and its slot is cleared below.
        StopMediaNode(n, rect);
        e.nodes[k] = nullptr;
      }
      if (oneByOne) break;
    }
    e.nodes.erase(std::remove(e.nodes.begin(), e.nodes.end(), nullptr), e.nodes.end());
    bool onlySounds = true;
    for (PlayNODE* n : e.nodes) onlySounds = onlySounds && n->ClassCode() == kClassObjectSOUND;
    // Sounds that are left do not hold up a page whose nodes leave together; one by one, every
    // node has to go first.
    if (!e.nodes.empty() && !(e.option == kSequenceTogether && onlySounds)) return;
  }
  FinishLeavePage(false, nullptr);
}

void PlayFRAME::FinishLeavePage(bool repaint, RECT* out) {
  if (!pages.leaving) return;
  // The record is taken out first, so a nested call finds no exit under way and cannot finish it
  // twice.
  std::unique_ptr<EnterPAGE> record = std::move(pages.leaving);
  RECT area = record->bounds;
  for (PlayNODE* n : record->nodes)
    if (n) StopMediaNode(n, &area);
  record->nodes.clear();
  PlayPAGE* page = record->page;
  StopPageMedia(page, kStopAnimations | kStopSounds | kStopFlash);
  // Every node left of the page and its sub-pages goes with it.
  std::vector<PlayNODE*> rest;
  // Collected after the record's nodes are gone, so that no node is stopped twice.
  CollectPageNodes(page, &rest);
  for (PlayNODE* n : rest) StopMediaNode(n, &area);
  RemovePlayPage(&pages.open, page);
  // Nodes set aside as removed still point to this page and must go before it does.
  for (PlayNODE* n = nodes.removed.First(); n;) {
    PlayNODE* next = PlayLIST::Next(n);
    if (n->page == page) {
      nodes.removed.Unlink(n);
      delete n;
    }
    n = next;
  }
  // The page goes last, after its nodes, its effects and its place in the tree.
  delete page;
  AddDirtyRect(area);
  if (out) *out = UnionRect(*out, area);
  if (repaint) RefreshRect(area);
}

// Skips to the end of the running transitions. Unlike OpenPlayPage and LeavePage, it starts the
// media of an interrupted entry. The closing tick handles at once what has become due.
void PlayFRAME::FinishTransitions(bool finishEnter, bool finishLeave, const RECT* rect) {
  RECT area = rect ? *rect : RECT{};
  if (finishEnter) FinishEnterPage(true, false, &area);
  if (finishLeave) FinishLeavePage(false, &area);
  RefreshRect(area);
  OnTick();
}
