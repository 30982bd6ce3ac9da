#pragma once
// The application: finds the title (command line, init table, open dialog), shows the splash
// while the title opens, creates the player window and starts the title, broadcasts the idle
// pass to its registered windows and releases what start-up made.

#include <cstdint>
#include <string>

#include "platform/win/wintypes.h"

class CorvaneDoc;
class PlayFRAME;
class ImageBuffNODE;

// Keys of section "COMMON" of the init table.
struct SetupSTRUCT {
  std::string titleFile;      // "SetupTitleFile": relative to the program folder, no extension
  int32_t needSplash = 0;     // "NeedSetupImage": "TRUE" (any case) or "1"
  std::string splashPicture;  // "SetupImageFile"
  std::string splashSound;    // "SetupSoundFile"
  std::string installFolder;  // "SourceInstallPath"
  int32_t pauseTime = 0;      // "SetupPauseTime": tenths of a second
  bool tableRead = false;     // a "COMMON" section was met
};

// The init-table callbacks; `user` is the SetupSTRUCT being filled.
using InitKeyCALLBACK = int (*)(void* user, const char* key, const char* value);
InitKeyCALLBACK SetupSectionCallback(void* user, const char* section);
int SetupKeyCallback(void* user, const char* key, const char* value);
// Reads "cvinit.tbl" (or any table) into a zero-filled record.
SetupSTRUCT ReadSetupTable(const std::string& path);

// The splash window: a picture (or FLC/GIF animation) centred in the work area, with a sound,
// both looping until it is destroyed.
class LogoWND {
 public:
  ~LogoWND();
  int Create(const std::string& picturePath, const std::string& soundPath);
  void Destroy();
  HWND Window() const { return window_; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  ImageBuffNODE* picture = nullptr;
  // Media device ids; 0xFFFF (kNoMediaDevice) while nothing is open.
  int32_t soundId = 0xFFFF;
  int32_t animationId = 0xFFFF;
  int32_t animationKind = 0;

 private:
  void OnPaint();
  HWND window_ = nullptr;
};

struct StartOPTIONS {
  std::string programPath;  // the program's own file, its folder is the program folder
  std::string commandLine;  // the title argument, empty when none
};

class CorvaneApp {
 public:
  enum class Start { Run, QuietEnd, Failed };

  // Start-up; Run when the message loop is to run with the player window.
  Start InitInstance(const StartOPTIONS& options);
  // Releases what start-up made; gives the exit code.
  int ExitInstance(int code);

  CorvaneDoc* OpenTitleDocument(const std::string& path);
  // *triedOpen tells whether the title was opened (successfully or not) under the splash, so
  // that a failed open is never repeated.
  CorvaneDoc* OpenTitleWithSplash(const SetupSTRUCT& setup, const std::string& path, bool* triedOpen);

  // Idle broadcast: at most 16 windows receive 0x600 after each burst of messages.
  static int RegisterIdleWindow(HWND window);
  static int UnregisterIdleWindow(HWND window);
  static int IdleWindowCount();
  static LRESULT OnIdle(LONG count);

  // Hooks of the player windows.
  static void NotePlayerEnding(PlayFRAME* frame);
  static void PlayerWindowGone(PlayFRAME* frame, HWND window);

  // The player's state as a JSON text: taken when the main player window closes, else now.
  static std::string StateJson();
  static PlayFRAME* MainFrame();

  // Dispatches messages (with idle passes) until `waitMs` have passed since `startTick`.
  static void PumpMessagesFor(uint32_t startTick, uint32_t waitMs);

  std::string programFolder;
};

CorvaneApp& TheApp();

// The state dump of a player window.
std::string PlayerStateJson(const PlayFRAME* frame);
