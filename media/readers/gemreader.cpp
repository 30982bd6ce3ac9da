// GEM bit images (".img"): one plane, rows coded as solid runs, literal runs, pattern runs and a
// vertical replication count that repeats the next row. Words of the header are big-endian.

#include <cstring>
#include <vector>

#include "media/rasterreader.h"
#include "media/readers/bytereader.h"

namespace {

// Turns a run-coded one-plane picture into bilevel rows, a band at a time. Open checks the header
// and notes where the rows start, BeginDecode rewinds to that point, and NextBand copies rows out
// of one line buffer that ReadLine refills. The read position, the line and the count of repeats
// still owed live in the object, so a replicated row may straddle two bands. Open must succeed
// before BeginDecode, which sizes the line from the geometry set there.
constexpr uint16_t kGemMinHeaderWords = 8;
constexpr uint16_t kGemMaxPatternBytes = 8;
constexpr uint8_t kLiteralRun = 0x80;
constexpr uint8_t kSolidBlackBit = 0x80;
constexpr uint8_t kReplicationMark = 0xFF;
constexpr int32_t kMicronsPerInch = 25400;

class GemREADER final : public RasterREADER {
 public:
  int32_t Open(std::span<const uint8_t> file) override {
    file_ = file;
    ByteCURSOR c(file);
    const uint16_t version = c.U16be();
    const uint16_t headerWords = c.U16be();
    const uint16_t planes = c.U16be();
    patternBytes_ = c.U16be();
    const uint16_t micronsX = c.U16be(), micronsY = c.U16be();
    const uint16_t w = c.U16be(), h = c.U16be();
    // One overrun test covers all eight fields. The size test keeps the start of the rows, two
    // bytes per header word, within the file.
    if (c.Overrun() || version > 2 || headerWords < kGemMinHeaderWords || size_t(headerWords) * 2 > file.size())
      return kReaderNotMine;
    if (planes != 1 || patternBytes_ < 1 || patternBytes_ > kGemMaxPatternBytes) return kReaderNotMine;
    if (int32_t e = SetGeometry(w, h, BandFormat::Bilevel); e) return e;
    // Pixel size becomes whole dots per inch: 85 microns give 25400 / 85 = 298. A size of 0 gives
    // 0 instead of a division by zero.
    xInfo = micronsX ? kMicronsPerInch / micronsX : 0;
    yInfo = micronsY ? kMicronsPerInch / micronsY : 0;
    data_ = size_t(headerWords) * 2;
    return kReaderOk;
  }

  int32_t BeginDecode() override {
    at_ = data_;
    next_ = 0;
    repeat_ = 0;
    line_.assign(size_t(rowBytes), 0);
    return kReaderOk;
  }

  int32_t NextBand(BandRECT* band) override {
    const int32_t rows = RowsPerBand(height - next_);
    if (rows <= 0) return 0;
    for (int32_t r = 0; r < rows; ++r) {
      // With a count of 3, ReadLine leaves repeat_ at 2 and the next two rows reuse line_
      // untouched.
      if (repeat_ > 0) --repeat_;
      else ReadLine();
      std::memcpy(bandBuffer + size_t(r) * rowBytes, line_.data(), size_t(rowBytes));
    }
    *band = {0, next_, width - 1, next_ + rows - 1};
    next_ += rows;
    return rows;
  }

  void End() override { line_.clear(); }

 private:
  // A picture cut short reads as white from where it ends.
  bool More() const { return at_ < file_.size(); }
  uint8_t Byte() { return More() ? file_[at_++] : 0; }

  void ReadLine() {
    std::fill(line_.begin(), line_.end(), 0);
    size_t x = 0;
    auto put = [&](uint8_t b) {
      // Bytes past the row's end are dropped but still counted, so a long run ends the row and
      // never spills into the next.
      if (x < line_.size()) line_[x] = b;
      ++x;
    };
    bool first = true;
    while (x < line_.size() && More()) {
      const uint8_t code = Byte();
      if (code == 0) {
        const uint8_t count = Byte();
        if (count == 0) {
          // 00 00 FF n: the row that follows stands for n rows (only at a row's start).
          if (Byte() == kReplicationMark) {
            const uint8_t n = Byte();
            // The row itself is decoded by this same call, hence n - 1.
            if (first && n > 0) repeat_ = n - 1;
          }
          continue;
        }
        // The pattern is stored once and replayed: with two pattern bytes, 00 03 AA 55 yields AA
        // 55 three times.
        const size_t pattern = at_;
        at_ = std::min(file_.size(), at_ + patternBytes_);
        for (int k = 0; k < count; ++k)
          for (size_t p = pattern; p < at_; ++p) put(file_[p]);
      } else if (code == kLiteralRun) {
        const uint8_t count = Byte();
        for (int k = 0; k < count; ++k) put(Byte());
      } else {
        // 0x83 gives three bytes of FF, 0x03 three of 00; 0x80 was already taken as a literal run.
        const uint8_t fill = (code & kSolidBlackBit) ? 0xFF : 0x00;
        for (int k = 0; k < (code & 0x7F); ++k) put(fill);
      }
      first = false;
    }
    // Bits beyond the width are padding.
    if (width % 8) line_.back() &= uint8_t(0xFF << (8 - width % 8));
  }

  // A view, not a copy: the bytes must outlive the decoding.
  std::span<const uint8_t> file_;
  uint16_t patternBytes_ = 1;
  size_t data_ = 0, at_ = 0;
  std::vector<uint8_t> line_;
  int32_t repeat_ = 0;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RasterREADER> MakeGemReader() { return std::make_unique<GemREADER>(); }
