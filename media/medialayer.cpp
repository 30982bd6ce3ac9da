/*
 * Opens, plays, seeks and closes sounds, CD tracks, animations and movies through one set of
 * calls, handing each to an MCI device, the MP3 library, the FLC or GIF player, or a movie library
 * when one is set. A sound is routed by its file name when opened and by the number range of its
 * id afterwards; an animation is routed by the kind the caller passes, which must stay the same
 * for the life of the device. Failures are thrown as MciEXPECTION, whose constructor also closes
 * an MCI device, except where a call here swallows them or returns a plain value instead.
 */
#include "media/medialayer.h"

#include <algorithm>

#include "media/flcdevice.h"
#include "media/gifdevice.h"
#include "mp3lib/auradec.h"
#include "platform/asciicase.h"
#include "platform/files.h"
#include "platform/mci/mci.h"
#include "model/uistring.h"
#include "platform/win/win.h"

namespace mci = platform;

namespace {

// The ids share one number space: 0x8000 + slot is an FLC player, 0x9000 + slot a GIF player,
// 0xB000 to 0xBFFF a movie library sound, 0xC000 and up an MP3 sound. The constructor of
// MciEXPECTION takes what lies below 0x8000 for an MCI device, so moving a base changes what gets
// closed on an error.
constexpr uint32_t kMp3FirstId = 0xC000;
constexpr uint32_t kMovieLibraryFirstId = 0xB000;
constexpr int32_t kFlcBase = 0x8000;
constexpr int32_t kGifBase = 0x9000;
constexpr uint32_t kTextMediaCaption = 4147;
// Sound devices time in milliseconds; the layer's callers in tenths of a second.
constexpr int64_t kMsPerTenth = 100;

// The name rule: the case-folded name holds the (lower-case) pattern after its first character.
bool NameHas(const std::string& path, const char* pattern) {
  // The pattern may stand anywhere after the first character, not just at the end: "a.mp3.wav"
  // counts as an MP3 name, while a bare ".mp3" does not.
  return platform::AsciiLower(path).find(pattern, 1) != std::string::npos;
}

bool IsMp3Name(const std::string& path) { return NameHas(path, ".mp3") || NameHas(path, ".mp2") || NameHas(path, ".mp1"); }

std::string NativeOf(const std::string& path) {
  std::string native = platform::FindFile(path);
  // An empty result means that the file was not found. No device is open yet at this point, so the
  // exception carries kNoMedia and closes nothing.
  if (native.empty()) throw MciEXPECTION(kMciErrorFileNotFound, kNoMedia);
  return native;
}

// Sends a command; a failure throws, closing the device (not for a failed open).
void MciCommand(uint32_t id, UINT message, DWORD flags, mci::MciPARMS& parms) {
  if (const uint32_t r = mci::mciSendCommand(UINT(id), message, flags, &parms))
    throw MciEXPECTION(r, message == mci::MCI_OPEN ? kNoMedia : id);
}

// Asks the device whether it would accept the command without carrying it out. The error number is
// returned, not thrown, because a throw through MciCommand would close a device that merely lacks
// a feature.
uint32_t MciTestCommand(uint32_t id, UINT message, DWORD flags, mci::MciPARMS& parms) {
  return mci::mciSendCommand(UINT(id), message, flags | mci::MCI_TEST, &parms);
}

void MciSeek(uint32_t id, DWORD to, DWORD flags) {
  mci::MciPARMS p;
  p.to = to;
  // Only the three seek targets pass through from the caller's flags; the wait is added so that
  // the device has arrived when the call returns.
  MciCommand(id, mci::MCI_SEEK, (flags & (kMciSeekToStart | kMciSeekToEnd | kMciTo)) | kMciWait, p);
}

void MciStopAndClose(uint32_t id) {
  // Nothing leaves this function. When the stop fails, the close below is skipped, but building
  // the exception has already sent a close for the same device.
  try {
    mci::MciPARMS p;
    MciCommand(id, mci::MCI_STOP, kMciWait, p);
    MciCommand(id, mci::MCI_CLOSE, 0, p);
  } catch (const MciEXPECTION&) {
  }
}

// The status value in full (a window handle is pointer-sized).
uintptr_t MciStatus(uint32_t id, DWORD item) {
  mci::MciPARMS p;
  p.item = item;
  MciCommand(id, mci::MCI_STATUS, mci::MCI_STATUS_ITEM | kMciWait, p);
  return p.returned;
}

// An MCI open reads just the members whose flag is set, so each optional argument adds its flag
// together with its value. The CD drive is opened by type alone, with a null element.
uint32_t MciOpen(const char* type, const std::string* element, HWND parent, DWORD style) {
  mci::MciPARMS p;
  p.deviceType = type;
  DWORD flags = mci::MCI_OPEN_TYPE;
  if (element) {
    p.element = *element;
    flags |= mci::MCI_OPEN_ELEMENT;
  }
  if (parent) {
    p.parent = parent;
    flags |= mci::MCI_ANIM_OPEN_PARENT;
  }
  if (style) {
    p.style = style;
    flags |= mci::MCI_ANIM_OPEN_WS;
  }
  MciCommand(kNoMedia, mci::MCI_OPEN, flags, p);
  return p.deviceId;
}

void MciSetTimeFormat(uint32_t id, DWORD format) {
  mci::MciPARMS p;
  p.timeFormat = format;
  MciCommand(id, mci::MCI_SET, mci::MCI_SET_TIME_FORMAT | kMciWait, p);
}

// The start and end count only when the flags hold kMciFrom and kMciTo, and the window is told of
// the end only with kMciNotify; otherwise the values are sent along unused.
void MciPlay(uint32_t id, HWND notify, DWORD from, DWORD to, DWORD flags) {
  mci::MciPARMS p;
  p.callback = notify;
  p.from = from;
  p.to = to;
  MciCommand(id, mci::MCI_PLAY, flags, p);
}

void Mp3Check(BOOL ok) {
  // Thrown with kNoMedia, so a failed MP3 call leaves the sound open; closing it stays with the
  // caller.
  if (!ok) throw MciEXPECTION(kMciErrorBadDevice, kNoMedia);
}

bool IsMp3Id(int32_t id) { return uint32_t(id) >= kMp3FirstId; }

// Negative times become 0, and the product is formed in 64 bits so that it cannot overflow a
// signed 32-bit value: 25 tenths give 2500 ms, -1 gives 0.
DWORD TenthsToMs(int32_t tenths) { return DWORD(std::max<int64_t>(0, int64_t(tenths) * kMsPerTenth)); }

// ---- The own players ----------------------------------------------------------------------------

bool IsOwnKind(int32_t kind) { return kind == 0 || kind == 1; }
bool IsMciKind(int32_t kind) { return kind >= 2 && kind <= 4; }
// The inverse of the sum made in MediaOpenAnim: device 0x9003 of kind 1 is GIF slot 3. With the
// wrong kind the result is no slot of that player.
int SlotOf(int32_t device, int32_t kind) { return device - (kind == 0 ? kFlcBase : kGifBase); }

void OwnCheck(int result, int32_t device) {
  // An own player's id is 0x8000 or more, which the exception's constructor does not close: the
  // animation stays open after a failed operation.
  if (result != 0) throw MciEXPECTION(uint32_t(result), uint32_t(device));
}

// Runs the FLC or the GIF form of an own player operation on the device's slot.
template <class FLC, class GIF>
void Own(int32_t device, int32_t kind, FLC flc, GIF gif) {
  const int slot = SlotOf(device, kind);
  OwnCheck(kind == 0 ? flc(slot) : gif(slot), device);
}

// A play with MCI_WAIT waits at most this long (a damaged length cannot hang the caller).
constexpr DWORD kMp3WaitLimitMs = 4 * 3600 * 1000;
// Pause between two looks at the queue, so that a waiting play does not keep the processor busy.
constexpr DWORD kMp3WaitStepMs = 10;
constexpr char kMp3WaitClass[] = "CvMp3WaitWindow";

// The MP3 library plays on a thread of its own and ignores MCI_WAIT: a waiting play is told
// its end by the notice that the library posts to a hidden window of the wait's own. Other
// messages stay queued for their windows; a WM_QUIT taken here is posted again.
HWND MakeMp3WaitWindow() {
  WNDCLASS c{};
  // The class is registered by the first waiting play and found again by later ones.
  if (!GetClassInfo(nullptr, kMp3WaitClass, &c)) {
    c.lpfnWndProc = DefWindowProc;
    c.lpszClassName = kMp3WaitClass;
    RegisterClass(&c);
  }
  return CreateWindow(kMp3WaitClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

void WaitForMp3End(HWND waitWindow, WORD id, HWND notify) {
  const DWORD start = GetTickCount();
  bool ended = false;
  // The unsigned difference stays right when the tick count wraps round to 0 during the wait.
  while (!ended && DWORD(GetTickCount() - start) < kMp3WaitLimitMs) {
    MSG msg{};
    while (PeekMessage(&msg, waitWindow, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The loop must be left here: the quit message is back in the queue, and another look
        // would take it out again without end.
        PostQuitMessage(int(msg.wParam));
        ended = true;
        break;
      }
      // The low word of lParam names the sound that ended, so a notice for another id does not end
      // the wait.
      if (msg.message == MM_MCINOTIFY && WORD(msg.lParam) == id) ended = true;
    }
    if (!ended) Sleep(kMp3WaitStepMs);
  }
  DestroyWindow(waitWindow);
  // The notice went to the hidden window, so the caller's window is now sent one in its place.
  // This happens however the wait ended, by the notice, the time limit or a quit message.
  if (notify) PostMessage(notify, MM_MCINOTIFY, kMciNotifySuccessful, LPARAM(id));
}

}  // namespace

MciEXPECTION::MciEXPECTION(uint32_t errorNumber, uint32_t device) : code(errorNumber) {
  // Own player slots and MP3 ids are no media control devices.
  if (device != kNoMedia && device < uint32_t(kFlcBase)) {
    mci::MciPARMS p;
    mci::mciSendCommand(UINT(device), mci::MCI_CLOSE, 0, &p);
  }
}

// Expects the extension with its dot and compares it whole, ignoring case: ".MPG" gives 4, "mpg"
// gives -1. Kinds 0 and 1 go to the own players, 2 to 4 to MCI.
int32_t GetAnimKind(const std::string& extension) {
  const std::string e = platform::AsciiLower(extension);
  if (e == ".flc" || e == ".fli") return 0;
  if (e == ".gif") return 1;
  if (e == ".avi") return 2;
  if (e == ".mov") return 3;
  if (e == ".mpg" || e == ".dat") return 4;
  return -1;
}

namespace {

MovieLIBRARY* g_movieLibrary = nullptr;
// The message the movie library posts its end notices with.
constexpr uint32_t kMovieLibraryNotice = 0x4C9;

bool IsMovieLibraryId(int32_t id) { return uint32_t(id) >= kMovieLibraryFirstId && uint32_t(id) < kMp3FirstId; }

// A sound id goes to the movie library only when the library is there and the id is one of its
// own. Every other id below the MP3 range is a media control device, the CD drive among them,
// whatever is installed: the pause, seek and position of a device go where its close goes.
MovieLIBRARY* MovieLibraryFor(int32_t id) { return IsMovieLibraryId(id) ? g_movieLibrary : nullptr; }

int32_t MovieCheck(int32_t result, uint32_t device) {
  // The library reports errors as negative numbers and the exception carries them as positive
  // ones: -263 becomes 263. Widening to 64 bits first keeps the negation defined even for the
  // lowest 32-bit value.
  if (result < 0) throw MciEXPECTION(uint32_t(-int64_t(result)), device);
  return result;
}

}  // namespace

bool IsAMovieInstalled() { return g_movieLibrary != nullptr; }

// Only the pointer is kept and nothing here deletes it, so the library must outlive its use. Null
// takes it out again, after which ids in its range match no back end of their own.
void SetMovieLibrary(MovieLIBRARY* library) { g_movieLibrary = library; }

// ---- Sounds ---------------------------------------------------------------------------------------

int32_t MediaOpenSound(const std::string& path) {
  // The MP3 test comes first, so MP3 files go to the MP3 library even when a movie library is set.
  // The movie library then takes every other name, and MCI gets only what is left when there is
  // none.
  if (IsMp3Name(path)) {
    WORD id = WORD(kNoMedia);
    if (!MP3Open(NativeOf(path).c_str(), &id)) throw MciEXPECTION(kMciErrorMp3Open, kNoMedia);
    return id;
  }
  if (g_movieLibrary) {
    int32_t id = int32_t(kNoMedia);
    MovieCheck(g_movieLibrary->OpenSound(path, &id), kNoMedia);
    return id;
  }
  const char* type = NameHas(path, ".wav") ? "waveaudio"
                     : NameHas(path, ".mid") || NameHas(path, ".rmi") ? "sequencer"
                                                                      : nullptr;
  // Tested before the file is looked for, so an unsupported name is reported as having no back end
  // whether or not the file exists.
  if (!type) throw MciEXPECTION(kMciErrorNoBackEnd, kNoMedia);
  const std::string native = NativeOf(path);
  const uint32_t id = MciOpen(type, &native, nullptr, 0);
  // Lengths, positions and seeks of sounds rely on this unit. If the device refuses it, the
  // exception closes the device just opened.
  MciSetTimeFormat(id, mci::MCI_FORMAT_MILLISECONDS);
  return int32_t(id);
}

int32_t MediaStartSoundFile(HWND notify, const std::string& path, int32_t from, int32_t to, uint32_t flags) {
  if (IsMp3Name(path)) {
    const std::string native = NativeOf(path);
    // For a waiting play the hidden window takes the place of the caller's, and WaitForMp3End
    // passes the notice on afterwards. The times go to the MP3 library as given, not turned into
    // milliseconds.
    HWND waitWindow = flags & kMciWait ? MakeMp3WaitWindow() : nullptr;
    WORD id = WORD(kNoMedia);
    if (!MP3PlaySound(waitWindow ? waitWindow : notify, native.c_str(), from, to, BOOL(flags), &id)) {
      // WaitForMp3End normally destroys the window; on a failed start it never runs.
      if (waitWindow) DestroyWindow(waitWindow);
      throw MciEXPECTION(kMciErrorMp3Open, kNoMedia);
    }
    if (waitWindow) WaitForMp3End(waitWindow, id, notify);
    return id;
  }
  if (g_movieLibrary) {
    int32_t id = int32_t(kNoMedia);
    MovieCheck(g_movieLibrary->StartSound(notify, path, from, to, flags, kMovieLibraryNotice, &id), kNoMedia);
    return id;
  }
  const int32_t id = MediaOpenSound(path);
  DWORD playFlags = flags & 0xF;
  // A play that does not wait always reports its end, even if the caller left the flag out.
  if (!(playFlags & kMciWait)) playFlags |= kMciNotify;
  MciPlay(uint32_t(id), notify, TenthsToMs(from), TenthsToMs(to), playFlags);
  return id;
}

int32_t MediaPlaySoundFile(const SoundREQUEST& r) { return MediaStartSoundFile(r.notify, r.path, r.from, r.to, r.flags); }

void MediaPlaySound(HWND notify, int32_t device, int32_t from, int32_t to, uint32_t flags) {
  // Refused before any routing, so that a sound that was never opened is not matched against the
  // id ranges.
  if (uint32_t(device) == kNoMedia) throw MciEXPECTION(kMciErrorBadDevice, kNoMedia);
  if (IsMp3Id(device)) {
    HWND waitWindow = flags & kMciWait ? MakeMp3WaitWindow() : nullptr;
    if (!MP3PlaySoundID(waitWindow ? waitWindow : notify, WORD(device), from, to, BOOL(flags))) {
      if (waitWindow) DestroyWindow(waitWindow);
      // Throws the bad-device error, and does so only after the hidden window is gone.
      Mp3Check(FALSE);
    }
    if (waitWindow) WaitForMp3End(waitWindow, WORD(device), notify);
    return;
  }
  if (MovieLIBRARY* movies = MovieLibraryFor(device)) {
    MovieCheck(movies->PlaySound(notify, device, from, to, flags, kMovieLibraryNotice), uint32_t(device));
    return;
  }
  // Unlike MediaStartSoundFile, this adds no notify flag for an MCI device: the caller must pass
  // it to be told of the end.
  MciPlay(uint32_t(device), notify, TenthsToMs(from), TenthsToMs(to), flags & 0xD);
}

void MediaSeekSound(int32_t device, int32_t to, uint32_t flags) {
  if (IsMp3Id(device)) {
    Mp3Check(MP3SeekSound(WORD(device), to, LONG(flags)));
    return;
  }
  if (MovieLIBRARY* movies = MovieLibraryFor(device)) {
    MovieCheck(movies->SeekSound(device, to, flags), uint32_t(device));
    return;
  }
  // Only MCI needs milliseconds; both libraries above get the position as the caller gave it.
  MciSeek(uint32_t(device), TenthsToMs(to), flags);
}

void MediaPauseSound(int32_t device) {
  if (IsMp3Id(device)) {
    Mp3Check(MP3PauseSound(WORD(device)));
    return;
  }
  if (MovieLIBRARY* movies = MovieLibraryFor(device)) {
    MovieCheck(movies->PauseSound(device), uint32_t(device));
    return;
  }
  // A failed pause of an MCI device is not reported, whereas the MP3 and movie library branches
  // above throw. MediaResumeSound makes the same distinction.
  try {
    mci::MciPARMS p;
    MciCommand(uint32_t(device), mci::MCI_PAUSE, kMciWait, p);
  } catch (const MciEXPECTION&) {
  }
}

void MediaResumeSound(int32_t device) {
  if (IsMp3Id(device)) {
    Mp3Check(MP3ResumeSound(WORD(device)));
    return;
  }
  if (MovieLIBRARY* movies = MovieLibraryFor(device)) {
    MovieCheck(movies->ResumeSound(device), uint32_t(device));
    return;
  }
  try {
    mci::MciPARMS p;
    MciCommand(uint32_t(device), mci::MCI_RESUME, kMciWait, p);
  } catch (const MciEXPECTION&) {
  }
}

int32_t MediaGetSoundFileLength(const std::string& path) {
  // For MP3 and the movie library a failed query gives 0, but a missing MP3 file still throws. The
  // MCI way below has to open the file for the question and throws on failure.
  if (IsMp3Name(path)) {
    LONG n = 0;
    return MP3GetSoundLength2(NativeOf(path).c_str(), &n) ? n : 0;
  }
  if (g_movieLibrary) {
    int32_t n = 0;
    return g_movieLibrary->SoundFileLength(path, &n) < 0 ? 0 : n;
  }
  const int32_t id = MediaOpenSound(path);
  const uint32_t ms = uint32_t(MciStatus(uint32_t(id), mci::MCI_STATUS_LENGTH));
  mci::MciPARMS p;
  // Sent directly so that a failed close cannot throw away the length already read. The division
  // drops the rest: 12345 ms are 123 tenths.
  mci::mciSendCommand(UINT(id), mci::MCI_CLOSE, 0, &p);
  return int32_t(ms / kMsPerTenth);
}

int32_t MediaGetSoundLength(int32_t device) {
  if (IsMp3Id(device)) {
    LONG n = 0;
    return MP3GetSoundLength(WORD(device), &n) ? n : 0;
  }
  if (MovieLIBRARY* movies = MovieLibraryFor(device)) {
    int32_t n = 0;
    return movies->SoundLength(device, &n) < 0 ? 0 : n;
  }
  return int32_t(MciStatus(uint32_t(device), mci::MCI_STATUS_LENGTH) / kMsPerTenth);
}

int32_t MediaGetSoundPos(int32_t device) {
  if (IsMp3Id(device)) {
    LONG n = 0;
    return MP3GetSoundCurPos(WORD(device), &n) ? n : 0;
  }
  // A movie library failure gives 0, so a caller cannot tell it from a sound at its start; only a
  // failed MCI query throws.
  if (MovieLIBRARY* movies = MovieLibraryFor(device)) {
    int32_t n = 0;
    return movies->SoundPosition(device, &n) < 0 ? 0 : n;
  }
  return int32_t(MciStatus(uint32_t(device), mci::MCI_STATUS_POSITION) / kMsPerTenth);
}

void MediaCloseSound(int32_t device) {
  // No branch throws for a failed MP3 or MCI close. An id in the movie library's range is left
  // alone when no library is set any more.
  if (IsMp3Id(device)) MP3CloseSound(WORD(device));
  else if (uint32_t(device) < kMovieLibraryFirstId) MciStopAndClose(uint32_t(device));
  else if (g_movieLibrary) g_movieLibrary->CloseSound(device);
}

// ---- CD audio -------------------------------------------------------------------------------------

int32_t MediaOpenCD() {
  const uint32_t id = MciOpen("cdaudio", nullptr, nullptr, 0);
  // In this format the track is the lowest byte of a position, with minute, second and frame above
  // it, so a bare track number means the start of that track. PlayCdTracks depends on it.
  MciSetTimeFormat(id, mci::MCI_FORMAT_TMSF);
  return int32_t(id);
}

namespace {

// A play to the start of the track after the last: on the disc's last track there is none, and
// the play goes to the end of the disc instead.
void PlayCdTracks(uint32_t id, HWND notify, int32_t firstTrack, int32_t lastTrack, DWORD flags) {
  // With 12 tracks, a play to track 12 drops the end flag, while a play of 3 to 5 runs from
  // position 3 to position 6, the start of track 6. The drive is asked for its track count only
  // when an end was requested.
  if ((flags & kMciTo) && lastTrack >= int32_t(MciStatus(id, mci::MCI_STATUS_NUMBER_OF_TRACKS))) flags &= ~kMciTo;
  MciPlay(id, notify, DWORD(firstTrack) & 0xFF, DWORD(lastTrack + 1) & 0xFF, flags);
}

}  // namespace

int32_t MediaPlayCD(HWND notify, int32_t firstTrack, int32_t lastTrack, uint32_t flags) {
  // The drive is opened anew and its id returned; the caller closes it with MediaCloseSound. The
  // end is always notified, while MediaPlayCDTracks leaves that to its flags.
  const int32_t id = MediaOpenCD();
  PlayCdTracks(uint32_t(id), notify, firstTrack, lastTrack, (flags & (kMciFrom | kMciTo)) | kMciNotify);
  return id;
}

void MediaPlayCDTracks(HWND notify, int32_t device, int32_t firstTrack, int32_t lastTrack, uint32_t flags) {
  if (uint32_t(device) == kNoMedia) throw MciEXPECTION(kMciErrorBadDevice, kNoMedia);
  PlayCdTracks(uint32_t(device), notify, firstTrack, lastTrack, flags & 0xD);
}


// ---- Animations and movies ------------------------------------------------------------------------

int32_t MediaOpenAnim(const std::string& path, int32_t kind, bool, bool, HWND parent, const RECT* placement,
                      DWORD style, int32_t transparentColour, bool ownWindow) {
  if (IsOwnKind(kind)) {
    const std::string native = NativeOf(path);
    const uint32_t flags = kAnimWait | (ownWindow ? kAnimOwnWindow : 0);
    int slot = -1;
    const int r = kind == 0 ? mciFlcOpen(native.c_str(), flags, style, parent, transparentColour, &slot)
                            : mciGifOpen(native.c_str(), flags, style, parent, transparentColour, &slot);
    if (r != 0) throw MciEXPECTION(uint32_t(r), kNoMedia);
    const int32_t id = (kind == 0 ? kFlcBase : kGifBase) + slot;
    // The device's own window takes the placement and shows at once.
    if (HWND window = MediaGetAnimWindow(id, kind)) {
      // A null or empty placement leaves the window where the player created it.
      if (placement && placement->right > placement->left && placement->bottom > placement->top) {
        // The window is placed in its parent's coordinates, but the picture within the window, so
        // the same size is used again from (0, 0): a placement of {10, 20, 110, 70} gives {0, 0,
        // 100, 50}.
        const RECT frames{0, 0, placement->right - placement->left, placement->bottom - placement->top};
        MoveWindow(window, placement->left, placement->top, frames.right, frames.bottom, FALSE);
        Own(id, kind, [&](int s) { return mciFlcPut(s, &frames, kAnimWhereDestination); },
            [&](int s) { return mciGifPut(s, &frames, kAnimWhereDestination); });
      }
      ShowWindow(window, SW_SHOWNA);
    }
    return id;
  }
  if (!IsMciKind(kind)) throw MciEXPECTION(kMciErrorNoBackEnd, kNoMedia);
  const std::string native = NativeOf(path);
  // Kinds 3 and 4 share one device type. Parent and style reach the device only when they are not
  // zero.
  const uint32_t id = MciOpen(kind == 2 ? "avivideo" : "mpegvideo", &native, parent, style);
  mci::MciPARMS p;
  p.timeFormat = mci::MCI_FORMAT_FRAMES;
  // Asked first because a refused MCI_SET would throw and close the movie. A device without frame
  // counting stays open in its own unit, and positions and lengths are then in that unit.
  if (MciTestCommand(id, mci::MCI_SET, mci::MCI_SET_TIME_FORMAT | kMciWait, p) == 0)
    MciCommand(id, mci::MCI_SET, mci::MCI_SET_TIME_FORMAT | kMciWait, p);
  // Cues the movie at its start, again only if the device accepts the command, so a device that
  // cannot cue is still usable.
  p.to = 0;
  if (MciTestCommand(id, mci::MCI_CUE, kMciTo | kMciWait, p) == 0) MciCommand(id, mci::MCI_CUE, kMciTo | kMciWait, p);
  return int32_t(id);
}

void MediaPlayAnim(int32_t device, int32_t kind, int32_t from, int32_t to, int32_t speed, uint32_t flags, HWND notify) {
  if (IsOwnKind(kind)) {
    // The speed is set before the play, so the animation runs at it from its first frame.
    Own(device, kind, [&](int s) { return mciFlcScaleSpeed(s, speed); }, [&](int s) { return mciGifScaleSpeed(s, speed); });
    Own(device, kind, [&](int s) { return mciFlcPlay(s, from, to, flags, notify); },
        [&](int s) { return mciGifPlay(s, from, to, flags, notify); });
    return;
  }
  if (!IsMciKind(kind)) return;
  // A speed of 0 leaves the device's own speed alone. Otherwise 100 is sent as 1000, which digital
  // video devices take as normal speed.
  if (speed != 0) {
    mci::MciPARMS p;
    p.speed = DWORD(speed) * 10;
    MciCommand(uint32_t(device), mci::MCI_SET, mci::MCI_DGV_SET_SPEED | kMciWait, p);
  }
  MciPlay(uint32_t(device), notify, DWORD(from), DWORD(to), flags);
}

void MediaPauseAnim(int32_t device, int32_t kind) {
  if (IsOwnKind(kind)) return Own(device, kind, mciFlcPause, mciGifPause);
  if (!IsMciKind(kind)) return;
  mci::MciPARMS p;
  // Unlike MediaPauseSound this reports a failure, and the exception has then closed the movie; an
  // FLC or GIF stays open.
  MciCommand(uint32_t(device), mci::MCI_PAUSE, kMciWait, p);
}

void MediaResumeAnim(int32_t device, int32_t kind) {
  if (IsOwnKind(kind)) return Own(device, kind, mciFlcResume, mciGifResume);
  if (!IsMciKind(kind)) return;
  mci::MciPARMS p;
  MciCommand(uint32_t(device), mci::MCI_RESUME, kMciWait, p);
}

int MediaCloseAnim(int32_t device, int32_t kind) {
  if (IsOwnKind(kind)) {
    const int slot = SlotOf(device, kind);
    // Turns the players' 0 for success into 1. For a movie the answer is 1 in any case, since
    // MciStopAndClose swallows failures.
    return (kind == 0 ? mciFlcClose(slot) : mciGifClose(slot)) == 0 ? 1 : 0;
  }
  if (IsMciKind(kind)) MciStopAndClose(uint32_t(device));
  return 1;
}

void MediaSeekAnim(int32_t device, int32_t kind, int32_t to, uint32_t flags) {
  if (IsOwnKind(kind)) {
    return Own(device, kind, [&](int s) { return mciFlcSeek(s, to, flags); }, [&](int s) { return mciGifSeek(s, to, flags); });
  }
  // The position is passed unscaled, in the unit that MediaOpenAnim managed to set; the factor for
  // sounds does not apply.
  if (IsMciKind(kind)) MciSeek(uint32_t(device), DWORD(to), flags);
}

int32_t MediaGetAnimLength(int32_t device, int32_t kind) {
  if (IsOwnKind(kind)) {
    int32_t n = 0;
    Own(device, kind, [&](int s) { return mciFlcStatus(s, kAnimStatusLength, &n); },
        [&](int s) { return mciGifStatus(s, kAnimStatusLength, &n); });
    return n;
  }
  return IsMciKind(kind) ? int32_t(MciStatus(uint32_t(device), mci::MCI_STATUS_LENGTH)) : 0;
}

int32_t MediaGetAnimPos(int32_t device, int32_t kind) {
  if (IsOwnKind(kind)) {
    int32_t n = 0;
    Own(device, kind, [&](int s) { return mciFlcStatus(s, kAnimStatusPosition, &n); },
        [&](int s) { return mciGifStatus(s, kAnimStatusPosition, &n); });
    return n;
  }
  // An unknown kind gives -1 here, because 0 is a real position, while MediaGetAnimLength gives 0
  // for it.
  return IsMciKind(kind) ? int32_t(MciStatus(uint32_t(device), mci::MCI_STATUS_POSITION)) : -1;
}

void MediaUpdateAnim(int32_t device, int32_t kind, void* dc, const RECT& rect) {
  if (IsOwnKind(kind)) {
    return Own(device, kind, [&](int s) { return mciFlcUpdate(s, HDC(dc), &rect); },
               [&](int s) { return mciGifUpdate(s, HDC(dc), &rect); });
  }
  if (!IsMciKind(kind)) return;
  mci::MciPARMS p;
  p.dc = HDC(dc);
  p.rect = rect;
  // MCI rectangles hold width and height in right and bottom. The conversion is done on the copy
  // in p, so the caller's rectangle is untouched.
  RectToExtent(&p.rect);
  MciCommand(uint32_t(device), mci::MCI_UPDATE, mci::MCI_DGV_UPDATE_HDC | mci::MCI_DGV_RECT, p);
}

void MediaGetAnimSourceRect(int32_t device, int32_t kind, RECT* rect) {
  if (IsOwnKind(kind)) {
    return Own(device, kind, [&](int s) { return mciFlcWhere(s, rect, kAnimWhereSource); },
               [&](int s) { return mciGifWhere(s, rect, kAnimWhereSource); });
  }
  // For an unknown kind the rectangle is left as it was. MediaGetAnimSize relies on this: it
  // starts from an empty one and so reports 0 by 0.
  if (!IsMciKind(kind)) return;
  mci::MciPARMS p;
  MciCommand(uint32_t(device), mci::MCI_WHERE, mci::MCI_ANIM_WHERE_SOURCE, p);
  *rect = p.rect;
  RectFromExtent(rect);
}

void MediaSetAnimRect(int32_t device, int32_t kind, const RECT& rect) {
  if (IsOwnKind(kind)) {
    return Own(device, kind, [&](int s) { return mciFlcPut(s, &rect, kAnimWhereDestination); },
               [&](int s) { return mciGifPut(s, &rect, kAnimWhereDestination); });
  }
  if (!IsMciKind(kind)) return;
  mci::MciPARMS p;
  p.rect = rect;
  RectToExtent(&p.rect);
  MciCommand(uint32_t(device), mci::MCI_PUT, mci::MCI_ANIM_RECT | mci::MCI_ANIM_PUT_DESTINATION | kMciWait, p);
}

void MediaGetAnimSize(int32_t device, int32_t kind, int32_t* width, int32_t* height) {
  RECT r{};
  MediaGetAnimSourceRect(device, kind, &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

HWND MediaGetAnimWindow(int32_t device, int32_t kind) {
  HWND window = nullptr;
  if (IsOwnKind(kind)) {
    Own(device, kind, [&](int s) { return mciFlcGetHwnd(s, &window); }, [&](int s) { return mciGifGetHwnd(s, &window); });
    return window;
  }
  if (!IsMciKind(kind)) return nullptr;
  // The handle comes back through the status value, which MciStatus returns at full pointer width
  // for this reason.
  return HWND(uintptr_t(MciStatus(uint32_t(device), mci::MCI_ANIM_STATUS_HWND)));
}

void MediaGetAnimWindowRect(int32_t device, int32_t kind, RECT* rect) {
  // Without a window the rectangle is not written, so the caller should fill it beforehand.
  if (HWND w = MediaGetAnimWindow(device, kind)) GetWindowRect(w, rect);
}

void MediaSetAnimWindowPos(int32_t device, int32_t kind, HWND insertAfter, const RECT& rect, UINT flags) {
  if (HWND w = MediaGetAnimWindow(device, kind))
    SetWindowPos(w, insertAfter, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
}

void MediaEnableAnimMouse(int32_t device, int32_t kind, bool enable) {
  if (HWND w = MediaGetAnimWindow(device, kind)) EnableWindow(w, enable);
}

void MediaShowAnimWindow(int32_t device, int32_t kind, bool show) {
  if (HWND w = MediaGetAnimWindow(device, kind)) ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

// The rectangle works out at 10000 by 10000, but SWP_NOSIZE makes the size ignored, just as
// SWP_NOZORDER does the null window.
void MediaHideAnim(int32_t device, int32_t kind) {
  // Out of sight, not hidden: the window keeps drawing and stays where the title looks for it.
  MediaSetAnimWindowPos(device, kind, nullptr, RECT{-10000, -10000, 0, 0}, SWP_NOSIZE | SWP_NOZORDER);
}

// The MP3 library needs no turn here, as it plays on its own thread.
void MediaIdle() {
  OnFlcIdle();
  OnGifIdle();
  mci::MciIdle();
}

int MediaOpenCount() {
  int open = mci::MciOpenCount();
  for (int slot = 0; slot < kAnimSlots; ++slot) {
    int32_t n;
    // A status call that succeeds marks the slot as open; the mode itself is not used. The players
    // are called directly, since Own would throw for each closed slot.
    if (mciFlcStatus(slot, kAnimStatusMode, &n) == 0) ++open;
    if (mciGifStatus(slot, kAnimStatusMode, &n) == 0) ++open;
  }
  // Looks at the ten ids 0xC000 to 0xC009. Sounds of the movie library are not part of the count.
  for (uint32_t id = kMp3FirstId; id < kMp3FirstId + 10; ++id)
    if (MP3GetPlayer(WORD(id))) ++open;
  return open;
}

void MediaShowError(const MciEXPECTION& error, HWND owner) {
  char text[256];
  mci::mciGetErrorString(error.code, text, sizeof text);
  MessageBox(owner, text, LoadUiStringOr(kTextMediaCaption, "Media").c_str(), MB_ICONWARNING);
}

// Undoes RectToExtent: {10, 20, 100, 50} becomes {10, 20, 110, 70}. Both work in place, so
// applying one twice spoils the rectangle.
void RectFromExtent(RECT* r) {
  r->right += r->left;
  r->bottom += r->top;
}

void RectToExtent(RECT* r) {
  r->right -= r->left;
  r->bottom -= r->top;
}
