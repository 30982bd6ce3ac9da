// Truevision Targa pictures: colour-mapped (types 1 and 9), true colour (2 and 10) and grey (3 and
// 11), the 9-11 forms run-coded. Pixels are 8 bits with a map or grey, or 15, 16, 24 or 32 bits.
// The file has no signature; a header outside these forms is foreign.

#include <cstring>
#include <vector>

#include "media/rasterreader.h"
#include "media/readers/bytereader.h"

namespace {

enum class TgaType : uint8_t { Mapped = 1, True = 2, Grey = 3, MappedRle = 9, TrueRle = 10, GreyRle = 11 };
constexpr size_t kTgaHeaderBytes = 18;
constexpr uint8_t kTopOriginBit = 0x20;
constexpr uint8_t kRightOriginBit = 0x10;
constexpr uint8_t kRunPacketBit = 0x80;

// Five bits scaled to eight.
constexpr uint8_t Scale5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }

class TgaREADER final : public RasterREADER {
 public:
  int32_t Open(std::span<const uint8_t> file) override {
    file_ = file;
    ByteCURSOR c(file);
    const uint8_t idBytes = c.U8();
    const uint8_t mapType = c.U8();
    const uint8_t type = c.U8();
    const uint16_t mapFirst = c.U16le(), mapLength = c.U16le();
    const uint8_t mapBits = c.U8();
    c.Skip(4);
    const uint16_t w = c.U16le(), h = c.U16le();
    depth_ = c.U8();
    descriptor_ = c.U8();
    if (c.Overrun() || mapType > 1) return kReaderNotMine;
    type_ = TgaType(type);
    switch (type_) {
      case TgaType::Mapped:
      case TgaType::MappedRle:
        if (mapType != 1 || depth_ != 8) return kReaderNotMine;
        break;
      case TgaType::True:
      case TgaType::TrueRle:
        if (depth_ != 15 && depth_ != 16 && depth_ != 24 && depth_ != 32) return kReaderNotMine;
        break;
      case TgaType::Grey:
      case TgaType::GreyRle:
        if (depth_ != 8) return kReaderNotMine;
        break;
      default: return kReaderNotMine;
    }
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kReaderNotMine;
    const bool indexed = type_ == TgaType::Mapped || type_ == TgaType::MappedRle || type_ == TgaType::Grey ||
                         type_ == TgaType::GreyRle;
    if (int32_t e = SetGeometry(w, h, indexed ? BandFormat::Colours256 : BandFormat::Rgb); e) return e;
    ByteCURSOR m(file, kTgaHeaderBytes + idBytes);
    if (mapType == 1) {
      const int entryBytes = (mapBits + 7) / 8;
      for (uint32_t i = 0; i < mapLength; ++i) {
        uint8_t bgr[3];
        ReadPixel(m, mapBits, bgr);
        // Indices are 8 bits: entries beyond 255 are never reached and only skipped.
        const uint32_t index = mapFirst + i;
        if (index < 256) std::memcpy(palette + index * 4, bgr, 3);
        (void)entryBytes;
      }
    }
    if (type_ == TgaType::Grey || type_ == TgaType::GreyRle)
      for (int i = 0; i < 256; ++i) std::memset(palette + i * 4, i, 3);
    if (m.Overrun()) return kReaderDamaged;
    data_ = m.At();
    return kReaderOk;
  }

  // The rows may run bottom-up and run-coded packets cross rows, so the picture is decoded whole
  // (the geometry check bounds it) and bands are copied out of it.
  int32_t BeginDecode() override {
    next_ = 0;
    const int outBytes = format == BandFormat::Rgb ? 3 : 1;
    pixels_.assign(size_t(width) * size_t(height) * outBytes, 0);
    const bool rle = uint8_t(type_) >= uint8_t(TgaType::MappedRle);
    ByteCURSOR c(file_, data_);
    const size_t total = size_t(width) * size_t(height);
    size_t i = 0;
    while (i < total && !c.Overrun()) {
      size_t count = 1;
      bool repeat = false;
      if (rle) {
        const uint8_t head = c.U8();
        count = (head & 0x7F) + 1u;
        repeat = head & kRunPacketBit;
      }
      uint8_t px[3];
      if (repeat) ReadPixel(c, depth_, px);
      for (size_t k = 0; k < count && i < total; ++k, ++i) {
        if (!repeat) ReadPixel(c, depth_, px);
        if (c.Overrun()) break;
        std::memcpy(pixels_.data() + PlaceOf(i) * outBytes, px, size_t(outBytes));
      }
    }
    return kReaderOk;
  }

  int32_t NextBand(BandRECT* band) override {
    const int32_t rows = RowsPerBand(height - next_);
    if (rows <= 0) return 0;
    std::memcpy(bandBuffer, pixels_.data() + size_t(next_) * rowBytes, size_t(rows) * rowBytes);
    *band = {0, next_, width - 1, next_ + rows - 1};
    next_ += rows;
    return rows;
  }

  void End() override { pixels_.clear(); pixels_.shrink_to_fit(); }

 private:
  // Position in the top-down picture of the file's i-th pixel.
  size_t PlaceOf(size_t i) const {
    size_t y = i / size_t(width), x = i % size_t(width);
    if (!(descriptor_ & kTopOriginBit)) y = size_t(height) - 1 - y;
    if (descriptor_ & kRightOriginBit) x = size_t(width) - 1 - x;
    return y * size_t(width) + x;
  }

  // One pixel as blue, green, red (an index or grey level in the first byte for 8 bits).
  static void ReadPixel(ByteCURSOR& c, int bits, uint8_t* out) {
    switch (bits) {
      case 8: out[0] = c.U8(); out[1] = out[2] = 0; break;
      case 15:
      case 16: {
        const uint16_t v = c.U16le();
        out[0] = Scale5(v & 31);
        out[1] = Scale5((v >> 5) & 31);
        out[2] = Scale5((v >> 10) & 31);
        break;
      }
      default:
        out[0] = c.U8();
        out[1] = c.U8();
        out[2] = c.U8();
        if (bits == 32) c.U8();
    }
  }

  std::span<const uint8_t> file_;
  TgaType type_ = TgaType::True;
  uint8_t depth_ = 0, descriptor_ = 0;
  size_t data_ = 0;
  std::vector<uint8_t> pixels_;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RasterREADER> MakeTgaReader() { return std::make_unique<TgaREADER>(); }
