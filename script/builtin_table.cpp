// The built-in function table: row i has the id 0x10000 + i. Ids are stored in compiled
// images, so rows are only ever added at the end.
#include "script/builtins.h"

namespace {

// Parameter lists are named by their types in order: I INTEGER, D DOUBLE, S STRING, A ANY,
// with R before a type that is passed BYREF (its ByRef list beside it).
constexpr uint16_t kDTypes[] = {TYPE_DOUBLE};
// The order here is the order of the cells in args: InStr has its INTEGERs in args[0] and args[3]
// and its STRINGs in args[1] and args[2]. A body such as SetWindowPos reads a cell's member
// without testing its type, so a changed list needs a changed body too.
constexpr uint16_t kISSITypes[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING, TYPE_INTEGER};
// StrComp alone uses this list; its first STRING is args[0], with no leading INTEGER as InStr has.
constexpr uint16_t kSSITypes[] = {TYPE_STRING, TYPE_STRING, TYPE_INTEGER};
// Eight rows share this list, from StrConv to ExecuteProgram. A change here alters the arguments
// of all of them, so a row that must differ needs a list of its own.
constexpr uint16_t kSITypes[] = {TYPE_STRING, TYPE_INTEGER};
// Shared by rows of the string, page, object, file and window groups. IsKeyDown reads args[0]->i
// directly, which holds only while the type here is INTEGER.
constexpr uint16_t kITypes[] = {TYPE_INTEGER};
// Serves texts and paths alike: SetCaption and PlaySimpleSound both take theirs with
// StringArg(args, 0).
constexpr uint16_t kSTypes[] = {TYPE_STRING};
// Repeat has the INTEGER before the STRING, the reverse of kSITypes, so the two lists cannot stand
// in for each other although both have two entries.
constexpr uint16_t kISTypes[] = {TYPE_INTEGER, TYPE_STRING};
// The count is 3 for Mid as it is for StrComp; only the types tell this list from kSSITypes.
constexpr uint16_t kSIITypes[] = {TYPE_STRING, TYPE_INTEGER, TYPE_INTEGER};
// WeekDay and RGB share it though their groups differ: the group is given per row and has no tie
// to the list.
constexpr uint16_t kIIITypes[] = {TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
// PlayOtherTitle's STRINGs are args[0] and args[2], each followed by an INTEGER.
constexpr uint16_t kSISITypes[] = {TYPE_STRING, TYPE_INTEGER, TYPE_STRING, TYPE_INTEGER};
// Only args[1] of OffsetObject has no fixed type; the other three arrive as INTEGERs.
constexpr uint16_t kIAIITypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER};
// FlashObject's fourth parameter is its only DOUBLE: that value lies in the cell's d, those of the
// INTEGERs around it in i.
constexpr uint16_t kIAIDIITypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_DOUBLE, TYPE_INTEGER, TYPE_INTEGER};
// Used by AppearObject and FilePrint, so an ANY is not bound to objects; each built-in decides
// what it accepts there.
constexpr uint16_t kIAITypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER};
// EraseObject and FilePut take the ANY by value. The same two types with a by-reference ANY are
// kIRATypes together with kIRAByRef.
constexpr uint16_t kIATypes[] = {TYPE_INTEGER, TYPE_ANY};
// The last of MoveObject's six entries is a variable of the script. The types alone do not say so;
// the bytes that follow do.
constexpr uint16_t kIAIIIRATypes[] = {TYPE_INTEGER, TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_ANY};
// One byte per entry of the type list, nonzero for by reference. Only index 5 is set, so the ANY
// at index 1 is still passed by value.
constexpr uint8_t kIAIIIRAByRef[] = {0, 0, 0, 0, 0, 1};
constexpr uint16_t kISSTypes[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING};
// GetParaText resolves the ANY to a text frame and reads the paragraph from args[1]->i;
// PrintOneObject has the same shape.
constexpr uint16_t kAITypes[] = {TYPE_ANY, TYPE_INTEGER};
// Both ANYs of SetProp are passed by value, while GetProp has its third parameter by reference.
constexpr uint16_t kASAITypes[] = {TYPE_ANY, TYPE_STRING, TYPE_ANY, TYPE_INTEGER};
constexpr uint16_t kASRATypes[] = {TYPE_ANY, TYPE_STRING, TYPE_ANY};
// The third byte lets GetProp write into the script's variable; args[0] and args[1] stay values.
constexpr uint8_t kASRAByRef[] = {0, 0, 1};
constexpr uint16_t kARARATypes[] = {TYPE_ANY, TYPE_ANY, TYPE_ANY};
// The bytes follow the name: A is 0 and each RA is 1, so GetCenterPos has its two variables in
// args[1] and args[2].
constexpr uint8_t kARARAByRef[] = {0, 1, 1};
constexpr uint16_t kAIIITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
// ChangeText and ChangeTextByFormu read the same cells: args[1], args[2], args[3] and args[5]
// through i, args[4] through StringArg. Both answer 0 when args[1] or args[2] is below 1.
constexpr uint16_t kAIIISITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_STRING, TYPE_INTEGER};
// The paragraph and position are INTEGER and not ANY because SearchText reads and writes
// args[1]->i and args[2]->i straight, with no conversion.
constexpr uint16_t kARIRISTypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_STRING};
// With both bytes set, SearchText takes its start from the two variables and leaves the match in
// them. Passed by value, the result would not reach the script.
constexpr uint8_t kARIRISByRef[] = {0, 1, 1, 0};
// One object and nothing else, for PolyNodeCount and six media rows; the media bodies turn it into
// a node with MediaObject.
constexpr uint16_t kATypes[] = {TYPE_ANY};
constexpr uint16_t kAIRARARATypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_ANY, TYPE_ANY, TYPE_ANY};
// Two zeros come first, so GetPolyNode's three variables are args[2] to args[4].
constexpr uint8_t kAIRARARAByRef[] = {0, 0, 1, 1, 1};
// SetPolyNode and InsertPolyNode take five INTEGERs by value after the ANY, where GetPolyNode has
// one INTEGER and three variables.
constexpr uint16_t kAIIIIITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
constexpr uint16_t kAIITypes[] = {TYPE_ANY, TYPE_INTEGER, TYPE_INTEGER};
// FileOpen's three INTEGERs differ only by position, so a check of types cannot notice two of them
// exchanged.
constexpr uint16_t kSIIITypes[] = {TYPE_STRING, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
// FileInput, FileLineInput and FileGet have the variable as ANY, so the list itself sets no type
// for it.
constexpr uint16_t kIRATypes[] = {TYPE_INTEGER, TYPE_ANY};
// The INTEGER is a value and the ANY a variable.
constexpr uint8_t kIRAByRef[] = {0, 1};
// SetCursorPos hands args[0]->i and args[1]->i to the window as they are; FileSeek shares the
// list.
constexpr uint16_t kIITypes[] = {TYPE_INTEGER, TYPE_INTEGER};
// GetFileName's STRINGs are args[1], args[2] and args[4].
constexpr uint16_t kISSISTypes[] = {TYPE_INTEGER, TYPE_STRING, TYPE_STRING, TYPE_INTEGER, TYPE_STRING};
constexpr uint16_t kASTypes[] = {TYPE_ANY, TYPE_STRING};
// SeekMedia reads args[1]->d, so the position has to be DOUBLE here; an INTEGER's value would lie
// in another member of the cell.
constexpr uint16_t kADTypes[] = {TYPE_ANY, TYPE_DOUBLE};
// GetWindowPos stores left, top, right and bottom in these, in that order. As ANY they are written
// through StoreNumberArg, which can refuse a variable and set the status.
constexpr uint16_t kRARARARATypes[] = {TYPE_ANY, TYPE_ANY, TYPE_ANY, TYPE_ANY};
constexpr uint8_t kRARARARAByRef[] = {1, 1, 1, 1};
// SetWindowPos takes its four numbers by value, so they are INTEGER here and not ANY as in
// GetWindowPos.
constexpr uint16_t kIIIITypes[] = {TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER, TYPE_INTEGER};
// GetCursorPos stores x and y in these, GetPlaySize the width and the height.
constexpr uint16_t kRARATypes[] = {TYPE_ANY, TYPE_ANY};
// A row that left this list out would still compile: it would pick the overload without bytes, and
// both parameters would be by value.
constexpr uint8_t kRARAByRef[] = {1, 1};

// A row: the parameter count is the length of its list, the by-reference bytes as many.
constexpr BuiltinDESC Builtin(const char* name, uint16_t result, BuiltinFUNC function, BuiltinGROUP group) {
  // A built-in without parameters has count 0 and null for both lists, so a reader must go by the
  // count before it touches a list. It needs this overload because C++ has no arrays of length 0
  // to give the templates.
  return {{name, result, 0, 0, nullptr, nullptr, nullptr}, function, group, 0};
}
// Taking the array by reference keeps its length in the type, so N is deduced and cannot disagree
// with the list: kISSITypes gives 4. A plain pointer would not match.
template <size_t N>
constexpr BuiltinDESC Builtin(const char* name, uint16_t result, const uint16_t (&types)[N], BuiltinFUNC function,
                              BuiltinGROUP group) {
  // The null by-reference list means that every parameter is by value, as for Mid. The row keeps
  // the address of the type list, not a copy; the lists stand at namespace scope and so last as
  // long as the table.
  return {{name, result, 0, int32_t(N), nullptr, types, nullptr}, function, group, 0};
}
// Both arrays share one N, so a byte list shorter or longer than its type list does not compile;
// for MoveObject both give 6. Whether two lists of equal length belong together is not checked.
template <size_t N>
constexpr BuiltinDESC Builtin(const char* name, uint16_t result, const uint16_t (&types)[N], const uint8_t (&byRef)[N],
                              BuiltinFUNC function, BuiltinGROUP group) {
  // The bytes go before the types in the declaration, the reverse of the order of this function's
  // parameters.
  return {{name, result, 0, int32_t(N), byRef, types, nullptr}, function, group, 0};
}

}  // namespace

