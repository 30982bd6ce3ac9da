#pragma once
// The built-in function library: its table, the constant table, the calling convention and
// the helpers that make result cells.

#include <cstdint>

#include "script/basic/codebuffer.h"
#include "script/basic/runner.h"
#include "script/basic/value.h"

// A built-in: (calling runner, argument cells by the row's parameter types, status) -> a new
// result cell. The status arrives as SS_OK; a built-in sets it to stop the run quietly
// (SS_STOP), to fail (SS_BUILTIN_FAILED) or to another status.
using BuiltinFUNC = VALUE* (*)(ScriptRUNNER* runner, VALUE** args, int* status);

enum BuiltinGROUP : int32_t {
  BUILTIN_MATH = 0,
  BUILTIN_STRING = 1,
  BUILTIN_DATE = 2,      // date and time
  BUILTIN_PAGE = 3,      // pages and navigation
  BUILTIN_OBJECT = 4,    // object actions and effects
  BUILTIN_PROPERTY = 5,  // properties, text and polygon nodes
  BUILTIN_FILE = 6,      // files and folders
  BUILTIN_MEDIA = 7,
  BUILTIN_WINDOW = 8,    // window and input
};

struct BuiltinDESC {
  FuncDECLARE decl;
  BuiltinFUNC function;
  BuiltinGROUP group;
  int32_t reserved;  // 0
};

constexpr int kBuiltinCount = 122;
constexpr int kBuiltinIdBase = 0x10000;
extern const BuiltinDESC kBuiltinTable[kBuiltinCount];

struct ConstDESC {
  const char* name;  // null ends the table
  uint16_t type;
  int32_t intValue;
  double doubleValue;
  const char* stringValue;
};
extern const ConstDESC kConstTable[];

// Result cells (operator new; the engine frees them).
VALUE* NewIntResult(int32_t value);
VALUE* NewPairResult(uint32_t low, uint32_t high);  // the two halves of a double
VALUE* NewDoubleResult(double value);
VALUE* NewStringResult(const char* text);
VALUE* NewStringResult(const char* text, size_t length);

// 0 between -1 and 1, clamped to the int32 range (NaN gives INT32_MIN), else truncated.
int32_t DoubleToIntClamped(double value);

// The module's start-up: run once before the first script.
void InitBuiltinModule();

// Statuses of the file built-ins.
enum : int {
  SS_FILE_OPEN = 0x4500,    // the file could not be opened
  SS_FILE_NUMBER = 0x4501,  // invalid file number
  SS_FILE_MODE = 0x4502,    // the file's mode does not allow the operation
};

// A built-in this program does not carry out yet. It answers as it would without a player
// window (a zero of its result type, the run goes on), so that a title keeps running; the
// host says once per built-in that it is not supported yet (NoteNotSupportedYet).
VALUE* BuiltinNotSupportedYet(ScriptRUNNER* runner, VALUE** args, int* status);
// Writes "cvplayer: NAME is not supported yet" the first time row `row` is called.
void NoteNotSupportedYet(int row);
VALUE* BuiltinGetInputState(ScriptRUNNER* runner, VALUE** args, int* status);

