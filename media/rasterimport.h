#pragma once
// The picture import's host side: the reader slot, the picture information query, and decoding a
// picture file band by band into 32-bit pixels for the picture caches.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/rasterreader.h"
#include "platform/win/wintypes.h"

class DeviceCONTEXT;

// Picture format indexes besides the raster readers' 0-7.
constexpr int32_t kPictureIndexWmf = 50;
constexpr int32_t kPictureIndexEmf = 51;
constexpr int32_t kPreviewReaderIndex = -1;

// Picture display mode: 0 placeholders, 1 previews read and written, 2 full pictures (previews
// only stand in where a quick draw is asked for, and none is written).
constexpr int32_t kPictureDisplayPlaceholders = 0;
constexpr int32_t kPictureDisplayPreviews = 1;
constexpr int32_t kPictureDisplayFull = 2;
constexpr int32_t kPictureDisplayMode = kPictureDisplayFull;

// Results of LoadRasterReader.
constexpr int32_t kLoadReaderOk = 0;
constexpr int32_t kLoadReaderNoSuchIndex = 1;

// Files larger than this are not read: no picture a reader accepts needs more.
constexpr int64_t kMaxPictureFileBytes = int64_t(512) << 20;

// Makes the reader of a format index current (kept while the same index is asked again);
// kPreviewReaderIndex selects the built-in preview reader. An index outside -1..7 answers
// kLoadReaderNoSuchIndex and keeps the current reader.
int32_t LoadRasterReader(int32_t index);
// The current reader (null when none is loaded).
RasterREADER* CurrentRasterReader();

struct PictureINFO {
  int32_t format = -1;  // the reader's band format code
  int32_t width = 0, height = 0;
  int32_t xInfo = 0, yInfo = 0;
  int32_t fileLength = 0;
};

// The information of a picture file: 0, -1 when the file cannot be read, or the reader's error.
int32_t GetPictureInfo(PictureINFO* info, const std::string& nativePath, int32_t index);

// A picture decoded whole: top-down rows of 0x00RRGGBB pixels.
struct DecodedPIXELS {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Decodes the bytes of a picture file with the reader of its format index through a band buffer of
// bandBytes (at least one row is always held); 0 or the reader's error (-1 for an index without a
// reader). The pixels the bands delivered before an error are kept.
int32_t DecodePictureBytes(std::span<const uint8_t> file, int32_t index, DecodedPIXELS* out,
                           size_t bandBytes = size_t(256) << 10);
// The same for a file; -1 when it cannot be read.
int32_t DecodePictureFile(const std::string& nativePath, int32_t index, DecodedPIXELS* out);

// Decodes the bytes of a picture with the reader of its index (kPreviewReaderIndex for a
// preview) band by band through the drawing context's image operations into the destination
// rectangle (device pixels, inclusive): the context chooses the band buffer, each band is turned
// into the context's band form in place (bilevel, palette indices, blue-green-red; the fourth
// form through the composite CMYK conversion) and drawn. The picture is never held whole. 0, the
// reader's error, -1 for an index without a reader, or -3 when the context refuses the image
// (nothing of it is visible, or its band buffer holds no row).
int32_t DecodePictureToDib(DeviceCONTEXT* context, const RECT& destination, std::span<const uint8_t> file,
                           int32_t index, int32_t imageFlags);
// A picture file drawn into a box of the context (pixels, right and bottom exclusive), scaled to
// it: the picture itself is read (page drawing on), then DecodePictureToDib. 0, -1 when the file
// cannot be read or is a metafile, or the reader's error.
int32_t DrawPictureToPage(DeviceCONTEXT* context, const RECT& box, int32_t index, const std::string& nativePath,
                          int32_t imageFlags);

// One band row of any band format as 0x00RRGGBB pixels (the fourth form through the composite
// CMYK conversion).
void BandRowToPixels(const RasterREADER& reader, const uint8_t* row, int32_t left, int32_t count, uint32_t* out);

// The composite conversion of 8-bit inks (0 = no ink) to a 0x00RRGGBB pixel.
uint32_t CmykToPixel(uint8_t c, uint8_t m, uint8_t y, uint8_t k);

// The preview file name of a picture path: "pic" gives "pic.prv", "pic." gives "pic.prv", and an
// extension becomes '_' followed by its first character and its third onward ("a.bmp" gives
// "a._bp", "a.tiff" "a._tff"); an extension shorter than three becomes '_' and the extension ("x.ab"
// gives "x._ab").
std::string MakePreviewName(const std::string& path);

// The DOS form of a file's local modification time (seconds / 2 in bits 0-4, minute 5-10, hour
// 11-15, day 16-20, month 21-24, year - 1980 in 25-31); 0 when the file has none.
uint32_t DosFileTime(const std::string& nativePath);
// The difference of the first unequal field of two DOS times, year first; positive when a is newer.
int32_t CompareFileTimes(uint32_t a, uint32_t b);

// Reads the file to decode for a picture: 0 with its bytes, or -1 when the picture cannot be read.
// Where page drawing is off (or previews are on), an up-to-date preview beside the picture
// (MakePreviewName, not older than the picture, plain preview signature) stands in: its bytes are
// given and type becomes kPreviewReaderIndex. Otherwise type is left as the caller's.
int32_t OpenPictureOrPreview(const std::string& nativePath, int32_t* type, bool pageDrawing,
                             std::vector<uint8_t>* bytes);
