// The sound device types: "waveaudio" (any sound file FFmpeg decodes), "sequencer" (MIDI
// through FluidSynth) and "cdaudio".

#include <cstdlib>

#include "platform/mci/clip_device.h"
#include "platform/mci/mci_devices.h"

namespace platform {

namespace {

class WaveAudioDEVICE final : public ClipDEVICE {
 public:
  uint32_t Open(DWORD flags, MciPARMS& parms) override {
    if (!(flags & MCI_OPEN_ELEMENT) || parms.element.empty()) return MCIERR_FILENAME_REQUIRED;
    PcmSOUND pcm;
    if (const uint32_t error = DecodeSoundFile(parms.element, &pcm)) return error;
    return LoadClip(std::move(pcm));
  }
};

// A machine without a drive: opening fails as it does there.
class NoCdAudioDEVICE final : public ClipDEVICE {
 public:
  uint32_t Open(DWORD, MciPARMS&) override { return MCIERR_DEVICE_NOT_INSTALLED; }
};

}  // namespace

std::unique_ptr<MciDEVICE> MakeWaveAudioDevice() { return std::make_unique<WaveAudioDEVICE>(); }
std::unique_ptr<MciDEVICE> MakeCdAudioDevice() { return std::make_unique<NoCdAudioDEVICE>(); }

}  // namespace platform
