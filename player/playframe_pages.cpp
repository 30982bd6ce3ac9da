// Page entry and exit, the open-page tree and the history.

#include <algorithm>

#include "media/stub_media.h"
#include "model/corvanedoc.h"
#include "model/titlestream.h"
#include "player/playframe.h"
#include "shapes/media_draw.h"

namespace {

const EnterSCRIPT* EnterSettingOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->Script();
  return s ? s->EnterScript.get() : nullptr;
}
const EnterSCRIPT* ExitSettingOf(PlayNODE* node) {
  ObjectSCRIPT* s = node->Script();
  return s ? s->ExitScript.get() : nullptr;
}
bool HasSettingSound(const MotionSCRIPT* m) { return m && m->NeedSound && m->Sound && !m->Sound->SoundFile.empty(); }

bool IsSoundOrMovie(uint16_t code) { return code == kClassObjectSOUND || code == kClassObjectMOVIE; }

// The visibility bit of a page state; the state is taken mod 32 and never shifts by a negative
// amount.
bool VisibleInState(const ObjectNODE* object, int32_t pageState) {
  const uint32_t bit = uint32_t(((pageState % 32) + 32) % 32);
  return (object->visibilityMask >> bit) & 1u;
}


bool ListHolds(const PlayLIST& list, const PlayNODE* node) {
  for (PlayNODE* n = list.First(); n; n = PlayLIST::Next(n))
    if (n == node) return true;
  return false;
}

}  // namespace

// ---- Page states and history -----------------------------------------------------------------

void PageSTATE::Capture(PageSTATE* state, const PlayPAGE* page) {
  state->type = 3;
  state->pageNode = page->pageNode;
  state->pageState = page->pageState;
  state->subStates.clear();
  for (PlayPAGE* sub = page->subPages.First(); sub; sub = PlayPageLIST::Next(sub)) {
    PageSTATE child;
    Capture(&child, sub);
    state->subStates.push_back(std::move(child));
  }
}

std::unique_ptr<PageSTATE> PageSTATE::Create(PlayFRAME* window, int32_t type, PlayPAGE* reference) {
  auto state = std::make_unique<PageSTATE>();
  state->type = type;
  if (type == 1) {
    if (reference) {
      state->pageNode = reference->pageNode;
      state->pageState = reference->pageState;
    }
  } else if (type == 3) {
    PlayPAGE* first = window->openPages.First();
    if (!first) return nullptr;
    Capture(state.get(), first);
  }
  return state;
}

// ---- The open-page tree ----------------------------------------------------------------------

namespace {

// Newest first, sub-pages before their page.
PlayPAGE* SearchTree(const PlayPageLIST& list, const PlayPAGE* wanted, const PageNODE* node) {
  for (PlayPAGE* p = list.Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    if (PlayPAGE* found = SearchTree(p->subPages, wanted, node)) return found;
    if ((wanted && p == wanted) || (node && p->pageNode == node)) return p;
  }
  return nullptr;
}

void CollectFrom(const PlayFRAME* frame, const PlayPAGE* page, std::vector<PlayNODE*>* out) {
  for (PlayNODE* n = frame->objects.First(); n; n = PlayLIST::Next(n))
    if (n->page == page) out->push_back(n);
  for (PlayPAGE* sub = page->subPages.First(); sub; sub = PlayPageLIST::Next(sub)) CollectFrom(frame, sub, out);
}

}  // namespace

int PlayFRAME::InsertPlayPage(PlayPageLIST* list, PlayPAGE* reference, PlayPAGE* page, int mode) {
  if (!reference) {
    list->AppendNode(page);
    page->holder = list;
    return 1;
  }
  PlayPAGE* found = SearchTree(*list, reference, nullptr);
  if (!found) return 0;
  PlayPageLIST* target = mode == 2 ? &found->subPages : found->holder;
  if (!target) return 0;
  if (mode == 2) {
    target->AppendNode(page);
  } else {
    const int32_t index = target->IndexOf(found);
    target->InsertAt(index + 1, page);
  }
  page->holder = target;
  return 1;
}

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
  for (EffectNODE* e = effects.First(); e;) {
    EffectNODE* next = EffectLIST::Next(e);
    if (e->page == page) {
      if (effects.cursor == e) effects.cursor = next;
      effects.Unlink(e);
      delete e;
    }
    e = next;
  }
  for (CommandNODE* c = commands.First(); c;) {
    CommandNODE* next = CommandLIST::Next(c);
    if (c->target == page->pageNode) {
      commands.Unlink(c);
      delete c;
    }
    c = next;
  }
}

