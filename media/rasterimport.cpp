#include "media/rasterimport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "graphics/core/devicecontext.h"
#include "graphics/core/imagedraw.h"
#include "media/previewreader.h"
#include "media/vectorimport.h"
#include "text/colour_record.h"
#include "text/dbcs.h"

namespace {

struct ReaderSLOT {
  int32_t index = -2;  // -2: none loaded
  std::unique_ptr<RasterREADER> reader;
};

ReaderSLOT& Slot() {
  static ReaderSLOT slot;
  return slot;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long length = ok ? std::ftell(f) : -1;
  ok = ok && length >= 0 && length <= kMaxPictureFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(size_t(length));
    ok = std::fread(bytes->data(), 1, bytes->size(), f) == bytes->size();
  }
  std::fclose(f);
  return ok;
}

// 8-bit value of a 16-bit word, as the colour records round it.
constexpr uint8_t HighByte(uint32_t word) { return uint8_t(word >> 8); }
constexpr uint32_t Word(uint8_t v) { return uint32_t(v) * 0x101; }

uint32_t PaletteColour(const RasterREADER& reader, uint8_t index) {
  const uint8_t* e = reader.palette + size_t(index) * 4;
  return uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

}  // namespace

int32_t LoadRasterReader(int32_t index) {
  ReaderSLOT& slot = Slot();
  if (index < kPreviewReaderIndex || index >= kRasterReaderCount) return kLoadReaderNoSuchIndex;
  if (slot.index == index && slot.reader) return kLoadReaderOk;
  if (index == kPreviewReaderIndex)
    slot.reader = std::make_unique<PreviewREADER>();
  else
    slot.reader = MakeRasterReader(index);
  slot.index = index;
  return kLoadReaderOk;
}

RasterREADER* CurrentRasterReader() { return Slot().reader.get(); }

uint32_t CmykToPixel(uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  // Each ink covers what black leaves: x = C (1 - K) + K, the light left is 1 - x.
  const uint32_t K = Word(k);
  auto light = [K](uint8_t ink) {
    const uint32_t x = Word(ink) * (0xFFFF - K) / 0xFFFF + K;
    return x < 0xFFFF ? 0xFFFF - x : 0u;
  };
  return uint32_t(HighByte(light(c))) << 16 | uint32_t(HighByte(light(m))) << 8 | HighByte(light(y));
}

void BandRowToPixels(const RasterREADER& reader, const uint8_t* row, int32_t left, int32_t count, uint32_t* out) {
  switch (reader.format) {
    case BandFormat::Bilevel:
      for (int32_t i = 0; i < count; ++i) {
        const int32_t x = left + i;
        out[i] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 0x000000 : 0xFFFFFF;
      }
      break;
    case BandFormat::Colours16:
      for (int32_t i = 0; i < count; ++i) out[i] = PaletteColour(reader, row[left + i] & 15);
      break;
    case BandFormat::Colours256:
      for (int32_t i = 0; i < count; ++i) out[i] = PaletteColour(reader, row[left + i]);
      break;
    case BandFormat::Rgb:
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = row + size_t(left + i) * 3;
        out[i] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      break;
    case BandFormat::Cmyk:
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = row + size_t(left + i) * 4;
        out[i] = CmykToPixel(p[0], p[1], p[2], p[3]);
      }
      break;
  }
}

int32_t GetPictureInfo(PictureINFO* info, const std::string& nativePath, int32_t index) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(nativePath, &bytes)) {
    const std::string found = FindInSearchFolder(nativePath);
    if (found.empty() || !ReadWholeFile(found, &bytes)) return -1;
  }
  if (LoadRasterReader(index) != kLoadReaderOk) return -1;
  RasterREADER* reader = CurrentRasterReader();
  const int32_t e = reader->Open(bytes);
  reader->End();
  if (e) return e;
  *info = {int32_t(reader->format), reader->width, reader->height, reader->xInfo, reader->yInfo,
           int32_t(std::min<size_t>(bytes.size(), INT32_MAX))};
  return 0;
}

