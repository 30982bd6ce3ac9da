// Link actions and navigation: next and previous pages, named pages and paths, pop-ups,
// sub-pages, returns along the history, and playing another title in this or a new window.

#include <algorithm>
#include <cstdio>

#include "model/corvanedoc.h"
#include "model/paths.h"
#include "model/settings.h"
#include "platform/asciicase.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "player/windowplace.h"

namespace {

// A state outside the range moves to its nearest end, so a negative one becomes 0.
int32_t ClampPageState(int32_t state) { return std::clamp<int32_t>(state, 0, kPageStateCount - 1); }

bool Navigable(const PageNODE* p) { return p && (p->flags & kNodeNavigation); }

// The cast is unchecked, so the siblings of a page must be pages themselves.
PageNODE* NextPage(const PageNODE* p) { return static_cast<PageNODE*>(p->next); }
PageNODE* PrevPage(const PageNODE* p) { return static_cast<PageNODE*>(p->prev); }

PageNODE* FirstSibling(PageNODE* p) {
  while (p && p->prev) p = PrevPage(p);
  return p;
}
PageNODE* LastSibling(PageNODE* p) {
  while (p && p->next) p = NextPage(p);
  return p;
}

// A leading backslash marks a path looked up in the whole document or among the open pages; other
// names are looked up near the current page.
bool IsPathName(const std::string& name) { return !name.empty() && name[0] == '\\'; }

// The extension passed in must be lower case, since lowering is applied to the path alone.
bool HasExtension(const std::string& path, const char* extension) { return platform::AsciiLower(GetExtension(path)) == extension; }

// Entries of OpenTitles are compared as they stand, so they must have been stored in lower case.
bool IsOpenTitle(const std::string& path) {
  const std::string key = platform::AsciiLower(path);
  for (const std::string& open : PlayFRAME::OpenTitles())
    if (open == key) return true;
  return false;
}

// The open sub-page of `page` that shows one of its own navigable sub-pages, newest first.
PlayPAGE* OpenNavigableSubPage(PlayPAGE* page) {
  // The parent test passes over pages that were opened here by path but belong elsewhere in the
  // document.
  for (PlayPAGE* sp = page->subPages.Last(); sp; sp = static_cast<PlayPAGE*>(sp->prev))
    if (sp->pageNode && sp->pageNode->parent == page->pageNode && Navigable(sp->pageNode)) return sp;
  return nullptr;
}

}  // namespace

// Carries out one link by handing its clamped state and names to the matching method. A null link
// or an unknown type does nothing.
void PlayFRAME::DoLinkAction(PlayPAGE* page, const LinkSCRIPT* link) {
  if (!link) return;
  // The link may belong to a node that leaving the page deletes: work on a copy.
  LinkSCRIPT l;
  l.CopyFrom(*link);
  const int32_t state = ClampPageState(l.GotoState);
  switch (l.Type) {
    case kLinkNextPage: GotoNextPage(page, state); break;
    case kLinkPrevPage: GotoPrevPage(page, state); break;
    case kLinkGotoPage: GotoNamedPage(page, l.PageName, state); break;
    case kLinkPopupPage: PopupNamedPage(page, l.PageName, state); break;
    case kLinkErasePage: EraseNamedPage(page, l.PageName); break;
    case kLinkReturn: ReturnFromPage(page); break;
    case kLinkNextSubPage: NextSubPage(page, state); break;
    case kLinkPrevSubPage: PrevSubPage(page, state); break;
    case kLinkSelectSubPage: SelectSubPage(page, l.PageName, state); break;
    case kLinkExit: ExitPlaying(); break;
    case kLinkOtherTitle: PlayOtherTitle(l.TitleName, l.NewWindow, l.PageName, state); break;
    case kLinkProgram:
      // Programs and web addresses are noted in externalRequests before the call that acts on
      // them.
      actions.externalRequests.push_back("program \"" + l.ProgramName + "\"");
      ExecuteProgram(l.ProgramName, l.bWaitForEnd);
      break;
    case kLinkWebAddress:
      actions.externalRequests.push_back("web address \"" + l.WWWAddress + "\"");
      InternetWWW(l.WWWAddress);
      break;
    default: break;
  }
}