PlayPAGE* PlayFRAME::FindPlayPage(PlayPageLIST* list, const PageNODE* pageNode) const {
  return SearchTree(*list, nullptr, pageNode);
}

bool PlayFRAME::IsPageOpen(const PlayPAGE* page) const { return page && SearchTree(openPages, page, nullptr); }

PlayPAGE* PlayFRAME::FindPageWithDueLink(PlayPageLIST* list, uint32_t t) const {
  for (PlayPAGE* p = list->Last(); p; p = static_cast<PlayPAGE*>(p->prev)) {
    if (PlayPAGE* sub = FindPageWithDueLink(&p->subPages, t)) return sub;
    if (!p->linkArmed) continue;
    const PageSCRIPT* s = p->pageNode ? p->pageNode->GetPageScript() : nullptr;
    const uint32_t hold = uint32_t(TenthsToMs(s ? s->HoldTime : 0));
    // Elapsed time on the wrapping clock, so a page held past 2^31 ms still counts right.
    if (uint32_t(t - p->linkTime) >= hold) return p;
  }
  return nullptr;
}

bool PlayFRAME::IsEnterTimeZero(PageNODE* page) const {
  PageSCRIPT* s = page ? page->GetPageScript() : nullptr;
  if (!s) return true;
  if (s->EnterOption == 0) return !s->EnterScript || s->EnterScript->During <= 0;
  for (int32_t i = 0; i < page->GetChildCount(); ++i) {
    auto* object = dynamic_cast<ObjectNODE*>(page->GetChildAt(i));
    ObjectSCRIPT* os = object ? object->GetObjectScript() : nullptr;
    if (os && os->EnterScript && os->EnterScript->During > 0) return false;
  }
  return true;
}

