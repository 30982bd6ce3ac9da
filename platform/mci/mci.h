#pragma once
// The media control interface: devices opened by type name ("waveaudio", "sequencer",
// "avivideo", "mpegvideo", "cdaudio"), each named afterwards by a device id, and driven by
// command messages with flags and one parameter record. Every command answers 0 or an error
// number of the media control numbering (256 and up); mciGetErrorString gives its text.
//
// A play sent with MCI_NOTIFY posts MM_MCINOTIFY (wParam a notify code, lParam the device id)
// to its callback window: MCI_NOTIFY_SUCCESSFUL only when the play ran to its end;
// MCI_NOTIFY_SUPERSEDED when another notifying command replaced it, MCI_NOTIFY_ABORTED when a
// stop, seek or close ended it. End notices are found by MciIdle, which the user-interface
// thread calls on each idle pass; everything here runs on that thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/wintypes.h"

namespace platform {

// Command messages.
enum : UINT {
  MCI_OPEN = 0x0803,
  MCI_CLOSE = 0x0804,
  MCI_PLAY = 0x0806,
  MCI_SEEK = 0x0807,
  MCI_STOP = 0x0808,
  MCI_PAUSE = 0x0809,
  MCI_SET = 0x080D,
  MCI_STATUS = 0x0814,
  MCI_CUE = 0x0830,
  MCI_REALIZE = 0x0840,
  MCI_WINDOW = 0x0841,
  MCI_PUT = 0x0842,
  MCI_WHERE = 0x0843,
  MCI_UPDATE = 0x0854,
  MCI_RESUME = 0x0855,
  MCI_SETVIDEO = 0x0873,
};

// Flags every command takes.
constexpr DWORD MCI_NOTIFY = 0x1;
constexpr DWORD MCI_WAIT = 0x2;
constexpr DWORD MCI_FROM = 0x4;
constexpr DWORD MCI_TO = 0x8;
constexpr DWORD MCI_TEST = 0x20;
// Flags of single commands.
constexpr DWORD MCI_OPEN_ELEMENT = 0x200;
constexpr DWORD MCI_OPEN_TYPE = 0x2000;
constexpr DWORD MCI_ANIM_OPEN_WS = 0x10000;
constexpr DWORD MCI_ANIM_OPEN_PARENT = 0x20000;
constexpr DWORD MCI_SEEK_TO_START = 0x100;
constexpr DWORD MCI_SEEK_TO_END = 0x200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x400;
constexpr DWORD MCI_DGV_SET_SPEED = 0x20000;
constexpr DWORD MCI_STATUS_ITEM = 0x100;
constexpr DWORD MCI_ANIM_WHERE_SOURCE = 0x20000;
constexpr DWORD MCI_ANIM_WHERE_DESTINATION = 0x40000;
constexpr DWORD MCI_ANIM_RECT = 0x10000;
constexpr DWORD MCI_ANIM_PUT_DESTINATION = 0x40000;
constexpr DWORD MCI_DGV_UPDATE_HDC = 0x20000;
constexpr DWORD MCI_DGV_RECT = 0x10000;

// Status items.
constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_ANIM_STATUS_HWND = 0x4001;
constexpr DWORD MCI_ANIM_STATUS_HPAL = 0x4004;

// Time formats.
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_FRAMES = 3;
constexpr DWORD MCI_FORMAT_TMSF = 10;

// Status modes.
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_PAUSE = 529;

// Error numbers.
enum : uint32_t {
  MCIERR_INVALID_DEVICE_ID = 257,
  MCIERR_UNRECOGNIZED_COMMAND = 261,
  MCIERR_HARDWARE = 262,
  MCIERR_INVALID_DEVICE_NAME = 263,
  MCIERR_OUT_OF_MEMORY = 264,
  MCIERR_UNSUPPORTED_FUNCTION = 274,
  MCIERR_FILE_NOT_FOUND = 275,
  MCIERR_DEVICE_NOT_READY = 276,
  MCIERR_OUTOFRANGE = 282,
  MCIERR_BAD_TIME_FORMAT = 293,
  MCIERR_INVALID_FILE = 296,
  MCIERR_NULL_PARAMETER_BLOCK = 297,
  MCIERR_FILENAME_REQUIRED = 304,
  MCIERR_DEVICE_NOT_INSTALLED = 306,
  MCIERR_WAVE_OUTPUTSUNSUITABLE = 322,
  MCIERR_SEQ_NOMIDIPRESENT = 327,
};

// Track, minutes, seconds, frames packed as the TMSF time format gives them (track lowest).
constexpr DWORD MciMakeTmsf(DWORD track, DWORD minutes, DWORD seconds, DWORD frames) {
  return (track & 0xFF) | (minutes & 0xFF) << 8 | (seconds & 0xFF) << 16 | (frames & 0xFF) << 24;
}
constexpr DWORD MciTmsfTrack(DWORD tmsf) { return tmsf & 0xFF; }

// The one parameter record of every command; each command reads the fields its flags name.
struct MciPARMS {
  HWND callback = nullptr;
  // MCI_OPEN
  std::string deviceType;
  std::string element;  // a native path
  HWND parent = nullptr;
  DWORD style = 0;
  UINT deviceId = 0;  // answered
  // MCI_PLAY, MCI_SEEK, MCI_CUE
  DWORD from = 0;
  DWORD to = 0;
  // MCI_SET
  DWORD timeFormat = 0;
  DWORD speed = 1000;  // thousandths of the normal speed
  // MCI_STATUS
  DWORD item = 0;
  DWORD track = 0;
  uintptr_t returned = 0;  // answered
  // MCI_WHERE, MCI_PUT, MCI_UPDATE: {left, top, width, height}
  RECT rect{};
  HDC dc = nullptr;
  // MCI_WINDOW
  HWND window = nullptr;
  int show = 0;
  std::string text;
  // MCI_SETVIDEO
  DWORD value = 0;
};

// One open device. A command a device does not take answers MCIERR_UNSUPPORTED_FUNCTION.
class MciDEVICE {
 public:
  virtual ~MciDEVICE() = default;
  // Opens the element (MCI_OPEN_ELEMENT) or the device alone.
  virtual uint32_t Open(DWORD flags, MciPARMS& parms) = 0;
  // Starts playing; the table handles the notice. `to` of 0 without MCI_TO: to the end.
  virtual uint32_t Play(DWORD flags, const MciPARMS& parms) = 0;
  virtual uint32_t Stop() = 0;
  virtual uint32_t Pause() = 0;
  virtual uint32_t Resume() = 0;
  virtual uint32_t Seek(DWORD flags, const MciPARMS& parms) = 0;
  virtual uint32_t Set(DWORD flags, const MciPARMS& parms) = 0;
  virtual uint32_t Status(DWORD flags, MciPARMS& parms) = 0;
  virtual uint32_t Cue(DWORD, const MciPARMS&) { return MCIERR_UNSUPPORTED_FUNCTION; }
  virtual uint32_t Where(DWORD, MciPARMS&) { return MCIERR_UNSUPPORTED_FUNCTION; }
  virtual uint32_t Put(DWORD, const MciPARMS&) { return MCIERR_UNSUPPORTED_FUNCTION; }
  virtual uint32_t Update(DWORD, const MciPARMS&) { return MCIERR_UNSUPPORTED_FUNCTION; }
  virtual uint32_t Window(DWORD, const MciPARMS&) { return MCIERR_UNSUPPORTED_FUNCTION; }
  virtual uint32_t Realize(DWORD) { return MCIERR_UNSUPPORTED_FUNCTION; }
  virtual uint32_t SetVideo(DWORD, const MciPARMS&) { return MCIERR_UNSUPPORTED_FUNCTION; }
  // Whether the command would be taken (MCI_TEST).
  virtual bool Takes(UINT message, DWORD flags) const;
  // True once a play has run to its end (asked on each idle pass while a notice waits).
  virtual bool PlayEnded() = 0;
  // Steps what moves on the user-interface thread (video frames); nothing for sound.
  virtual void Idle() {}
};

using MciDeviceMAKER = std::unique_ptr<MciDEVICE> (*)();

// Registers a device type (its name compared ignoring case). The built-in types are there from
// the start; tests register recording fakes over them. Null removes the type.
void MciRegisterDeviceType(const std::string& type, MciDeviceMAKER maker);

// Sends a command to an open device (MCI_OPEN: to none, id 0). Ids start at 1.
uint32_t mciSendCommand(UINT deviceId, UINT message, DWORD flags, MciPARMS* parms);
// The text of an error number into at most `size` - 1 characters; false for an unknown number.
BOOL mciGetErrorString(uint32_t error, char* text, UINT size);
// Posts the end notices that are due and steps the devices.
void MciIdle();
// How many devices are open (for leak checks).
int MciOpenCount();

}  // namespace platform