namespace {

// Enter `target` beside `current`, then leave `current`, then finish what takes no time.
void GoBeside(PlayFRAME* f, PlayPAGE* current, PageNODE* target, int32_t state) {
  RECT area{};
  // Entering the page already shown just gives it the new state; leaving it as well would close
  // the page that was asked for.
  const bool same = current->pageNode == target;
  const int er = f->EnterPage(target, state, kEnterBeside, current, nullptr, nullptr, &area);
  int lr = 0;
  // LeavePage works on this function's own copy of the pointer, so callers should not use theirs
  // for the page afterwards.
  if (!same) lr = f->LeavePage(&current);
  f->FinishTransitions(er == kPageChangedAtOnce, lr == kPageChangedAtOnce, &area);
}

}  // namespace

// Looks for the nearest navigable page after the current one, then wraps to the first sibling.
// From C in A, B, C it goes to A. If C alone is navigable, the wrap arrives at C itself and just
// applies the state; a first page with no navigable follower stays as it is.
void PlayFRAME::GotoNextPage(PlayPAGE* page, int32_t state) {
  if (!page || !Navigable(page->pageNode)) return;
  PageNODE* current = page->pageNode;
  PageNODE* candidate = nullptr;
  for (PageNODE* p = NextPage(current); p && !candidate; p = NextPage(p))
    if (Navigable(p)) candidate = p;
  if (!candidate && current->prev)
    for (PageNODE* p = FirstSibling(current); p && !candidate; p = NextPage(p))
      if (Navigable(p)) candidate = p;
  if (candidate) GoBeside(this, page, candidate, ClampPageState(state));
}

// Mirrors GotoNextPage, wrapping to the last sibling, but the page being left need not be
// navigable itself.
void PlayFRAME::GotoPrevPage(PlayPAGE* page, int32_t state) {
  if (!page || !page->pageNode) return;
  PageNODE* current = page->pageNode;
  PageNODE* candidate = nullptr;
  for (PageNODE* p = PrevPage(current); p && !candidate; p = PrevPage(p))
    if (Navigable(p)) candidate = p;
  if (!candidate && current->next)
    for (PageNODE* p = LastSibling(current); p && !candidate; p = PrevPage(p))
      if (Navigable(p)) candidate = p;
  if (candidate) GoBeside(this, page, candidate, ClampPageState(state));
}

// A path closes the open pages and rebuilds the chain of pages down to the target, while a plain
// name replaces the current page with a sibling of that name. A target that is not found leaves
// everything as it was.
void PlayFRAME::GotoNamedPage(PlayPAGE* page, const std::string& name, int32_t state) {
  state = ClampPageState(state);
  if (IsPathName(name)) {
    if (name.size() < 2 || !title.document) return;
    PageNODE* target = title.document->FindPageByPath(nullptr, name);
    if (!target) return;
    // nextBackground owns its bitmap, so an earlier copy is freed first. The new copy has to be
    // taken while the old pages are still on the screen.
    if (pages.nextBackground) DeleteObject(pages.nextBackground);
    pages.nextBackground = CopyBackground();
    std::vector<PageNODE*> ancestors;
    for (LayoutOBJECT* a = target->parent; a; a = a->parent)
      if (auto* p = dynamic_cast<PageNODE*>(a)) ancestors.push_back(p);
    // Collected from the inside out, but pages must be opened from the outside in, each within the
    // one before.
    std::reverse(ancestors.begin(), ancestors.end());

    // The tree has to be recorded while its pages are still open, so that ReturnFromPage can
    // rebuild it.
    RecordHistory(target, kSavedTree, nullptr);
    RECT area{}, part{};
    if (pages.entering) FinishEnterPage(false, true, &part);
    if (PlayPAGE* top = pages.open.First()) {
      LeavePage(&top);
      // A timed departure is completed at once, because the new tree is opened right after it.
      if (pages.leaving) {
        part = {};
        FinishLeavePage(false, &part);
        area = UnionRect(area, part);
      }
    }
    PlayPAGE* parentOpen = nullptr;
    for (PageNODE* a : ancestors) {
      PlayPAGE* made = nullptr;
      EnterPage(a, state, kEnterSubPageNoHistory, parentOpen, nullptr, &made, &area);
      // Entries of the enclosing pages are finished without waiting, so that just the target's own
      // transition can run over time.
      if (pages.entering) {
        part = {};
        FinishEnterPage(false, false, &part);
        area = UnionRect(area, part);
      }
      // If an ancestor did not open, the next page goes into the last one that did.
      if (made) parentOpen = made;
    }
    const int er = EnterPage(target, state, kEnterSubPageNoHistory, parentOpen, nullptr, nullptr, &area);
    // The pages opened so far are shown now, while the target's transition is still running; the
    // area is then emptied so that it is not refreshed twice.
    if (er == kPageChangeTimed) {
      RefreshRect(area);
      area = {};
    }
    if (er == kPageChangedAtOnce && pages.entering) {
      part = {};
      FinishEnterPage(false, false, &part);
      area = UnionRect(area, part);
    }
    if (pages.nextBackground) {
      DeleteObject(pages.nextBackground);
      pages.nextBackground = nullptr;
    }
    RefreshRect(area);
    return;
  }
  if (!page || !page->pageNode) return;
  PageNODE* current = page->pageNode;
  PageNODE* found = nullptr;
  // The search starts with the current page, goes on to the later siblings and then back through
  // the earlier ones, so the nearest match in that order wins. Navigability is not asked for here.
  for (PageNODE* p = current; p && !found; p = NextPage(p))
    if (p->name == name) found = p;
  for (PageNODE* p = PrevPage(current); p && !found; p = PrevPage(p))
    if (p->name == name) found = p;
  if (found) GoBeside(this, page, found, state);
}