HBITMAP PlayFRAME::CopyBackground() const {
  const RECT c = ClientRect();
  const int w = std::max<int>(c.right, 1), h = std::max<int>(c.bottom, 1);
  HBITMAP copy = CreateBitmap(w, h, 1, 32, nullptr);
  if (!copy || !backDC) return copy;
  HDC memory = CreateCompatibleDC(backDC);
  HGDIOBJ old = SelectObject(memory, copy);
  BitBlt(memory, 0, 0, w, h, backDC, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  return copy;
}

PlayNODE* PlayFRAME::FindPlayNode(const ObjectNODE* object, bool shownOnly) const {
  for (PlayNODE* n = objects.First(); n; n = PlayLIST::Next(n))
    if (n->object == object) return shownOnly && !(n->flags & kNodeShown) ? nullptr : n;
  for (MciNODE* s : soundChannels)
    if (s && s->object == object) return s;
  for (const MciLIST* list : {&animations, &flashObjects})
    for (MciNODE* n = list->First(); n; n = MciLIST::Next(n))
      if (n->object == object) return n;
  return nullptr;
}

PlayNODE* PlayFRAME::FindNodeById(uint32_t id) const {
  for (PlayNODE* n = objects.First(); n; n = PlayLIST::Next(n))
    if (n->id == id) return n;
  for (MciNODE* s : soundChannels)
    if (s && s->id == id) return s;
  for (const MciLIST* list : {&animations, &flashObjects, &idleMedia})
    for (MciNODE* n = list->First(); n; n = MciLIST::Next(n))
      if (n->id == id) return n;
  return nullptr;
}

MciNODE* PlayFRAME::TakeIdleMediaNode(const ObjectNODE* object, bool take) {
  for (MciNODE* n = idleMedia.First(); n; n = MciLIST::Next(n))
    if (n->object == object) {
      if (take) idleMedia.Unlink(n);
      return n;
    }
  return nullptr;
}

void PlayFRAME::CollectPageNodes(PlayPAGE* page, std::vector<PlayNODE*>* out) const { CollectFrom(this, page, out); }

// ---- Entering --------------------------------------------------------------------------------

int PlayFRAME::EnterPage(PageNODE* pageNode, int32_t pageState, uint32_t flags, PlayPAGE* reference,
                         int32_t* totalOut, PlayPAGE** newPage, RECT* dirtyOut) {
  if (!pageNode) return 0;
  const int32_t c = int32_t(flags & 0xF);
  if (!(flags & 0x10)) {
    auto state = PageSTATE::Create(this, c, reference);
    if (state || c != 3) {
      if (history.count >= kHistoryLimit) history.DeleteAt(0);
      auto* entry = new HistoryNODE;
      entry->state = std::move(state);
      entry->pageNode = pageNode;
      history.AppendNode(entry);
    }
  }
  RECT area{};
  if (entering) FinishEnterPage(false, false, &area);
  PlayPageLIST* list = &openPages;
  if (PlayPAGE* old = FindPlayPage(&openPages, pageNode)) {
    PlayPageLIST* oldHolder = old->holder;
    PlayPAGE* leavingPage = old;
    LeavePage(&leavingPage);
    RECT leaveArea{};
    if (leaving) FinishLeavePage(false, &leaveArea);
    area = UnionRect(area, leaveArea);
    if (!reference || !IsPageOpen(reference)) {
      reference = nullptr;
      list = oldHolder && (oldHolder == &openPages || IsListInTree(oldHolder)) ? oldHolder : &openPages;
    }
  }
  PlayPAGE* page = nullptr;
  try {
    page = new PlayPAGE(pageNode);
  } catch (const TitleERROR&) {
    if (document) document->ShowMessage(kMsgLoadFailed);
    return 0;
  }
  if (newPage) *newPage = page;
  if (!InsertPlayPage(list, reference, page, (c == 2 || c == 3) ? 2 : 1)) {
    openPages.AppendNode(page);
    page->holder = &openPages;
  }
  page->pageState = pageState;
  page->path = GetPagePath(pageNode);

  PageSCRIPT* ps = pageNode->GetPageScript();
  const int32_t option = ps ? ps->EnterOption : 0;
  auto record = std::make_unique<EnterPAGE>();
  record->page = page;
  record->option = option;
  RECT pageBounds{};
  int64_t total = 0;
  const RECT client = ClientRect();
  for (int32_t i = 0; i < pageNode->GetChildCount(); ++i) {
    auto* object = dynamic_cast<ObjectNODE*>(pageNode->GetChildAt(i));
    if (!object || FindPlayNode(object, false)) continue;
    const bool visible = VisibleInState(object, pageState);
    PlayNODE* made = nullptr;
    bool toSequence = true;
    switch (object->classCode) {
      case kClassObjectSOUND:
        made = CreateSoundNode(object, page);
        if (made && !visible) {
          idleMedia.AppendNode(made);
          toSequence = false;
        }
        break;
      case kClassObjectMOVIE: {
        MciNODE* movie = CreateMovieNode(object, page);
        made = movie;
        auto* shape = movie ? dynamic_cast<ObjectANIMATE*>(movie->mediaObject) : nullptr;
        if (movie && !visible && !(shape && shape->CanOverlay && IsAMovieInstalled())) {
          idleMedia.AppendNode(movie);
          toSequence = false;
        }
        break;
      }
      case kClassObjectFLASH:
        made = CreateFlashNode(object, page);
        if (made && !visible) {
          idleMedia.AppendNode(made);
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
        made = new PlayNODE(object, document);
        made->page = page;
        ClassifyNode(made, visible ? 1 : 0);
        if (!(made->flags & kNodeDrawnDirect)) PrepareNodeBitmaps(made, false);
        if (DrawOBJ* shape = made->GetShape()) pageBounds = UnionRect(pageBounds, shape->GetBoundsPixels());
        break;
    }
    if (!made) continue;
    if (toSequence) record->nodes.push_back(made);
    if (toSequence || object->classCode != kClassObjectSOUND) {
      const EnterSCRIPT* enter = EnterSettingOf(made);
      const int64_t ms = TenthsToMs(enter ? enter->During : 0);
      total = option == 1 ? total + ms : (option == 2 ? std::max(total, ms) : total);
    }
  }
  record->startTime = GetPlayTime();
  record->bounds = pageBounds;
  if ((ps && ps->Background == 1) || option == 0) RefreshRect(client);
  if (ps && ps->Background == 1) {
    if (nextBackground) {
      record->background = nextBackground;
      nextBackground = nullptr;
    } else {
      record->background = CopyBackground();
    }
    area = UnionRect(area, client);
  }
  if (option == 1 || option == 2) {
    for (PlayNODE* n : record->nodes) {
      const EnterSCRIPT* enter = EnterSettingOf(n);
      if (!IsSoundOrMovie(n->ClassCode()) && enter && enter->Mode) PrepareNodeBitmaps(n, true);
    }
  } else {
    const EnterSCRIPT* pageEnter = ps ? ps->EnterScript.get() : nullptr;
    record->duration = TenthsToMs(pageEnter ? pageEnter->During : 0);
    total = record->duration;
    const int64_t w64 = int64_t(pageBounds.right) - pageBounds.left + 1, h64 = int64_t(pageBounds.bottom) - pageBounds.top + 1;
    // A page whose shapes reach beyond what a surface holds enters without a page image.
    if (record->duration != 0 && !IsRectEmpty(pageBounds) && platform::SurfaceSizeFits(w64, h64)) {
      const int w = int(w64), h = int(h64);
      platform::Surface image(w, h, platform::MakePixel(255, 255, 255));
      HDC imageDc = platform::CreateSurfaceDC(&image);
      if (backDC) BitBlt(imageDc, 0, 0, w, h, backDC, pageBounds.left, pageBounds.top, SRCCOPY);
      SetImageResolver(document);
      for (PlayNODE* n : record->nodes) {
        if (IsSoundOrMovie(n->ClassCode()) || !(n->flags & kNodeShown)) continue;
        DrawOBJ* shape = n->GetShape();
        if (!shape) continue;
        const RECT box = NormalizedRect(shape->GetRectPixels());
        DrawNode(imageDc, box.left - pageBounds.left, box.top - pageBounds.top, kPictureOwnSize, kPictureOwnSize, n,
                 nullptr);
      }
      SetImageResolver(nullptr);
      DeleteDC(imageDc);
      record->pageImage = platform::CreateBitmapFromSurface(image);
    }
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
    if (pageEnter) {
      record->effect = pageEnter->Mode;
      record->fade = pageEnter->Fade;
      record->blockRate = pageEnter->BlockRate;
      if (HasSettingSound(pageEnter))
        if (MciNODE* sound = CreateSettingSound(pageEnter->Sound.get(), page))
          if (!StartSoundNode(sound, record->startTime)) delete sound;
    }
  }
  entering = std::move(record);
  if (dirtyOut) *dirtyOut = UnionRect(*dirtyOut, area);
  else if (!IsRectEmpty(area)) AddDirtyRect(area);
  if (totalOut) *totalOut = int32_t(std::min<int64_t>(total, kForEverMs));
  return total != 0 ? 2 : 1;
}

bool PlayFRAME::IsListInTree(const PlayPageLIST* list) const {
  if (list == &openPages) return true;
  struct Walk {
    static bool In(const PlayPageLIST& l, const PlayPageLIST* wanted) {
      for (PlayPAGE* p = l.First(); p; p = PlayPageLIST::Next(p))
        if (&p->subPages == wanted || In(p->subPages, wanted)) return true;
      return false;
    }
  };
  return Walk::In(openPages, list);
}

void PlayFRAME::RestartObjectMotion(PlayNODE* node, uint32_t t, RECT* rect) {
  ObjectSCRIPT* s = node->Script();
  const HoldSCRIPT* hold = s ? s->HoldScript.get() : nullptr;
  node->state = kStateHolding;
  node->stateTime = t;
  node->stateDuration = hold && hold->LimitTime ? TenthsToMs(hold->HoldTime) : kForEverMs;
  const bool hadMotion = node->motion != nullptr;
  if (hadMotion) {
    if (rect) *rect = UnionRect(*rect, GetNodeRedrawRect(node));
    node->motion.reset();
  }
  node->motion = PlayNODE::CreateMoveForScript(node, hold, !hadMotion);
  if (node->motion) node->motion->startTime = t;
  node->drag = PlayNODE::CreateDragInfo(node);
  if (hold && hold->Mode == 1) PrepareNodeBitmaps(node, true);
}

void PlayFRAME::StepEnterPage(uint32_t t, RECT* rect) {
  EnterPAGE& e = *entering;
  auto appendToObjects = [&](PlayNODE* n) {
    if (!ListHolds(objects, n)) objects.AppendNode(n);
  };
  auto addDirty = [&](const RECT& r) {
    if (rect) *rect = UnionRect(*rect, r);
    AddDirtyRect(r);
  };
  if (e.option == 0) {
    addDirty(e.bounds);
    if (int32_t(t - e.startTime) < e.duration) return;
    for (PlayNODE* n : e.nodes) {
      if (!n) continue;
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
    const bool oneByOne = e.option == 1;
    for (size_t i = 0; i < e.nodes.size(); ++i) {
      PlayNODE* n = e.nodes[i];
      if (!n) continue;
      const uint16_t code = n->ClassCode();
      const EnterSCRIPT* enter = EnterSettingOf(n);
      MciNODE* media = n->AsMedia();
      if (media && code != kClassObjectANIMATE) {
        if (!oneByOne && media->stateTime == 0) media->stateTime = e.startTime + uint32_t(TenthsToMs(enter ? enter->StartTime : 0));
        if (oneByOne || int32_t(t - media->stateTime) >= 0) {
          const bool ok = code == kClassObjectSOUND ? StartSoundNode(media, t) : StartMovieNode(media, t);
          if (!ok) delete media;
          e.nodes[i] = nullptr;
        }
        if (oneByOne) break;
        continue;
      }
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
        if (MciNODE* sound = CreateSettingSound(enter->Sound.get(), e.page))
          if (!StartSoundNode(sound, t)) delete sound;
      }
      addDirty(GetNodeRedrawRect(n));
      if ((n->flags & kNodeShown) && int32_t(t - n->stateTime) < n->stateDuration) {
        if (oneByOne) break;
        continue;
      }
      if (n->state < kStateDisappearing) RestartObjectMotion(n, t, rect);
      e.nodes[i] = nullptr;
      if (oneByOne) break;
    }
    e.nodes.erase(std::remove(e.nodes.begin(), e.nodes.end(), nullptr), e.nodes.end());
    if (!e.nodes.empty()) return;
  }
  if (e.background) {
    DeleteObject(e.background);
    e.background = nullptr;
    AddDirtyRect(ClientRect());
  }
  e.page->StartTimedActions(t);
  entering.reset();
}

void PlayFRAME::FinishEnterPage(bool startMedia, bool repaint, RECT* out) {
  if (!entering) return;
  EnterPAGE& e = *entering;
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
      media->state = 0;
      media->stateTime = t + 10;
    } else if (media && code == kClassObjectMOVIE) {
      if (!startMedia || !StartMovieNode(media, t)) {
        if (!ListHolds(objects, media)) delete media;
      }
    } else {
      if (n->state < kStateDisappearing) RestartObjectMotion(n, t, nullptr);
      if (!ListHolds(objects, n)) objects.AppendNode(n);
    }
  }
  e.nodes.clear();
  RECT area = e.bounds;
  if (e.background) area = ClientRect();
  e.page->StartTimedActions(t);
  entering.reset();
  if (out) *out = UnionRect(*out, area);
  if (repaint) RefreshRect(area);
}

