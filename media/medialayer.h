#pragma once
// The media device layer: one set of functions through which the program opens, plays,
// positions and closes sounds, CD audio, movies and animations. Each call goes to one back end,
// told by the file name or the media device id:
//   0xC000 and up      the MP3 library (libauradec), sound files named ".MP3", ".MP2", ".MP1"
//   0x8000 + slot      the own FLC/FLI player;  0x9000 + slot  the own GIF player
//   other, below 0xB000 the media control interface (platform/mci/mci.h): WAVE, MIDI, CD, movies
//   0xFFFF             no device
// Sound times cross this layer in tenths of a second (the media control interface's devices run
// in milliseconds); animation positions in frames. Every failure leaves as MciEXPECTION.
// The outside movie library is not part of this program: it is reported as not installed, and
// its rows of the routing are taken only when a back end is set in its place (SetMovieLibrary,
// for tests of the routing).

#include <cstdint>
#include <string>

#include "platform/win/wintypes.h"

// A media error: an error number in the media control numbering. Made with a device id that is
// not 0xFFFF, it first closes that media control device, so a device that fails after opening
// is never left open.
struct MciEXPECTION {
  MciEXPECTION(uint32_t errorNumber, uint32_t device);
  uint32_t code;
};

constexpr uint32_t kNoMedia = 0xFFFF;

// Error numbers the layer gives itself.
constexpr uint32_t kMciErrorBadDevice = 257;       // a play on 0xFFFF, a failing MP3 call
constexpr uint32_t kMciErrorMp3Open = 263;         // the MP3 library could not open the file
constexpr uint32_t kMciErrorFileNotFound = 275;
constexpr uint32_t kMciErrorNoBackEnd = 281;       // no back end for the extension

// Play flags for every back end.
constexpr uint32_t kMciNotify = 1;
constexpr uint32_t kMciWait = 2;
constexpr uint32_t kMciFrom = 4;
constexpr uint32_t kMciTo = 8;
constexpr uint32_t kMciSeekToStart = 0x100;
constexpr uint32_t kMciSeekToEnd = 0x200;
constexpr WPARAM kMciNotifySuccessful = 1;

// Animation kinds: 0 FLC/FLI, 1 GIF, 2 AVI, 3 MOV, 4 MPEG; -1 none. Extension with its dot,
// compared whole and ignoring case.
int32_t GetAnimKind(const std::string& extension);
inline int32_t AnimKindOfExtension(const std::string& extension) { return GetAnimKind(extension); }

bool IsAMovieInstalled();

// The sound calls of the outside movie library. Its ids run from 0xB000 to 0xBFFF; times are
// in tenths of a second; a negative result is a failure whose error number is its negation.
class MovieLIBRARY {
 public:
  virtual ~MovieLIBRARY() = default;
  virtual int32_t OpenSound(const std::string& path, int32_t* id) = 0;
  virtual int32_t StartSound(HWND notify, const std::string& path, int32_t from, int32_t to, uint32_t flags,
                             uint32_t message, int32_t* id) = 0;
  virtual int32_t PlaySound(HWND notify, int32_t id, int32_t from, int32_t to, uint32_t flags, uint32_t message) = 0;
  virtual int32_t SeekSound(int32_t id, int32_t to, uint32_t flags) = 0;
  virtual int32_t PauseSound(int32_t id) = 0;
  virtual int32_t ResumeSound(int32_t id) = 0;
  virtual int32_t SoundFileLength(const std::string& path, int32_t* tenths) = 0;
  virtual int32_t SoundLength(int32_t id, int32_t* tenths) = 0;
  virtual int32_t SoundPosition(int32_t id, int32_t* tenths) = 0;
  virtual int32_t CloseSound(int32_t id) = 0;
};
// Sets the movie library in use (null: none, not installed). The caller keeps it alive.
void SetMovieLibrary(MovieLIBRARY* library);

// ---- Sounds (tenths of a second) ----------------------------------------------------------------
int32_t MediaOpenSound(const std::string& path);
int32_t MediaStartSoundFile(HWND notify, const std::string& path, int32_t from, int32_t to, uint32_t flags);
struct SoundREQUEST {
  HWND notify = nullptr;
  std::string path;
  int32_t from = 0, to = 0;
  uint32_t flags = 0;
};
int32_t MediaPlaySoundFile(const SoundREQUEST& request);
void MediaPlaySound(HWND notify, int32_t device, int32_t from, int32_t to, uint32_t flags);
void MediaSeekSound(int32_t device, int32_t to, uint32_t flags);
void MediaPauseSound(int32_t device);
void MediaResumeSound(int32_t device);
int32_t MediaGetSoundFileLength(const std::string& path);
int32_t MediaGetSoundLength(int32_t device);
int32_t MediaGetSoundPos(int32_t device);
void MediaCloseSound(int32_t device);

// ---- CD audio (track numbers) -------------------------------------------------------------------
int32_t MediaOpenCD();
int32_t MediaPlayCD(HWND notify, int32_t firstTrack, int32_t lastTrack, uint32_t flags);
void MediaPlayCDTracks(HWND notify, int32_t device, int32_t firstTrack, int32_t lastTrack, uint32_t flags);

// ---- Animations and movies (frames) -------------------------------------------------------------
// With a parent and an own window, FLC/FLI and GIF animations play in a child window of their
// own at the placement, shown at once; without one the caller draws them with MediaUpdateAnim
// when 0x4C8 tells it a frame changed. transparentColour -1: none.
int32_t MediaOpenAnim(const std::string& path, int32_t kind, bool withoutSound, bool hideImage, HWND parent,
                      const RECT* placement, DWORD style, int32_t transparentColour, bool ownWindow);
void MediaPlayAnim(int32_t device, int32_t kind, int32_t from, int32_t to, int32_t speed, uint32_t flags, HWND notify);
void MediaPauseAnim(int32_t device, int32_t kind);
void MediaResumeAnim(int32_t device, int32_t kind);
int MediaCloseAnim(int32_t device, int32_t kind);
void MediaSeekAnim(int32_t device, int32_t kind, int32_t to, uint32_t flags);
int32_t MediaGetAnimLength(int32_t device, int32_t kind);
int32_t MediaGetAnimPos(int32_t device, int32_t kind);
// Draws the current frame into `rect` of the device context.
void MediaUpdateAnim(int32_t device, int32_t kind, void* dc, const RECT& rect);
void MediaGetAnimSourceRect(int32_t device, int32_t kind, RECT* rect);
void MediaSetAnimRect(int32_t device, int32_t kind, const RECT& rect);
void MediaGetAnimSize(int32_t device, int32_t kind, int32_t* width, int32_t* height);
HWND MediaGetAnimWindow(int32_t device, int32_t kind);
void MediaGetAnimWindowRect(int32_t device, int32_t kind, RECT* rect);
void MediaSetAnimWindowPos(int32_t device, int32_t kind, HWND insertAfter, const RECT& rect, UINT flags);
void MediaEnableAnimMouse(int32_t device, int32_t kind, bool enable);
void MediaShowAnimWindow(int32_t device, int32_t kind, bool show);
void MediaHideAnim(int32_t device, int32_t kind);

// Steps the own players (OnFlcIdle, OnGifIdle) and the media control interface's devices, which
// post the end notices that are due.
void MediaIdle();
// How many media are open now (for leak checks in tests).
int MediaOpenCount();
// The error text in a warning box owned by the window.
void MediaShowError(const MciEXPECTION& error, HWND owner);

void RectFromExtent(RECT* rect);
void RectToExtent(RECT* rect);
