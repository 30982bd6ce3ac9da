// Windows and OS/2 bitmaps: 1, 4, 8 bits with a colour table, 16 and 32 bits plain or with bit
// fields, 24 bits, RLE8 and RLE4 run coding; rows bottom-up unless the height is negative.

#include <bit>
#include <cstring>
#include <vector>

#include "media/rasterreader.h"
#include "media/readers/bytereader.h"

namespace {

// The values are the header's own codes, so Open casts the field directly and its switch rejects
// the rest.
enum class BmpCompression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

constexpr uint16_t kBmpSignature = 0x4D42;  // "BM"
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kMaxHeaderBytes = 124;  // the version 5 header

// One channel of a bit-field pixel: its shift and width, scaled to 8 bits.
struct ChannelMASK {
  uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit ChannelMASK(uint32_t m = 0) : mask(m) {
    // A zero mask leaves shift at 0, since countr_zero(0) is 32 and shifting by that is undefined.
    // Of then answers 0 for the channel.
    if (!m) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
  }
  uint8_t Of(uint32_t pixel) const {
    if (!mask) return 0;
    uint32_t v = (pixel & mask) >> shift;
    // Wide channels keep their top 8 bits. Narrow ones are stretched so that full scale becomes
    // 255: with 5 bits, 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    const uint32_t top = (1u << bits) - 1;
    return uint8_t(v * 255 / top);
  }
};

class BmpREADER final : public RasterREADER {
 public:
  // A wrong signature or an unknown header size answers kReaderNotMine; once the header is
  // recognised, bad contents answer kReaderDamaged. Only header and palette are read here, pixels
  // wait for BeginDecode and NextBand.
  int32_t Open(std::span<const uint8_t> file) override {
    file_ = file;
    ByteCURSOR c(file);
    if (c.U16le() != kBmpSignature) return kReaderNotMine;
    c.Skip(8);
    const uint32_t bitsOffset = c.U32le();
    const uint32_t headerBytes = c.U32le();
    if (c.Overrun()) return kReaderNotMine;
    int64_t w, h;
    uint32_t colours = 0;
    uint32_t compression = 0;
    if (headerBytes == kCoreHeaderBytes) {
      w = c.U16le();
      h = int16_t(c.U16le());
      c.U16le();
      bits_ = c.U16le();
    } else if (headerBytes >= kInfoHeaderBytes && headerBytes <= kMaxHeaderBytes) {
      // Both sides are signed in this header. A negative width is refused later by SetGeometry, a
      // negative height means top-down rows.
      w = int32_t(c.U32le());
      h = int32_t(c.U32le());
      c.U16le();
      bits_ = c.U16le();
      compression = c.U32le();
      c.Skip(12);
      colours = c.U32le();
      c.U32le();
      if (compression == uint32_t(BmpCompression::BitFields)) {
        // Masks follow a 40-byte header and lie inside the longer ones.
        red_ = ChannelMASK(c.U32le());
        green_ = ChannelMASK(c.U32le());
        blue_ = ChannelMASK(c.U32le());
      }
    } else {
      return kReaderNotMine;
    }
    if (c.Overrun()) return kReaderDamaged;
    topDown_ = h < 0;
    // h is 64 bits wide, so negating even the lowest 32-bit height cannot overflow.
    if (h < 0) h = -h;
    compression_ = BmpCompression(compression);
    const bool indexed = bits_ == 1 || bits_ == 4 || bits_ == 8;
    switch (compression_) {
      case BmpCompression::Rgb:
        if (!indexed && bits_ != 16 && bits_ != 24 && bits_ != 32) return kReaderDamaged;
        // Without bit fields, 16-bit pixels are 5-5-5 with red highest and the top bit ignored.
        if (bits_ == 16) red_ = ChannelMASK(0x7C00), green_ = ChannelMASK(0x3E0), blue_ = ChannelMASK(0x1F);
        if (bits_ == 32) red_ = ChannelMASK(0xFF0000), green_ = ChannelMASK(0xFF00), blue_ = ChannelMASK(0xFF);
        break;
      case BmpCompression::Rle8: if (bits_ != 8 || topDown_) return kReaderDamaged; break;
      case BmpCompression::Rle4: if (bits_ != 4 || topDown_) return kReaderDamaged; break;
      case BmpCompression::BitFields: if (bits_ != 16 && bits_ != 32) return kReaderDamaged; break;
      default: return kReaderDamaged;
    }
    // Must precede the palette and row size work, which use the checked width and height. 1-bit
    // and 4-bit pictures also become Colours256, because UnpackRow and DecodeRuns widen each index
    // to a byte.
    if (int32_t e = SetGeometry(w, h, indexed ? BandFormat::Colours256 : BandFormat::Rgb); e) return e;
    if (indexed) {
      const uint32_t defaultColours = 1u << bits_;
      // A count of 0 means the full table. The clamp to at most 256 entries keeps the writes
      // inside palette.
      if (colours == 0 || colours > defaultColours) colours = defaultColours;
      const size_t entryBytes = headerBytes == kCoreHeaderBytes ? 3 : 4;
      // The table starts behind the 14-byte file header and the information header. Entries take 3
      // bytes after a core header, otherwise 4 with the last one dropped.
      ByteCURSOR p(file, 14 + headerBytes);
      for (uint32_t i = 0; i < colours; ++i) {
        palette[i * 4] = p.U8();
        palette[i * 4 + 1] = p.U8();
        palette[i * 4 + 2] = p.U8();
        if (entryBytes == 4) p.U8();
      }
      if (p.Overrun()) return kReaderDamaged;
    }
    // File rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, so (120 + 31) / 32 * 4 =
    // 16 bytes.
    fileRowBytes_ = ((int64_t(width) * bits_ + 31) / 32) * 4;
    // Comes before the subtraction below, which is unsigned and would wrap for an offset past the
    // end.
    if (bitsOffset >= file.size()) return kReaderDamaged;
    bits0_ = bitsOffset;
    if (compression_ == BmpCompression::Rgb || compression_ == BmpCompression::BitFields) {
      // Every row must lie in the file: short files are damaged, not read past their end.
      if (int64_t(file.size() - bitsOffset) < fileRowBytes_ * height) return kReaderDamaged;
    }
    return kReaderOk;
  }

