#include "media/previewreader.h"

#include <algorithm>
#include <cstring>

#include "media/readers/bytereader.h"

int32_t PreviewReduction(int32_t width, int32_t height, BandFormat form) {
  const int64_t sum = int64_t(width) + height;
  const int64_t r = form == BandFormat::Bilevel ? (sum + 800) / 1600 : (sum + 200) / 400;
  return int32_t(std::max<int64_t>(r, 1));
}

int64_t PreviewRowBytes(BandFormat form, int64_t width) {
  switch (form) {
    case BandFormat::Bilevel: return (width + 7) / 8;
    case BandFormat::Colours256: return width;
    case BandFormat::Rgb: return width * 3;
    default: return 0;
  }
}

PreviewGEOMETRY PreviewGeometryOf(int32_t width, int32_t height, BandFormat form) {
  PreviewGEOMETRY g;
  g.r = PreviewReduction(width, height, form);
  g.width = int32_t((int64_t(width) + g.r - 1) / g.r);
  g.height = int32_t((int64_t(height) + g.r - 1) / g.r);
  g.rowBytes = int32_t(PreviewRowBytes(form, g.width));
  return g;
}

int32_t PreviewREADER::Open(std::span<const uint8_t> file) {
  file_ = {};
  clipCount = 0;
  ByteCURSOR c(file);
  const uint32_t signature = c.U32le();
  if (c.Overrun() || (signature != kPreviewSignature && signature != kPreviewSignatureClip))
    return kPreviewNotAPreview;
  const uint32_t dataOffset = c.U32le();
  const int32_t w = int32_t(c.U32le()), h = int32_t(c.U32le());
  const uint32_t form = c.U32le(), rowBytesField = c.U32le(), paletteBytes = c.U32le();
  const int32_t readerFormat = int32_t(c.U32le());
  c.Skip(4);
  const int32_t srcW = int32_t(c.U32le()), srcH = int32_t(c.U32le());
  const int32_t xi = int32_t(c.U32le()), yi = int32_t(c.U32le());
  const uint32_t count = c.U32le(), clipOffset = c.U32le();
  if (c.Overrun() || file.size() < size_t(kPreviewHeaderBytes)) return kReaderDamaged;

  // The header's geometry must agree with itself: a preview has one of three forms, rows of
  // exactly the form's width (never 0, which would leave no band a row), a palette only in the
  // 8-bit form and its rows right after the header area and that palette.
  if (form != 0 && form != 2 && form != 3) return kReaderDamaged;
  const BandFormat f = BandFormat(form);
  if (int32_t e = SetGeometry(w, h, f); e) return e;
  if (int64_t(rowBytesField) != PreviewRowBytes(f, w) || rowBytes != int32_t(rowBytesField)) return kReaderDamaged;
  const uint32_t palette = f == BandFormat::Colours256 ? kPreviewPaletteBytes : 0;
  if (paletteBytes != palette || dataOffset != kPreviewHeaderBytes + palette) return kReaderDamaged;
  // A preview cut short is no stand-in for its picture.
  if (uint64_t(dataOffset) + uint64_t(h) * uint64_t(rowBytes) > file.size()) return kReaderDamaged;
  if (signature == kPreviewSignatureClip) {
    // count type bytes, then count pairs of 32-bit coordinates, all inside the file.
    if (count > INT32_MAX || uint64_t(clipOffset) + uint64_t(count) * 9 > file.size()) return kReaderDamaged;
    clipCount = int32_t(count);
    clipOffset_ = clipOffset;
  }

  std::memset(this->palette, 0, sizeof this->palette);
  if (palette) std::memcpy(this->palette, file.data() + kPreviewHeaderBytes, palette);
  xInfo = xi;
  yInfo = yi;
  sourceFormat = readerFormat;
  sourceWidth = srcW;
  sourceHeight = srcH;
  dataOffset_ = dataOffset;
  file_ = file;
  nextRow_ = 0;
  return kReaderOk;
}

int32_t PreviewREADER::BeginDecode() {
  if (file_.empty()) return kReaderDamaged;
  nextRow_ = 0;
  return kReaderOk;
}

int32_t PreviewREADER::NextBand(BandRECT* band) {
  if (file_.empty()) return 0;
  const int32_t rows = RowsPerBand(height - nextRow_);
  if (rows <= 0) return 0;
  // Open checked that every row lies inside the file.
  std::memcpy(bandBuffer, file_.data() + dataOffset_ + size_t(nextRow_) * size_t(rowBytes),
              size_t(rows) * size_t(rowBytes));
  *band = {0, nextRow_, width - 1, nextRow_ + rows - 1};
  nextRow_ += rows;
  return rows;
}

int32_t PreviewREADER::GetClipPath(std::span<ClipPOINT> points, std::span<uint8_t> types, int32_t xScale,
                                   int32_t yScale) const {
  if (file_.empty()) return 0;
  // Never more than the caller's arrays hold, whatever count the file claims.
  const size_t n = std::min({size_t(clipCount), points.size(), types.size()});
  ByteCURSOR c(file_, clipOffset_);
  for (size_t i = 0; i < n; ++i) types[i] = c.U8();
  c.Seek(clipOffset_ + size_t(clipCount));
  auto scale = [](uint32_t v, int32_t s) { return int32_t((int64_t(int32_t(v)) * s) >> 24); };
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = c.U32le(), y = c.U32le();
    points[i] = {scale(x, xScale), scale(y, yScale)};
  }
  return int32_t(n);
}
