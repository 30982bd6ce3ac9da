/*
 * Binds the stored property names of each media class to its data members. Each table is a
 * compile-time array of descriptors, and the macros after the namespace attach it to its class and
 * name ShapeRECT as the parent. The cached picture pointers are absent from the tables, because
 * they are run-time state and not part of a stored object. The frame's constructor closes the
 * file, setting up colours and a second fill.
 */
#include "shapes/shape_media.h"

namespace {

// FileName is bound with PropString, as in kFlashProps, while the sound, animation and button
// files use PropFileName. Both accept a std::string member, so the compiler will not notice if the
// two are swapped.
constexpr PropertyDESC kImageProps[] = {
    PropString<&ShapeIMAGE::FileName>("FileName", 0, 20576),
    PropInt<&ShapeIMAGE::DispAttr>("DispAttr", 0, 20577),
    PropInt<&ShapeIMAGE::Transparent>("Transparent", 0, 20578),
    PropInt<&ShapeIMAGE::TransColor>("TransColor", 0, 20579),
};

constexpr PropertyDESC kSoundProps[] = {
    PropInt<&ObjectSOUND::ControlType>("ControlType"),
    PropInt<&ObjectSOUND::Times>("Times"),
    PropInt<&ObjectSOUND::SoundType>("SoundType"),
    PropFileName<&ObjectSOUND::SoundFile>("SoundFile"),
    PropInt<&ObjectSOUND::StartTime>("StartTime"),
    PropInt<&ObjectSOUND::EndTime>("EndTime"),
    PropInt<&ObjectSOUND::StartTrack>("StartTrack"),
    PropInt<&ObjectSOUND::EndTrack>("EndTrack"),
    PropInt<&ObjectSOUND::BreakOnAct>("BreakOnAct"),
    PropInt<&ObjectSOUND::HasCondition>("HasCondition"),
    PropString<&ObjectSOUND::ExpCondition>("ExpCondition"),
    PropInt<&ObjectSOUND::Iconic>("Iconic"),
    PropInt<&ObjectSOUND::SoundStates>("SoundStates"),
    PropFileName<&ObjectSOUND::OnIconFile>("OnIconFile"),
    PropFileName<&ObjectSOUND::OffIconFile>("OffIconFile"),
};

constexpr uint16_t kClassSoundSCRIPT = 105;

// Sound is declared only as a ScriptBASE, so its entry also carries the class number that says
// which concrete class belongs there. The last four entries pass a second argument that the others
// leave at its default.
constexpr PropertyDESC kAnimateProps[] = {
    PropFileName<&ObjectANIMATE::FileName>("FileName"),
    PropInt<&ObjectANIMATE::StartFrame>("StartFrame"),
    PropInt<&ObjectANIMATE::EndFrame>("EndFrame"),
    PropInt<&ObjectANIMATE::FrameRate>("FrameRate"),
    PropInt<&ObjectANIMATE::Transparent>("Transparent"),
    PropInt<&ObjectANIMATE::HoldEndFrame>("HoldEndFrame"),
    PropInt<&ObjectANIMATE::HoldFrame>("HoldFrame"),
    PropInt<&ObjectANIMATE::Times>("Times"),
    PropInt<&ObjectANIMATE::State>("State"),
    PropInt<&ObjectANIMATE::NeedSound>("NeedSound"),
    PropObject<&ObjectANIMATE::Sound>("Sound", kClassSoundSCRIPT),
    PropInt<&ObjectANIMATE::TransColor>("TransColor", 0x10002),
    PropInt<&ObjectANIMATE::HideImage>("HideImage", 0x10009),
    PropInt<&ObjectANIMATE::CanOverlay>("CanOverlay", 0x10009),
    PropInt<&ObjectANIMATE::UseOldSize>("UseOldSize", 0x1000E),
};

// The 0 in the second place is written out just to reach the third argument; ButtonType uses the
// defaults for both.
constexpr PropertyDESC kButtonProps[] = {
    PropInt<&ShapeBUTTON::ButtonType>("ButtonType"),
    PropInt<&ShapeBUTTON::CurState>("CurState", 0, 20593),
    PropString<&ShapeBUTTON::Caption>("Caption", 0, 20592),
    PropInt<&ShapeBUTTON::UseImage>("UseImage", 0, 20594),
    PropFileName<&ShapeBUTTON::UpImageFile>("UpImageFile", 0, 20595),
    PropFileName<&ShapeBUTTON::DownImageFile>("DownImageFile", 0, 20596),
};

constexpr PropertyDESC kFrameProps[] = {
    PropInt<&ObjectFRAME::OuterWidth>("OuterWidth", 0, 20608),
    PropInt<&ObjectFRAME::MidWidth>("MidWidth", 0, 20609),
    PropInt<&ObjectFRAME::InnerWidth>("InnerWidth", 0, 20610),
    PropInt<&ObjectFRAME::HasBorder>("HasBorder", 0, 20611),
    PropInt<&ObjectFRAME::Style>("Style", 0, 20612),
    PropInt<&ObjectFRAME::FrameColor1>("FrameColor1"),
    PropInt<&ObjectFRAME::FrameColor2>("FrameColor2"),
    PropObject<&ObjectFRAME::OuterFill>("OuterFill", kClassFillSTRUCT),
};

constexpr PropertyDESC kFlashProps[] = {
    PropString<&ObjectFLASH::FileName>("FileName"),
    PropInt<&ObjectFLASH::AutoPlay>("AutoPlay"),
    PropInt<&ObjectFLASH::InitQuality>("InitQuality"),
    PropInt<&ObjectFLASH::KeepRatio>("KeepRatio"),
};

}  // namespace

// The parent is ShapeRECT and not MediaShapeBASE, because MediaShapeBASE declares no properties
// and has no table to link to.
CV_DEFINE_PROPERTIES(ShapeIMAGE, ShapeRECT, kImageProps)
CV_DEFINE_PROPERTIES(ObjectSOUND, ShapeRECT, kSoundProps)
CV_DEFINE_PROPERTIES(ObjectANIMATE, ShapeRECT, kAnimateProps)
CV_DEFINE_PROPERTIES(ShapeBUTTON, ShapeRECT, kButtonProps)
CV_DEFINE_PROPERTIES(ObjectFRAME, ShapeRECT, kFrameProps)
CV_DEFINE_PROPERTIES(ObjectFLASH, ShapeRECT, kFlashProps)

ObjectFRAME::ObjectFRAME() {
  // Set in the body because these members belong to a base class and cannot appear in this
  // constructor's initialiser list. The grey has equal red, green and blue bytes, matching the
  // defaults of FrameColor1 and FrameColor2.
  BrushColor1 = 0xC0C0C0;
  BrushColor2 = 0xC0C0C0;
  // This is a second fill, separate from the Fill that the ShapeRECT constructor has already
  // allocated; the frame owns both.
  OuterFill.reset(new FillSTRUCT);
}