int32_t DecodePictureBytes(std::span<const uint8_t> file, int32_t index, DecodedPIXELS* out, size_t bandBytes) {
  *out = {};
  if (LoadRasterReader(index) != kLoadReaderOk) return -1;
  RasterREADER& reader = *CurrentRasterReader();
  reader.result = kReaderOk;
  if (int32_t e = reader.Open(file); e) {
    reader.End();
    return e;
  }
  std::vector<uint8_t> band(std::max(bandBytes, size_t(reader.rowBytes)));
  reader.bandBuffer = band.data();
  reader.bandBufferSize = band.size();
  if (int32_t e = reader.BeginDecode(); e) {
    reader.End();
    reader.bandBuffer = nullptr;
    return e;
  }
  out->width = reader.width;
  out->height = reader.height;
  // White where no band reaches, as a page shows through a picture cut short.
  out->pixels.assign(size_t(reader.width) * size_t(reader.height), 0xFFFFFF);
  BandRECT r;
  while (reader.NextBand(&r) > 0) {
    // A band outside the picture is the reader's fault; it is clipped, never written past.
    const int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, reader.height - 1);
    const int32_t left = std::max(r.left, 0), right = std::min(r.right, reader.width - 1);
    for (int32_t y = top; y <= bottom && left <= right; ++y)
      BandRowToPixels(reader, band.data() + size_t(y - r.top) * reader.rowBytes, left, right - left + 1,
                      out->pixels.data() + size_t(y) * reader.width + left);
  }
  const int32_t result = reader.result;
  reader.End();
  reader.bandBuffer = nullptr;
  return result;
}

namespace {

// Band forms of the drawing context's image operations.
constexpr int kImageBilevel = 0;  // 1 bit, first pixel in the high bit, 1 = white
constexpr int kImagePalette = 2;  // 8-bit indices into engine colours (0x00RRGGBB)
constexpr int kImageRgb = 3;      // 3 bytes: blue, green, red, as the readers deliver them
constexpr int kImageCmyk = 4;     // 4 bytes: the reader's inks, for separation devices

int ImageFormOf(BandFormat format) {
  switch (format) {
    case BandFormat::Bilevel: return kImageBilevel;
    case BandFormat::Colours16:
    case BandFormat::Colours256: return kImagePalette;
    default: return kImageRgb;
  }
}

// The colours of a picture drawn for a printing plate (1-4; 0 the composite picture): pictures
// of colour become the plate's light levels, one byte a pixel over a grey ramp.
struct PlateCOLOURS {
  int plate = 0;
  SeparationRowPROC row = nullptr;  // RGB rows to light levels
  // Composite pictures only: a device without colours takes grey levels; a separation device
  // takes the print colours of CMYK pictures as they are.
  bool grey = false;
  bool separation = false;
};

// The light level of a colour by the weights of the engine's monochrome dither (77, 151 and
// 28 of 256 for red, green and blue), so white stays 255.
inline uint8_t GreyLevel(uint32_t r, uint32_t g, uint32_t b) { return uint8_t((77 * r + 151 * g + 28 * b + 128) >> 8); }

// The band form for the context and the palette it takes; -1 when the picture has nothing on
// the plate (bilevel pictures carry black only).
int PreparePlateColours(const RasterREADER& reader, const PlateCOLOURS& plate, uint32_t palette[256]) {
  int form = ImageFormOf(reader.format);
  if (plate.plate == 0) {
    if (reader.format == BandFormat::Cmyk && !plate.grey && plate.separation) return kImageCmyk;
    if ((reader.format == BandFormat::Rgb || reader.format == BandFormat::Cmyk) && plate.grey) {
      for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x010101u;
      return kImagePalette;
    }
    return form;
  }
  if (reader.format == BandFormat::Bilevel) return plate.plate == kPlateCount ? form : -1;
  if (reader.format == BandFormat::Colours16)
    for (int i = 16; i < 256; ++i) palette[i] = 0xFFFFFF;
  if (form == kImagePalette) {
    bool grey = true;
    for (int i = 0; i < 256 && grey; ++i) {
      const uint32_t r = palette[i] >> 16 & 0xFF, g = palette[i] >> 8 & 0xFF, b = palette[i] & 0xFF;
      grey = r == g && g == b;
    }
    for (int i = 0; i < 256; ++i) {
      if (grey) {
        // Greys print on the black plate only.
        if (plate.plate != kPlateCount) palette[i] = 0xFFFFFF;
        continue;
      }
      const uint8_t bgr[3] = {uint8_t(palette[i]), uint8_t(palette[i] >> 8), uint8_t(palette[i] >> 16)};
      uint8_t light = 255;
      plate.row(&light, bgr, 1, 3, 1, 1);
      palette[i] = uint32_t(light) * 0x010101u;
    }
    return form;
  }
  // RGB and the fourth form: one light byte a pixel.
  for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x010101u;
  return kImagePalette;
}

// Rows of the reader's form turned into the context's, in place (bilevel inverted, the fourth form
// converted, colours turned into a plate's light levels): the context's rows are never longer
// than the reader's.
void ConvertBandRows(const RasterREADER& reader, const PlateCOLOURS& plate, uint8_t* rows, int32_t count,
                     int32_t width) {
  for (int32_t r = 0; r < count; ++r) {
    uint8_t* row = rows + size_t(r) * size_t(reader.rowBytes);
    if (plate.plate != 0 && reader.format == BandFormat::Rgb) {
      plate.row(row, row, width, 0, 0, 1);
      continue;
    }
    if (plate.plate == 0 && plate.grey && (reader.format == BandFormat::Rgb || reader.format == BandFormat::Cmyk)) {
      // One light byte a pixel, written over the pixel's own bytes from the left.
      for (int32_t i = 0; i < width; ++i) {
        if (reader.format == BandFormat::Rgb) {
          const uint8_t* p = row + size_t(i) * 3;
          row[i] = GreyLevel(p[2], p[1], p[0]);
        } else {
          const uint8_t* p = row + size_t(i) * 4;
          const uint32_t pixel = CmykToPixel(p[0], p[1], p[2], p[3]);
          row[i] = GreyLevel(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF);
        }
      }
      continue;
    }
    if (plate.plate == 0 && plate.separation && reader.format == BandFormat::Cmyk) continue;
    if (plate.plate != 0 && reader.format == BandFormat::Cmyk) {
      // The plate's own ink, as light.
      for (int32_t i = 0; i < width; ++i) row[i] = uint8_t(255 - row[size_t(i) * 4 + size_t(plate.plate - 1)]);
      continue;
    }
    switch (reader.format) {
      case BandFormat::Bilevel:
        for (int32_t i = 0; i < (width + 7) / 8; ++i) row[i] = uint8_t(~row[i]);
        break;
      case BandFormat::Colours16:
      case BandFormat::Colours256:
      case BandFormat::Rgb: break;
      case BandFormat::Cmyk:
        for (int32_t i = 0; i < width; ++i) {
          const uint8_t* p = row + size_t(i) * 4;
          const uint32_t pixel = CmykToPixel(p[0], p[1], p[2], p[3]);
          uint8_t* q = row + size_t(i) * 3;
          q[0] = uint8_t(pixel);
          q[1] = uint8_t(pixel >> 8);
          q[2] = uint8_t(pixel >> 16);
        }
        break;
    }
  }
}

}  // namespace

