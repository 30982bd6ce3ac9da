// The built-in function table: row i has the id 0x10000 + i. Ids are stored in compiled
// images, so rows are only ever added at the end.
#include "script/builtins.h"

namespace {

constexpr uint16_t kDTypes[] = {TYPE_DOUBLE};
constexpr uint16_t kISSITypes[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING, TYPE_INTEGER};
constexpr uint16_t kSSITypes[] = {TYPE_STRING, TYPE_STRING, TYPE_INTEGER};
constexpr uint16_t kSITypes[] = {TYPE_STRING, TYPE_INTEGER};
constexpr uint16_t kITypes[] = {TYPE_INTEGER};
constexpr uint16_t kSTypes[] = {TYPE_STRING};
constexpr uint16_t kISTypes[] = {TYPE_INTEGER, TYPE_STRING};
constexpr uint16_t kSIITypes[] = {TYPE_STRING, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kIIITypes[] = {TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kSISITypes[] = {TYPE_STRING, TYPE_INTEGER, TYPE_STRING, TYPE_INTEGER};
constexpr uint16_t kIAIITypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kIAIDIITypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_DOUBLE, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kIAITypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER};
constexpr uint16_t kIATypes[] = {TYPE_INTEGER, TYPE_ANY};
constexpr uint16_t kIAIIIRATypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_ANY};
constexpr uint8_t kIAIIIRAByRef[] = {0, 0, 0, 0, 0, 1};
constexpr uint16_t kISSTypes[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING};
constexpr uint16_t kAITypes[] = {TYPE_ANY, TYPE_INTEGER};
constexpr uint16_t kASAITypes[] = {TYPE_ANY, TYPE_STRING, TYPE_ANY, TYPE_INTEGER};
constexpr uint16_t kASRATypes[] = {TYPE_ANY, TYPE_STRING, TYPE_ANY};
constexpr uint8_t kASRAByRef[] = {0, 0, 1};
constexpr uint16_t kARARATypes[] = {TYPE_ANY, TYPE_ANY, TYPE_ANY};
constexpr uint8_t kARARAByRef[] = {0, 1, 1};
constexpr uint16_t kAIIITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kAIIISITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_STRING, TYPE_INTEGER};
constexpr uint16_t kARIRISTypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_STRING};
constexpr uint8_t kARIRISByRef[] = {0, 1, 1, 0};
constexpr uint16_t kATypes[] = {TYPE_ANY};
constexpr uint16_t kAIRARARATypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_ANY, TYPE_ANY, TYPE_ANY};
constexpr uint8_t kAIRARARAByRef[] = {0, 0, 1, 1, 1};
constexpr uint16_t kAIIIIITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kAIITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kSIIITypes[] = {TYPE_STRING, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kIRATypes[] = {TYPE_INTEGER, TYPE_ANY};
constexpr uint8_t kIRAByRef[] = {0, 1};
constexpr uint16_t kIITypes[] = {TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kISSISTypes[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING, TYPE_INTEGER, TYPE_STRING};
constexpr uint16_t kASTypes[] = {TYPE_ANY, TYPE_STRING};
constexpr uint16_t kADTypes[] = {TYPE_ANY, TYPE_DOUBLE};
constexpr uint16_t kRARARARATypes[] = {TYPE_ANY, TYPE_ANY, TYPE_ANY, TYPE_ANY};
constexpr uint8_t kRARARARAByRef[] = {1, 1, 1, 1};
constexpr uint16_t kIIIITypes[] = {TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kRARATypes[] = {TYPE_ANY, TYPE_ANY};
constexpr uint8_t kRARAByRef[] = {1, 1};

}  // namespace

const BuiltinDESC kBuiltinTable[kBuiltinCount] = {
    {{"Abs", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinAbs, 0, 0},  // 0
    {{"Atn", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinAtn, 0, 0},  // 1
    {{"Cos", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinCos, 0, 0},  // 2
    {{"Exp", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinExp, 0, 0},  // 3
    {{"Fix", TYPE_INTEGER, 0, 1, nullptr, kDTypes, nullptr}, BuiltinFix, 0, 0},  // 4
    {{"Int", TYPE_INTEGER, 0, 1, nullptr, kDTypes, nullptr}, BuiltinInt, 0, 0},  // 5
    {{"Log", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinLog, 0, 0},  // 6
    {{"Sgn", TYPE_BYTE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinSgn, 0, 0},  // 7
    {{"Sin", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinSin, 0, 0},  // 8
    {{"Sqr", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinSqr, 0, 0},  // 9
    {{"Tan", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinTan, 0, 0},  // 10
    {{"Randomize", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinRandomize, 0, 0},  // 11
    {{"Rnd", TYPE_DOUBLE, 0, 1, nullptr, kDTypes, nullptr}, BuiltinRnd, 0, 0},  // 12
    {{"InStr", TYPE_INTEGER, 0, 4, nullptr, kISSITypes, nullptr}, BuiltinInStr, 1, 0},  // 13
    {{"Str", TYPE_STRING, 0, 1, nullptr, kDTypes, nullptr}, BuiltinStr, 1, 0},  // 14
    {{"StrComp", TYPE_BYTE, 0, 3, nullptr, kSSITypes, nullptr}, BuiltinStrComp, 1, 0},  // 15
    {{"StrConv", TYPE_STRING, 0, 2, nullptr, kSITypes, nullptr}, BuiltinStrConv, 1, 0},  // 16
    {{"Chr", TYPE_STRING, 0, 1, nullptr, kITypes, nullptr}, BuiltinChr, 1, 0},  // 17
    {{"LCase", TYPE_STRING, 0, 1, nullptr, kSTypes, nullptr}, BuiltinLCase, 1, 0},  // 18
    {{"UCase", TYPE_STRING, 0, 1, nullptr, kSTypes, nullptr}, BuiltinUCase, 1, 0},  // 19
    {{"LTrim", TYPE_STRING, 0, 1, nullptr, kSTypes, nullptr}, BuiltinLTrim, 1, 0},  // 20
    {{"RTrim", TYPE_STRING, 0, 1, nullptr, kSTypes, nullptr}, BuiltinRTrim, 1, 0},  // 21
    {{"Trim", TYPE_STRING, 0, 1, nullptr, kSTypes, nullptr}, BuiltinTrim, 1, 0},  // 22
    {{"Repeat", TYPE_STRING, 0, 2, nullptr, kISTypes, nullptr}, BuiltinRepeat, 1, 0},  // 23
    {{"Space", TYPE_STRING, 0, 1, nullptr, kITypes, nullptr}, BuiltinSpace, 1, 0},  // 24
    {{"Asc", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinAsc, 1, 0},  // 25
    {{"Left", TYPE_STRING, 0, 2, nullptr, kSITypes, nullptr}, BuiltinLeft, 1, 0},  // 26
    {{"Right", TYPE_STRING, 0, 2, nullptr, kSITypes, nullptr}, BuiltinRight, 1, 0},  // 27
    {{"Mid", TYPE_STRING, 0, 3, nullptr, kSIITypes, nullptr}, BuiltinMid, 1, 0},  // 28
    {{"Len", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinLen, 1, 0},  // 29
    {{"Val", TYPE_DOUBLE, 0, 1, nullptr, kSTypes, nullptr}, BuiltinVal, 1, 0},  // 30
    {{"LineCount", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinLineCount, 1, 0},  // 31
    {{"GetLine", TYPE_STRING, 0, 2, nullptr, kSITypes, nullptr}, BuiltinGetLine, 1, 0},  // 32
    {{"GetYear", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetYear, 2, 0},  // 33
    {{"GetMonth", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetMonth, 2, 0},  // 34
    {{"GetDay", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetDay, 2, 0},  // 35
    {{"GetHour", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetHour, 2, 0},  // 36
    {{"GetMinute", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetMinute, 2, 0},  // 37
    {{"GetSecond", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetSecond, 2, 0},  // 38
    {{"GetMilliSecond", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetMilliSecond, 2, 0},  // 39
    {{"GetPlaySecond", TYPE_DOUBLE, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetPlaySecond, 2, 0},  // 40
    {{"WeekDay", TYPE_INTEGER, 0, 3, nullptr, kIIITypes, nullptr}, BuiltinWeekDay, 2, 0},  // 41
    {{"GotoNextPage", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 42
    {{"GotoPrevPage", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 43
    {{"GotoNamedPage", TYPE_INTEGER, 0, 2, nullptr, kSITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 44
    {{"PopupNamedPage", TYPE_INTEGER, 0, 2, nullptr, kSITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 45
    {{"EraseNamedPage", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 46
    {{"ReturnFromPage", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 3, 0},  // 47
    {{"NextSubPage", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 48
    {{"PrevSubPage", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 49
    {{"SelectSubPage", TYPE_INTEGER, 0, 2, nullptr, kSITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 50
    {{"ExitPlaying", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 3, 0},  // 51
    {{"PlayOtherTitle", TYPE_INTEGER, 0, 4, nullptr, kSISITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 52
    {{"ExecuteProgram", TYPE_INTEGER, 0, 2, nullptr, kSITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 53
    {{"InternetWWW", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 54
    {{"GetCurPageName", TYPE_STRING, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 55
    {{"GetLastSubPageName", TYPE_STRING, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 3, 0},  // 56
    {{"OffsetObject", TYPE_INTEGER, 0, 4, nullptr, kIAIITypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 57
    {{"FlashObject", TYPE_INTEGER, 0, 6, nullptr, kIAIDIITypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 58
    {{"AppearObject", TYPE_INTEGER, 0, 3, nullptr, kIAITypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 59
    {{"EraseObject", TYPE_INTEGER, 0, 2, nullptr, kIATypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 60
    {{"MoveObject", TYPE_INTEGER, 0, 6, kIAIIIRAByRef, kIAIIIRATypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 61
    {{"Delay", TYPE_INTEGER, 0, 1, nullptr, kDTypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 62
    {{"SendCommand", TYPE_INTEGER, 0, 3, nullptr, kISSTypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 63
    {{"BeginConcurrence", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 4, 0},  // 64
    {{"ConcurrenceStep", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 4, 0},  // 65
    {{"IsConcurrenceEnd", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinIsConcurrenceEnd, 4, 0},  // 66
    {{"PrintWholePic", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 4, 0},  // 67
    {{"PrintOneObject", TYPE_INTEGER, 0, 2, nullptr, kAITypes, nullptr}, BuiltinNotAvailable, 4, 0},  // 68
    {{"RGB", TYPE_INTEGER, 0, 3, nullptr, kIIITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 69
    {{"ObjectNo", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 70
    {{"SetProp", TYPE_INTEGER, 0, 4, nullptr, kASAITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 71
    {{"GetProp", TYPE_INTEGER, 0, 3, kASRAByRef, kASRATypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 72
    {{"GetCenterPos", TYPE_INTEGER, 0, 3, kARARAByRef, kARARATypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 73
    {{"SetCenterPos", TYPE_INTEGER, 0, 4, nullptr, kAIIITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 74
    {{"ChangeText", TYPE_INTEGER, 0, 6, nullptr, kAIIISITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 75
    {{"ChangeTextByFormu", TYPE_INTEGER, 0, 6, nullptr, kAIIISITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 76
    {{"SearchText", TYPE_INTEGER, 0, 4, kARIRISByRef, kARIRISTypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 77
    {{"GetParaText", TYPE_STRING, 0, 2, nullptr, kAITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 78
    {{"UpdateChange", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 5, 0},  // 79
    {{"PolyNodeCount", TYPE_INTEGER, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 80
    {{"GetPolyNode", TYPE_INTEGER, 0, 5, kAIRARARAByRef, kAIRARARATypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 81
    {{"SetPolyNode", TYPE_INTEGER, 0, 6, nullptr, kAIIIIITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 82
    {{"DeletePolyNode", TYPE_INTEGER, 0, 3, nullptr, kAIITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 83
    {{"InsertPolyNode", TYPE_INTEGER, 0, 6, nullptr, kAIIIIITypes, nullptr}, BuiltinNotAvailable, 5, 0},  // 84
    {{"FileOpen", TYPE_INTEGER, 0, 4, nullptr, kSIIITypes, nullptr}, BuiltinFileOpen, 6, 0},  // 85
    {{"FileClose", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 86
    {{"FileInput", TYPE_INTEGER, 0, 2, kIRAByRef, kIRATypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 87
    {{"FilePrint", TYPE_INTEGER, 0, 3, nullptr, kIAITypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 88
    {{"FileLineInput", TYPE_INTEGER, 0, 2, kIRAByRef, kIRATypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 89
    {{"FileGet", TYPE_INTEGER, 0, 2, kIRAByRef, kIRATypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 90
    {{"FilePut", TYPE_INTEGER, 0, 2, nullptr, kIATypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 91
    {{"FileReset", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 6, 0},  // 92
    {{"FileSeek", TYPE_INTEGER, 0, 2, nullptr, kIITypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 93
    {{"FileLoc", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinBadFileNumber, 6, 0},  // 94
    {{"FileSize", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 6, 0},  // 95
    {{"DirFirst", TYPE_STRING, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 6, 0},  // 96
    {{"DirNext", TYPE_STRING, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 6, 0},  // 97
    {{"GetDir", TYPE_STRING, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 6, 0},  // 98
    {{"ChDir", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 6, 0},  // 99
    {{"FileAttr", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 6, 0},  // 100
    {{"GetFileName", TYPE_STRING, 0, 5, nullptr, kISSISTypes, nullptr}, BuiltinNotAvailable, 6, 0},  // 101
    {{"ChangeMediaFile", TYPE_INTEGER, 0, 2, nullptr, kASTypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 102
    {{"StartPlayMedia", TYPE_INTEGER, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 103
    {{"EndPlayMedia", TYPE_INTEGER, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 104
    {{"GetMediaLength", TYPE_DOUBLE, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 105
    {{"GetMediaPos", TYPE_DOUBLE, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 106
    {{"SeekMedia", TYPE_INTEGER, 0, 2, nullptr, kADTypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 107
    {{"PauseMedia", TYPE_INTEGER, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 108
    {{"ContinueMedia", TYPE_INTEGER, 0, 1, nullptr, kATypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 109
    {{"PlaySimpleSound", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 7, 0},  // 110
    {{"GetCaption", TYPE_STRING, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 8, 0},  // 111
    {{"SetCaption", TYPE_INTEGER, 0, 1, nullptr, kSTypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 112
    {{"GetWindowPos", TYPE_INTEGER, 0, 4, kRARARARAByRef, kRARARARATypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 113
    {{"SetWindowPos", TYPE_INTEGER, 0, 4, nullptr, kIIIITypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 114
    {{"GetCursorPos", TYPE_INTEGER, 0, 2, kRARAByRef, kRARATypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 115
    {{"SetCursorPos", TYPE_INTEGER, 0, 2, nullptr, kIITypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 116
    {{"GetPlaySize", TYPE_INTEGER, 0, 2, kRARAByRef, kRARATypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 117
    {{"GetWindowHandle", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 8, 0},  // 118
    {{"GetLastKey", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinNotAvailable, 8, 0},  // 119
    {{"IsKeyDown", TYPE_INTEGER, 0, 1, nullptr, kITypes, nullptr}, BuiltinNotAvailable, 8, 0},  // 120
    {{"GetInputState", TYPE_INTEGER, 0, 0, nullptr, nullptr, nullptr}, BuiltinGetInputState, 8, 0},  // 121
};

const ConstDESC kConstTable[] = {
    {"TRUE", TYPE_INTEGER, 0x1, 0.0, nullptr},
    {"FALSE", TYPE_INTEGER, 0x0, 0.0, nullptr},
    {"OM_APPEND", TYPE_INTEGER, 0x1, 0.0, nullptr},
    {"OM_BINARY", TYPE_INTEGER, 0x4, 0.0, nullptr},
    {"OM_INPUT", TYPE_INTEGER, 0x2, 0.0, nullptr},
    {"OM_OUTPUT", TYPE_INTEGER, 0x3, 0.0, nullptr},
    {"OM_RANDOM", TYPE_INTEGER, 0x5, 0.0, nullptr},
    {"OA_READ", TYPE_INTEGER, 0x1, 0.0, nullptr},
    {"OA_WRITE", TYPE_INTEGER, 0x2, 0.0, nullptr},
    {"OA_READWRITE", TYPE_INTEGER, 0x3, 0.0, nullptr},
    {"PRN_CLOSETO", TYPE_INTEGER, 0x0, 0.0, nullptr},
    {"PRN_NEWLINE", TYPE_INTEGER, 0x1, 0.0, nullptr},
    {"PRN_TABPOS", TYPE_INTEGER, 0x2, 0.0, nullptr},
    {"PI", TYPE_DOUBLE, 0, 3.141592653589793, nullptr},
    {"GD_CURDIR", TYPE_INTEGER, 0x0, 0.0, nullptr},
    {"GD_WINDIR", TYPE_INTEGER, 0x1, 0.0, nullptr},
    {"GD_SYSDIR", TYPE_INTEGER, 0x2, 0.0, nullptr},
    {"GD_TITLEDIR", TYPE_INTEGER, 0x3, 0.0, nullptr},
    {"GD_EXEDIR", TYPE_INTEGER, 0x4, 0.0, nullptr},
    {"FA_READONLY", TYPE_INTEGER, 0x1, 0.0, nullptr},
    {"FA_HIDDEN", TYPE_INTEGER, 0x2, 0.0, nullptr},
    {"FA_SYSTEM", TYPE_INTEGER, 0x4, 0.0, nullptr},
    {"FA_DIRECTORY", TYPE_INTEGER, 0x10, 0.0, nullptr},
    {"FA_ARCHIVE", TYPE_INTEGER, 0x20, 0.0, nullptr},
    {"FA_NORMAL", TYPE_INTEGER, 0x80, 0.0, nullptr},
    {"COLOR_RED", TYPE_INTEGER, 0xFF, 0.0, nullptr},
    {"COLOR_GREEN", TYPE_INTEGER, 0xFF00, 0.0, nullptr},
    {"COLOR_BLUE", TYPE_INTEGER, 0xFF0000, 0.0, nullptr},
    {"COLOR_BLACK", TYPE_INTEGER, 0x0, 0.0, nullptr},
    {"COLOR_WHITE", TYPE_INTEGER, 0xFFFFFF, 0.0, nullptr},
    {"COLOR_YELLOW", TYPE_INTEGER, 0xFFFF, 0.0, nullptr},
    {"COLOR_MAGENTA", TYPE_INTEGER, 0xFF00FF, 0.0, nullptr},
    {"COLOR_CYAN", TYPE_INTEGER, 0xFFFF00, 0.0, nullptr},
    {"COLOR_GRAY", TYPE_INTEGER, 0x808080, 0.0, nullptr},
    {"COLOR_DKRED", TYPE_INTEGER, 0x80, 0.0, nullptr},
    {"COLOR_DKGREEN", TYPE_INTEGER, 0x8000, 0.0, nullptr},
    {"COLOR_DKYELLOW", TYPE_INTEGER, 0x8080, 0.0, nullptr},
    {"COLOR_DKBLUE", TYPE_INTEGER, 0x800000, 0.0, nullptr},
    {"COLOR_DKMAGENTA", TYPE_INTEGER, 0x800080, 0.0, nullptr},
    {"COLOR_CREAM", TYPE_INTEGER, 0xF0FBFF, 0.0, nullptr},
    {"COLOR_LTGRAY", TYPE_INTEGER, 0xA0A0A0, 0.0, nullptr},
    {nullptr, 0, 0, 0.0, nullptr},
};
