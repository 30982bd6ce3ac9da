/*
 * Declares the data tree of a title: TitleSCRIPT holds the palette, reader, window, menu and tool
 * bar settings, while PageSCRIPT and ObjectSCRIPT hold the effects and reactions of a page and of
 * an object. The script classes derive from ScriptBASE and announce their properties with
 * CV_DECLARE_PROPERTIES. Array members held by unique_ptr belong to their holder and may be null,
 * so test them before use. The screen metrics stand apart from this tree and are reached through
 * two free functions.
 */
#pragma once
// Settings of a title as a whole, of each page and of each object, with the menus, tool bar,
// window style, palette and reader features of the title.

#include "model/actions.h"

// Screen metrics that the window style's default size comes from (pixels).
struct ScreenMETRICS {
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  int32_t edgeWidth = 2;
  int32_t edgeHeight = 2;
  int32_t captionHeight = 18;
};
// Takes a whole struct: fields left untouched in a fresh ScreenMETRICS carry the defaults above,
// not the values in force. To change one field, start from a copy of GetScreenMetrics().
void SetScreenMetrics(const ScreenMETRICS& metrics);
const ScreenMETRICS& GetScreenMetrics();

class WindowSTYLE : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  WindowSTYLE();
  int32_t BorderStyle = 0;
  // Yes/no settings are int32_t because TitleSTREAM::Transfer has integer and double overloads but
  // none for bool.
  int32_t HasCaption = 1;
  std::string CaptionStr;
  int32_t HasMinBox = 0;
  int32_t HasMaxBox = 0;
  int32_t HasVScrollBar = 0;
  int32_t HasHScrollBar = 0;
  int32_t PosInScreen = 0;
  int32_t SizeOption = 2;
  int32_t InitCX = 0;
  int32_t InitCY = 0;
  // All three colour bytes are 0xFF, so this is white whichever order red and blue are kept in.
  int32_t DefBackColor = 0xFFFFFF;
  int32_t BlackScreen = 0;
};

class PaletteUSE : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  PaletteUSE();
  int32_t UseSystem = 1;
  int32_t Protect = 1;
  // IntARRAY can be resized and the pointer can be null, so check both pointer and length before
  // indexing up to 255.
  std::unique_ptr<IntARRAY> Colors;  // 256 colour values
};

class ReadUSE : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t History = 0;
  int32_t Note = 0;
  int32_t BookMark = 0;
  int32_t NextPrev = 0;
  int32_t AddInMenu = 0;
  int32_t AddInToolbar = 0;
};

class PopupMENU : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  // The items must share one class: a stored ScriptARRAY has a single class code, and
  // ReadScriptArray makes every element from it.
  std::unique_ptr<ScriptARRAY> MenuItems;  // of MenuITEM
};

class MenuITEM : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  MenuITEM();
  int32_t Level = 0;
  int32_t ID = 0;
  std::string String;
  int32_t HotKey = 0;
  OwnedOBJ<FeedbackSCRIPT> Feedback;
};

class GadgetITEM : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  OwnedOBJ<FeedbackSCRIPT> Feedback;
  // Lost on saving, so it has to be filled again after a load.
  std::string text;  // not stored
};

class TitleSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  TitleSCRIPT();
  std::string TitleCaption = "Untitle";
  std::string Author = "noname";
  OwnedOBJ<PaletteUSE> PaletteUse;
  OwnedOBJ<ReadUSE> ReadUse;
  OwnedOBJ<WindowSTYLE> WindowsStyle;
  std::unique_ptr<ScriptARRAY> Menus;     // of MenuITEM
  std::unique_ptr<ScriptARRAY> SpeedBar;  // of GadgetITEM
  std::string MainDir;
  std::string ImageDir;
  std::string SoundDir;
  std::string AnimDir;
  std::string VideoDir;
  std::string FlashDir;
  // Reserve objects "________".
  OwnedOBJ<ScriptBASE> reserve0;
  OwnedOBJ<ScriptBASE> reserve1;
  OwnedOBJ<ScriptBASE> reserve2;
  OwnedOBJ<ScriptBASE> reserve3;
  OwnedOBJ<ScriptBASE> reserve4;
  OwnedOBJ<ScriptBASE> reserve5;
};

class PageSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  PageSCRIPT();
  int32_t Background = 0;
  int32_t BackColor = 0;
  int32_t EnterOption = 0;
  OwnedOBJ<EnterSCRIPT> EnterScript;
  int32_t ExitOption = 0;
  // Leaving uses the same EnterSCRIPT type as entering; only the member it sits in tells the two
  // apart.
  OwnedOBJ<EnterSCRIPT> ExitScript;
  int32_t AfterEnter = 0;
  int32_t HoldTime = 0;
  OwnedOBJ<LinkSCRIPT> AutoLink;
  OwnedOBJ<SoundSCRIPT> BackSound;
  std::string PageCaption;
  // The one number of a page whose initialiser is 1 rather than 0.
  int32_t Navigation = 1;
  int32_t CursorNo = 0;
  OwnedOBJ<FeedbackSCRIPT> LBUp;
  OwnedOBJ<FeedbackSCRIPT> LBDbClk;
  // Reserve feedbacks "_________".
  OwnedOBJ<FeedbackSCRIPT> reserveA0;
  OwnedOBJ<FeedbackSCRIPT> reserveA1;
  OwnedOBJ<FeedbackSCRIPT> reserveA2;
  OwnedOBJ<FeedbackSCRIPT> reserveA3;
  // These three lists hold different element classes, so their items cannot be moved from one list
  // to another.
  std::unique_ptr<ScriptARRAY> KeyActions;      // of KeyboardSCRIPT
  std::unique_ptr<ScriptARRAY> TimeActions;     // of TimeACTION
  std::unique_ptr<ScriptARRAY> CommandActions;  // of CommandSCRIPT
  // Reserve feedbacks "_________".
  OwnedOBJ<FeedbackSCRIPT> reserveB0;
  OwnedOBJ<FeedbackSCRIPT> reserveB1;
  OwnedOBJ<FeedbackSCRIPT> reserveB2;
  OwnedOBJ<FeedbackSCRIPT> reserveB3;
  OwnedOBJ<FeedbackSCRIPT> reserveB4;
  OwnedOBJ<FeedbackSCRIPT> reserveB5;
  OwnedOBJ<FeedbackSCRIPT> reserveB6;
  OwnedOBJ<FeedbackSCRIPT> reserveB7;
  OwnedOBJ<FeedbackSCRIPT> reserveB8;
};

// Unlike a page, which names only left-button up and double-click, an object has reactions for
// down, up and double-click of both buttons, and for the cursor entering and leaving. The key,
// time and command lists exist only on the page.
class ObjectSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  ObjectSCRIPT();
  OwnedOBJ<EnterSCRIPT> EnterScript;
  OwnedOBJ<HoldSCRIPT> HoldScript;
  OwnedOBJ<EnterSCRIPT> ExitScript;
  std::string InterActCondition;
  int32_t CursorIndex = 0;
  OwnedOBJ<FeedbackSCRIPT> LBDown;
  OwnedOBJ<FeedbackSCRIPT> LBUp;
  OwnedOBJ<FeedbackSCRIPT> LBDbClk;
  OwnedOBJ<FeedbackSCRIPT> RBDown;
  OwnedOBJ<FeedbackSCRIPT> RBUp;
  OwnedOBJ<FeedbackSCRIPT> RBDbClk;
  OwnedOBJ<FeedbackSCRIPT> CursorEnter;
  OwnedOBJ<FeedbackSCRIPT> CursorOuter;
  OwnedOBJ<DragAndDROP> DragDrop;
  OwnedOBJ<FeedbackSCRIPT> BeforeEnter;
  OwnedOBJ<FeedbackSCRIPT> AfterExit;
  OwnedOBJ<FeedbackSCRIPT> Reserved1;
  OwnedOBJ<FeedbackSCRIPT> Reserved2;
  OwnedOBJ<FeedbackSCRIPT> Reserved3;
  OwnedOBJ<FeedbackSCRIPT> Reserved4;
  OwnedOBJ<FeedbackSCRIPT> Reserved5;
  OwnedOBJ<FeedbackSCRIPT> Reserved6;
  OwnedOBJ<FeedbackSCRIPT> Reserved7;
  OwnedOBJ<FeedbackSCRIPT> Reserved8;
};
