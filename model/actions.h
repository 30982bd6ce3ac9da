#pragma once
// The action classes of a title: sounds, entering, holding and exit effects, links, the simple
// actions that effects are made of, effects, event feedbacks with their key, time and command
// triggers, and drag and drop. Members carry the property names; defaults are the constructors'.

#include <cstdint>
#include <memory>
#include <string>

#include "model/scriptarray.h"
#include "model/scriptbase.h"

class CodeBUFFER;

// Class codes of the model's own classes.
enum : uint16_t {
  kClassScriptBASE = 100,
  kClassMenuITEM = 101,
  kClassPopupMENU = 102,
  kClassGadgetITEM = 103,
  kClassWindowSTYLE = 104,
  kClassSoundSCRIPT = 105,
  kClassMotionSCRIPT = 106,
  kClassEnterSCRIPT = 107,
  kClassHoldSCRIPT = 108,
  kClassExitSCRIPT = 109,
  kClassSimpleOFFSET = 110,
  kClassSimpleAPPEAR = 111,
  kClassSimpleERASE = 112,
  kClassSimpleFLASH = 113,
  kClassSimpleMOVE = 114,
  kClassSimpleEFFECT = 115,
  kClassEffectSCRIPT = 116,
  kClassLinkSCRIPT = 117,
  kClassFeedbackSCRIPT = 118,
  kClassKeyboardSCRIPT = 119,
  kClassDragAndDROP = 120,
  kClassTimeACTION = 121,
  kClassPaletteUSE = 122,
  kClassReadUSE = 123,
  kClassPageSCRIPT = 125,
  kClassObjectSCRIPT = 126,
  kClassCommandSCRIPT = 131,
  kClassSimpleDELAY = 132,
  kClassSimpleCOMMAND = 133,
  kClassSimpleROTATE = 134,
  kClassSimplePRINT = 135,
};

class SoundSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t ControlType = 0;
  int32_t Times = 1;
  int32_t SoundType = 0;
  std::string SoundFile;
  int32_t StartTime = 0;  // tenths of a second
  int32_t EndTime = 0;
  int32_t StartTrack = 1;
  int32_t EndTrack = 1;
  int32_t NoBreak = 0;
  int32_t HasCondition = 0;
  std::string ExpCondition;
  int32_t Iconic = 0;
  std::string IconFile;
};

class SimpleMOVE;

class MotionSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  MotionSCRIPT();
  ~MotionSCRIPT() override;
  int32_t PathMode = 0;
  OwnedOBJ<SimpleMOVE> MovePath;
  int32_t Fade = 0;
  int32_t Mode = 0;
  int32_t BlockRate = 2;
  int32_t NeedSound = 0;
  OwnedOBJ<SoundSCRIPT> Sound;
};

// Entering (107) and exit (109) effects.
class EnterSCRIPT : public MotionSCRIPT {
  CV_DECLARE_PROPERTIES();
  int32_t StartTime = 0;
  int32_t During = 0;
};

class HoldSCRIPT : public MotionSCRIPT {
  CV_DECLARE_PROPERTIES();
  int32_t FlashMode = 0;
  int32_t FlashColor = 0x0280FFFF;
  int32_t LimitTime = 0;
  int32_t HoldTime = 30;
};

class LinkSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t Type = 0;
  std::string PageName;
  int32_t GotoState = 0;
  std::string TitleName;
  int32_t NewWindow = 0;
  std::string ProgramName;
  int32_t bWaitForEnd = 0;
  std::string WWWAddress = "http://";
};

class SimpleOFFSET : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  std::string ObjectName;
  int32_t OffDx = 0;
  int32_t OffDy = 0;
};

class SimpleAPPEAR : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  std::string ObjectName;
  int32_t BringToTop = 0;
};

class SimpleERASE : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  std::string ObjectName;
};

class SimpleFLASH : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  std::string ObjectName;
  int32_t Mode = 0;
  int32_t During = 20;  // tenths of a second
  int32_t Times = 4;
  int32_t FlashColor = 0x0280FFFF;
};