// Opens the named page on top of the current one, which stays open; this is why the leaving
// argument below is false.
void PlayFRAME::PopupNamedPage(PlayPAGE* page, const std::string& name, int32_t state) {
  if (!page || !page->pageNode) return;
  PageNODE* target = nullptr;
  if (IsPathName(name))
    target = name.size() > 1 && title.document ? title.document->FindPageByPath(nullptr, name) : nullptr;
  else
    target = page->pageNode->FindSubPage(name);
  if (!target) return;
  RECT area{};
  const int er = EnterPage(target, ClampPageState(state), kEnterPopup, page, nullptr, nullptr, &area);
  FinishTransitions(er == kPageChangedAtOnce, false, &area);
}

// A path is looked up among the open pages of the window, so it works without a current page; a
// plain name finds just an open sub-page of the given one.
void PlayFRAME::EraseNamedPage(PlayPAGE* page, const std::string& name) {
  PlayPAGE* open = nullptr;
  if (IsPathName(name))
    open = pages.open.FindByPath(name);
  else if (page)
    open = page->subPages.FindByName(name);
  if (!open) return;
  const int lr = LeavePage(&open);
  RECT area{};
  FinishTransitions(false, lr == kPageChangedAtOnce, &area);
}

// Undoes the newest history entry recorded for this page, by going back to the page before it,
// closing a pop-up or rebuilding a whole tree of pages. An entry is used up once, even if it has
// no saved state; one whose saved page is missing stays in the list.
void PlayFRAME::ReturnFromPage(PlayPAGE* page) {
  if (!page || !page->pageNode) return;
  HistoryNODE* h = pages.history.Last();
  while (h && h->pageNode != page->pageNode) h = static_cast<HistoryNODE*>(h->prev);
  if (!h) return;
  const int32_t kind = h->state ? h->state->type : kSavedNothing;
  if (kind == kSavedPage && (!h->state->pageNode)) return;
  pages.history.Unlink(h);
  // Once unlinked the entry belongs to this function, and it must outlive the calls below, which
  // still read its saved state.
  std::unique_ptr<HistoryNODE> entry(h);
  RECT area{};
  if (kind == kSavedPage) {
    const bool same = entry->state->pageNode == page->pageNode;
    const int er = EnterPage(entry->state->pageNode, ClampPageState(entry->state->pageState), kEnterBesideNoHistory, page, nullptr,
                             nullptr, &area);
    int lr = 0;
    if (!same) lr = LeavePage(&page);
    FinishTransitions(er == kPageChangedAtOnce, lr == kPageChangedAtOnce, &area);
  } else if (kind == kSavedPopup) {
    const int lr = LeavePage(&page);
    FinishTransitions(false, lr == kPageChangedAtOnce, &area);
  } else if (kind == kSavedTree) {
    if (PlayPAGE* top = pages.open.First()) {
      // The current tree is closed completely before the saved one is opened in its place.
      LeavePage(&top);
      if (pages.leaving) {
        RECT part{};
        FinishLeavePage(false, &part);
        area = UnionRect(area, part);
      }
    }
    RestorePageState(entry->state.get(), nullptr, GetPlayTime(), &area);
    RefreshRect(area);
  }
}

