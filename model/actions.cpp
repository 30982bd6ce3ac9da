/*
 * Binds the property names of a title's actions to the C++ members that hold them, and supplies
 * the few action methods that need more than data. Each class has a constant table of descriptors,
 * and CV_DEFINE_PROPERTIES ties that table to the class and its base, so a derived class lists
 * just what it adds. The methods handle path points, the check on which action an effect step may
 * hold, and the lifetime of compiled feedback programs, which are released through one hook shared
 * by the process.
 */
#include "model/actions.h"

namespace {

constexpr PropertyDESC kSoundProps[] = {
    PropInt<&SoundSCRIPT::ControlType>("ControlType"),
    PropInt<&SoundSCRIPT::Times>("Times"),
    PropInt<&SoundSCRIPT::SoundType>("SoundType"),
    PropFileName<&SoundSCRIPT::SoundFile>("SoundFile"),
    PropInt<&SoundSCRIPT::StartTime>("StartTime"),
    PropInt<&SoundSCRIPT::EndTime>("EndTime"),
    PropInt<&SoundSCRIPT::StartTrack>("StartTrack"),
    PropInt<&SoundSCRIPT::EndTrack>("EndTrack"),
    PropInt<&SoundSCRIPT::NoBreak>("NoBreak"),
    PropInt<&SoundSCRIPT::HasCondition>("HasCondition"),
    PropString<&SoundSCRIPT::ExpCondition>("ExpCondition"),
    PropInt<&SoundSCRIPT::Iconic>("Iconic"),
    PropFileName<&SoundSCRIPT::IconFile>("IconFile"),
};

// MovePath and Sound are objects of their own, so their entries also carry a class code.
// EnterSCRIPT and HoldSCRIPT build on this table and don't repeat it.
constexpr PropertyDESC kMotionProps[] = {
    PropInt<&MotionSCRIPT::PathMode>("PathMode"),
    PropObject<&MotionSCRIPT::MovePath>("MovePath", kClassSimpleMOVE),
    PropInt<&MotionSCRIPT::Fade>("Fade"),
    PropInt<&MotionSCRIPT::Mode>("Mode"),
    PropInt<&MotionSCRIPT::BlockRate>("BlockRate"),
    PropInt<&MotionSCRIPT::NeedSound>("NeedSound"),
    PropObject<&MotionSCRIPT::Sound>("Sound", kClassSoundSCRIPT),
};

// The factory makes EnterSCRIPT for both 107 and 109, so a change here affects entering and exit
// effects alike.
constexpr PropertyDESC kEnterProps[] = {
    PropInt<&EnterSCRIPT::StartTime>("StartTime"),
    PropInt<&EnterSCRIPT::During>("During"),
};

constexpr PropertyDESC kHoldProps[] = {
    PropInt<&HoldSCRIPT::FlashMode>("FlashMode"),
    PropInt<&HoldSCRIPT::FlashColor>("FlashColor"),
    PropInt<&HoldSCRIPT::LimitTime>("LimitTime"),
    PropInt<&HoldSCRIPT::HoldTime>("HoldTime"),
};

constexpr PropertyDESC kLinkProps[] = {
    PropInt<&LinkSCRIPT::Type>("Type"),
    PropString<&LinkSCRIPT::PageName>("PageName"),
    PropInt<&LinkSCRIPT::GotoState>("GotoState"),
    PropString<&LinkSCRIPT::TitleName>("TitleName", 0x10001),
    PropInt<&LinkSCRIPT::NewWindow>("NewWindow", 0x10001),
    PropString<&LinkSCRIPT::ProgramName>("ProgramName", 0x10006),
    PropInt<&LinkSCRIPT::bWaitForEnd>("bWaitForEnd", 0x1000D),
    PropString<&LinkSCRIPT::WWWAddress>("WWWAddress", 0x1000A),
};

constexpr PropertyDESC kOffsetProps[] = {
    PropString<&SimpleOFFSET::ObjectName>("ObjectName"),
    PropInt<&SimpleOFFSET::OffDx>("OffDx"),
    PropInt<&SimpleOFFSET::OffDy>("OffDy"),
};

constexpr PropertyDESC kAppearProps[] = {
    PropString<&SimpleAPPEAR::ObjectName>("ObjectName"),
    PropInt<&SimpleAPPEAR::BringToTop>("BringToTop", 0x10003),
};

constexpr PropertyDESC kEraseProps[] = {
    PropString<&SimpleERASE::ObjectName>("ObjectName"),
};

constexpr PropertyDESC kFlashProps[] = {
    PropString<&SimpleFLASH::ObjectName>("ObjectName"),
    PropInt<&SimpleFLASH::Mode>("Mode"),
    PropInt<&SimpleFLASH::During>("During"),
    PropInt<&SimpleFLASH::Times>("Times"),
    PropInt<&SimpleFLASH::FlashColor>("FlashColor"),
};

// Path holds two integers per point and CurveFlag one: three points take 6 and 3 elements.
// GetPointCount counts CurveFlag while GetPoint reads Path, so an edit to one array needs the
// matching edit to the other.
constexpr PropertyDESC kMoveProps[] = {
    PropString<&SimpleMOVE::ObjectName>("ObjectName"),
    PropInt<&SimpleMOVE::Mode>("Mode"),
    PropInt<&SimpleMOVE::Times>("Times"),
    PropInt<&SimpleMOVE::RotateOption>("RotateOption"),
    PropInt<&SimpleMOVE::RotateSpeed>("RotateSpeed", 0x10042),
    PropInt<&SimpleMOVE::Speed>("Speed"),
    PropIntArray<&SimpleMOVE::Path>("Path"),
    PropIntArray<&SimpleMOVE::CurveFlag>("CurveFlag"),
};

constexpr PropertyDESC kRotateProps[] = {
    PropString<&SimpleROTATE::ObjectName>("ObjectName"),
    PropString<&SimpleROTATE::CenterObject>("CenterObject"),
    PropInt<&SimpleROTATE::RotateSpeed>("RotateSpeed"),
    PropInt<&SimpleROTATE::RotateTime>("RotateTime"),
};

constexpr PropertyDESC kDelayProps[] = {
    PropInt<&SimpleDELAY::DelayTime>("DelayTime"),
};

constexpr PropertyDESC kPrintProps[] = {
    PropInt<&SimplePRINT::PrintOption>("PrintOption"),
    PropString<&SimplePRINT::ObjectName>("ObjectName"),
    PropInt<&SimplePRINT::NeedFullText>("NeedFullText"),
};

constexpr PropertyDESC kCommandActionProps[] = {
    PropString<&SimpleCOMMAND::PageName>("PageName"),
    PropString<&SimpleCOMMAND::Command>("Command"),
    PropInt<&SimpleCOMMAND::bToOtherTitle>("bToOtherTitle"),
    PropString<&SimpleCOMMAND::TitleName>("TitleName"),
};

constexpr PropertyDESC kSimpleEffectProps[] = {
    PropSubObject<&SimpleEFFECT::Switch>("Switch", &SimpleEFFECT::IsSimpleActionCode),
};

constexpr PropertyDESC kEffectProps[] = {
    PropScriptArray<&EffectSCRIPT::Effects>("Effects", kClassSimpleEFFECT),
    PropInt<&EffectSCRIPT::NeedSound>("NeedSound"),
    PropInt<&EffectSCRIPT::Concurrent>("Concurrent"),
    PropObject<&EffectSCRIPT::Sound>("Sound", kClassSoundSCRIPT),
    PropInt<&EffectSCRIPT::Repeatable>("Repeatable", 0x10031),
    PropInt<&EffectSCRIPT::RepTimes>("RepTimes", 0x10031),
};

// compiled has no entry here: it is a run-time pointer with a single owner, not title data.
constexpr PropertyDESC kFeedbackProps[] = {
    PropInt<&FeedbackSCRIPT::Order>("Order"),
    PropString<&FeedbackSCRIPT::ProgramText>("ProgramText"),
    PropObject<&FeedbackSCRIPT::EffectScript>("EffectScript", kClassEffectSCRIPT),
    PropObject<&FeedbackSCRIPT::LinkScript>("LinkScript", kClassLinkSCRIPT),
};

constexpr PropertyDESC kKeyboardProps[] = {
    PropInt<&KeyboardSCRIPT::Key>("Key"),
    PropInt<&KeyboardSCRIPT::OnlyOnce>("OnlyOnce", 0x1000B),
    PropString<&KeyboardSCRIPT::Remember>("Remember", 0x1000B),
    PropInt<&KeyboardSCRIPT::UseKeyDown>("UseKeyDown", 0x1000F),
};

constexpr PropertyDESC kTimeActionProps[] = {
    PropInt<&TimeACTION::StartTime>("StartTime"),
    PropInt<&TimeACTION::Period>("Period"),
};

constexpr PropertyDESC kCommandTriggerProps[] = {
    PropString<&CommandSCRIPT::Command>("Command"),
};

constexpr PropertyDESC kDragDropProps[] = {
    PropInt<&DragAndDROP::RangeMode>("RangeMode"),
    PropObject<&DragAndDROP::MoveRange>("MoveRange", kClassSimpleMOVE),
    PropObject<&DragAndDROP::DragFeedback>("DragFeedback", kClassFeedbackSCRIPT),
    PropObject<&DragAndDROP::DropFeedback>("DropFeedback", kClassFeedbackSCRIPT),
};

// One hook for the whole process, null at start. While it is null, ReleaseCodeBuffer leaves
// programs alone.
CodeBufferRELEASE g_releaseCodeBuffer = nullptr;

}  // namespace

