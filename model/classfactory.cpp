/*
 * Turns a 16-bit class code into a new default object. IsModelCode splits the codes: those it
 * accepts go to a fixed switch, and the rest look up a maker in a table that other folders fill at
 * start-up. Registration refuses the codes the switch covers, so a registered maker can't replace
 * a model class.
 */
#include "model/classfactory.h"

#include <array>
#include <new>

#include "model/actions.h"
#include "model/scriptbase.h"
#include "model/settings.h"

namespace {

// Codes 100-135: the model's own classes (null for 124).
ScriptBASE* MakeModelClass(uint16_t code) {
  switch (code) {
    case kClassScriptBASE: return new ScriptBASE;
    case kClassMenuITEM: return new MenuITEM;
    case kClassPopupMENU: return new PopupMENU;
    case kClassGadgetITEM: return new GadgetITEM;
    case kClassWindowSTYLE: return new WindowSTYLE;
    case kClassSoundSCRIPT: return new SoundSCRIPT;
    case kClassMotionSCRIPT: return new MotionSCRIPT;
    case kClassEnterSCRIPT:
    // The object isn't told whether it was made for 107 or 109; a caller that cares must keep the
    // code.
    case kClassExitSCRIPT: return new EnterSCRIPT;
    case kClassHoldSCRIPT: return new HoldSCRIPT;
    case kClassSimpleOFFSET: return new SimpleOFFSET;
    case kClassSimpleAPPEAR: return new SimpleAPPEAR;
    case kClassSimpleERASE: return new SimpleERASE;
    case kClassSimpleFLASH: return new SimpleFLASH;
    case kClassSimpleMOVE: return new SimpleMOVE;
    case kClassSimpleEFFECT: return new SimpleEFFECT;
    case kClassEffectSCRIPT: return new EffectSCRIPT;
    case kClassLinkSCRIPT: return new LinkSCRIPT;
    case kClassFeedbackSCRIPT: return new FeedbackSCRIPT;
    case kClassKeyboardSCRIPT: return new KeyboardSCRIPT;
    case kClassDragAndDROP: return new DragAndDROP;
    case kClassTimeACTION: return new TimeACTION;
    case kClassPaletteUSE: return new PaletteUSE;
    case kClassReadUSE: return new ReadUSE;
    case kClassPageSCRIPT: return new PageSCRIPT;
    case kClassObjectSCRIPT: return new ObjectSCRIPT;
    case kClassCommandSCRIPT: return new CommandSCRIPT;
    case kClassSimpleDELAY: return new SimpleDELAY;
    case kClassSimpleCOMMAND: return new SimpleCOMMAND;
    case kClassSimpleROTATE: return new SimpleROTATE;
    case kClassSimplePRINT: return new SimplePRINT;
    default: return nullptr;
  }
}

// Must agree with the cases in MakeModelClass. 124 and 127 to 130 are gaps, so they go to the
// table and may be registered.
bool IsModelCode(uint16_t code) { return code >= 100 && code <= 135 && code != 124 && code != 127 && code != 128 && code != 129 && code != 130; }

std::array<ClassMakePROC, kMaxClassCode + 1>& Registry() {
  // Built on first use with null in each slot, so a maker can be registered even during static
  // initialisation. The code is the index.
  static std::array<ClassMakePROC, kMaxClassCode + 1> table{};
  return table;
}

}  // namespace

ScriptBASE* CreateByClassCode(uint16_t code) {
  try {
    if (IsModelCode(code)) return MakeModelClass(code);
    if (code > kMaxClassCode) return nullptr;
    ClassMakePROC make = Registry()[code];
    return make ? make(code) : nullptr;
  } catch (const std::bad_alloc&) {
    // Running out of memory looks the same to the caller as an unknown code; other exceptions pass
    // through.
    return nullptr;
  }
}

std::unique_ptr<ScriptBASE> MakeByClassCode(uint16_t code) { return std::unique_ptr<ScriptBASE>(CreateByClassCode(code)); }

bool RegisterClassCode(uint16_t code, ClassMakePROC make) {
  if (code <= 100 || code > kMaxClassCode || IsModelCode(code)) return false;
  Registry()[code] = make;
  return true;
}

bool RegisterClassRange(uint16_t first, uint16_t last, ClassMakePROC make) {
  if (first > last) return false;
  // Checks the whole range before writing, so a refused call changes nothing: 126 to 130 fails at
  // 126, while 127 to 130 succeeds.
  for (uint32_t c = first; c <= last; ++c)
    if (c <= 100 || c > kMaxClassCode || IsModelCode(uint16_t(c))) return false;
  for (uint32_t c = first; c <= last; ++c) Registry()[c] = make;
  return true;
}