// Opens a saved page and then, by recursion, its saved sub-pages inside it. If the page does not
// open, its sub-pages are skipped, since they would have no parent.
void PlayFRAME::RestorePageState(const PageSTATE* state, PlayPAGE* parent, uint32_t t, RECT* rect) {
  if (!state || !state->pageNode) return;
  PlayPAGE* made = nullptr;
  EnterPage(state->pageNode, ClampPageState(state->pageState), kEnterSubPageNoHistory, parent, nullptr, &made, rect);
  if (pages.entering) {
    RECT part{};
    FinishEnterPage(false, false, &part);
    *rect = UnionRect(*rect, part);
  }
  if (!made) return;
  for (const PageSTATE& sub : state->subStates) RestorePageState(&sub, made, t, rect);
}

namespace {

// The next (or previous) navigable sub-page of `page`: after the open one, else from the first
// (or last) sub-page; it replaces the open one, or opens inside the page when none is open.
void StepSubPage(PlayFRAME* frame, PlayPAGE* page, int32_t state, bool forward) {
  if (!page || !page->pageNode) return;
  auto step = forward ? NextPage : PrevPage;
  PlayPAGE* open = OpenNavigableSubPage(page);
  PageNODE* candidate = nullptr;
  if (open)
    for (PageNODE* p = step(open->pageNode); p && !candidate; p = step(p))
      if (Navigable(p)) candidate = p;
  // Also serves as the wrap: with C open in A, B, C, a forward step finds nothing after C and
  // starts again at A.
  if (!candidate)
    for (PageNODE* p = forward ? page->pageNode->GetFirstSubPage() : page->pageNode->GetLastSubPage();
         p && !candidate; p = step(p))
      if (Navigable(p)) candidate = p;
  // With one navigable sub-page, already open, the wrap arrives at the same page and nothing
  // changes.
  if (!candidate || (open && candidate == open->pageNode)) return;
  if (open) {
    GoBeside(frame, open, candidate, ClampPageState(state));
    return;
  }
  RECT area{};
  const int er = frame->EnterPage(candidate, ClampPageState(state), kEnterPopup, page, nullptr, nullptr, &area);
  frame->FinishTransitions(er == kPageChangedAtOnce, false, &area);
}

}  // namespace

void PlayFRAME::NextSubPage(PlayPAGE* page, int32_t state) { StepSubPage(this, page, state, true); }

void PlayFRAME::PrevSubPage(PlayPAGE* page, int32_t state) { StepSubPage(this, page, state, false); }

// Shows the named sub-page in place of the open navigable one, or as a pop-up if none is open. The
// target itself need not be navigable.
void PlayFRAME::SelectSubPage(PlayPAGE* page, const std::string& name, int32_t state) {
  if (!page || !page->pageNode) return;
  state = ClampPageState(state);
  PlayPAGE* open = OpenNavigableSubPage(page);
  PageNODE* target = nullptr;
  if (IsPathName(name))
    target = name.size() > 1 && title.document ? title.document->FindPageByPath(nullptr, name) : nullptr;
  else
    target = page->pageNode->FindSubPage(name);
  if (!target) return;
  RECT area{};
  if (!open) {
    const int er = EnterPage(target, state, kEnterPopup, page, nullptr, nullptr, &area);
    FinishTransitions(er == kPageChangedAtOnce, false, &area);
    return;
  }
  const bool same = target == open->pageNode;
  const int er = EnterPage(target, state, kEnterBeside, open, nullptr, nullptr, &area);
  int lr = 0;
  // The old sub-page goes only if the new entry changed something; otherwise the page would be
  // left with neither.
  if (er != kPageUnchanged && !same) lr = LeavePage(&open);
  FinishTransitions(er == kPageChangedAtOnce, lr == kPageChangedAtOnce, &area);
}

// Posting lets the current link action finish before the window handles the close.
void PlayFRAME::ExitPlaying() { PostMessage(window_, WM_CLOSE, 0, 0); }

// ---- Other titles ----------------------------------------------------------------------------

