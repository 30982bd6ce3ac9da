/*
 * Opens, times and closes sounds and animations behind integer device ids. Animation kinds 0 and 1
 * are forwarded to the FLC and GIF players, with their ids kept in OwnAnimations; sounds and kinds
 * 2 to 4 are just records in Open that run against the tick counter, without output. Playing sets
 * an end tick, pausing turns it into remaining time, and MediaIdle must be called regularly
 * because it is what ends playback and posts the notification. The two tables are shared state
 * without locking. Most failures are thrown as MciEXPECTION.
 */
#include "media/stub_media.h"

#include <cstdio>
#include <algorithm>
#include <map>

#include "media/flcdevice.h"
#include "media/gifdevice.h"
#include "platform/asciicase.h"
#include "platform/files.h"
#include "platform/win/win.h"

namespace {

// A paused entry still has playing set, so the states are idle, playing, and playing plus paused.
// endTick counts while running and leftMs while paused; each is stale in the other state.
struct OpenMEDIA {
  std::string path;
  int32_t kind = -1;      // animation kind, -1 for sounds
  uint32_t lengthMs = kStubMediaLengthMs;
  int32_t width = 0, height = 0;
  HWND notify = nullptr;
  bool playing = false;
  bool paused = false;
  uint32_t endTick = 0;   // while playing
  uint32_t leftMs = 0;    // while paused
};

// Built on first use. Map entries stay in place when others are added or removed, so a reference
// from Find holds until its own entry is erased.
std::map<int32_t, OpenMEDIA>& Open() {
  static std::map<int32_t, OpenMEDIA> open;
  return open;
}

// The extension of the last path component, dot included.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  // A dot in a folder name or at the very start of the file name doesn't count: "dir.x/file" and
  // "dir/.wav" both give an empty string.
  return dot == std::string::npos || dot <= start ? std::string() : path.substr(dot);
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Reads up to n bytes of the file's start; the count read.
size_t ReadHead(const std::string& native, uint8_t* out, size_t n) {
  FILE* f = platform::OpenForRead(native);
  if (!f) return 0;
  size_t got = fread(out, 1, n, f);
  fclose(f);
  return got;
}

// The length of a RIFF WAVE file from its format and data chunks, else the stand-in length.
uint32_t WaveLengthMs(const std::string& native) {
  uint8_t h[64];
  size_t n = ReadHead(native, h, sizeof h);
  if (n < 44 || std::string(reinterpret_cast<char*>(h), 4) != "RIFF" || std::string(reinterpret_cast<char*>(h + 8), 4) != "WAVE")
    return kStubMediaLengthMs;
  // Fixed offsets: the byte rate is at 28, and the data size is at 40 when a 16-byte format chunk
  // is directly followed by the data chunk.
  const uint32_t byteRate = Le32(h + 28);
  const uint32_t dataBytes = Le32(h + 40);
  if (byteRate == 0) return kStubMediaLengthMs;
  // 352800 data bytes at 176400 bytes per second give 2000 ms. The product needs 64 bits, since it
  // passes 32 bits at about 4.3 MB of data. The cap keeps the length within the signed tick
  // comparison in MediaIdle.
  return uint32_t(std::min<uint64_t>(uint64_t(dataBytes) * 1000 / byteRate, 0x7FFFFFFF));
}

// Hands out the lowest free id in [base, limit), so an id can be reused as soon as its device is
// closed. A full range throws.
int32_t NewId(int32_t base, int32_t limit) {
  for (int32_t id = base; id < limit; ++id)
    if (!Open().count(id)) return id;
  throw MciEXPECTION{kMciErrorBadDevice};
}

// Also restarts an entry that is already playing or paused: the new end tick and notification
// window replace the old ones. A length of 0 finishes at the next MediaIdle.
void StartPlay(OpenMEDIA& m, HWND notify, uint32_t lengthMs, uint32_t flags) {
  m.notify = (flags & kMciNotify) ? notify : nullptr;
  m.playing = true;
  m.paused = false;
  m.endTick = GetTickCount() + lengthMs;
}

OpenMEDIA& Find(int32_t device) {
  auto it = Open().find(device);
  if (it == Open().end()) throw MciEXPECTION{kMciErrorBadDevice};
  return it->second;
}

// Positions are tenths of a second. With both flags set and a length of 10000 ms, from 20 to 50
// gives 3000 ms, and from 20 to 200 is cut at the end and gives 8000. Values of 0 or less count as
// not given, and a start at or past the end yields 0.
uint32_t RangeMs(const OpenMEDIA& m, int32_t from, int32_t to, uint32_t flags) {
  const int64_t fromMs = (flags & kMciFrom) && from > 0 ? int64_t(from) * 100 : 0;
  int64_t toMs = (flags & kMciTo) && to > 0 ? int64_t(to) * 100 : int64_t(m.lengthMs);
  if (toMs > int64_t(m.lengthMs)) toMs = m.lengthMs;
  return toMs > fromMs ? uint32_t(toMs - fromMs) : 0;
}

// ---- The own FLC and GIF players --------------------------------------------------------------
// Until the media device layer is built, these few functions are its animation rows for kinds 0
// and 1: the device id is 0x8000 or 0x9000 + slot, a non-zero result is thrown.

std::map<int32_t, int32_t>& OwnAnimations() {  // device id -> kind
  static std::map<int32_t, int32_t> open;
  return open;
}

bool IsOwnAnimation(int32_t device, int32_t kind) {
  // The count test comes before the index, because operator[] would otherwise insert an entry for
  // an unknown device.
  return (kind == 0 || kind == 1) && OwnAnimations().count(device) && OwnAnimations()[device] == kind;
}

// Reverses the id computed in OpenOwnAnimation. Any kind but 0 is taken as GIF, so callers test
// IsOwnAnimation first.
int SlotOfDevice(int32_t device, int32_t kind) { return device - int32_t(kind == 0 ? kFlcDeviceBase : kGifDeviceBase); }

bool IsRectEmptyOf(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

void Check(int result) {
  if (result != 0) throw MciEXPECTION{uint32_t(result)};
}

int32_t OpenOwnAnimation(const std::string& native, int32_t kind, HWND parent, const RECT* placement) {
  int slot = -1;
  // Flags 2 as the layer passes them, with the device's own child window on a parent.
  const uint32_t flags = kAnimWait | (parent ? kAnimOwnWindow : 0);
  if (kind == 0) Check(mciFlcOpen(native.c_str(), flags, WS_CHILD, parent, -1, &slot));
  else Check(mciGifOpen(native.c_str(), flags, WS_CHILD, parent, -1, &slot));
  const int32_t id = int32_t(kind == 0 ? kFlcDeviceBase : kGifDeviceBase) + slot;
  // Registered as soon as the open has succeeded, so MediaCloseAnim can find the device whatever
  // happens to its window.
  OwnAnimations()[id] = kind;
  HWND window = nullptr;
  if (kind == 0) mciFlcGetHwnd(slot, &window);
  else mciGifGetHwnd(slot, &window);
  if (window && placement && !IsRectEmptyOf(*placement)) {
    // The window moves in its parent's coordinates, but the frames are placed relative to the
    // window, hence the zero origin. A placement of (10, 20, 170, 140) puts the window at 10, 20
    // and the frames at (0, 0, 160, 120).
    const RECT frames{0, 0, placement->right - placement->left, placement->bottom - placement->top};
    MoveWindow(window, placement->left, placement->top, frames.right, frames.bottom, FALSE);
    if (kind == 0) mciFlcPut(slot, &frames, kAnimWhereDestination);
    else mciGifPut(slot, &frames, kAnimWhereDestination);
  }
  // SW_SHOWNA shows the window without activating it, so the keyboard focus stays where it was.
  if (window) ShowWindow(window, SW_SHOWNA);
  return id;
}

}  // namespace

// Expects the dot and ignores ASCII case. An unknown extension gives -1, which MediaOpenAnim
// rejects with kMciErrorUnknownDevice.
int32_t AnimKindOfExtension(const std::string& extension) {
  const std::string e = platform::AsciiLower(extension);
  if (e == ".flc" || e == ".fli") return 0;
  if (e == ".gif") return 1;
  if (e == ".avi") return 2;
  if (e == ".mov") return 3;
  if (e == ".mpg" || e == ".dat") return 4;
  return -1;
}

bool IsAMovieInstalled() { return false; }

// The file is looked up before its extension is judged, so a missing file reports not found even
// if its type is unsupported. Wave and MIDI sounds share ids 1 to 0xFF and MPEG audio uses 0xC000
// to 0xC0FF; 0 is not handed out. Only wave files get a measured length.
int32_t MediaOpenSound(const std::string& path) {
  const std::string native = platform::FindFile(path);
  if (native.empty()) throw MciEXPECTION{kMciErrorFileNotFound};
  const std::string ext = platform::AsciiLower(ExtensionOf(path));
  OpenMEDIA m;
  m.path = path;
  int32_t id;
  if (ext == ".mp3" || ext == ".mp2" || ext == ".mp1") {
    id = NewId(0xC000, 0xC100);
  } else if (ext == ".wav") {
    m.lengthMs = WaveLengthMs(native);
    id = NewId(1, 0x100);
  } else if (ext == ".mid" || ext == ".rmi") {
    id = NewId(1, 0x100);
  } else {
    throw MciEXPECTION{kMciErrorUnknownDevice};
  }
  // Stored last, so an open that throws leaves no entry behind.
  Open()[id] = m;
  return id;
}

// The device stays open after playback ends; the caller has to close the returned id.
int32_t MediaPlaySoundFile(HWND notify, const std::string& path, int32_t from, int32_t to, uint32_t flags) {
  const int32_t id = MediaOpenSound(path);
  MediaPlaySound(notify, id, from, to, flags);
  return id;
}

void MediaPlaySound(HWND notify, int32_t device, int32_t from, int32_t to, uint32_t flags) {
  if (device == 0xFFFF) throw MciEXPECTION{kMciErrorBadDevice};
  OpenMEDIA& m = Find(device);
  StartPlay(m, notify, RangeMs(m, from, to, flags), flags);
}

// Unknown, idle and already paused devices are ignored rather than reported.
void MediaPauseSound(int32_t device) {
  auto it = Open().find(device);
  if (it == Open().end() || !it->second.playing || it->second.paused) return;
  OpenMEDIA& m = it->second;
  // The signed difference survives the tick counter's wrap. An end tick of 5000 at tick 3500
  // leaves 1500 ms, and resuming at 9000 then ends at 10500. If the end has already passed, 0 is
  // kept and the entry finishes at the first idle call after resuming.
  const int32_t left = int32_t(m.endTick - GetTickCount());
  m.leftMs = left > 0 ? uint32_t(left) : 0;
  m.paused = true;
}

void MediaResumeSound(int32_t device) {
  auto it = Open().find(device);
  if (it == Open().end() || !it->second.paused) return;
  it->second.paused = false;
  it->second.endTick = GetTickCount() + it->second.leftMs;
}

// Closing a playing sound discards its pending notification; an unknown id does nothing.
void MediaCloseSound(int32_t device) { Open().erase(device); }

int32_t MediaOpenAnim(const std::string& path, int32_t kind, HWND parent, const RECT* placement) {
  const std::string native = platform::FindFile(path);
  if (native.empty()) throw MciEXPECTION{kMciErrorFileNotFound};
  if (kind == 0 || kind == 1) return OpenOwnAnimation(native, kind, parent, placement);
  OpenMEDIA m;
  m.path = path;
  m.kind = kind;
  // The size MediaGetAnimSize reports for kinds 2 to 4, whose files aren't examined for one.
  m.width = 160;
  m.height = 120;
  uint8_t h[20] = {};
  const size_t n = ReadHead(native, h, sizeof h);
  int32_t id;
  if (kind == 0) {
    // FLC/FLI header: size, magic, frames, width, height, depth, flags, speed.
    if (n < 20 || (Le16(h + 4) != 0xAF12 && Le16(h + 4) != 0xAF11)) throw MciEXPECTION{kMciErrorUnknownDevice};
    const uint32_t frames = Le16(h + 6);
    m.width = Le16(h + 8);
    m.height = Le16(h + 10);
    const uint32_t speed = Le32(h + 16);
    // FLI speeds count 1/70 s, FLC speeds ms; an hour at most.
    const uint64_t msPerFrame = Le16(h + 4) == 0xAF11 ? uint64_t(speed) * 1000 / 70 : speed;
    m.lengthMs = frames && msPerFrame ? uint32_t(std::min<uint64_t>(frames * msPerFrame, 3600000)) : kStubMediaLengthMs;
    id = NewId(0x8000, 0x8100);
  } else if (kind == 1) {
    if (n < 10 || std::string(reinterpret_cast<char*>(h), 3) != "GIF") throw MciEXPECTION{kMciErrorUnknownDevice};
    m.width = Le16(h + 6);
    m.height = Le16(h + 8);
    id = NewId(0x9000, 0x9100);
  } else if (kind >= 2 && kind <= 4) {
    // These kinds share ids 0x100 to 0x1FF, clear of the sound ranges because all of them live in
    // the same table.
    id = NewId(0x100, 0x200);
  } else {
    throw MciEXPECTION{kMciErrorUnknownDevice};
  }
  Open()[id] = m;
  return id;
}

// The kind must be the one the device was opened with; a mismatch falls through to Find, which
// throws for an id it doesn't hold. For FLC and GIF the source rectangle is asked for, not the
// destination set by the placement.
void MediaGetAnimSize(int32_t device, int32_t kind, int32_t* width, int32_t* height) {
  if (IsOwnAnimation(device, kind)) {
    RECT r{};
    const int slot = SlotOfDevice(device, kind);
    Check(kind == 0 ? mciFlcWhere(slot, &r, kAnimWhereSource) : mciGifWhere(slot, &r, kAnimWhereSource));
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return;
  }
  const OpenMEDIA& m = Find(device);
  *width = m.width;
  *height = m.height;
}

void MediaPlayAnim(int32_t device, int32_t kind, int32_t from, int32_t to, int32_t speed, uint32_t flags, HWND notify) {
  if (IsOwnAnimation(device, kind)) {
    const int slot = SlotOfDevice(device, kind);
    // The speed is set first, and an error from it prevents the play call.
    Check(kind == 0 ? mciFlcScaleSpeed(slot, speed) : mciGifScaleSpeed(slot, speed));
    Check(kind == 0 ? mciFlcPlay(slot, from, to, flags, notify) : mciGifPlay(slot, from, to, flags, notify));
    return;
  }
  OpenMEDIA& m = Find(device);
  // Recorded animations run for their whole length; the range and speed apply to FLC and GIF
  // alone.
  StartPlay(m, notify, m.lengthMs, flags);
}

void MediaPauseAnim(int32_t device, int32_t kind) {
  if (IsOwnAnimation(device, kind)) {
    const int slot = SlotOfDevice(device, kind);
    Check(kind == 0 ? mciFlcPause(slot) : mciGifPause(slot));
    return;
  }
  // Called for its exception: MediaPauseSound would silently ignore an unknown device.
  Find(device);
  MediaPauseSound(device);
}
void MediaResumeAnim(int32_t device, int32_t kind) {
  if (IsOwnAnimation(device, kind)) {
    const int slot = SlotOfDevice(device, kind);
    Check(kind == 0 ? mciFlcResume(slot) : mciGifResume(slot));
    return;
  }
  // Throws for an unknown device, as when pausing.
  Find(device);
  MediaResumeSound(device);
}
// Returns 1 on success and 0 otherwise, without throwing here. An FLC or GIF id is forgotten
// before its player is closed, so it is gone even when that close fails.
int MediaCloseAnim(int32_t device, int32_t kind) {
  if (IsOwnAnimation(device, kind)) {
    OwnAnimations().erase(device);
    const int slot = SlotOfDevice(device, kind);
    return (kind == 0 ? mciFlcClose(slot) : mciGifClose(slot)) == 0 ? 1 : 0;
  }
  return Open().erase(device) ? 1 : 0;
}

void MediaUpdateAnim(int32_t device, int32_t kind, void* dc, const RECT& rect) {
  if (IsOwnAnimation(device, kind)) {
    const int slot = SlotOfDevice(device, kind);
    Check(kind == 0 ? mciFlcUpdate(slot, HDC(dc), &rect) : mciGifUpdate(slot, HDC(dc), &rect));
    return;
  }
  // Nothing is drawn for recorded animations, but an unknown id still throws.
  Find(device);
}

void MediaIdle() {
  OnFlcIdle();
  OnGifIdle();
  const uint32_t now = GetTickCount();
  for (auto& [id, m] : Open()) {
    // Comparing the signed difference keeps the order right across the counter's wrap: at tick
    // 0xFFFFFFF0 with an end tick of 0x10, the difference is -32 and playback goes on.
    if (!m.playing || m.paused || int32_t(now - m.endTick) < 0) continue;
    m.playing = false;
    // Posting rather than sending means the handler runs after this loop, so it can close the
    // device without disturbing the iteration. Clearing playing first limits each run to one
    // message.
    if (m.notify && IsWindow(m.notify)) PostMessage(m.notify, MM_MCINOTIFY, kMciNotifySuccessful, LPARAM(id));
  }
}

// An open device is in one table or the other, so the sum counts none twice.
int MediaOpenCount() { return int(Open().size() + OwnAnimations().size()); }

void MediaShowError(const MciEXPECTION& error, HWND owner) {
  char text[64];
  std::snprintf(text, sizeof text, "Media error %u.", unsigned(error.code));
  MessageBox(owner, text, "Media", MB_OK | MB_ICONWARNING);
}
