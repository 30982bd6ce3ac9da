#include "platform/mci/picture_convert.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

#include "platform/mci/yuv_rows.h"

namespace platform {

namespace {

// A band's pixels stay in the cache between libswscale writing them and their fourth bytes
// being cleared: about this many bytes of them.
constexpr int kBandBytes = 96 * 1024;

void ClearFourthBytesPlain(Pixel32* __restrict row, int n) {
  for (int x = 0; x < n; ++x) row[x] &= 0x00FFFFFFu;
}

#if defined(__x86_64__)
// The same loop for processors with AVX2, chosen at run time (an ifunc resolver, as
// target_clones makes, runs before the thread sanitizer's runtime is up).
__attribute__((target("avx2"))) void ClearFourthBytesAvx2(Pixel32* __restrict row, int n) {
  for (int x = 0; x < n; ++x) row[x] &= 0x00FFFFFFu;
}
#endif

using ClearFN = void (*)(Pixel32*, int);

ClearFN ClearFourthBytes() {
#if defined(__x86_64__)
  static const ClearFN chosen = __builtin_cpu_supports("avx2") ? ClearFourthBytesAvx2 : ClearFourthBytesPlain;
  return chosen;
#else
  return ClearFourthBytesPlain;
#endif
}

// The planar formats our own converter takes: whether chroma rows are halved, and the range
// libswscale gives the format (it goes by the format alone, not by the frame's range field).
bool OwnFormat(int format, int* chromaRowShift, bool* fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUV420P: *chromaRowShift = 1; *fullRange = false; return true;
    case AV_PIX_FMT_YUVJ420P: *chromaRowShift = 1; *fullRange = true; return true;
    case AV_PIX_FMT_YUV422P: *chromaRowShift = 0; *fullRange = false; return true;
    case AV_PIX_FMT_YUVJ422P: *chromaRowShift = 0; *fullRange = true; return true;
    default: return false;
  }
}

}  // namespace

bool PictureCONVERTER::KeepsToWidth(int format) {
  int shift = 0;
  bool full = false;
  return OwnFormat(format, &shift, &full);
}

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
  // Bands start on a chroma row, and on an even row: the converters take two rows at a time.
  const int align = std::max(2, 1 << chromaShift_);
  int step = height_;
  if (bandable) {
    const int rows = std::max(1, kBandBytes / (width_ * 4));
    step = std::max(align, rows / align * align);
  }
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
  if (!rows) return false;
  YuvPLANES planes;
  if (OwnFormat(frame.format, &planes.chromaRowShift, &planes.fullRange)) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.data[0] || !frame.data[1] || !frame.data[2]) return false;
    planes.y = frame.data[0];
    planes.u = frame.data[1];
    planes.v = frame.data[2];
    planes.yStride = frame.linesize[0];
    planes.uStride = frame.linesize[1];
    planes.vStride = frame.linesize[2];
    planes.width = frame.width;
    planes.height = frame.height;
    ConvertYuvPlanes(planes, rows, stride);
    return true;
  }
  if (!Prepare(frame)) return false;
  for (const BAND& b : bands_) {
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
    const ClearFN clear = ClearFourthBytes();
    for (int y = 0; y < b.height; ++y) clear(top + ptrdiff_t(y) * stride, width_);
  }
  return true;
}

}  // namespace platform