CorvaneDoc* PlayFRAME::OpenContentTitle(const std::string& path, bool* alreadyOpen, bool* fromCallback) {
  *alreadyOpen = false;
  *fromCallback = false;
  // A null result has two meanings, and alreadyOpen lets the caller tell a title that is open from
  // one that could not be loaded, for which it tries the other file kind.
  if (IsOpenTitle(path)) {
    *alreadyOpen = true;
    return nullptr;
  }
  if (title.openTitleCallback) {
    CorvaneDoc* doc = title.openTitleCallback(path);
    // A document from the callback is not owned by the frame; the caller uses this flag to avoid
    // deleting it.
    if (doc) *fromCallback = true;
    return doc;
  }
  auto doc = std::make_unique<CorvaneDoc>();
  // The smart pointer frees the document if opening fails; on success ownership passes to the
  // caller.
  if (!doc->OpenTitle(path, 0, nullptr)) return nullptr;
  return doc.release();
}

// Works like OpenContentTitle but does not consult the callback, so a document it returns belongs
// to the caller.
CorvaneDoc* PlayFRAME::OpenRuntimeTitle(const std::string& path, bool* alreadyOpen) {
  *alreadyOpen = false;
  if (IsOpenTitle(path)) {
    *alreadyOpen = true;
    return nullptr;
  }
  auto doc = std::make_unique<CorvaneDoc>();
  if (!doc->OpenRuntimeFile(path)) return nullptr;
  return doc.release();
}

// Finds and opens the title first, so a failure leaves the current one playing, and then shows it
// in a new window or in this one. The names are references and must not belong to the old
// document, which may be deleted on the way; DoLinkAction passes those of its own copy.
void PlayFRAME::PlayOtherTitle(const std::string& titleName, int32_t newWindow, const std::string& pageName,
                               int32_t state) {
  if (titleName.empty()) return;
  std::string path;
  // A name with a colon in second place, such as C:\a.cvl, is taken as a full path; others are
  // joined to the title's main folder.
  if (titleName.size() > 3 && titleName[1] == ':')
    path = titleName;
  else
    path =
        JoinPath(title.document && title.document->titleScript ? title.document->titleScript->MainDir : std::string(),
                 titleName);
  // The name keeps its case for opening (file names are case-sensitive here); only the
  // open-title comparison is made on lower case.
  bool content = HasExtension(path, ".cvl");
  // A name with neither extension is tried as a runtime file first: "demo" becomes demo.cvr and,
  // if that does not open, demo.cvl.
  if (!content && !HasExtension(path, ".cvr")) path = ChangeExtension(path, ".cvr");
  bool alreadyOpen = false, fromCallback = false;
  CorvaneDoc* doc = content ? OpenContentTitle(path, &alreadyOpen, &fromCallback) : OpenRuntimeTitle(path, &alreadyOpen);
  if (alreadyOpen) return;
  if (!doc) {
    content = !content;
    path = ChangeExtension(path, content ? ".cvl" : ".cvr");
    doc = content ? OpenContentTitle(path, &alreadyOpen, &fromCallback) : OpenRuntimeTitle(path, &alreadyOpen);
    if (alreadyOpen || !doc) return;
  }
  state = ClampPageState(state);
  const int owns = fromCallback ? 0 : 1;
  if (newWindow) {
    auto* frame = PlayFRAME::CreateObject();
    if (!frame->CreatePlayWindow(this, doc, owns, nullptr, title.openTitleCallback)) {
      // If a window exists, destroying it is the only step taken here; without one, the frame and
      // a document it would have owned are deleted directly.
      if (frame->Window()) {
        DestroyWindow(frame->Window());
      } else {
        delete frame;
        if (owns) delete doc;
      }
      return;
    }
    PageNODE* first = doc->FindTopPage(pageName);
    // Unlike the case of the same window, an unknown page name is passed on as null with state 0.
    frame->StartTitle(first, first ? state : 0);
    return;
  }
  // From here on, pages and nodes of the former title must not be used, since its lists are
  // emptied and its document may be gone.
  ReplaceDocument(doc, owns);
  PageNODE* first = title.document->FindTopPage(pageName);
  if (!first) first = title.document->GetFirstPage();
  clock.titleStart = GetPlayTime();
  if (!first) return;
  RECT area{};
  EnterPage(first, state, kEnterBeside, nullptr, nullptr, nullptr, &area);
  RefreshRect(area);
}

