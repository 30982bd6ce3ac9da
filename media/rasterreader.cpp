/*
 * Holds what the raster readers share: the size check, the band row count and the table from
 * format index to reader. A derived reader's Open calls SetGeometry, which fills the descriptor
 * that RowsPerBand and the host then rely on, and NextBand calls RowsPerBand to see how far it may
 * go.
 */
#include "media/rasterreader.h"

#include <algorithm>

// Sides are bounded before the 64-bit product is formed, so nothing overflows. A rejected size
// leaves the descriptor untouched. Bilevel rows round up to whole bytes: width 9 gives 2.
int32_t RasterREADER::SetGeometry(int64_t w, int64_t h, BandFormat f) {
  if (w < 1 || h < 1) return kReaderDamaged;
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h * 4 > kMaxPictureBytes) return kReaderOutOfMemory;
  width = int32_t(w);
  height = int32_t(h);
  format = f;
  switch (f) {
    case BandFormat::Bilevel: rowBytes = int32_t((w + 7) / 8); break;
    case BandFormat::Colours16:
    case BandFormat::Colours256: rowBytes = int32_t(w); break;
    case BandFormat::Rgb: rowBytes = int32_t(w * 3); break;
    case BandFormat::Cmyk: rowBytes = int32_t(w * 4); break;
  }
  return kReaderOk;
}

// Answers 0 also when the buffer is smaller than one row.
int32_t RasterREADER::RowsPerBand(int32_t rowsLeft) const {
  if (rowsLeft <= 0 || rowBytes <= 0 || !bandBuffer) return 0;
  const size_t rows = bandBufferSize / size_t(rowBytes);
  return int32_t(std::min<size_t>(rows, size_t(rowsLeft)));
}

namespace {

// A format with no public description: every file is foreign to it.
class ForeignREADER final : public RasterREADER {
 public:
  int32_t Open(std::span<const uint8_t>) override { return kReaderNotMine; }
  int32_t BeginDecode() override { return kReaderNotMine; }
  int32_t NextBand(BandRECT*) override { return 0; }
};

}  // namespace

std::unique_ptr<RasterREADER> MakeRasterReader(int32_t index) {
  switch (index) {
    case 0: return MakeTiffReader();
    case 1: return MakeJpegReader();
    case 2: return MakeBmpReader();
    case 3: return MakePcxReader();
    case 4: return MakeGifReader();
    case 5: return MakeTgaReader();
    case 6: return MakeGemReader();
    case 7: return std::make_unique<ForeignREADER>();
    default: return nullptr;
  }
}