// ---- Leaving ---------------------------------------------------------------------------------

int PlayFRAME::LeavePage(PlayPAGE** pagePtr) {
  PlayPAGE* page = pagePtr ? *pagePtr : nullptr;
  if (leaving) {
    const bool same = leaving->page == page;
    FinishLeavePage(true, nullptr);
    if (same) return 0;
  }
  if (!page || !IsPageOpen(page)) return 0;
  if (entering) {
    const bool inside = entering->page == page || SearchTree(page->subPages, entering->page, nullptr);
    if (inside) FinishEnterPage(false, true, nullptr);
  }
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
    total = option == 1 ? total + ms : (option == 2 ? std::max(total, ms) : total);
  }
  auto record = std::make_unique<EnterPAGE>();
  record->page = page;
  record->option = option;
  record->nodes = nodes;
  record->bounds = bounds;
  if (option == 1 || option == 2) {
    for (PlayNODE* n : nodes) {
      const EnterSCRIPT* exit = ExitSettingOf(n);
      if ((n->flags & kNodeShown) && !IsSoundOrMovie(n->ClassCode()) && exit && exit->Mode) PrepareNodeBitmaps(n, true);
    }
  } else {
    const EnterSCRIPT* pageExit = ps ? ps->ExitScript.get() : nullptr;
    record->duration = TenthsToMs(pageExit ? pageExit->During : 0);
    total = record->duration;
    RECT clipped;
    if (record->duration > 10 && IntersectRect(&clipped, bounds, ClientRect())) {
      const int w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
      record->pageImage = CreateBitmap(w, h, 1, 32, nullptr);
      if (record->pageImage && backDC) {
        HDC memory = CreateCompatibleDC(backDC);
        HGDIOBJ old = SelectObject(memory, record->pageImage);
        BitBlt(memory, 0, 0, w, h, backDC, clipped.left, clipped.top, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
      }
    }
    if (pageExit) {
      record->effect = pageExit->Mode;
      record->fade = pageExit->Fade;
      record->blockRate = pageExit->BlockRate;
      if (HasSettingSound(pageExit))
        if (MciNODE* sound = CreateSettingSound(pageExit->Sound.get(), page))
          if (!StartSoundNode(sound, GetPlayTime())) delete sound;
    }
    RECT area{};
    for (PlayNODE* n : nodes) StopMediaNode(n, &area);
    record->nodes.clear();
    AddDirtyRect(bounds);
  }
  record->startTime = GetPlayTime();
  leaving = std::move(record);
  StopPageMedia(page, kStopAnimations | kStopFlash);
  return total != 0 ? 2 : 1;
}