  // Rewinds to the top row, so decoding can be started again on an opened reader.
  int32_t BeginDecode() override {
    next_ = 0;
    if (compression_ == BmpCompression::Rle8 || compression_ == BmpCompression::Rle4) {
      if (!DecodeRuns()) return result = kReaderDamaged;
    }
    return kReaderOk;
  }

  // A non-empty runs_ selects the decoded indices, otherwise rows are unpacked straight from the
  // file. A run-coded picture therefore needs BeginDecode first, and no NextBand after End.
  int32_t NextBand(BandRECT* band) override {
    const int32_t rows = RowsPerBand(height - next_);
    if (rows <= 0) return 0;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t y = next_ + r;
      uint8_t* out = bandBuffer + size_t(r) * rowBytes;
      if (!runs_.empty()) {
        std::memcpy(out, runs_.data() + size_t(y) * width, size_t(width));
        continue;
      }
      // Bands go top-down while the file usually starts at the bottom: with height 10, row 0 is
      // file row 9.
      const int32_t fileRow = topDown_ ? y : height - 1 - y;
      UnpackRow(file_.data() + bits0_ + size_t(fileRow) * size_t(fileRowBytes_), out);
    }
    *band = {0, next_, width - 1, next_ + rows - 1};
    next_ += rows;
    return rows;
  }

  void End() override { runs_.clear(); runs_.shrink_to_fit(); }