class SimpleMOVE : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  // Point i of Path: elements 2i and 2i + 1; (0, 0) past the end.
  POINT GetPoint(int32_t index) const;
  // Number of points: the element count of CurveFlag.
  int32_t GetPointCount() const { return CurveFlag ? int32_t(CurveFlag->size()) : 0; }
  std::string ObjectName;
  int32_t Mode = 3;
  int32_t Times = 1;
  int32_t RotateOption = 0;
  int32_t RotateSpeed = 1800;
  int32_t Speed = 200;
  std::unique_ptr<IntARRAY> Path;
  std::unique_ptr<IntARRAY> CurveFlag;
};

class SimpleROTATE : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  std::string ObjectName;
  std::string CenterObject;
  int32_t RotateSpeed = 1800;
  int32_t RotateTime = 0;
};

class SimpleDELAY : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t DelayTime = 10;  // tenths of a second
};

class SimplePRINT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t PrintOption = 0;
  std::string ObjectName;
  int32_t NeedFullText = 0;
};

class SimpleCOMMAND : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  std::string PageName;
  std::string Command;
  int32_t bToOtherTitle = 0;
  std::string TitleName;
};

// One step of an effect: exactly one simple action.
class SimpleEFFECT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  SimpleEFFECT();
  // The codes a step may hold: 110-114 and 132-135.
  static bool IsSimpleActionCode(uint16_t code);
  ScriptSWITCH Switch;
};

class EffectSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  EffectSCRIPT();
  ~EffectSCRIPT() override;
  std::unique_ptr<ScriptARRAY> Effects;  // of SimpleEFFECT
  int32_t NeedSound = 0;
  int32_t Concurrent = 0;
  OwnedOBJ<SoundSCRIPT> Sound;
  int32_t Repeatable = 0;
  int32_t RepTimes = 1;
};

// The script engine releases compiled programs through this hook (flags as the CodeBUFFER
// destructor takes them: bit 0 frees the buffer itself). Until it is set, nothing is compiled.
using CodeBufferRELEASE = void (*)(CodeBUFFER* program, int flags);
void SetCodeBufferRelease(CodeBufferRELEASE release);
void ReleaseCodeBuffer(CodeBUFFER* program);

class FeedbackSCRIPT : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  FeedbackSCRIPT();
  ~FeedbackSCRIPT() override;
  // A copy is compiled afresh: the compiled form of the old text is dropped.
  void CopyFrom(const ScriptBASE& source) override;
  // Drops the compiled form so the program is compiled afresh.
  void ReleaseCompiled();
  int32_t Order = 0;
  std::string ProgramText;
  OwnedOBJ<EffectSCRIPT> EffectScript;
  OwnedOBJ<LinkSCRIPT> LinkScript;
  // The compiled ProgramText; owned, never stored or copied.
  CodeBUFFER* compiled = nullptr;
};

class KeyboardSCRIPT : public FeedbackSCRIPT {
  CV_DECLARE_PROPERTIES();
  int32_t Key = 0;  // virtual key + 0x80000000 Alt, 0x40000000 Ctrl, 0x20000000 Shift
  int32_t OnlyOnce = 0;
  std::string Remember;
  int32_t UseKeyDown = 0;
  // Run time only: how often the player ran it since the page was entered.
  int32_t useCount = 0;
};

class TimeACTION : public FeedbackSCRIPT {
  CV_DECLARE_PROPERTIES();
  int32_t StartTime = 0;
  int32_t Period = 0;
};

class CommandSCRIPT : public FeedbackSCRIPT {
  CV_DECLARE_PROPERTIES();
  std::string Command;
};

class DragAndDROP : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  DragAndDROP();
  ~DragAndDROP() override;
  int32_t RangeMode = 0;
  OwnedOBJ<SimpleMOVE> MoveRange;
  OwnedOBJ<FeedbackSCRIPT> DragFeedback;
  OwnedOBJ<FeedbackSCRIPT> DropFeedback;
};
