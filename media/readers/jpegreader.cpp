// JPEG pictures through libjpeg-turbo, read from memory: colour pictures arrive as blue, green,
// red rows, grey ones as indices into a grey ramp, CMYK and YCCK ones in the fourth band form
// (Adobe's inverted inks turned back so that 0 is no ink).

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "media/rasterreader.h"

namespace {

constexpr uint8_t kJpegStart[3] = {0xFF, 0xD8, 0xFF};

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// entry that called into the library. No object with a destructor lives across those calls.
struct JumpERROR {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JumpERROR*>(info->err)->jump, 1); }
void NoMessage(j_common_ptr) {}

class JpegREADER final : public RasterREADER {
 public:
  JpegREADER() {
    info_.err = jpeg_std_error(&error_.manager);
    error_.manager.error_exit = ErrorExit;
    error_.manager.output_message = NoMessage;
    jpeg_create_decompress(&info_);
    info_.mem->max_memory_to_use = kMaxPictureBytes;
  }
  ~JpegREADER() override { jpeg_destroy_decompress(&info_); }

  int32_t Open(std::span<const uint8_t> file) override {
    if (file.size() < 4 || std::memcmp(file.data(), kJpegStart, 3)) return kReaderNotMine;
    // The decompressor is kept between files: a header read before (GetPictureInfo opens and
    // ends without decoding) must be dropped, or the next header read is refused as out of turn.
    jpeg_abort_decompress(&info_);
    started_ = false;
    if (setjmp(error_.jump)) {
      jpeg_abort_decompress(&info_);
      return kReaderDamaged;
    }
    jpeg_mem_src(&info_, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info_, TRUE);
    BandFormat f = BandFormat::Rgb;
    switch (info_.jpeg_color_space) {
      case JCS_GRAYSCALE: info_.out_color_space = JCS_GRAYSCALE; f = BandFormat::Colours256; break;
      case JCS_CMYK:
      case JCS_YCCK: info_.out_color_space = JCS_CMYK; f = BandFormat::Cmyk; break;
      default: info_.out_color_space = JCS_EXT_BGR;
    }
    inverted_ = f == BandFormat::Cmyk && info_.saw_Adobe_marker;
    if (info_.density_unit == 1) {
      xInfo = info_.X_density;
      yInfo = info_.Y_density;
    }
    if (int32_t e = SetGeometry(info_.image_width, info_.image_height, f); e) {
      jpeg_abort_decompress(&info_);
      return e;
    }
    if (f == BandFormat::Colours256)
      for (int i = 0; i < 256; ++i) std::memset(palette + i * 4, i, 3);
    started_ = false;
    return kReaderOk;
  }

  int32_t BeginDecode() override {
    if (setjmp(error_.jump)) {
      jpeg_abort_decompress(&info_);
      return result = kReaderDamaged;
    }
    jpeg_start_decompress(&info_);
    started_ = true;
    return kReaderOk;
  }

  int32_t NextBand(BandRECT* band) override {
    if (!started_) return 0;
    const int32_t top = int32_t(info_.output_scanline);
    const int32_t rows = RowsPerBand(height - top);
    if (rows <= 0) return 0;
    if (setjmp(error_.jump)) {
      jpeg_abort_decompress(&info_);
      started_ = false;
      result = kReaderDamaged;
      return 0;
    }
    int32_t done = 0;
    while (done < rows) {
      JSAMPROW row = bandBuffer + size_t(done) * rowBytes;
      if (jpeg_read_scanlines(&info_, &row, 1) != 1) break;
      ++done;
    }
    if (inverted_)
      for (size_t i = 0; i < size_t(done) * rowBytes; ++i) bandBuffer[i] = uint8_t(255 - bandBuffer[i]);
    if (done == 0) return 0;
    *band = {0, top, width - 1, top + done - 1};
    return done;
  }

  void End() override {
    jpeg_abort_decompress(&info_);
    started_ = false;
  }

 private:
  jpeg_decompress_struct info_{};
  JumpERROR error_{};
  bool inverted_ = false;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<RasterREADER> MakeJpegReader() { return std::make_unique<JpegREADER>(); }