void PlayFRAME::StepLeavePage(uint32_t t, RECT* rect) {
  EnterPAGE& e = *leaving;
  auto addDirty = [&](const RECT& r) {
    if (rect) *rect = UnionRect(*rect, r);
    AddDirtyRect(r);
  };
  if (e.option == 0) {
    addDirty(e.bounds);
    if (int32_t(t - e.startTime) < e.duration) return;
  } else {
    const bool oneByOne = e.option == 1;
    for (size_t k = e.nodes.size(); k-- > 0;) {
      PlayNODE* n = e.nodes[k];
      if (!n) continue;
      if (!oneByOne && n->ClassCode() == kClassObjectSOUND) continue;
      const EnterSCRIPT* exit = ExitSettingOf(n);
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
        if (MciNODE* sound = CreateSettingSound(exit->Sound.get(), e.page))
          if (!StartSoundNode(sound, t)) delete sound;
      }
      addDirty(GetNodeRedrawRect(n));
      if (int32_t(t - n->stateTime) >= n->stateDuration) {
        StopMediaNode(n, rect);
        e.nodes[k] = nullptr;
      }
      if (oneByOne) break;
    }
    e.nodes.erase(std::remove(e.nodes.begin(), e.nodes.end(), nullptr), e.nodes.end());
    bool onlySounds = true;
    for (PlayNODE* n : e.nodes) onlySounds = onlySounds && n->ClassCode() == kClassObjectSOUND;
    if (!e.nodes.empty() && !(e.option == 2 && onlySounds)) return;
  }
  FinishLeavePage(false, nullptr);
}

