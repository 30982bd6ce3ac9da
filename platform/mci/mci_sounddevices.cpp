// The sound device types: "waveaudio" (any sound file FFmpeg decodes), "sequencer" (MIDI
// through FluidSynth) and "cdaudio".

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/asciicase.h"

#include "platform/mci/cd_drive.h"
#include "platform/mci/clip_device.h"
#include "platform/mci/mci_cddrive.h"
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

// CD audio: the disc in the machine's drive (read through libcdio) when there is one with audio
// tracks; else a folder of track files standing in for the disc: "trackNN.*" (NN from 01 to
// 99, any sound file FFmpeg decodes) in the folder $CVPLAYER_CDAUDIO, else "cdaudio" in the
// working folder. Without either, opening fails as on a machine without a drive.
// Positions are in the tracks/minutes/seconds/frames format; a play from track a to track b
// ends at the start of b, and without MCI_TO at the end of the disc.
class CdAudioDEVICE final : public MciDEVICE {
 public:
  ~CdAudioDEVICE() override { DestroyAudioBuffer(clip_); }

  uint32_t Open(DWORD flags, MciPARMS& parms) override {
    if (std::unique_ptr<CdDISC> disc = OpenCdDisc()) {
      drive_ = MakeCdDriveDevice(std::move(disc));
      return drive_->Open(flags, parms);
    }
    const char* env = std::getenv("CVPLAYER_CDAUDIO");
    const std::filesystem::path folder = env && *env ? std::filesystem::path(env) : std::filesystem::path("cdaudio");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return MCIERR_DEVICE_NOT_INSTALLED;
    std::map<int, std::string> tracks;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      int n = 0;
      if (name.size() > 7 && AsciiLower(name.substr(0, 5)) == "track" && std::isdigit((unsigned char)name[5]) &&
          std::isdigit((unsigned char)name[6]) && (name.size() == 7 || name[7] == '.')) {
        n = (name[5] - '0') * 10 + (name[6] - '0');
        if (n >= 1) tracks[n] = entry.path().string();
      }
    }
    // Tracks count from 1 without holes, as on a disc.
    for (int n = 1; tracks.count(n); ++n) files_.push_back(tracks[n]);
    if (files_.empty()) return MCIERR_DEVICE_NOT_READY;
    return 0;
  }

  uint32_t Play(DWORD flags, const MciPARMS& parms) override {
    if (drive_) return drive_->Play(flags, parms);
    const int count = int(files_.size());
    const int from = (flags & MCI_FROM) ? int(MciTmsfTrack(parms.from)) : position_;
    const int to = (flags & MCI_TO) ? int(MciTmsfTrack(parms.to)) : count + 1;
    if (from < 1 || from > count || to < from || to > count + 1) return MCIERR_OUTOFRANGE;
    PcmSOUND all;
    all.channels = 2;
    all.sampleRate = 44100;
    for (int t = from; t < std::max(to, from + 1) && t <= count; ++t) {
      if (t == to) break;
      PcmSOUND track;
      if (const uint32_t error = DecodeSoundFile(files_[size_t(t - 1)], &track)) return error;
      if (track.channels != 2 || track.sampleRate != 44100) return MCIERR_INVALID_FILE;  // disc audio only
      all.samples.insert(all.samples.end(), track.samples.begin(), track.samples.end());
    }
    if (all.samples.empty()) all.samples.assign(2, 0);
    DestroyAudioBuffer(clip_);
    clip_ = CreateAudioClip(AudioFORMAT{2, 44100}, uint32_t(std::min<size_t>(all.samples.size() * 2, 0xFFFFFFFFu)));
    if (!clip_) return MCIERR_OUT_OF_MEMORY;
    clip_->Write(0, all.samples.data(), uint32_t(all.samples.size() * 2));
    clip_->SetStopPosition(uint32_t(from == to ? 0 : all.samples.size() * 2));
    position_ = from;
    running_ = true;
    paused_ = false;
    clip_->Play();
    return 0;
  }
  uint32_t Stop() override {
    if (drive_) return drive_->Stop();
    if (clip_) clip_->Stop();
    running_ = paused_ = false;
    return 0;
  }
  uint32_t Pause() override {
    if (drive_) return drive_->Pause();
    if (running_ && !paused_ && clip_) {
      clip_->Stop();
      paused_ = true;
    }
    return 0;
  }
  uint32_t Resume() override {
    if (drive_) return drive_->Resume();
    if (running_ && paused_ && clip_) {
      paused_ = false;
      clip_->Play();
    }
    return 0;
  }
  uint32_t Seek(DWORD flags, const MciPARMS& parms) override {
    if (drive_) return drive_->Seek(flags, parms);
    const int count = int(files_.size());
    int track = (flags & MCI_SEEK_TO_START) ? 1 : (flags & MCI_SEEK_TO_END) ? count : int(MciTmsfTrack(parms.to));
    if (track < 1 || track > count) return MCIERR_OUTOFRANGE;
    Stop();
    position_ = track;
    return 0;
  }
  uint32_t Set(DWORD flags, const MciPARMS& parms) override {
    if (drive_) return drive_->Set(flags, parms);
    if ((flags & MCI_SET_TIME_FORMAT) && parms.timeFormat != MCI_FORMAT_TMSF && parms.timeFormat != MCI_FORMAT_MILLISECONDS)
      return MCIERR_BAD_TIME_FORMAT;
    return 0;
  }
  uint32_t Status(DWORD flags, MciPARMS& parms) override {
    if (drive_) return drive_->Status(flags, parms);
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNSUPPORTED_FUNCTION;
    switch (parms.item) {
      case MCI_STATUS_NUMBER_OF_TRACKS: parms.returned = files_.size(); return 0;
      case MCI_STATUS_POSITION: parms.returned = MciMakeTmsf(DWORD(position_), 0, 0, 0); return 0;
      case MCI_STATUS_LENGTH: parms.returned = 0; return 0;
      case MCI_STATUS_MODE:
        parms.returned = paused_ ? MCI_MODE_PAUSE : running_ && !PlayEnded() ? MCI_MODE_PLAY : MCI_MODE_STOP;
        return 0;
      default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }
  bool PlayEnded() override {
    if (drive_) return drive_->PlayEnded();
    return running_ && !paused_ && clip_ && !clip_->IsPlaying();
  }
  void Idle() override {
    if (drive_) drive_->Idle();
  }

 private:
  std::unique_ptr<MciDEVICE> drive_;  // the disc in the drive, when there is one
  std::vector<std::string> files_;    // track n at n - 1
  AudioBUFFER* clip_ = nullptr;
  int position_ = 1;
  bool running_ = false, paused_ = false;
};

}  // namespace

std::unique_ptr<MciDEVICE> MakeWaveAudioDevice() { return std::make_unique<WaveAudioDEVICE>(); }
std::unique_ptr<MciDEVICE> MakeCdAudioDevice() { return std::make_unique<CdAudioDEVICE>(); }

}  // namespace platform