// The second argument must name the real C++ base. KeyboardSCRIPT, TimeACTION and CommandSCRIPT
// name FeedbackSCRIPT and so build on its program, effect and link properties.
CV_DEFINE_PROPERTIES(SoundSCRIPT, ScriptBASE, kSoundProps)
CV_DEFINE_PROPERTIES(MotionSCRIPT, ScriptBASE, kMotionProps)
CV_DEFINE_PROPERTIES(EnterSCRIPT, MotionSCRIPT, kEnterProps)
CV_DEFINE_PROPERTIES(HoldSCRIPT, MotionSCRIPT, kHoldProps)
CV_DEFINE_PROPERTIES(LinkSCRIPT, ScriptBASE, kLinkProps)
CV_DEFINE_PROPERTIES(SimpleOFFSET, ScriptBASE, kOffsetProps)
CV_DEFINE_PROPERTIES(SimpleAPPEAR, ScriptBASE, kAppearProps)
CV_DEFINE_PROPERTIES(SimpleERASE, ScriptBASE, kEraseProps)
CV_DEFINE_PROPERTIES(SimpleFLASH, ScriptBASE, kFlashProps)
CV_DEFINE_PROPERTIES(SimpleMOVE, ScriptBASE, kMoveProps)
CV_DEFINE_PROPERTIES(SimpleROTATE, ScriptBASE, kRotateProps)
CV_DEFINE_PROPERTIES(SimpleDELAY, ScriptBASE, kDelayProps)
CV_DEFINE_PROPERTIES(SimplePRINT, ScriptBASE, kPrintProps)
CV_DEFINE_PROPERTIES(SimpleCOMMAND, ScriptBASE, kCommandActionProps)
CV_DEFINE_PROPERTIES(SimpleEFFECT, ScriptBASE, kSimpleEffectProps)
CV_DEFINE_PROPERTIES(EffectSCRIPT, ScriptBASE, kEffectProps)
CV_DEFINE_PROPERTIES(FeedbackSCRIPT, ScriptBASE, kFeedbackProps)
CV_DEFINE_PROPERTIES(KeyboardSCRIPT, FeedbackSCRIPT, kKeyboardProps)
CV_DEFINE_PROPERTIES(TimeACTION, FeedbackSCRIPT, kTimeActionProps)
CV_DEFINE_PROPERTIES(CommandSCRIPT, FeedbackSCRIPT, kCommandTriggerProps)
CV_DEFINE_PROPERTIES(DragAndDROP, ScriptBASE, kDragDropProps)

