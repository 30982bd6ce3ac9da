// TIFF pictures through libtiff, read from memory. CMYK pictures of 8-bit contiguous samples
// arrive as the fourth band form; every other kind goes through libtiff's RGBA conversion, band
// by band (its row offset lets a band start anywhere), so strip and tile layouts and every codec
// libtiff knows read alike.

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/rasterreader.h"

namespace {

constexpr uint8_t kTiffLittle[4] = {'I', 'I', 42, 0};
constexpr uint8_t kTiffBig[4] = {'M', 'M', 0, 42};
// Pixels a conversion chunk holds at least (4 bytes each), so small bands cost no extra calls.
constexpr int64_t kChunkPixels = 1 << 18;

struct MemoryFILE {
  std::span<const uint8_t> data;
  toff_t at = 0;
};

tsize_t ReadProc(thandle_t h, tdata_t buffer, tsize_t size) {
  auto* m = static_cast<MemoryFILE*>(h);
  if (size < 0 || m->at >= m->data.size()) return 0;
  const size_t n = std::min<size_t>(size_t(size), m->data.size() - size_t(m->at));
  std::memcpy(buffer, m->data.data() + m->at, n);
  m->at += n;
  return tsize_t(n);
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return -1; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<MemoryFILE*>(h);
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->data.size();
  uint64_t target = base + offset;
  if (whence != SEEK_SET && int64_t(offset) < 0) target = base - uint64_t(-int64_t(offset));
  m->at = target;
  return m->at;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFILE*>(h)->data.size(); }
// The file is already in memory: handing it over as a mapping takes libtiff's mapped read path,
// the one its own tools use (its plain read path refuses some valid tile layouts).
int MapProc(thandle_t h, tdata_t* base, toff_t* size) {
  auto* m = static_cast<MemoryFILE*>(h);
  *base = const_cast<uint8_t*>(m->data.data());
  *size = m->data.size();
  return 1;
}
void UnmapProc(thandle_t, tdata_t, toff_t) {}
// libtiff's messages would go to the terminal; a damaged picture is reported by the result.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffREADER final : public RasterREADER {
 public:
  ~TiffREADER() override { Close(); }

  int32_t Open(std::span<const uint8_t> file) override {
    Close();
    if (file.size() < 8 || (std::memcmp(file.data(), kTiffLittle, 4) && std::memcmp(file.data(), kTiffBig, 4)))
      return kReaderNotMine;
    memory_ = {file, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxPictureBytes);
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, nullptr);
    tiff_ = TIFFClientOpenExt("picture", "r", &memory_, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_) return kReaderDamaged;
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0, samples = 1, bits = 1, config = PLANARCONFIG_CONTIG, inks = INKSET_CMYK;
    TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &config);
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &inks);
    float xr = 0, yr = 0;
    if (TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &xr)) xInfo = int32_t(xr);
    if (TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &yr)) yInfo = int32_t(yr);
    cmyk_ = photometric == PHOTOMETRIC_SEPARATED && samples == 4 && bits == 8 && config == PLANARCONFIG_CONTIG &&
            inks == INKSET_CMYK && !TIFFIsTiled(tiff_);
    if (int32_t e = SetGeometry(w, h, cmyk_ ? BandFormat::Cmyk : BandFormat::Rgb); e) return e;
    if (cmyk_) {
      if (TIFFScanlineSize64(tiff_) != int64_t(w) * 4) return kReaderDamaged;
      return kReaderOk;
    }
    char message[1024];
    if (!TIFFRGBAImageOK(tiff_, message)) return kReaderDamaged;
    return kReaderOk;
  }

  int32_t BeginDecode() override {
    next_ = 0;
    if (cmyk_) return kReaderOk;
    char message[1024];
    if (!TIFFRGBAImageBegin(&image_, tiff_, 0, message)) return result = kReaderDamaged;
    imageOpen_ = true;
    image_.req_orientation = ORIENTATION_TOPLEFT;
    // Tiles and subsampled strips decode only from their own first row: the conversion runs in
    // chunks of whole strips or tile rows, whatever the host's band height.
    uint32_t unit = 0;
    if (TIFFIsTiled(tiff_)) TIFFGetField(tiff_, TIFFTAG_TILELENGTH, &unit);
    else TIFFGetFieldDefaulted(tiff_, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<uint32_t>(unit, 1, uint32_t(height));
    const uint32_t minRows = uint32_t(std::min<int64_t>(height, std::max<int64_t>(1, kChunkPixels / width)));
    chunkRows_ = int32_t(std::max(unit, minRows / unit * unit));
    chunkTop_ = 0;
    chunkRows_ = std::min(chunkRows_, height);
    haveChunk_ = false;
    return kReaderOk;
  }

  int32_t NextBand(BandRECT* band) override {
    const int32_t rows = RowsPerBand(height - next_);
    if (rows <= 0 || !tiff_) return 0;
    if (cmyk_) {
      for (int32_t r = 0; r < rows; ++r)
        if (TIFFReadScanline(tiff_, bandBuffer + size_t(r) * rowBytes, uint32_t(next_ + r), 0) < 0) {
          result = kReaderDamaged;
          return 0;
        }
    } else {
      if (!imageOpen_) return 0;
      for (int32_t r = 0; r < rows; ++r) {
        if ((!haveChunk_ || next_ + r >= chunkTop_ + chunkRows_) && !ReadChunk(next_ + r)) return 0;
        uint8_t* out = bandBuffer + size_t(r) * rowBytes;
        const uint32_t* in = rgba_.data() + size_t(next_ + r - chunkTop_) * width;
        for (int32_t x = 0; x < width; ++x) {
          out[x * 3] = uint8_t(TIFFGetB(in[x]));
          out[x * 3 + 1] = uint8_t(TIFFGetG(in[x]));
          out[x * 3 + 2] = uint8_t(TIFFGetR(in[x]));
        }
      }
    }
    *band = {0, next_, width - 1, next_ + rows - 1};
    next_ += rows;
    return rows;
  }

  // Converts the chunk of rows holding row y.
  bool ReadChunk(int32_t y) {
    chunkTop_ = y / chunkRows_ * chunkRows_;
    const int32_t rows = std::min(chunkRows_, height - chunkTop_);
    rgba_.resize(size_t(width) * size_t(chunkRows_));
    image_.row_offset = chunkTop_;
    image_.col_offset = 0;
    if (!TIFFRGBAImageGet(&image_, rgba_.data(), uint32_t(width), uint32_t(rows))) {
      result = kReaderDamaged;
      return false;
    }
    haveChunk_ = true;
    return true;
  }

  void End() override {
    if (imageOpen_) TIFFRGBAImageEnd(&image_);
    imageOpen_ = false;
    rgba_.clear();
    rgba_.shrink_to_fit();
  }

 private:
  void Close() {
    End();
    if (tiff_) TIFFClose(tiff_);
    tiff_ = nullptr;
  }

  MemoryFILE memory_;
  TIFF* tiff_ = nullptr;
  TIFFRGBAImage image_{};
  bool imageOpen_ = false;
  bool cmyk_ = false;
  std::vector<uint32_t> rgba_;
  int32_t chunkTop_ = 0, chunkRows_ = 0;
  bool haveChunk_ = false;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RasterREADER> MakeTiffReader() { return std::make_unique<TiffREADER>(); }
