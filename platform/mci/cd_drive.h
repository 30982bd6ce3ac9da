#pragma once
// A CD in a drive, as the "cdaudio" device plays it: its tracks by their sectors, and the
// sound of its audio sectors (44.1 kHz 16-bit stereo, 588 frames a sector). The drive of the
// machine is read through libcdio; a test may put a disc of its own in its place.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

constexpr int kCdFramesPerSector = 588;
constexpr int kCdSectorBytes = kCdFramesPerSector * 4;
constexpr int kCdSectorsPerSecond = 75;

class CdDISC {
 public:
  virtual ~CdDISC() = default;
  // Tracks count from 1.
  virtual int TrackCount() = 0;
  virtual bool IsAudioTrack(int track) = 0;
  // The track's first sector and its number of sectors, from the disc's start.
  virtual int64_t TrackStart(int track) = 0;
  virtual int64_t TrackSectors(int track) = 0;
  // Reads `count` sectors from `sector` into `pcm` (interleaved stereo); false on a read error.
  virtual bool ReadAudio(int64_t sector, int count, int16_t* pcm) = 0;
};

// The disc in the machine's CD drive, or null when there is no drive or no disc with an audio
// track in it.
std::unique_ptr<CdDISC> OpenCdDrive();

// Replaces the drive (null: the machine's again); for tests.
void SetCdDriveOpener(std::function<std::unique_ptr<CdDISC>()> opener);
std::unique_ptr<CdDISC> OpenCdDisc();

}  // namespace platform
