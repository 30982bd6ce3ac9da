#pragma once
// The numbers with meanings that the player window passes around and reads from the title's
// page settings: page-entry kinds and flags, saved-state kinds, sequence options, link types,
// media node states, the user-interface texts it names by number and the event codes that are
// window messages.

#include <cstdint>

#include "text/text_objects.h"

#include "platform/win/winmessages.h"

// ---- Page entry ------------------------------------------------------------------------------

// The flags argument of PlayFRAME::EnterPage. The low four bits are the entry kind: it is the
// kind of state the history entry saves (kSaved*) and says where the new open page goes.
enum : uint32_t {
  kEnterBeside = 1,   // after the reference page, in its list; the history saves that page
  kEnterPopup = 2,    // a sub-page of the reference page; the history saves nothing but the kind
  kEnterAsTree = 3,   // a sub-page of the reference page; the history saves the open-page tree
  kEnterKindMask = 0xF,
  kEnterNoHistory = 0x10,
  kEnterBesideNoHistory = kEnterBeside | kEnterNoHistory,  // 17: a return along the history
  kEnterSubPageNoHistory = kEnterPopup | kEnterNoHistory,  // 18: rebuilding the open-page tree
};

// What EnterPage and LeavePage give: the page did not change, changed at once, or its
// sequence takes time and runs on the ticks.
enum : int {
  kPageUnchanged = 0,
  kPageChangedAtOnce = 1,
  kPageChangeTimed = 2,
};

// PageSTATE::type: what a history entry saved.
enum : int32_t {
  kSavedNothing = 0,
  kSavedPage = 1,   // one page and its page state
  kSavedPopup = 2,  // a pop-up: nothing but the kind
  kSavedTree = 3,   // the whole open-page tree
};

// The mode of PlayFRAME::InsertPlayPage.
enum : int {
  kInsertBeside = 1,    // after the reference page in its list
  kInsertSubPage = 2,   // at the end of the reference page's sub-pages
};

// A page state names one of the 32 bits of the objects' visibility masks.
constexpr int32_t kPageStateCount = 32;

// ---- Page settings ---------------------------------------------------------------------------

// PageSCRIPT's EnterOption and ExitOption (EnterPAGE::option).
enum : int32_t {
  kSequenceWholePage = 0,  // one transition of the page as a whole
  kSequenceOneByOne = 1,   // the objects one after another
  kSequenceTogether = 2,   // the objects together
};

// PageSCRIPT::Background: the page enters over a snapshot of the window before it.
constexpr int32_t kBackgroundKeepWindow = 1;
// PageSCRIPT::AfterEnter: the page's AutoLink runs HoldTime after the page has entered.
constexpr int32_t kAfterEnterTimedLink = 1;

// LinkSCRIPT::Type.
enum : int32_t {
  kLinkNextPage = 0,
  kLinkPrevPage = 1,
  kLinkGotoPage = 2,
  kLinkPopupPage = 3,
  kLinkErasePage = 4,
  kLinkReturn = 5,
  kLinkNextSubPage = 6,
  kLinkPrevSubPage = 7,
  kLinkSelectSubPage = 8,
  kLinkExit = 9,
  kLinkOtherTitle = 10,
  kLinkProgram = 11,
  kLinkWebAddress = 12,
};

// HoldSCRIPT::Mode: the object is emphasised while it holds, by its FlashMode.
constexpr int32_t kHoldEmphasised = 1;
// HoldSCRIPT::FlashMode and the Mode of a flash step.
enum : int32_t {
  kFlashBlink = 0,        // hidden every other moment
  kFlashInvert = 1,       // drawn inverted every other moment
  kFlashCornerMarks = 2,  // cycling star marks at the corners
};
// DragINFO::rangeMode.
enum : int32_t {
  kDragFree = 0,
  kDragInRectangle = 1,
  kDragAlongTrack = 2,
};
// MoveINFO::rotateOption.
enum : int32_t {
  kRotateNone = 0,
  kRotateWithTrack = 1,
  kRotateSpin = 2,
};

// ---- Objects and media -----------------------------------------------------------------------

// ShapeBUTTON::ButtonType.
enum : int32_t {
  kButtonPush = 0,    // down while the mouse holds it
  kButtonToggle = 1,  // each click turns it on or off
  kButtonRadio = 2,   // on, and the other radio buttons of its run off
};

// The state of a media node (PlayNODE::state): waiting to start, or started.
constexpr int32_t kMediaWaiting = 0;
constexpr int32_t kMediaStarted = 1;
// A sound whose start a finished enter sequence confirms this much later, in ms.
constexpr uint32_t kConfirmedStartDelayMs = 10;

// ObjectSOUND::SoundStates: the sound goes on after its page is left.
constexpr int32_t kSoundOutlivesPage = 0x2;

// The media folder kinds of CorvaneDoc::ResolveMediaPath the player asks for.
constexpr int kMediaFolderPicture = 0;
constexpr int kMediaFolderSound = 1;
constexpr int kMediaFolderAnimation = 2;
constexpr int kMediaFolderVideo = 3;
constexpr int kMediaFolderFlash = 4;

// ---- Event codes -----------------------------------------------------------------------------

// Event codes are the window message numbers where one exists; the player's own object events
// (from 1280 on) are in playnodes.h.
enum : int32_t {
  kEventMouseFirst = int32_t(WM_MOUSEFIRST),
  kEventLButtonDown = int32_t(WM_LBUTTONDOWN),
  kEventLButtonUp = int32_t(WM_LBUTTONUP),
  kEventLButtonDblClk = int32_t(WM_LBUTTONDBLCLK),
  kEventRButtonDown = int32_t(WM_RBUTTONDOWN),
  kEventMouseLast = int32_t(WM_MOUSELAST),
  kEventKeyDown = int32_t(WM_KEYDOWN),
  kEventKeyUp = int32_t(WM_KEYUP),
  kEventSysKeyDown = int32_t(WM_SYSKEYDOWN),
  kEventSysKeyUp = int32_t(WM_SYSKEYUP),
  kEventMenuCommand = int32_t(WM_COMMAND),  // the value is the command id
  kEventTimer = int32_t(WM_TIMER),          // the value is the play time
};

// ---- User-interface texts --------------------------------------------------------------------

enum : unsigned {
  kTextPageCaption = 142,         // before a page's name in a script error caption
  kTextProgramCaption = 8576,     // the program's name, caption of its message boxes
  kTextScriptCaption = 9025,      // "Script": the subject of an error met while a script runs
  kTextObjectCaption = 9072,      // before an object's name in a script error caption
  kTextInCondition = 9073,        // after the name: in the object's interaction condition
  kTextInSoundCondition = 9074,   // after the name: in the sound's play condition
  kTextInAction = 9075,           // after the name: in an action's program
  kTextMovieCannotFlash = 9076,   // asks whether to stop playing when an exclusive movie is to flash
  kTextScriptErrorTitle = 16129,  // caption of the script error box
  kTextScriptErrorLine = 16130,   // "%s\nLine %d: %s"
  kTextTitleScriptScan = 16131,   // the title-wide script did not compile
  kTextTitleScriptRun = 16132,    // the title-wide script failed while it ran
};
