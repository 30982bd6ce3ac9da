#pragma once
// The contract between the picture import and its raster readers. A reader is opened on the bytes
// of one file; after Open its descriptor (size, band format, palette, row bytes) is valid, and
// NextBand then delivers the rows top-down into the host's band buffer, as many whole rows as fit,
// answering 0 rows at the end. A reader that finds a file of another format answers
// kReaderNotMine from Open so that the host can show the placeholder.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Band formats (the descriptor's format code).
enum class BandFormat : int32_t {
  Bilevel = 0,     // 1 bit per pixel, first pixel in the high bit, 1 = black
  Colours16 = 1,   // 8-bit indices into the first 16 palette entries
  Colours256 = 2,  // 8-bit palette indices
  Rgb = 3,         // 3 bytes per pixel: blue, green, red
  Cmyk = 4,        // 4 bytes per pixel: cyan, magenta, yellow, black (0 = no ink)
};

// Results of the reader entries.
constexpr int32_t kReaderOk = 0;
constexpr int32_t kReaderOutOfMemory = -3;  // also: larger than kMaxPictureBytes
constexpr int32_t kReaderNotMine = -44;
constexpr int32_t kReaderDamaged = -45;

// The largest picture a reader accepts: width x height at 4 bytes a pixel. Every size, offset and
// count a reader reads from a file is checked against the file or against this before use.
constexpr int64_t kMaxPictureBytes = int64_t(256) << 20;
constexpr int32_t kMaxPictureSide = 65535;

// The band rectangle: columns and rows of the picture (inclusive) that a band holds.
struct BandRECT {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
};

class RasterREADER {
 public:
  virtual ~RasterREADER() = default;

  // Reads the header; kReaderOk fills the descriptor below.
  virtual int32_t Open(std::span<const uint8_t> file) = 0;
  // Prepares decoding rows from the first; the band buffer is set by then.
  virtual int32_t BeginDecode() = 0;
  // Decodes the next rows into the band buffer and answers how many; 0 at the end or on an error
  // (then result holds the error).
  virtual int32_t NextBand(BandRECT* band) = 0;
  virtual void End() {}

  // The descriptor.
  int32_t width = 0, height = 0;
  BandFormat format = BandFormat::Rgb;
  int32_t rowBytes = 0;
  int32_t xInfo = 0, yInfo = 0;  // resolution in dots per inch where the file gives one, else 0
  int32_t result = kReaderOk;
  uint8_t palette[1024] = {};  // 256 entries of blue, green, red, 0
  uint8_t* bandBuffer = nullptr;
  size_t bandBufferSize = 0;

 protected:
  // Common checks of a header's size; kReaderOk or the error to answer. Sets rowBytes.
  int32_t SetGeometry(int64_t w, int64_t h, BandFormat f);
  // How many rows the next band may hold: at least 1 when any are left.
  int32_t RowsPerBand(int32_t rowsLeft) const;
};

// The built-in readers in the reader table's order: 0 TIFF, 1 JPEG, 2 BMP, 3 PCX, 4 GIF, 5 TGA,
// 6 GEM IMG. Index 7 (PUT) has no public description and reads every file as foreign. Null for
// an index outside 0-7.
constexpr int32_t kRasterReaderCount = 8;
std::unique_ptr<RasterREADER> MakeRasterReader(int32_t index);

// The readers themselves.
std::unique_ptr<RasterREADER> MakeTiffReader();
std::unique_ptr<RasterREADER> MakeJpegReader();
std::unique_ptr<RasterREADER> MakeBmpReader();
std::unique_ptr<RasterREADER> MakePcxReader();
std::unique_ptr<RasterREADER> MakeGifReader();
std::unique_ptr<RasterREADER> MakeTgaReader();
std::unique_ptr<RasterREADER> MakeGemReader();
