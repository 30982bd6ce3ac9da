/*
 * Reads audio CDs through libcdio behind the CdDISC interface. OpenCdDisc calls the replacement
 * opener when one is set and OpenCdDrive otherwise, which hands back a disc only after finding an
 * audio track on it. Track numbers given by callers are checked by Valid and shifted to the disc's
 * own numbering by Native before libcdio sees them.
 */
#include "platform/mci/cd_drive.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <mutex>
#include <utility>

namespace platform {

namespace {

class LibcdioDISC final : public CdDISC {
 public:
  // Takes over the handle, which the destructor destroys. A failed count leaves count_ at 0, so
  // Valid refuses every track.
  explicit LibcdioDISC(CdIo_t* cdio) : cdio_(cdio) {
    const track_t first = cdio_get_first_track_num(cdio_);
    const track_t count = cdio_get_num_tracks(cdio_);
    first_ = first == CDIO_INVALID_TRACK ? 1 : first;
    count_ = count == CDIO_INVALID_TRACK ? 0 : count;
  }
  ~LibcdioDISC() override { cdio_destroy(cdio_); }

  int TrackCount() override { return count_; }
  bool IsAudioTrack(int track) override {
    return Valid(track) && cdio_get_track_format(cdio_, Native(track)) == TRACK_FORMAT_AUDIO;
  }
  int64_t TrackStart(int track) override {
    if (!Valid(track)) return 0;
    const lsn_t lsn = cdio_get_track_lsn(cdio_, Native(track));
    return lsn == CDIO_INVALID_LSN ? 0 : lsn;
  }
  int64_t TrackSectors(int track) override {
    if (!Valid(track)) return 0;
    const lsn_t first = cdio_get_track_lsn(cdio_, Native(track));
    const lsn_t last = cdio_get_track_last_lsn(cdio_, Native(track));
    // Both ends belong to the track, hence the + 1: sectors 150 to 299 make 150.
    return first == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < first ? 0 : int64_t(last) - first + 1;
  }
  bool ReadAudio(int64_t sector, int count, int16_t* pcm) override {
    return cdio_read_audio_sectors(cdio_, pcm, lsn_t(sector), uint32_t(count)) == DRIVER_OP_SUCCESS;
  }

 private:
  bool Valid(int track) const { return track >= 1 && track <= count_; }
  // On a disc whose first track is 5, track 1 becomes 5 and track 3 becomes 7.
  track_t Native(int track) const { return track_t(first_ + track - 1); }

  CdIo_t* cdio_;
  int first_ = 1, count_ = 0;
};

std::mutex g_openerLock;
std::function<std::unique_ptr<CdDISC>()> g_opener;

}  // namespace

std::unique_ptr<CdDISC> OpenCdDrive() {
  // No message of libcdio's on stderr for a machine without a drive.
  cdio_loglevel_default = CDIO_LOG_ERROR;
  CdIo_t* cdio = cdio_open(nullptr, DRIVER_DEVICE);
  if (!cdio) return nullptr;
  // The disc owns the handle from here, so the null return below releases it too.
  auto disc = std::make_unique<LibcdioDISC>(cdio);
  for (int t = 1; t <= disc->TrackCount(); ++t)
    if (disc->IsAudioTrack(t)) return disc;
  return nullptr;
}

void SetCdDriveOpener(std::function<std::unique_ptr<CdDISC>()> opener) {
  std::lock_guard<std::mutex> lock(g_openerLock);
  g_opener = std::move(opener);
}

std::unique_ptr<CdDISC> OpenCdDisc() {
  std::function<std::unique_ptr<CdDISC>()> opener;
  {
    // Copied under the lock but called outside it, so an opener may itself call SetCdDriveOpener
    // without a deadlock.
    std::lock_guard<std::mutex> lock(g_openerLock);
    opener = g_opener;
  }
  return opener ? opener() : OpenCdDrive();
}

}  // namespace platform
