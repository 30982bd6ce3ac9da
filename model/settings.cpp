/*
 * Describes the stored members of the title, page, object, menu, window and palette settings, and
 * gives new objects their defaults. Each table is bound to its class by a macro, and the generic
 * code in ScriptBASE then uses it for streaming, copying and lookup by name. Constructors create
 * some of the owned sub-objects; a later load or copy replaces them and can leave them null. The
 * screen metrics are shared state read while a WindowSTYLE is being built, so they must be set
 * before any window style or title is created.
 */
#include "model/settings.h"

#include "model/palette.h"

namespace {

// A WindowSTYLE derives its initial size from this once, in its constructor; existing objects do
// not follow later changes. For an 800 x 600 screen with edges of 4 and a caption of 20, InitCX is
// 800 - 8 = 792 and InitCY is 600 - 8 - 20 = 572.
ScreenMETRICS g_metrics;

// Row order is the stream order, here and in the tables below, so moving or removing a row makes
// existing streams unreadable. A row added later carries the first version that has it: a 0x10006
// stream ends before DefBackColor, which then keeps its constructed value.
constexpr PropertyDESC kWindowStyleProps[] = {
    PropInt<&WindowSTYLE::BorderStyle>("BorderStyle"),
    PropInt<&WindowSTYLE::HasCaption>("HasCaption"),
    PropString<&WindowSTYLE::CaptionStr>("CaptionStr"),
    PropInt<&WindowSTYLE::HasMinBox>("HasMinBox"),
    PropInt<&WindowSTYLE::HasMaxBox>("HasMaxBox"),
    PropInt<&WindowSTYLE::HasVScrollBar>("HasVScrollBar"),
    PropInt<&WindowSTYLE::HasHScrollBar>("HasHScrollBar"),
    PropInt<&WindowSTYLE::PosInScreen>("PosInScreen"),
    PropInt<&WindowSTYLE::SizeOption>("SizeOption"),
    PropInt<&WindowSTYLE::InitCX>("InitCX"),
    PropInt<&WindowSTYLE::InitCY>("InitCY"),
    PropInt<&WindowSTYLE::DefBackColor>("DefBackColor", 0x10007),
    PropInt<&WindowSTYLE::BlackScreen>("BlackScreen", 0x10043),
};

// Colors is an optional array with its own presence word. It can be null after a load although the
// constructor always creates it, so test it before indexing.
constexpr PropertyDESC kPaletteUseProps[] = {
    PropInt<&PaletteUSE::UseSystem>("UseSystem"),
    PropInt<&PaletteUSE::Protect>("Protect"),
    PropIntArray<&PaletteUSE::Colors>("Colors"),
};

constexpr PropertyDESC kReadUseProps[] = {
    PropInt<&ReadUSE::History>("History"),
    PropInt<&ReadUSE::Note>("Note"),
    PropInt<&ReadUSE::BookMark>("BookMark"),
    PropInt<&ReadUSE::NextPrev>("NextPrev"),
    PropInt<&ReadUSE::AddInMenu>("AddInMenu"),
    PropInt<&ReadUSE::AddInToolbar>("AddInToolbar"),
};

// The class code given for an array row is passed to the array reader as the element class.
constexpr PropertyDESC kPopupMenuProps[] = {
    PropScriptArray<&PopupMENU::MenuItems>("MenuItems", kClassMenuITEM),
};

// On load, Feedback is created from the class code in its row, so that code must be known to the
// factory before a title with menus is read.
constexpr PropertyDESC kMenuItemProps[] = {
    PropInt<&MenuITEM::Level>("Level"),
    PropInt<&MenuITEM::ID>("ID"),
    PropString<&MenuITEM::String>("String"),
    PropInt<&MenuITEM::HotKey>("HotKey"),
    PropObject<&MenuITEM::Feedback>("Feedback", kClassFeedbackSCRIPT),
};

constexpr PropertyDESC kGadgetItemProps[] = {
    PropObject<&GadgetITEM::Feedback>("Feedback", kClassFeedbackSCRIPT),
};

// The reserved rows share one name, so a lookup by name reaches only reserve0, while streaming and
// copying go row by row and handle all six. FlashDir sits in front of them with its own version:
// in a stream older than 0x10041, VideoDir is followed directly by the first reserved row.
constexpr PropertyDESC kTitleScriptProps[] = {
    PropString<&TitleSCRIPT::TitleCaption>("TitleCaption"),
    PropString<&TitleSCRIPT::Author>("Author"),
    PropObject<&TitleSCRIPT::PaletteUse>("PaletteUse", kClassPaletteUSE),
    PropObject<&TitleSCRIPT::ReadUse>("ReadUse", kClassReadUSE),
    PropObject<&TitleSCRIPT::WindowsStyle>("WindowsStyle", kClassWindowSTYLE),
    PropScriptArray<&TitleSCRIPT::Menus>("Menus", kClassMenuITEM),
    PropScriptArray<&TitleSCRIPT::SpeedBar>("SpeedBar", kClassGadgetITEM),
    PropString<&TitleSCRIPT::MainDir>("MainDir"),
    PropString<&TitleSCRIPT::ImageDir>("ImageDir"),
    PropString<&TitleSCRIPT::SoundDir>("SoundDir"),
    PropString<&TitleSCRIPT::AnimDir>("AnimDir"),
    PropString<&TitleSCRIPT::VideoDir>("VideoDir"),
    PropString<&TitleSCRIPT::FlashDir>("FlashDir", 0x10041),
    PropObject<&TitleSCRIPT::reserve0>("________", kClassScriptBASE),
    PropObject<&TitleSCRIPT::reserve1>("________", kClassScriptBASE),
    PropObject<&TitleSCRIPT::reserve2>("________", kClassScriptBASE),
    PropObject<&TitleSCRIPT::reserve3>("________", kClassScriptBASE),
    PropObject<&TitleSCRIPT::reserve4>("________", kClassScriptBASE),
    PropObject<&TitleSCRIPT::reserve5>("________", kClassScriptBASE),
};

// The two runs of reserved rows, four after LBDbClk and nine at the end, hold places in the
// stream: even a null one is written as a presence word. Dropping one would shift everything
// behind it. Their shared name finds only reserveA0.
constexpr PropertyDESC kPageScriptProps[] = {
    PropInt<&PageSCRIPT::Background>("Background"),
    PropInt<&PageSCRIPT::BackColor>("BackColor"),
    PropInt<&PageSCRIPT::EnterOption>("EnterOption"),
    PropObject<&PageSCRIPT::EnterScript>("EnterScript", kClassEnterSCRIPT),
    PropInt<&PageSCRIPT::ExitOption>("ExitOption"),
    PropObject<&PageSCRIPT::ExitScript>("ExitScript", kClassEnterSCRIPT),
    PropInt<&PageSCRIPT::AfterEnter>("AfterEnter"),
    PropInt<&PageSCRIPT::HoldTime>("HoldTime"),
    PropObject<&PageSCRIPT::AutoLink>("AutoLink", kClassLinkSCRIPT),
    PropObject<&PageSCRIPT::BackSound>("BackSound", kClassSoundSCRIPT),
    PropString<&PageSCRIPT::PageCaption>("PageCaption"),
    PropInt<&PageSCRIPT::Navigation>("Navigation"),
    PropInt<&PageSCRIPT::CursorNo>("CursorNo"),
    PropObject<&PageSCRIPT::LBUp>("LBUp", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::LBDbClk>("LBDbClk", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveA0>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveA1>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveA2>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveA3>("_________", kClassFeedbackSCRIPT),
    PropScriptArray<&PageSCRIPT::KeyActions>("KeyActions", kClassKeyboardSCRIPT),
    PropScriptArray<&PageSCRIPT::TimeActions>("TimeActions", kClassTimeACTION),
    PropScriptArray<&PageSCRIPT::CommandActions>("CommandActions", kClassCommandSCRIPT),
    PropObject<&PageSCRIPT::reserveB0>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB1>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB2>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB3>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB4>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB5>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB6>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB7>("_________", kClassFeedbackSCRIPT),
    PropObject<&PageSCRIPT::reserveB8>("_________", kClassFeedbackSCRIPT),
};

// The class code in a row is also what SetObject and GetObject compare with: "LBDown" needs
// kClassFeedbackSCRIPT, but "DragDrop" needs kClassDragAndDROP. The reserved rows have distinct
// names here, so each can be reached by name.
constexpr PropertyDESC kObjectScriptProps[] = {
    PropObject<&ObjectSCRIPT::EnterScript>("EnterScript", kClassEnterSCRIPT),
    PropObject<&ObjectSCRIPT::HoldScript>("HoldScript", kClassHoldSCRIPT),
    PropObject<&ObjectSCRIPT::ExitScript>("ExitScript", kClassExitSCRIPT),
    PropString<&ObjectSCRIPT::InterActCondition>("InterActCondition"),
    PropInt<&ObjectSCRIPT::CursorIndex>("CursorIndex"),
    PropObject<&ObjectSCRIPT::LBDown>("LBDown", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::LBUp>("LBUp", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::LBDbClk>("LBDbClk", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::RBDown>("RBDown", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::RBUp>("RBUp", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::RBDbClk>("RBDbClk", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::CursorEnter>("CursorEnter", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::CursorOuter>("CursorOuter", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::DragDrop>("DragDrop", kClassDragAndDROP),
    PropObject<&ObjectSCRIPT::BeforeEnter>("BeforeEnter", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::AfterExit>("AfterExit", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved1>("Reserved1", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved2>("Reserved2", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved3>("Reserved3", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved4>("Reserved4", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved5>("Reserved5", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved6>("Reserved6", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved7>("Reserved7", kClassFeedbackSCRIPT),
    PropObject<&ObjectSCRIPT::Reserved8>("Reserved8", kClassFeedbackSCRIPT),
};

}  // namespace

void SetScreenMetrics(const ScreenMETRICS& metrics) { g_metrics = metrics; }
// Returns a reference to the shared metrics, so a held result changes with the next
// SetScreenMetrics; copy it to keep a snapshot.
const ScreenMETRICS& GetScreenMetrics() { return g_metrics; }

// ScriptBASE has no rows of its own: its FindProp finds nothing and its EnumProps calls nothing.
// For these classes the table is therefore the complete property stream, and callback indexes run
// from 0 without a gap.
CV_DEFINE_PROPERTIES(WindowSTYLE, ScriptBASE, kWindowStyleProps)
CV_DEFINE_PROPERTIES(PaletteUSE, ScriptBASE, kPaletteUseProps)
CV_DEFINE_PROPERTIES(ReadUSE, ScriptBASE, kReadUseProps)
CV_DEFINE_PROPERTIES(PopupMENU, ScriptBASE, kPopupMenuProps)
CV_DEFINE_PROPERTIES(MenuITEM, ScriptBASE, kMenuItemProps)
CV_DEFINE_PROPERTIES(GadgetITEM, ScriptBASE, kGadgetItemProps)
CV_DEFINE_PROPERTIES(TitleSCRIPT, ScriptBASE, kTitleScriptProps)
CV_DEFINE_PROPERTIES(PageSCRIPT, ScriptBASE, kPageScriptProps)
CV_DEFINE_PROPERTIES(ObjectSCRIPT, ScriptBASE, kObjectScriptProps)

WindowSTYLE::WindowSTYLE()
    : InitCX(g_metrics.screenWidth - 2 * g_metrics.edgeWidth),
      InitCY(g_metrics.screenHeight - 2 * g_metrics.edgeHeight - g_metrics.captionHeight) {}

// The array gets its full size at once, so the loop can assign by index; the default table must
// supply 256 entries.
PaletteUSE::PaletteUSE() : Colors(std::make_unique<IntARRAY>(256)) {
  const auto& table = DefaultPaletteTable();
  for (size_t i = 0; i < 256; ++i) (*Colors)[i] = int32_t(PaletteEntryValue(table[i]));
}

// A new item always has a Feedback object, but a loaded one has null if the stream marks it
// absent.
MenuITEM::MenuITEM() { Feedback.reset(new FeedbackSCRIPT); }

// The window style made here reads the screen metrics, so creating a title fixes its default
// window size at that moment.
TitleSCRIPT::TitleSCRIPT() {
  PaletteUse.reset(new PaletteUSE);
  ReadUse.reset(new ReadUSE);
  WindowsStyle.reset(new WindowSTYLE);
}

// Both scripts are EnterSCRIPT objects, the exit one too, which agrees with the class code in the
// ExitScript row.
PageSCRIPT::PageSCRIPT() {
  EnterScript.reset(new EnterSCRIPT);
  ExitScript.reset(new EnterSCRIPT);
}

// None of the feedback slots for mouse and cursor events is filled here, so test them for null
// before use.
ObjectSCRIPT::ObjectSCRIPT() {
  EnterScript.reset(new EnterSCRIPT);
  HoldScript.reset(new HoldSCRIPT);
  ExitScript.reset(new EnterSCRIPT);
}