// Puts a new document into the existing window: ends what the old title was doing, clears the
// lists and pointers tied to it, then applies the new window style, size, menu and background. It
// enters no page; that is left to the caller. With owns nonzero the frame deletes the document
// when it is replaced.
void PlayFRAME::ReplaceDocument(CorvaneDoc* newDocument, int owns) {
  RECT ignored{};
  // Running transitions still refer to old pages, so they are finished before the lists are
  // cleared.
  if (pages.entering) FinishEnterPage(false, true, &ignored);
  if (pages.leaving) FinishLeavePage(true, &ignored);
  paint.backSurface.Fill(platform::MakePixel(255, 255, 255));
  if (title.menu) {
    // The menu is detached first so that the window never holds a destroyed one.
    SetMenu(window_, nullptr);
    DestroyMenu(title.menu);
    title.menu = nullptr;
  }
  StopAllMedia();
  pages.open.Clear();
  UnregisterOpenTitle();
  // A document that is not owned is left alone, and so is one that is being installed again.
  if (title.ownsDocument && title.document && title.document != newDocument) delete title.document;
  media.animations.Clear();
  media.flashObjects.Clear();
  pages.history.Clear();
  nodes.objects.Clear();
  nodes.removed.Clear();
  actions.effects.Clear();
  actions.effects.cursor = nullptr;
  actions.commands.Clear();
  media.idle.Clear();

  title.document = newDocument;
  title.ownsDocument = owns;
  // The old title may have switched these off, and the new one starts with them on.
  input.on = actions.timedLinksOn = nodes.freeingOn = 1;
  if (clock.play.paused) clock.play.Resume(GetTickCount());
  if (pages.nextBackground) {
    DeleteObject(pages.nextBackground);
    pages.nextBackground = nullptr;
  }
  pages.leaving.reset();
  pages.entering.reset();
  // These are plain pointers to nodes of the lists cleared above and would dangle if kept.
  input.pressedButton = nullptr;
  input.draggedNode = nullptr;
  for (MciNODE*& s : media.channels) s = nullptr;
  for (PlayNODE*& h : input.hover) h = nullptr;
  input.hoverCount = 0;

  // Stands in when the title has no window style; it must live to the end of the function because
  // ws may point to it.
  WindowSTYLE defaults;
  const WindowSTYLE* ws = title.document && title.document->titleScript && title.document->titleScript->WindowsStyle
                              ? title.document->titleScript->WindowsStyle.get()
                              : &defaults;
  DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  if (ws->BorderStyle == 1) style |= WS_THICKFRAME;
  if (ws->HasCaption) style |= 0x00CB0000;  // caption, system menu, minimise and maximise boxes
  SetWindowLongPtr(window_, GWL_STYLE, LONG_PTR(style));
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // A size of 0 or less means the full screen and a larger one is cut to it: on a screen 1024
  // wide, 800 stays 800, while 0 and 2000 both give 1024.
  const int cw = ws->InitCX > 0 ? std::min<int>(ws->InitCX, sw) : sw;
  const int ch = ws->InitCY > 0 ? std::min<int>(ws->InitCY, sh) : sh;
  RECT placed{0, 0, sw, sh};
  if (ws->SizeOption != 0) {
    // The frame the style adds comes from the window itself, so the client area is the title's.
    RECT wr{}, cr{};
    GetWindowRect(window_, &wr);
    GetClientRect(window_, &cr);
    // Outer width less client width is the frame. A window 816 wide with a client area of 800 has
    // 16 of frame, so a wanted client width of 640 gives 656.
    const int w = std::min<int>((wr.right - wr.left) - (cr.right - cr.left) + cw, sw);
    const int h = std::min<int>((wr.bottom - wr.top) - (cr.bottom - cr.top) + ch, sh);
    const POINT at = PlaceWindow(ws->PosInScreen, sw, sh, w, h);
    placed = {at.x, at.y, at.x + w, at.y + h};
  }
  SetWindowText(window_, ws->CaptionStr.c_str());
  title.menu = BuildTitleMenu();
  if (title.menu) SetMenu(window_, title.menu);
  if (paint.backgroundBrush) DeleteObject(paint.backgroundBrush);
  // The mask clears the top byte and keeps the three colour bytes.
  paint.backgroundBrush = CreateSolidBrush(COLORREF(ws->DefBackColor) & 0x00FFFFFF);
  RegisterOpenTitle();
  SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
               SWP_NOZORDER);
  InvalidateRect(window_, nullptr, FALSE);
  // Paints the empty window at once, before the caller enters the first page.
  UpdateWindow(window_);
}
