// The "cdaudio" device on a disc in a drive (platform/mci/cd_drive.h): the sectors of a play
// are read as it goes into a looping buffer of the one mixer, a few seconds ahead of what is
// heard, so that a play of a whole disc starts at once.

#include <algorithm>
#include <vector>

#include "platform/audio.h"
#include "platform/mci/cd_drive.h"
#include "platform/mci/mci_cddrive.h"

namespace platform {

namespace {

// Two seconds of sound in the ring; refilled on every idle step.
constexpr int kRingSectors = 2 * kCdSectorsPerSecond;

class CdDriveDEVICE final : public MciDEVICE {
 public:
  explicit CdDriveDEVICE(std::unique_ptr<CdDISC> disc) : disc_(std::move(disc)) {}
  ~CdDriveDEVICE() override { DestroyAudioBuffer(ring_); }

  uint32_t Open(DWORD, MciPARMS&) override {
    tracks_ = disc_->TrackCount();
    if (tracks_ < 1) return MCIERR_DEVICE_NOT_READY;
    ring_ = CreateAudioBuffer(AudioFORMAT{2, 44100}, uint32_t(kRingSectors * kCdSectorBytes));
    return ring_ ? 0u : uint32_t(MCIERR_OUT_OF_MEMORY);
  }

  uint32_t Play(DWORD flags, const MciPARMS& parms) override {
    int64_t from = position_, to = DiscEnd();
    if (flags & MCI_FROM) {
      if (!SectorOf(parms.from, &from)) return MCIERR_OUTOFRANGE;
    }
    if (flags & MCI_TO) {
      // A play to the track after the disc's last ends at the end of the disc.
      if (int(MciTmsfTrack(parms.to)) == tracks_ + 1 && (parms.to >> 8) == 0) to = DiscEnd();
      else if (!SectorOf(parms.to, &to)) return MCIERR_OUTOFRANGE;
    }
    if (to < from) return MCIERR_OUTOFRANGE;
    ring_->Stop();
    ring_->SetCurrentPosition(0);
    start_ = from;
    end_ = to;
    queued_ = 0;
    Refill();
    position_ = from;
    running_ = true;
    paused_ = false;
    ended_ = from == to;
    if (!ended_) ring_->Play();
    return 0;
  }
  uint32_t Stop() override {
    if (running_) position_ = Current();
    ring_->Stop();
    running_ = paused_ = false;
    return 0;
  }
  uint32_t Pause() override {
    if (running_ && !paused_) {
      ring_->Stop();
      paused_ = true;
    }
    return 0;
  }
  uint32_t Resume() override {
    if (running_ && paused_) {
      paused_ = false;
      if (!ended_) ring_->Play();
    }
    return 0;
  }
  uint32_t Seek(DWORD flags, const MciPARMS& parms) override {
    int64_t to = 0;
    if (flags & MCI_SEEK_TO_START) to = disc_->TrackStart(1);
    else if (flags & MCI_SEEK_TO_END) to = DiscEnd();
    else if (!SectorOf(parms.to, &to)) return MCIERR_OUTOFRANGE;
    Stop();
    position_ = to;
    return 0;
  }
  uint32_t Set(DWORD flags, const MciPARMS& parms) override {
    if ((flags & MCI_SET_TIME_FORMAT) && parms.timeFormat != MCI_FORMAT_TMSF && parms.timeFormat != MCI_FORMAT_MILLISECONDS)
      return MCIERR_BAD_TIME_FORMAT;
    return 0;
  }
  uint32_t Status(DWORD flags, MciPARMS& parms) override {
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_UNSUPPORTED_FUNCTION;
    switch (parms.item) {
      case MCI_STATUS_NUMBER_OF_TRACKS: parms.returned = uintptr_t(tracks_); return 0;
      case MCI_STATUS_POSITION: parms.returned = TmsfOf(running_ ? Current() : position_); return 0;
      case MCI_STATUS_LENGTH: {
        // The disc's length as minutes, seconds and frames.
        const int64_t n = DiscEnd() - disc_->TrackStart(1);
        parms.returned = uintptr_t(MsfOf(n));
        return 0;
      }
      case MCI_STATUS_MODE:
        parms.returned = paused_ ? MCI_MODE_PAUSE : running_ && !ended_ ? MCI_MODE_PLAY : MCI_MODE_STOP;
        return 0;
      default: return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }
  bool PlayEnded() override { return running_ && ended_ && !paused_; }

  void Idle() override {
    if (!running_ || paused_ || ended_) return;
    if (Played() >= end_ - start_) {
      ring_->Stop();
      ended_ = true;
      position_ = end_;
      return;
    }
    Refill();
  }

 private:
  int64_t DiscEnd() { return disc_->TrackStart(tracks_) + disc_->TrackSectors(tracks_); }

  // A position in the tracks/minutes/seconds/frames format as a sector of the disc.
  bool SectorOf(DWORD tmsf, int64_t* sector) {
    const int track = int(MciTmsfTrack(tmsf));
    if (track < 1 || track > tracks_) return false;
    const int64_t offset = (int64_t((tmsf >> 8) & 0xFF) * 60 + ((tmsf >> 16) & 0xFF)) * kCdSectorsPerSecond + (tmsf >> 24);
    if (offset > disc_->TrackSectors(track)) return false;
    *sector = disc_->TrackStart(track) + offset;
    return true;
  }
  static DWORD MsfOf(int64_t sectors) {
    const int64_t seconds = sectors / kCdSectorsPerSecond;
    return DWORD(seconds / 60 & 0xFF) | DWORD(seconds % 60) << 8 | DWORD(sectors % kCdSectorsPerSecond) << 16;
  }
  DWORD TmsfOf(int64_t sector) {
    int track = 1;
    for (int t = 1; t <= tracks_; ++t)
      if (disc_->TrackStart(t) <= sector) track = t;
    const int64_t offset = std::max<int64_t>(0, sector - disc_->TrackStart(track));
    const DWORD msf = MsfOf(offset);
    return MciMakeTmsf(DWORD(track), msf & 0xFF, (msf >> 8) & 0xFF, (msf >> 16) & 0xFF);
  }

  // Sectors heard since the play started.
  int64_t Played() const { return int64_t(ring_->PlayedBytes() / kCdSectorBytes); }
  int64_t Current() const { return std::min(end_, start_ + Played()); }

  // Tops the ring up to its size ahead of what is heard: the play's sectors, then silence.
  void Refill() {
    std::vector<int16_t> sector(size_t(kCdFramesPerSector) * 2);
    const int64_t heard = Played();
    while (queued_ - heard < kRingSectors) {
      const int64_t at = start_ + queued_;
      if (at >= end_ || !disc_->ReadAudio(at, 1, sector.data())) std::fill(sector.begin(), sector.end(), int16_t(0));
      ring_->Write(uint32_t((queued_ % kRingSectors) * kCdSectorBytes), sector.data(), uint32_t(kCdSectorBytes));
      ++queued_;
    }
  }

  std::unique_ptr<CdDISC> disc_;
  int tracks_ = 0;
  AudioBUFFER* ring_ = nullptr;
  int64_t start_ = 0, end_ = 0;  // the play's sectors
  int64_t queued_ = 0;           // sectors of the play written into the ring
  int64_t position_ = 0;
  bool running_ = false, paused_ = false, ended_ = false;
};

}  // namespace

std::unique_ptr<MciDEVICE> MakeCdDriveDevice(std::unique_ptr<CdDISC> disc) {
  return std::make_unique<CdDriveDEVICE>(std::move(disc));
}

}  // namespace platform
