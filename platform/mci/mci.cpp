/*
 * Routes media control commands to open devices and posts the notices that report how their plays
 * ended. mciSendCommand opens a device by finding its maker in a table of types and storing the
 * result in a second table under a free id; later commands find it by that id and reach it through
 * DeviceCommand. Each entry remembers at most one waiting window: a play with MCI_NOTIFY sets it,
 * and a new play, a stop, a seek, a close or an end seen by MciIdle clears it. Neither table has a
 * lock, so all calls must come from one thread.
 */
#include "platform/mci/mci.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/asciicase.h"
#include "platform/mci/mci_devices.h"
#include "platform/win/winclock.h"
#include "platform/win/winmessages.h"
#include "platform/win/winqueue.h"
#include "platform/win/winwindow.h"

namespace platform {

// The answer to MCI_TEST only: DeviceCommand does not ask it before a call. A device that
// implements Cue, Where or another of the optional commands has to override this as well, or a
// test will deny them.
bool MciDEVICE::Takes(UINT message, DWORD) const {
  switch (message) {
    case MCI_OPEN:
    case MCI_CLOSE:
    case MCI_PLAY:
    case MCI_STOP:
    case MCI_PAUSE:
    case MCI_RESUME:
    case MCI_SEEK:
    case MCI_SET:
    case MCI_STATUS:
      return true;
    default:
      return false;
  }
}

namespace {

// Ids stay below the own animation players' ranges (0x8000 and 0x9000 + slot).
constexpr UINT kLastDeviceId = 0x7FFF;
// A play with MCI_WAIT waits at most this long (a damaged length cannot hang the caller).
constexpr DWORD kWaitLimitMs = 4 * 3600 * 1000;

// An entry of the open table. It owns the device, so erasing the entry destroys it.
struct OpenDEVICE {
  std::unique_ptr<MciDEVICE> device;
  HWND notify = nullptr;  // a play's notice waits for its end
};

// Built on first use, so a registration made during static initialization already finds the
// built-in types and can replace them. Keys are lower case because each lookup goes through
// AsciiLower.
std::map<std::string, MciDeviceMAKER>& DeviceTypes() {
  static std::map<std::string, MciDeviceMAKER> types = {
      {"waveaudio", MakeWaveAudioDevice},
      {"sequencer", MakeSequencerDevice},
      {"cdaudio", MakeCdAudioDevice},
      {"avivideo", MakeVideoDevice},
      {"mpegvideo", MakeVideoDevice},
  };
  return types;
}

std::map<UINT, OpenDEVICE>& OpenDevices() {
  static std::map<UINT, OpenDEVICE> open;
  return open;
}

void Notify(HWND window, WPARAM code, UINT id) {
  // A window destroyed since the play began is passed over and its notice dropped.
  if (window && IsWindow(window)) PostMessage(window, MM_MCINOTIFY, code, LPARAM(id));
}

// A notice still waiting is ended with the code (superseded or aborted).
void EndNotice(OpenDEVICE& d, WPARAM code, UINT id) {
  if (!d.notify) return;
  Notify(d.notify, code, id);
  // Cleared so that one play cannot post twice: MciIdle looks at the entry again on each pass.
  d.notify = nullptr;
}

uint32_t OpenCommand(DWORD flags, MciPARMS& parms) {
  if (!(flags & MCI_OPEN_TYPE)) return MCIERR_INVALID_DEVICE_NAME;
  auto type = DeviceTypes().find(AsciiLower(parms.deviceType));
  if (type == DeviceTypes().end() || !type->second) return MCIERR_INVALID_DEVICE_NAME;
  // Takes the lowest free id: with 1, 2 and 4 open the next is 3. The id of a closed device is
  // therefore given out again, and a caller must not go on using it.
  UINT id = 1;
  while (id <= kLastDeviceId && OpenDevices().count(id)) ++id;
  if (id > kLastDeviceId) return MCIERR_OUT_OF_MEMORY;
  std::unique_ptr<MciDEVICE> device = type->second();
  if (!device) return MCIERR_INVALID_DEVICE_NAME;
  // The entry is made only after Open succeeds, so a failed open uses up no id and the device is
  // destroyed on return.
  if (const uint32_t error = device->Open(flags, parms)) return error;
  parms.deviceId = id;
  OpenDevices()[id].device = std::move(device);
  return 0;
}

// Waits for the end of a play sent with MCI_WAIT; the headless clock moves on while it sleeps.
void WaitForEnd(MciDEVICE& device) {
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms.
  while (!device.PlayEnded() && DWORD(GetTickCount() - start) < kWaitLimitMs) {
    // The caller is held here and cannot reach MciIdle, so the device is stepped from this loop;
    // one that moves only in Idle would otherwise never end.
    device.Idle();
    Sleep(10);
  }
}

uint32_t DeviceCommand(UINT id, OpenDEVICE& d, UINT message, DWORD flags, MciPARMS& parms) {
  MciDEVICE& device = *d.device;
  switch (message) {
    case MCI_PLAY: {
      // Done for every new play, even one that asks for no notice or then fails to start.
      EndNotice(d, MCI_NOTIFY_SUPERSEDED, id);
      if (const uint32_t error = device.Play(flags, parms)) return error;
      if (flags & MCI_WAIT) WaitForEnd(device);
      if (flags & MCI_NOTIFY) {
        // A play that is already over, as after MCI_WAIT, is reported at once. Otherwise the
        // window is kept for MciIdle to find the end.
        if (device.PlayEnded()) Notify(parms.callback, MCI_NOTIFY_SUCCESSFUL, id);
        else d.notify = parms.callback;
      }
      return 0;
    }
    case MCI_STOP:
      // The notice is closed before the device is touched, so MciIdle cannot later report this
      // stop as a play that ran to its end.
      EndNotice(d, MCI_NOTIFY_ABORTED, id);
      return device.Stop();
    case MCI_SEEK:
      EndNotice(d, MCI_NOTIFY_ABORTED, id);
      return device.Seek(flags, parms);
    // Pausing and resuming leave a waiting notice in place, since the same play may still reach
    // its end.
    case MCI_PAUSE: return device.Pause();
    case MCI_RESUME: return device.Resume();
    case MCI_SET: return device.Set(flags, parms);
    case MCI_STATUS: return device.Status(flags, parms);
    case MCI_CUE: return device.Cue(flags, parms);
    case MCI_WHERE: return device.Where(flags, parms);
    case MCI_PUT: return device.Put(flags, parms);
    case MCI_UPDATE: return device.Update(flags, parms);
    case MCI_WINDOW: return device.Window(flags, parms);
    case MCI_REALIZE: return device.Realize(flags);
    case MCI_SETVIDEO: return device.SetVideo(flags, parms);
    default: return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

struct ErrorTEXT {
  uint32_t error;
  const char* text;
};

// A new error number needs a row here, or mciGetErrorString falls back to the numbered text and
// answers FALSE.
constexpr ErrorTEXT kErrorTexts[] = {
    {MCIERR_INVALID_DEVICE_ID, "Invalid device ID. Use the ID given to the device when the device was opened."},
    {MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command."},
    {MCIERR_HARDWARE, "There is a problem with your media device. Make sure it is working correctly or contact the device manufacturer."},
    {MCIERR_INVALID_DEVICE_NAME, "The specified device is not open or is not recognized by MCI."},
    {MCIERR_OUT_OF_MEMORY, "There is not enough memory available for this task."},
    {MCIERR_UNSUPPORTED_FUNCTION, "The MCI device the system is using does not support the specified command."},
    {MCIERR_FILE_NOT_FOUND, "Cannot find the specified file. Make sure the path and filename are correct."},
    {MCIERR_DEVICE_NOT_READY, "The device is not ready."},
    {MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command."},
    {MCIERR_BAD_TIME_FORMAT, "The specified value for the time format is invalid."},
    {MCIERR_INVALID_FILE, "The specified file cannot be played on the specified MCI device. The file may be corrupt, or not in the correct format."},
    {MCIERR_NULL_PARAMETER_BLOCK, "A null parameter block was passed to MCI."},
    {MCIERR_FILENAME_REQUIRED, "A valid filename is required."},
    {MCIERR_DEVICE_NOT_INSTALLED, "The specified device is not installed on the system."},
    {MCIERR_WAVE_OUTPUTSUNSUITABLE, "No wave output device that can play files in the current format is installed."},
    {MCIERR_SEQ_NOMIDIPRESENT, "The system has no installed MIDI devices."},
};

}  // namespace

void MciRegisterDeviceType(const std::string& type, MciDeviceMAKER maker) {
  // Replaces an earlier maker of the same name. Devices already open are not affected, as makers
  // are looked up only when opening.
  if (maker) DeviceTypes()[AsciiLower(type)] = maker;
  else DeviceTypes().erase(AsciiLower(type));
}

uint32_t mciSendCommand(UINT deviceId, UINT message, DWORD flags, MciPARMS* parms) {
  if (!parms) return MCIERR_NULL_PARAMETER_BLOCK;
  // Opening comes before the id lookup, as there is no device yet; deviceId is ignored.
  if (message == MCI_OPEN) return OpenCommand(flags, *parms);
  auto it = OpenDevices().find(deviceId);
  if (it == OpenDevices().end()) return MCIERR_INVALID_DEVICE_ID;
  // A test ends here, before a notice is closed or a command reaches the device. Takes gets the
  // flags without the test bit.
  if (flags & MCI_TEST) return it->second.device->Takes(message, flags & ~MCI_TEST) ? 0u : uint32_t(MCIERR_UNSUPPORTED_FUNCTION);
  if (message == MCI_CLOSE) {
    EndNotice(it->second, MCI_NOTIFY_ABORTED, deviceId);
    it->second.device->Stop();
    // Last, because it destroys the device and makes the iterator invalid. The result of Stop is
    // not looked at, so closing an open device answers 0.
    OpenDevices().erase(it);
    return 0;
  }
  return DeviceCommand(deviceId, it->second, message, flags, *parms);
}

BOOL mciGetErrorString(uint32_t error, char* text, UINT size) {
  if (!text || size == 0) return FALSE;
  for (const ErrorTEXT& e : kErrorTexts) {
    if (e.error != error) continue;
    // Cuts the text to fit and ends it with a zero: with a size of 8, "The device is not ready."
    // becomes "The dev".
    std::snprintf(text, size, "%s", e.text);
    return TRUE;
  }
  // The buffer is filled for an unknown number too, so a caller that ignores the result still has
  // text to show.
  std::snprintf(text, size, "Unknown media error %u.", unsigned(error));
  return FALSE;
}

void MciIdle() {
  for (auto& [id, d] : OpenDevices()) {
    // Stepped before the question below, so an end reached in this step is reported on the same
    // pass. The notice is posted, not sent, so its window cannot close the device from inside this
    // loop.
    d.device->Idle();
    if (d.notify && d.device->PlayEnded()) EndNotice(d, MCI_NOTIFY_SUCCESSFUL, id);
  }
}

int MciOpenCount() { return int(OpenDevices().size()); }

}  // namespace platform