void PlayFRAME::FinishLeavePage(bool repaint, RECT* out) {
  if (!leaving) return;
  std::unique_ptr<EnterPAGE> record = std::move(leaving);
  RECT area = record->bounds;
  for (PlayNODE* n : record->nodes)
    if (n) StopMediaNode(n, &area);
  record->nodes.clear();
  PlayPAGE* page = record->page;
  StopPageMedia(page, kStopAnimations | kStopSounds | kStopFlash);
  // Every node left of the page and its sub-pages goes with it.
  std::vector<PlayNODE*> rest;
  CollectPageNodes(page, &rest);
  for (PlayNODE* n : rest) StopMediaNode(n, &area);
  RemovePlayPage(&openPages, page);
  for (PlayNODE* n = removed.First(); n;) {
    PlayNODE* next = PlayLIST::Next(n);
    if (n->page == page) {
      removed.Unlink(n);
      delete n;
    }
    n = next;
  }
  delete page;
  AddDirtyRect(area);
  if (out) *out = UnionRect(*out, area);
  if (repaint) RefreshRect(area);
}

void PlayFRAME::FinishTransitions(bool finishEnter, bool finishLeave, const RECT* rect) {
  RECT area = rect ? *rect : RECT{};
  if (finishEnter) FinishEnterPage(true, false, &area);
  if (finishLeave) FinishLeavePage(false, &area);
  RefreshRect(area);
  OnTick();
}
