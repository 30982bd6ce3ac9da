// PC Paintbrush pictures: 1 bit in 1 to 4 planes, 2, 4 or 8 bits in one plane (8 bits with the
// 256-colour table at the file's end) and 8 bits in 3 or 4 planes (24-bit colour). The run coding
// runs over the whole picture; a run may cross from one row into the next.

#include <cstring>
#include <vector>

#include "media/rasterreader.h"
#include "media/readers/bytereader.h"

namespace {

constexpr uint8_t kPcxManufacturer = 0x0A;
constexpr size_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxPaletteMark = 0x0C;
constexpr size_t kPcxTailPaletteBytes = 769;  // the mark and 256 entries of red, green, blue
constexpr uint8_t kRunMark = 0xC0;

class PcxREADER final : public RasterREADER {
 public:
  int32_t Open(std::span<const uint8_t> file) override {
    file_ = file;
    ByteCURSOR c(file);
    if (file.size() < kPcxHeaderBytes || c.U8() != kPcxManufacturer) return kReaderNotMine;
    const uint8_t version = c.U8();
    const uint8_t encoding = c.U8();
    if (version > 5 || encoding > 1) return kReaderNotMine;
    rle_ = encoding == 1;
    bits_ = c.U8();
    const int64_t xMin = c.U16le(), yMin = c.U16le(), xMax = c.U16le(), yMax = c.U16le();
    xInfo = c.U16le();
    yInfo = c.U16le();
    uint8_t headerColours[48];
    for (uint8_t& b : headerColours) b = c.U8();
    c.U8();
    planes_ = c.U8();
    planeBytes_ = c.U16le();
    const bool mono = bits_ == 1 && planes_ == 1;
    const bool planar16 = bits_ == 1 && planes_ >= 2 && planes_ <= 4;
    const bool packed = (bits_ == 2 || bits_ == 4 || bits_ == 8) && planes_ == 1;
    const bool truecolour = bits_ == 8 && (planes_ == 3 || planes_ == 4);
    if (!mono && !planar16 && !packed && !truecolour) return kReaderDamaged;
    if (xMax < xMin || yMax < yMin) return kReaderDamaged;
    if (int32_t e = SetGeometry(xMax - xMin + 1, yMax - yMin + 1, truecolour ? BandFormat::Rgb : BandFormat::Colours256))
      return e;
    if (int64_t(planeBytes_) * 8 < int64_t(width) * bits_) return kReaderDamaged;
    // The coded rows are read whole, padding and all: a header may claim far wider plane lines
    // than its width needs.
    if (int64_t(planeBytes_) * planes_ * height > kMaxPictureBytes) return kReaderOutOfMemory;
    if (bits_ == 8 && planes_ == 1) {
      if (file.size() < kPcxHeaderBytes + kPcxTailPaletteBytes) return kReaderDamaged;
      const uint8_t* tail = file.data() + file.size() - kPcxTailPaletteBytes;
      // Pictures without the table (version 3 and earlier) are grey.
      for (int i = 0; i < 256; ++i) {
        const bool table = tail[0] == kPcxPaletteMark;
        palette[i * 4 + 2] = table ? tail[1 + i * 3] : uint8_t(i);
        palette[i * 4 + 1] = table ? tail[2 + i * 3] : uint8_t(i);
        palette[i * 4] = table ? tail[3 + i * 3] : uint8_t(i);
      }
    } else if (mono && std::memcmp(headerColours, headerColours + 3, 3) == 0) {
      // A table whose two colours agree says nothing: black and white.
      std::memset(palette + 4, 0xFF, 3);
    } else {
      for (int i = 0; i < 16; ++i) {
        palette[i * 4 + 2] = headerColours[i * 3];
        palette[i * 4 + 1] = headerColours[i * 3 + 1];
        palette[i * 4] = headerColours[i * 3 + 2];
      }
    }
    return kReaderOk;
  }

  int32_t BeginDecode() override {
    at_ = kPcxHeaderBytes;
    run_ = 0;
    next_ = 0;
    line_.assign(size_t(planeBytes_) * planes_, 0);
    return kReaderOk;
  }

  int32_t NextBand(BandRECT* band) override {
    const int32_t rows = RowsPerBand(height - next_);
    if (rows <= 0) return 0;
    for (int32_t r = 0; r < rows; ++r) {
      ReadLine();
      UnpackLine(bandBuffer + size_t(r) * rowBytes);
    }
    *band = {0, next_, width - 1, next_ + rows - 1};
    next_ += rows;
    return rows;
  }

  void End() override { line_.clear(); }

 private:
  // A picture cut short reads as zeros from where it ends.
  uint8_t Byte() { return at_ < file_.size() ? file_[at_++] : 0; }

  void ReadLine() {
    for (size_t i = 0; i < line_.size(); ++i) {
      if (at_ >= file_.size() && run_ == 0) {
        // Past the end nothing but zeros can come: the rest of the row at once.
        std::memset(line_.data() + i, 0, line_.size() - i);
        return;
      }
      uint8_t& out = line_[i];
      if (!rle_) {
        out = Byte();
        continue;
      }
      if (run_ == 0) {
        const uint8_t b = Byte();
        if ((b & kRunMark) == kRunMark) {
          run_ = b & ~kRunMark;
          runValue_ = Byte();
        } else {
          run_ = 1;
          runValue_ = b;
        }
        if (run_ == 0) {  // a run of 0 holds nothing; take the next code
          out = 0;
          continue;
        }
      }
      out = runValue_;
      --run_;
    }
  }

  void UnpackLine(uint8_t* out) const {
    const uint8_t* in = line_.data();
    if (format == BandFormat::Rgb) {
      for (int32_t x = 0; x < width; ++x) {
        out[x * 3 + 2] = in[x];
        out[x * 3 + 1] = in[planeBytes_ + x];
        out[x * 3] = in[2 * planeBytes_ + x];
      }
      return;
    }
    if (planes_ == 1) {
      const int perByte = 8 / bits_;
      const uint8_t mask = uint8_t((1 << bits_) - 1);
      for (int32_t x = 0; x < width; ++x)
        out[x] = (in[x / perByte] >> ((perByte - 1 - x % perByte) * bits_)) & mask;
      return;
    }
    for (int32_t x = 0; x < width; ++x) {
      uint8_t v = 0;
      for (int p = 0; p < planes_; ++p) v |= uint8_t(((in[p * planeBytes_ + (x >> 3)] >> (7 - (x & 7))) & 1) << p);
      out[x] = v;
    }
  }

  std::span<const uint8_t> file_;
  bool rle_ = true;
  uint8_t bits_ = 0, planes_ = 0;
  uint16_t planeBytes_ = 0;
  std::vector<uint8_t> line_;
  size_t at_ = 0;
  int run_ = 0;
  uint8_t runValue_ = 0;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RasterREADER> MakePcxReader() { return std::make_unique<PcxREADER>(); }