 private:
  void UnpackRow(const uint8_t* in, uint8_t* out) const {
    switch (bits_) {
      // The leftmost pixel is the high bit: x = 10 reads byte 1 shifted right by 5. The 4-bit case
      // likewise takes the high half first.
      case 1: for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1; break;
      case 4: for (int32_t x = 0; x < width; ++x) out[x] = (in[x >> 1] >> ((x & 1) ? 0 : 4)) & 15; break;
      case 8: std::memcpy(out, in, size_t(width)); break;
      // The file already stores blue, green, red, the order of the Rgb band; only the row padding
      // is left behind.
      case 24: std::memcpy(out, in, size_t(width) * 3); break;
      default: {
        const int step = bits_ / 8;
        for (int32_t x = 0; x < width; ++x) {
          const uint8_t* p = in + size_t(x) * step;
          const uint32_t v = step == 2 ? uint32_t(p[0] | p[1] << 8)
                                       : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
          out[x * 3] = blue_.Of(v);
          out[x * 3 + 1] = green_.Of(v);
          out[x * 3 + 2] = red_.Of(v);
        }
      }
    }
  }

  // Run-coded pictures: the runs may jump anywhere, so the indices are decoded whole (the
  // geometry check bounds them). Pixels that no run reaches stay index 0.
  bool DecodeRuns() {
    runs_.assign(size_t(width) * size_t(height), 0);
    ByteCURSOR c(file_, bits0_);
    const bool four = compression_ == BmpCompression::Rle4;
    int64_t x = 0, row = 0;  // row counts from the bottom
    // Pixels outside the picture are dropped but still advance x, so an overlong run neither wraps
    // into the next row nor writes out of bounds. Row 0 lands in the last row of runs_, which
    // makes the buffer top-down.
    auto put = [&](uint8_t index) {
      if (x < width && row < height) runs_[size_t(height - 1 - row) * width + size_t(x)] = index;
      ++x;
    };
    // Each pass consumes at least two bytes, so the loop ends at the end of the file even if no
    // end code comes.
    while (row < height) {
      const uint8_t count = c.U8();
      const uint8_t value = c.U8();
      if (c.Overrun()) return true;  // a picture cut short keeps what was decoded
      if (count > 0) {
        // A 4-bit run alternates the two halves of value, high first: count 3 with 0x5A gives 5,
        // 10, 5.
        for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
        continue;
      }
      switch (value) {
        case 0: x = 0; ++row; break;   // end of line
        case 1: return true;           // end of picture
        // The jump is relative to the current position and only goes right and up, so x and row
        // never become negative.
        case 2: x += c.U8(); row += c.U8(); break;
        default: {
          for (int i = 0; i < value; ++i) {
            if (four) {
              // Two 4-bit indices share a byte: an even i reads it and keeps it in pending_, the
              // odd i after it takes the low half from there.
              uint8_t b = (i & 1) ? 0 : c.U8();
              if (i & 1) b = pending_;
              else pending_ = b;
              put((i & 1) ? b & 15 : b >> 4);
            } else {
              put(c.U8());
            }
          }
          // For 5 indices of 4 bits, 3 bytes were read and one pad byte follows; for 7 it is 4
          // bytes and no pad.
          const int bytes = four ? (value + 1) / 2 : value;
          if (bytes & 1) c.U8();  // literal runs are padded to 16 bits
          if (c.Overrun()) return true;
        }
      }
    }
    return true;
  }

  // A view, not a copy: the caller's bytes must stay alive until the last band is delivered.
  std::span<const uint8_t> file_;
  uint16_t bits_ = 0;
  BmpCompression compression_ = BmpCompression::Rgb;
  bool topDown_ = false;
  int64_t fileRowBytes_ = 0;
  size_t bits0_ = 0;
  ChannelMASK red_, green_, blue_;
  std::vector<uint8_t> runs_;
  uint8_t pending_ = 0;
  // The next picture row to deliver, counted from the top whatever the file's row order.
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RasterREADER> MakeBmpReader() { return std::make_unique<BmpREADER>(); }