MotionSCRIPT::MotionSCRIPT() = default;
// SimpleMOVE is only forward-declared where the header declares MotionSCRIPT. Defining the
// constructor and destructor here puts them where the owned types are complete.
MotionSCRIPT::~MotionSCRIPT() = default;
EffectSCRIPT::EffectSCRIPT() = default;
EffectSCRIPT::~EffectSCRIPT() = default;
DragAndDROP::DragAndDROP() = default;
DragAndDROP::~DragAndDROP() = default;

POINT SimpleMOVE::GetPoint(int32_t index) const {
  // The sign is tested before the cast, since -1 as size_t would be huge. With 6 elements, index 2
  // needs element 5 and passes, while index 3 needs element 7 and gives (0, 0). A caller can't
  // tell a missing point from one at the origin, so it should check the index itself.
  if (!Path || index < 0 || size_t(index) * 2 + 1 >= Path->size()) return POINT{0, 0};
  return POINT{(*Path)[size_t(index) * 2], (*Path)[size_t(index) * 2 + 1]};
}

SimpleEFFECT::SimpleEFFECT() : Switch(kClassSimpleOFFSET) {}

// Relies on the numbering of the class codes: 115, the effect step itself, lies just past the
// first range, so a step can't hold another step. A new simple action with a code outside both
// ranges must be added here too.
bool SimpleEFFECT::IsSimpleActionCode(uint16_t code) {
  return (code >= kClassSimpleOFFSET && code <= kClassSimpleMOVE) ||
         (code >= kClassSimpleDELAY && code <= kClassSimplePRINT);
}

void SetCodeBufferRelease(CodeBufferRELEASE release) { g_releaseCodeBuffer = release; }

void ReleaseCodeBuffer(CodeBUFFER* program) {
  // The flags 3 include bit 0, so the buffer itself is freed and the caller's pointer is dead
  // afterwards.
  if (program && g_releaseCodeBuffer) g_releaseCodeBuffer(program, 3);
}

FeedbackSCRIPT::FeedbackSCRIPT() = default;
// The derived triggers declare no destructor of their own, so this one releases their programs
// too.
FeedbackSCRIPT::~FeedbackSCRIPT() { ReleaseCompiled(); }

void FeedbackSCRIPT::ReleaseCompiled() {
  ReleaseCodeBuffer(compiled);
  // The helper gets the pointer by value and can't clear it. Without this line a second call, such
  // as the one in the destructor, would release the same program twice.
  compiled = nullptr;
}

void FeedbackSCRIPT::CopyFrom(const ScriptBASE& source) {
  // Done before the base copy, so no program compiled from the old text outlives that text. The
  // source keeps its own compiled pointer, as two owners would release it twice.
  ReleaseCompiled();
  ScriptBASE::CopyFrom(source);
}