#define CV_BUILTIN(name) VALUE* Builtin##name(ScriptRUNNER* runner, VALUE** args, int* status)
CV_BUILTIN(Abs);
CV_BUILTIN(Atn);
CV_BUILTIN(Cos);
CV_BUILTIN(Exp);
CV_BUILTIN(Fix);
CV_BUILTIN(Int);
CV_BUILTIN(Log);
CV_BUILTIN(Sgn);
CV_BUILTIN(Sin);
CV_BUILTIN(Sqr);
CV_BUILTIN(Tan);
CV_BUILTIN(Randomize);
CV_BUILTIN(Rnd);
CV_BUILTIN(InStr);
CV_BUILTIN(Str);
CV_BUILTIN(StrComp);
CV_BUILTIN(StrConv);
CV_BUILTIN(Chr);
CV_BUILTIN(LCase);
CV_BUILTIN(UCase);
CV_BUILTIN(LTrim);
CV_BUILTIN(RTrim);
CV_BUILTIN(Trim);
CV_BUILTIN(Repeat);
CV_BUILTIN(Space);
CV_BUILTIN(Asc);
CV_BUILTIN(Left);
CV_BUILTIN(Right);
CV_BUILTIN(Mid);
CV_BUILTIN(Len);
CV_BUILTIN(Val);
CV_BUILTIN(LineCount);
CV_BUILTIN(GetLine);
CV_BUILTIN(GetYear);
CV_BUILTIN(GetMonth);
CV_BUILTIN(GetDay);
CV_BUILTIN(GetHour);
CV_BUILTIN(GetMinute);
CV_BUILTIN(GetSecond);
CV_BUILTIN(GetMilliSecond);
CV_BUILTIN(GetPlaySecond);
CV_BUILTIN(WeekDay);
CV_BUILTIN(GotoNextPage);
CV_BUILTIN(GotoPrevPage);
CV_BUILTIN(GotoNamedPage);
CV_BUILTIN(PopupNamedPage);
CV_BUILTIN(EraseNamedPage);
CV_BUILTIN(ReturnFromPage);
CV_BUILTIN(NextSubPage);
CV_BUILTIN(PrevSubPage);
CV_BUILTIN(SelectSubPage);
CV_BUILTIN(ExitPlaying);
CV_BUILTIN(PlayOtherTitle);
CV_BUILTIN(ExecuteProgram);
CV_BUILTIN(PrintWholePic);
CV_BUILTIN(PrintOneObject);
CV_BUILTIN(InternetWWW);
CV_BUILTIN(GetCurPageName);
CV_BUILTIN(GetLastSubPageName);
CV_BUILTIN(OffsetObject);
CV_BUILTIN(FlashObject);
CV_BUILTIN(AppearObject);
CV_BUILTIN(EraseObject);
CV_BUILTIN(MoveObject);
CV_BUILTIN(Delay);
CV_BUILTIN(SendCommand);
CV_BUILTIN(BeginConcurrence);
CV_BUILTIN(ConcurrenceStep);
CV_BUILTIN(RGB);
CV_BUILTIN(ObjectNo);
CV_BUILTIN(SetProp);
CV_BUILTIN(GetProp);
CV_BUILTIN(GetCenterPos);
CV_BUILTIN(SetCenterPos);
CV_BUILTIN(UpdateChange);
CV_BUILTIN(PolyNodeCount);
CV_BUILTIN(GetPolyNode);
CV_BUILTIN(SetPolyNode);
CV_BUILTIN(DeletePolyNode);
CV_BUILTIN(InsertPolyNode);
CV_BUILTIN(IsConcurrenceEnd);
CV_BUILTIN(FileOpen);
CV_BUILTIN(FileClose);
CV_BUILTIN(FileInput);
CV_BUILTIN(FilePrint);
CV_BUILTIN(FileLineInput);
CV_BUILTIN(FileGet);
CV_BUILTIN(FilePut);
CV_BUILTIN(FileReset);
CV_BUILTIN(FileSeek);
CV_BUILTIN(FileLoc);
CV_BUILTIN(FileSize);
CV_BUILTIN(DirFirst);
CV_BUILTIN(DirNext);
CV_BUILTIN(GetDir);
CV_BUILTIN(ChDir);
CV_BUILTIN(FileAttr);
CV_BUILTIN(GetFileName);
CV_BUILTIN(GetCaption);
CV_BUILTIN(SetCaption);
CV_BUILTIN(GetWindowPos);
CV_BUILTIN(SetWindowPos);
CV_BUILTIN(GetCursorPos);
CV_BUILTIN(SetCursorPos);
CV_BUILTIN(GetPlaySize);
CV_BUILTIN(GetWindowHandle);
CV_BUILTIN(GetLastKey);
CV_BUILTIN(IsKeyDown);
CV_BUILTIN(ChangeMediaFile);
CV_BUILTIN(StartPlayMedia);
CV_BUILTIN(EndPlayMedia);
CV_BUILTIN(PauseMedia);
CV_BUILTIN(ContinueMedia);
CV_BUILTIN(GetMediaLength);
CV_BUILTIN(GetMediaPos);
CV_BUILTIN(SeekMedia);
CV_BUILTIN(PlaySimpleSound);
CV_BUILTIN(ChangeText);
CV_BUILTIN(ChangeTextByFormu);
CV_BUILTIN(SearchText);
CV_BUILTIN(GetParaText);

// The random generator, for tests and for seeding from outside.
struct ScriptRandom {
  uint64_t state = 0;
  bool seeded = false;
  float last = 0.0f;
  void Seed(uint32_t seed) { state = seed; }
  uint32_t Draw();  // the upper 32 bits of the next state, top bit cleared
  double DrawValue();
};
ScriptRandom& GetScriptRandom();

// Day number (proleptic Gregorian Julian day) and weekday; -1 for an invalid date.
int64_t ScriptDayNumber(int64_t year, int month, int day);
int ScriptWeekDay(int64_t year, int month, int day);