int32_t DecodePictureToDib(DeviceCONTEXT* context, const RECT& destination, std::span<const uint8_t> file,
                           int32_t index, int32_t) {
  if (!context || LoadRasterReader(index) != kLoadReaderOk) return -1;
  RasterREADER& reader = *CurrentRasterReader();
  reader.result = kReaderOk;
  if (int32_t e = reader.Open(file); e) {
    reader.End();
    return e;
  }
  uint32_t palette[256] = {};
  for (int i = 0; i < 256; ++i) {
    const uint8_t* q = reader.palette + 4 * i;
    palette[i] = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | uint32_t(q[0]);
  }
  PlateCOLOURS plate;
  if (const int p = ImportPlate(); p >= 1 && p <= kPlateCount) plate = {p, kSeparationRowConverters[size_t(p)]};
  plate.grey = !ImportColourDevice();
  plate.separation = ImportSeparation() != 0;
  const int form = PreparePlateColours(reader, plate, palette);
  if (form < 0) {
    reader.End();
    return 0;
  }
  RECT dest = destination;
  RECT source{0, 0, reader.width - 1, reader.height - 1};
  ImageBandINFO band{};
  if (!context->BeginImage(&dest, &source, nullptr, form, form == kImagePalette ? palette : nullptr, &band) ||
      !band.buffer || band.size < uint32_t(reader.rowBytes)) {
    context->EndImage();
    reader.End();
    return kReaderOutOfMemory;
  }
  reader.bandBuffer = band.buffer;
  reader.bandBufferSize = band.size;
  int32_t result = reader.BeginDecode();
  if (result == 0) {
    BandRECT r;
    while (int32_t rows = reader.NextBand(&r)) {
      if (rows < 0 || r.bottom - r.top + 1 != rows || r.left != 0 || r.right != reader.width - 1) break;
      ConvertBandRows(reader, plate, band.buffer, rows, reader.width);
      const RECT drawn{r.left, r.top, r.right, r.bottom};
      context->DrawImageBand(&drawn, reader.rowBytes);
      // Rows below the visible part are not asked for.
      if (r.bottom >= source.bottom) break;
    }
    result = reader.result;
  }
  context->EndImage();
  reader.End();
  reader.bandBuffer = nullptr;
  return result;
}

