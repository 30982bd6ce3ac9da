// The "sequencer" device: a MIDI file (or the MIDI inside an RMI file) rendered whole by
// FluidSynth with the General MIDI soundfont Debian installs, then played as a clip.

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/mci/clip_device.h"
#include "platform/mci/mci_devices.h"
#include "platform/mci/midi_file.h"

namespace platform {

namespace {

constexpr int kSynthRate = 44100;
constexpr int kRenderBlock = 1024;
// The notes still sounding when the last event has passed fade within this.
constexpr uint32_t kReleaseTailMs = 0;

// fluid-soundfont-gm, then timgm6mb-soundfont, through the names Debian gives them.
constexpr const char* kSoundFonts[] = {
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

// One synthesizer with the soundfont loaded, kept for the process: loading it takes long.
struct SYNTH {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  bool loaded = false;
};

SYNTH* Synth() {
  static SYNTH s = [] {
    SYNTH made;
    fluid_set_log_function(FLUID_PANIC, nullptr, nullptr);
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    made.settings = new_fluid_settings();
    fluid_settings_setnum(made.settings, "synth.sample-rate", kSynthRate);
    fluid_settings_setint(made.settings, "synth.reverb.active", 0);
    fluid_settings_setint(made.settings, "synth.chorus.active", 0);
    fluid_settings_setstr(made.settings, "player.timing-source", "sample");
    fluid_settings_setint(made.settings, "synth.lock-memory", 0);
    made.synth = new_fluid_synth(made.settings);
    for (const char* font : kSoundFonts) {
      FILE* f = std::fopen(font, "rb");
      if (!f) continue;
      std::fclose(f);
      if (made.synth && fluid_synth_sfload(made.synth, font, 1) != FLUID_FAILED) {
        made.loaded = true;
        break;
      }
    }
    return made;
  }();
  return &s;
}

class SequencerDEVICE final : public ClipDEVICE {
 public:
  uint32_t Open(DWORD flags, MciPARMS& parms) override {
    if (!(flags & MCI_OPEN_ELEMENT) || parms.element.empty()) return MCIERR_FILENAME_REQUIRED;
    std::vector<uint8_t> smf;
    if (const uint32_t error = ReadMidiFile(parms.element, &smf)) return error;
    MidiTIMING timing;
    if (!ReadMidiTiming(smf.data(), smf.size(), &timing)) return MCIERR_INVALID_FILE;
    SYNTH* s = Synth();
    if (!s->loaded) return MCIERR_SEQ_NOMIDIPRESENT;
    PcmSOUND pcm;
    pcm.channels = 2;
    pcm.sampleRate = kSynthRate;
    if (const uint32_t error = Render(*s, smf, timing.lengthMs + kReleaseTailMs, &pcm)) return error;
    return LoadClip(std::move(pcm));
  }

 private:
  // Renders exactly the file's length, so the clip's length is the one its tempo map gives.
  static uint32_t Render(SYNTH& s, const std::vector<uint8_t>& smf, uint64_t lengthMs, PcmSOUND* pcm) {
    fluid_synth_system_reset(s.synth);
    fluid_player_t* player = new_fluid_player(s.synth);
    if (!player) return MCIERR_OUT_OF_MEMORY;
    if (fluid_player_add_mem(player, smf.data(), smf.size()) != FLUID_OK || fluid_player_play(player) != FLUID_OK) {
      delete_fluid_player(player);
      return MCIERR_INVALID_FILE;
    }
    // A clip holds at most 1 GiB: about 100 minutes at this rate.
    const uint64_t frames = std::min<uint64_t>(lengthMs, uint64_t(1) << 40) * kSynthRate / 1000;
    if (frames * 4 > (1u << 30)) {
      delete_fluid_player(player);
      return MCIERR_OUT_OF_MEMORY;
    }
    pcm->samples.assign(size_t(frames) * 2, 0);
    for (uint64_t done = 0; done < frames;) {
      const int n = int(std::min<uint64_t>(kRenderBlock, frames - done));
      int16_t* out = pcm->samples.data() + done * 2;
      fluid_synth_write_s16(s.synth, n, out, 0, 2, out, 1, 2);
      done += uint64_t(n);
    }
    fluid_player_stop(player);
    delete_fluid_player(player);
    fluid_synth_system_reset(s.synth);
    return 0;
  }
};

}  // namespace

std::unique_ptr<MciDEVICE> MakeSequencerDevice() { return std::make_unique<SequencerDEVICE>(); }

}  // namespace platform