// A row's place is its id: GetInputState, row 121, has 0x10000 + 121 = 0x10079. A row moved or
// removed would shift the ids after it, and a stored image would then call another built-in.
// kBuiltinCount has to grow with each added row: more rows than the count do not compile, while
// too high a count leaves rows with a null name and function at the end.
const BuiltinDESC kBuiltinTable[kBuiltinCount] = {
    Builtin("Abs", TYPE_DOUBLE, kDTypes, BuiltinAbs, BUILTIN_MATH),  // 0
    Builtin("Atn", TYPE_DOUBLE, kDTypes, BuiltinAtn, BUILTIN_MATH),  // 1
    Builtin("Cos", TYPE_DOUBLE, kDTypes, BuiltinCos, BUILTIN_MATH),  // 2
    Builtin("Exp", TYPE_DOUBLE, kDTypes, BuiltinExp, BUILTIN_MATH),  // 3
    Builtin("Fix", TYPE_INTEGER, kDTypes, BuiltinFix, BUILTIN_MATH),  // 4
    Builtin("Int", TYPE_INTEGER, kDTypes, BuiltinInt, BUILTIN_MATH),  // 5
    Builtin("Log", TYPE_DOUBLE, kDTypes, BuiltinLog, BUILTIN_MATH),  // 6
    Builtin("Sgn", TYPE_BYTE, kDTypes, BuiltinSgn, BUILTIN_MATH),  // 7
    Builtin("Sin", TYPE_DOUBLE, kDTypes, BuiltinSin, BUILTIN_MATH),  // 8
    Builtin("Sqr", TYPE_DOUBLE, kDTypes, BuiltinSqr, BUILTIN_MATH),  // 9
    Builtin("Tan", TYPE_DOUBLE, kDTypes, BuiltinTan, BUILTIN_MATH),  // 10
    Builtin("Randomize", TYPE_DOUBLE, kDTypes, BuiltinRandomize, BUILTIN_MATH),  // 11
    Builtin("Rnd", TYPE_DOUBLE, kDTypes, BuiltinRnd, BUILTIN_MATH),  // 12
    Builtin("InStr", TYPE_INTEGER, kISSITypes, BuiltinInStr, BUILTIN_STRING),  // 13
    Builtin("Str", TYPE_STRING, kDTypes, BuiltinStr, BUILTIN_STRING),  // 14
    Builtin("StrComp", TYPE_BYTE, kSSITypes, BuiltinStrComp, BUILTIN_STRING),  // 15
    Builtin("StrConv", TYPE_STRING, kSITypes, BuiltinStrConv, BUILTIN_STRING),  // 16
    Builtin("Chr", TYPE_STRING, kITypes, BuiltinChr, BUILTIN_STRING),  // 17
    Builtin("LCase", TYPE_STRING, kSTypes, BuiltinLCase, BUILTIN_STRING),  // 18
    Builtin("UCase", TYPE_STRING, kSTypes, BuiltinUCase, BUILTIN_STRING),  // 19
    Builtin("LTrim", TYPE_STRING, kSTypes, BuiltinLTrim, BUILTIN_STRING),  // 20
    Builtin("RTrim", TYPE_STRING, kSTypes, BuiltinRTrim, BUILTIN_STRING),  // 21
    Builtin("Trim", TYPE_STRING, kSTypes, BuiltinTrim, BUILTIN_STRING),  // 22
    Builtin("Repeat", TYPE_STRING, kISTypes, BuiltinRepeat, BUILTIN_STRING),  // 23
    Builtin("Space", TYPE_STRING, kITypes, BuiltinSpace, BUILTIN_STRING),  // 24
    Builtin("Asc", TYPE_INTEGER, kSTypes, BuiltinAsc, BUILTIN_STRING),  // 25
    Builtin("Left", TYPE_STRING, kSITypes, BuiltinLeft, BUILTIN_STRING),  // 26
    Builtin("Right", TYPE_STRING, kSITypes, BuiltinRight, BUILTIN_STRING),  // 27
    Builtin("Mid", TYPE_STRING, kSIITypes, BuiltinMid, BUILTIN_STRING),  // 28
    Builtin("Len", TYPE_INTEGER, kSTypes, BuiltinLen, BUILTIN_STRING),  // 29
    Builtin("Val", TYPE_DOUBLE, kSTypes, BuiltinVal, BUILTIN_STRING),  // 30
    Builtin("LineCount", TYPE_INTEGER, kSTypes, BuiltinLineCount, BUILTIN_STRING),  // 31
    Builtin("GetLine", TYPE_STRING, kSITypes, BuiltinGetLine, BUILTIN_STRING),  // 32
    Builtin("GetYear", TYPE_INTEGER, BuiltinGetYear, BUILTIN_DATE),  // 33
    Builtin("GetMonth", TYPE_INTEGER, BuiltinGetMonth, BUILTIN_DATE),  // 34
    Builtin("GetDay", TYPE_INTEGER, BuiltinGetDay, BUILTIN_DATE),  // 35
    Builtin("GetHour", TYPE_INTEGER, BuiltinGetHour, BUILTIN_DATE),  // 36
    Builtin("GetMinute", TYPE_INTEGER, BuiltinGetMinute, BUILTIN_DATE),  // 37
    Builtin("GetSecond", TYPE_INTEGER, BuiltinGetSecond, BUILTIN_DATE),  // 38
    Builtin("GetMilliSecond", TYPE_INTEGER, BuiltinGetMilliSecond, BUILTIN_DATE),  // 39
    Builtin("GetPlaySecond", TYPE_DOUBLE, BuiltinGetPlaySecond, BUILTIN_DATE),  // 40
    Builtin("WeekDay", TYPE_INTEGER, kIIITypes, BuiltinWeekDay, BUILTIN_DATE),  // 41
    Builtin("GotoNextPage", TYPE_INTEGER, kITypes, BuiltinGotoNextPage, BUILTIN_PAGE),  // 42
    Builtin("GotoPrevPage", TYPE_INTEGER, kITypes, BuiltinGotoPrevPage, BUILTIN_PAGE),  // 43
    Builtin("GotoNamedPage", TYPE_INTEGER, kSITypes, BuiltinGotoNamedPage, BUILTIN_PAGE),  // 44
    Builtin("PopupNamedPage", TYPE_INTEGER, kSITypes, BuiltinPopupNamedPage, BUILTIN_PAGE),  // 45
    Builtin("EraseNamedPage", TYPE_INTEGER, kSTypes, BuiltinEraseNamedPage, BUILTIN_PAGE),  // 46
    Builtin("ReturnFromPage", TYPE_INTEGER, BuiltinReturnFromPage, BUILTIN_PAGE),  // 47
    Builtin("NextSubPage", TYPE_INTEGER, kITypes, BuiltinNextSubPage, BUILTIN_PAGE),  // 48
    Builtin("PrevSubPage", TYPE_INTEGER, kITypes, BuiltinPrevSubPage, BUILTIN_PAGE),  // 49
    Builtin("SelectSubPage", TYPE_INTEGER, kSITypes, BuiltinSelectSubPage, BUILTIN_PAGE),  // 50
    Builtin("ExitPlaying", TYPE_INTEGER, BuiltinExitPlaying, BUILTIN_PAGE),  // 51
    Builtin("PlayOtherTitle", TYPE_INTEGER, kSISITypes, BuiltinPlayOtherTitle, BUILTIN_PAGE),  // 52
    Builtin("ExecuteProgram", TYPE_INTEGER, kSITypes, BuiltinExecuteProgram, BUILTIN_PAGE),  // 53
    Builtin("InternetWWW", TYPE_INTEGER, kSTypes, BuiltinInternetWWW, BUILTIN_PAGE),  // 54
    Builtin("GetCurPageName", TYPE_STRING, kITypes, BuiltinGetCurPageName, BUILTIN_PAGE),  // 55
    Builtin("GetLastSubPageName", TYPE_STRING, kITypes, BuiltinGetLastSubPageName, BUILTIN_PAGE),  // 56
    Builtin("OffsetObject", TYPE_INTEGER, kIAIITypes, BuiltinOffsetObject, BUILTIN_OBJECT),  // 57
    Builtin("FlashObject", TYPE_INTEGER, kIAIDIITypes, BuiltinFlashObject, BUILTIN_OBJECT),  // 58
    Builtin("AppearObject", TYPE_INTEGER, kIAITypes, BuiltinAppearObject, BUILTIN_OBJECT),  // 59
    Builtin("EraseObject", TYPE_INTEGER, kIATypes, BuiltinEraseObject, BUILTIN_OBJECT),  // 60
    Builtin("MoveObject", TYPE_INTEGER, kIAIIIRATypes, kIAIIIRAByRef, BuiltinMoveObject, BUILTIN_OBJECT),  // 61
    Builtin("Delay", TYPE_INTEGER, kDTypes, BuiltinDelay, BUILTIN_OBJECT),  // 62
    Builtin("SendCommand", TYPE_INTEGER, kISSTypes, BuiltinSendCommand, BUILTIN_OBJECT),  // 63
    Builtin("BeginConcurrence", TYPE_INTEGER, BuiltinBeginConcurrence, BUILTIN_OBJECT),  // 64
    Builtin("ConcurrenceStep", TYPE_INTEGER, BuiltinConcurrenceStep, BUILTIN_OBJECT),  // 65
    Builtin("IsConcurrenceEnd", TYPE_INTEGER, kITypes, BuiltinIsConcurrenceEnd, BUILTIN_OBJECT),  // 66
    Builtin("PrintWholePic", TYPE_INTEGER, BuiltinPrintWholePic, BUILTIN_OBJECT),  // 67
    Builtin("PrintOneObject", TYPE_INTEGER, kAITypes, BuiltinPrintOneObject, BUILTIN_OBJECT),  // 68
    Builtin("RGB", TYPE_INTEGER, kIIITypes, BuiltinRGB, BUILTIN_PROPERTY),  // 69
    Builtin("ObjectNo", TYPE_INTEGER, kSTypes, BuiltinObjectNo, BUILTIN_PROPERTY),  // 70
    Builtin("SetProp", TYPE_INTEGER, kASAITypes, BuiltinSetProp, BUILTIN_PROPERTY),  // 71
    Builtin("GetProp", TYPE_INTEGER, kASRATypes, kASRAByRef, BuiltinGetProp, BUILTIN_PROPERTY),  // 72
    Builtin("GetCenterPos", TYPE_INTEGER, kARARATypes, kARARAByRef, BuiltinGetCenterPos, BUILTIN_PROPERTY),  // 73
    Builtin("SetCenterPos", TYPE_INTEGER, kAIIITypes, BuiltinSetCenterPos, BUILTIN_PROPERTY),  // 74
    Builtin("ChangeText", TYPE_INTEGER, kAIIISITypes, BuiltinChangeText, BUILTIN_PROPERTY),  // 75
    Builtin("ChangeTextByFormu", TYPE_INTEGER, kAIIISITypes, BuiltinChangeTextByFormu, BUILTIN_PROPERTY),  // 76
    Builtin("SearchText", TYPE_INTEGER, kARIRISTypes, kARIRISByRef, BuiltinSearchText, BUILTIN_PROPERTY),  // 77
    Builtin("GetParaText", TYPE_STRING, kAITypes, BuiltinGetParaText, BUILTIN_PROPERTY),  // 78
    Builtin("UpdateChange", TYPE_INTEGER, BuiltinUpdateChange, BUILTIN_PROPERTY),  // 79
    Builtin("PolyNodeCount", TYPE_INTEGER, kATypes, BuiltinPolyNodeCount, BUILTIN_PROPERTY),  // 80
    Builtin("GetPolyNode", TYPE_INTEGER, kAIRARARATypes, kAIRARARAByRef, BuiltinGetPolyNode, BUILTIN_PROPERTY),  // 81
    Builtin("SetPolyNode", TYPE_INTEGER, kAIIIIITypes, BuiltinSetPolyNode, BUILTIN_PROPERTY),  // 82
    Builtin("DeletePolyNode", TYPE_INTEGER, kAIITypes, BuiltinDeletePolyNode, BUILTIN_PROPERTY),  // 83
    Builtin("InsertPolyNode", TYPE_INTEGER, kAIIIIITypes, BuiltinInsertPolyNode, BUILTIN_PROPERTY),  // 84
    Builtin("FileOpen", TYPE_INTEGER, kSIIITypes, BuiltinFileOpen, BUILTIN_FILE),  // 85
    Builtin("FileClose", TYPE_INTEGER, kITypes, BuiltinFileClose, BUILTIN_FILE),  // 86
    Builtin("FileInput", TYPE_INTEGER, kIRATypes, kIRAByRef, BuiltinFileInput, BUILTIN_FILE),  // 87
    Builtin("FilePrint", TYPE_INTEGER, kIAITypes, BuiltinFilePrint, BUILTIN_FILE),  // 88
    Builtin("FileLineInput", TYPE_INTEGER, kIRATypes, kIRAByRef, BuiltinFileLineInput, BUILTIN_FILE),  // 89
    Builtin("FileGet", TYPE_INTEGER, kIRATypes, kIRAByRef, BuiltinFileGet, BUILTIN_FILE),  // 90
    Builtin("FilePut", TYPE_INTEGER, kIATypes, BuiltinFilePut, BUILTIN_FILE),  // 91
    Builtin("FileReset", TYPE_INTEGER, BuiltinFileReset, BUILTIN_FILE),  // 92
    Builtin("FileSeek", TYPE_INTEGER, kIITypes, BuiltinFileSeek, BUILTIN_FILE),  // 93
    Builtin("FileLoc", TYPE_INTEGER, kITypes, BuiltinFileLoc, BUILTIN_FILE),  // 94
    Builtin("FileSize", TYPE_INTEGER, kSTypes, BuiltinFileSize, BUILTIN_FILE),  // 95
    Builtin("DirFirst", TYPE_STRING, kSTypes, BuiltinDirFirst, BUILTIN_FILE),  // 96
    Builtin("DirNext", TYPE_STRING, BuiltinDirNext, BUILTIN_FILE),  // 97
    Builtin("GetDir", TYPE_STRING, kITypes, BuiltinGetDir, BUILTIN_FILE),  // 98
    Builtin("ChDir", TYPE_INTEGER, kSTypes, BuiltinChDir, BUILTIN_FILE),  // 99
    Builtin("FileAttr", TYPE_INTEGER, kSTypes, BuiltinFileAttr, BUILTIN_FILE),  // 100
    Builtin("GetFileName", TYPE_STRING, kISSISTypes, BuiltinGetFileName, BUILTIN_FILE),  // 101
    Builtin("ChangeMediaFile", TYPE_INTEGER, kASTypes, BuiltinChangeMediaFile, BUILTIN_MEDIA),  // 102
    Builtin("StartPlayMedia", TYPE_INTEGER, kATypes, BuiltinStartPlayMedia, BUILTIN_MEDIA),  // 103
    Builtin("EndPlayMedia", TYPE_INTEGER, kATypes, BuiltinEndPlayMedia, BUILTIN_MEDIA),  // 104
    Builtin("GetMediaLength", TYPE_DOUBLE, kATypes, BuiltinGetMediaLength, BUILTIN_MEDIA),  // 105
    Builtin("GetMediaPos", TYPE_DOUBLE, kATypes, BuiltinGetMediaPos, BUILTIN_MEDIA),  // 106
    Builtin("SeekMedia", TYPE_INTEGER, kADTypes, BuiltinSeekMedia, BUILTIN_MEDIA),  // 107
    Builtin("PauseMedia", TYPE_INTEGER, kATypes, BuiltinPauseMedia, BUILTIN_MEDIA),  // 108
    Builtin("ContinueMedia", TYPE_INTEGER, kATypes, BuiltinContinueMedia, BUILTIN_MEDIA),  // 109
    Builtin("PlaySimpleSound", TYPE_INTEGER, kSTypes, BuiltinPlaySimpleSound, BUILTIN_MEDIA),  // 110
    Builtin("GetCaption", TYPE_STRING, BuiltinGetCaption, BUILTIN_WINDOW),  // 111
    Builtin("SetCaption", TYPE_INTEGER, kSTypes, BuiltinSetCaption, BUILTIN_WINDOW),  // 112
    Builtin("GetWindowPos", TYPE_INTEGER, kRARARARATypes, kRARARARAByRef, BuiltinGetWindowPos, BUILTIN_WINDOW),  // 113
    Builtin("SetWindowPos", TYPE_INTEGER, kIIIITypes, BuiltinSetWindowPos, BUILTIN_WINDOW),  // 114
    Builtin("GetCursorPos", TYPE_INTEGER, kRARATypes, kRARAByRef, BuiltinGetCursorPos, BUILTIN_WINDOW),  // 115
    Builtin("SetCursorPos", TYPE_INTEGER, kIITypes, BuiltinSetCursorPos, BUILTIN_WINDOW),  // 116
    Builtin("GetPlaySize", TYPE_INTEGER, kRARATypes, kRARAByRef, BuiltinGetPlaySize, BUILTIN_WINDOW),  // 117
    Builtin("GetWindowHandle", TYPE_INTEGER, BuiltinGetWindowHandle, BUILTIN_WINDOW),  // 118
    Builtin("GetLastKey", TYPE_INTEGER, BuiltinGetLastKey, BUILTIN_WINDOW),  // 119
    Builtin("IsKeyDown", TYPE_INTEGER, kITypes, BuiltinIsKeyDown, BUILTIN_WINDOW),  // 120
    Builtin("GetInputState", TYPE_INTEGER, BuiltinGetInputState, BUILTIN_WINDOW),  // 121
};

// A reader has to stop at the null name, since the header declares no length. The type tells which
// value counts: intValue for INTEGER, doubleValue for PI. Colours have red in the lowest byte,
// then green, then blue: COLOR_CREAM 0xF0FBFF is red 0xFF, green 0xFB, blue 0xF0. The OA_ values
// combine as bits, 1 | 2 = 3 for OA_READWRITE, but the OM_ values are plain numbers: OM_OUTPUT is
// 3 without being OM_APPEND with OM_INPUT.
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