int32_t DrawPictureToPage(DeviceCONTEXT* context, const RECT& box, int32_t index, const std::string& nativePath,
                          int32_t imageFlags) {
  if (index == kPictureIndexWmf || index == kPictureIndexEmf) return -1;
  int32_t type = index;
  std::vector<uint8_t> bytes;
  if (OpenPictureOrPreview(nativePath, &type, true, &bytes) != 0) return -1;
  const RECT destination{box.left, box.top, box.right - 1, box.bottom - 1};
  return DecodePictureToDib(context, destination, bytes, type, imageFlags);
}

int32_t DecodePictureFile(const std::string& nativePath, int32_t index, DecodedPIXELS* out) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(nativePath, &bytes)) return -1;
  return DecodePictureBytes(bytes, index, out);
}

std::string MakePreviewName(const std::string& path) {
  const char* start = path.c_str();
  const char* dot = StrRChrDBCS(start, '.');
  // A dot in a folder name is no extension.
  const char* slash = std::max<const char*>(StrRChrDBCS(start, '\\'), std::strrchr(start, '/'));
  if (!dot || (slash && dot < slash)) return path + ".prv";
  const size_t at = size_t(dot - start) + 1;
  const std::string extension = path.substr(at);
  if (extension.empty()) return path + "prv";
  if (extension.size() < 3) return path.substr(0, at) + "_" + extension;
  return path.substr(0, at) + "_" + extension[0] + extension.substr(2);
}

uint32_t DosFileTime(const std::string& nativePath) {
  std::error_code e;
  const auto written = std::filesystem::last_write_time(nativePath, e);
  if (e) return 0;
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  const uint32_t year = uint32_t(std::clamp(local.tm_year + 1900 - 1980, 0, 127));
  return year << 25 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(local.tm_mday) << 16 |
         uint32_t(local.tm_hour) << 11 | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_sec / 2);
}

int32_t CompareFileTimes(uint32_t a, uint32_t b) {
  // Year, month, day, hour, minute, seconds / 2: the fields from the top bits down.
  static constexpr struct {
    int shift;
    uint32_t mask;
  } kFields[] = {{25, 127}, {21, 15}, {16, 31}, {11, 31}, {5, 63}, {0, 31}};
  for (const auto& f : kFields) {
    const int32_t d = int32_t((a >> f.shift) & f.mask) - int32_t((b >> f.shift) & f.mask);
    if (d) return d;
  }
  return 0;
}

int32_t OpenPictureOrPreview(const std::string& nativePath, int32_t* type, bool pageDrawing,
                             std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (nativePath.empty()) return -1;
  // Pages drawn from another folder find their pictures in the import search folder.
  std::string opened = nativePath;
  if (!ReadWholeFile(opened, bytes)) {
    opened = pageDrawing ? FindInSearchFolder(nativePath) : std::string();
    if (opened.empty() || !ReadWholeFile(opened, bytes)) return -1;
  }
  if (pageDrawing && kPictureDisplayMode != kPictureDisplayPreviews) return 0;
  std::vector<uint8_t> preview;
  const std::string previewPath = MakePreviewName(opened);
  // A preview older than its picture shows a picture that has since changed.
  if (!ReadWholeFile(previewPath, &preview) || preview.size() < 4 ||
      CompareFileTimes(DosFileTime(previewPath), DosFileTime(opened)) < 0)
    return 0;
  const uint32_t signature = uint32_t(preview[0]) | uint32_t(preview[1]) << 8 | uint32_t(preview[2]) << 16 |
                             uint32_t(preview[3]) << 24;
  if (signature != kPreviewSignature) return 0;
  *type = kPreviewReaderIndex;
  *bytes = std::move(preview);
  return 0;
}
