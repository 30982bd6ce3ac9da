#include "platform/mci/picture_convert.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// A few threads that share out numbered pieces of one task with the caller, which waits for
// the pieces, not for the threads: a worker that wakes late, on a busy machine, finds nothing
// left and goes back to sleep. A movie picture is converted in well under a millisecond, far
// too short to start threads for each one.
class BandPOOL {
 public:
  static BandPOOL& Get() {
    static BandPOOL pool;
    return pool;
  }

  // Runs task(0) ... task(count - 1) on the workers and the calling thread; returns when every
  // piece is done.
  void Run(int count, const std::function<void(int)>& task) {
    if (count <= 1 || threads_.empty()) {
      for (int i = 0; i < count; ++i) task(i);
      return;
    }
    std::lock_guard<std::mutex> one(runLock_);  // one task at a time
    std::unique_lock<std::mutex> lock(m_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    done_ = 0;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    lock.lock();
    Work(lock);
    finished_.wait(lock, [&] { return done_ == count_; });
    task_ = nullptr;
  }

 private:
  BandPOOL() {
    // The caller converts too: four threads in all, fewer on a small machine.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = std::min(3u, cores - 1);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Loop(); });
  }
  ~BandPOOL() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Takes pieces while any are left; `lock` holds m_ on entry and on return.
  void Work(std::unique_lock<std::mutex>& lock) {
    while (task_ && next_ < count_) {
      const int piece = next_++;
      const std::function<void(int)>& task = *task_;
      lock.unlock();
      task(piece);
      lock.lock();
      if (++done_ == count_) finished_.notify_one();
    }
  }

  void Loop() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      Work(lock);
    }
  }

  std::mutex runLock_, m_;
  std::condition_variable wake_, finished_;
  // Guarded by m_.
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0, next_ = 0, done_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Pictures smaller than this are converted in one piece on the calling thread.
constexpr int kBandedPixels = 1 << 16;
// Bands are at least this many rows, so that each piece is worth handing out.
constexpr int kMinBandRows = 16;
// Pieces per thread: more than one evens out threads that start late.
constexpr int kBandsPerThread = 2;
constexpr int kThreads = 4;

void ClearFourthBytes(Pixel32* __restrict row, int n) {
  for (int x = 0; x < n; ++x) row[x] &= 0x00FFFFFFu;
}

}  // namespace

PictureCONVERTER::~PictureCONVERTER() { Free(); }

void PictureCONVERTER::Free() {
  for (BAND& b : bands_) sws_freeContext(b.sws);
  bands_.clear();
  format_ = -1;
}

bool PictureCONVERTER::Prepare(const AVFrame& frame) {
  if (!bands_.empty() && frame.width == width_ && frame.height == height_ && frame.format == format_) return true;
  Free();
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
  if (!desc || frame.width <= 0 || frame.height <= 0) return false;
  width_ = frame.width;
  height_ = frame.height;
  chromaShift_ = desc->log2_chroma_h;
  // A palette or a bit stream is no set of planes that a band can start inside.
  const bool bandable = !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL));
  int bands = 1;
  if (bandable && int64_t(width_) * height_ >= kBandedPixels)
    bands = std::clamp(height_ / kMinBandRows, 1, kThreads * kBandsPerThread);
  // Band starts on a chroma row, and on an even row: the converters take two rows at a time.
  const int align = std::max(2, 1 << chromaShift_);
  const int rows = (height_ + bands - 1) / bands;
  const int step = (rows + align - 1) / align * align;
  for (int y = 0; y < height_; y += step) {
    BAND b;
    b.y = y;
    b.height = std::min(step, height_ - y);
    b.sws = sws_getContext(width_, b.height, AVPixelFormat(frame.format), width_, b.height, AV_PIX_FMT_BGRA,
                           SWS_BILINEAR, nullptr, nullptr, nullptr);
    bands_.push_back(b);
    if (!b.sws) {
      Free();
      return false;
    }
  }
  format_ = frame.format;
  return true;
}

bool PictureCONVERTER::Convert(const AVFrame& frame, Pixel32* rows, ptrdiff_t stride) {
  if (!rows || !Prepare(frame)) return false;
  auto convertBand = [&](int i) {
    const BAND& b = bands_[size_t(i)];
    const uint8_t* src[4] = {};
    int srcLines[4] = {};
    for (int p = 0; p < 4 && frame.data[p]; ++p) {
      const int shift = (p == 1 || p == 2) ? chromaShift_ : 0;
      src[p] = frame.data[p] + ptrdiff_t(b.y >> shift) * frame.linesize[p];
      srcLines[p] = frame.linesize[p];
    }
    Pixel32* top = rows + ptrdiff_t(b.y) * stride;
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(top), nullptr, nullptr, nullptr};
    const int dstLines[4] = {int(stride * ptrdiff_t(sizeof(Pixel32))), 0, 0, 0};
    sws_scale(b.sws, src, srcLines, 0, b.height, dst, dstLines);
    // libswscale fills the fourth byte with an opaque alpha; the platform's pixels keep it 0.
    for (int y = 0; y < b.height; ++y) ClearFourthBytes(top + ptrdiff_t(y) * stride, width_);
  };
  BandPOOL::Get().Run(int(bands_.size()), convertBand);
  return true;
}

}  // namespace platform
