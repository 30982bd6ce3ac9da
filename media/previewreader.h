#pragma once
// The program's own reader of ".prv" preview files: a reduced copy of a picture, written beside
// it, that stands in for the picture where a quick draw is enough. The file is a 256-byte header
// area (little-endian 32-bit fields), for 8-bit previews a 1024-byte palette, then unpadded rows
// top row first. A preview with signature kPreviewSignatureClip also carries a clip path.

#include <cstdint>
#include <span>
#include <vector>

#include "media/rasterreader.h"

constexpr uint32_t kPreviewSignature = 0x32423D3E;
constexpr uint32_t kPreviewSignatureClip = 0x32423D3F;
constexpr int32_t kPreviewHeaderBytes = 256;
constexpr int32_t kPreviewPaletteBytes = 1024;
// The reader's error for a file that is no preview.
constexpr int32_t kPreviewNotAPreview = -2;

// The size a preview of a picture takes: every r-th pixel of every r-th row.
struct PreviewGEOMETRY {
  int32_t r = 1;
  int32_t width = 0, height = 0;
  int32_t rowBytes = 0;
};
// r keeps about 400 pixels of width + height for palette and RGB previews (forms 2 and 3) and
// 1600 for bilevel ones (form 0); at least 1.
int32_t PreviewReduction(int32_t width, int32_t height, BandFormat form);
// Bytes of one unpadded preview row; 0 for a form a preview cannot have.
int64_t PreviewRowBytes(BandFormat form, int64_t width);
PreviewGEOMETRY PreviewGeometryOf(int32_t width, int32_t height, BandFormat form);

struct ClipPOINT {
  int32_t x = 0, y = 0;
};

class PreviewREADER final : public RasterREADER {
 public:
  // kReaderOk, kPreviewNotAPreview for another signature, kReaderDamaged for a header whose
  // fields disagree with each other or with the file's length.
  int32_t Open(std::span<const uint8_t> file) override;
  int32_t BeginDecode() override;
  int32_t NextBand(BandRECT* band) override;

  // Copies at most min(points.size(), types.size()) clip-path points, each coordinate (8.24 fixed
  // point) scaled by its factor, and their type bytes; answers how many were copied. The path's
  // full length is clipCount.
  int32_t GetClipPath(std::span<ClipPOINT> points, std::span<uint8_t> types, int32_t xScale, int32_t yScale) const;

  // The header's record of the picture the preview stands for.
  int32_t sourceFormat = 0;
  int32_t sourceWidth = 0, sourceHeight = 0;
  int32_t clipCount = 0;

 private:
  std::span<const uint8_t> file_;
  size_t dataOffset_ = 0;
  size_t clipOffset_ = 0;
  int32_t nextRow_ = 0;
};
