/*
 * Finds out whether a file is a Flash movie and how large its stage is, then paints a grey box
 * where the movie would appear. SetMoviePath reads the start of the file and passes it to
 * ReadSwfHeader, which picks a decompressor by the first byte, expands just enough to cover the
 * stage rectangle, frame rate and frame count, and unpacks the rectangle bit by bit. The result
 * lands in header_ and hasMovie_, which DrawPlaceholder consults for its size label. A movie must
 * therefore be set before the label can appear, while the box itself is drawn without one.
 */
#include "media/shockwaveflash.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/gdi/gdi_text.h"

namespace {

constexpr size_t kSignatureBytes = 8;  // signature, version, file length
// After the signature: a rectangle of at most 5 + 4 x 31 bits, the frame rate and the count.
constexpr size_t kMaxStageBytes = 17 + 4;
constexpr size_t kLzmaPropsBytes = 5;
constexpr size_t kLzmaHeaderAt = 12;  // after the compressed length word
// Bytes of the file read to find the header: enough compressed input for 21 output bytes.
constexpr size_t kHeaderReadBytes = 4096;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The output is capped at kMaxStageBytes, so inflate normally stops with most of the movie unread.
// Success means that no data error occurred, not that the buffer is full; ReadSwfHeader checks for
// itself that enough bytes came out.
bool Inflate(std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out->assign(kMaxStageBytes, 0);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out->data();
  z.avail_out = uInt(out->size());
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  // Trims the zero padding, so the vector's size is the number of bytes really produced and a
  // short stream can't pass off zeros as header fields.
  out->resize(out->size() - z.avail_out);
  inflateEnd(&z);
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

bool Unlzma(std::span<const uint8_t> props, std::span<const uint8_t> data, std::vector<uint8_t>* out) {
  // The movie keeps the raw stream's five property bytes; the decoder of the older format
  // takes them followed by an unknown uncompressed size.
  std::vector<uint8_t> in(props.begin(), props.end());
  in.insert(in.end(), 8, 0xFF);
  in.insert(in.end(), data.begin(), data.end());
  lzma_stream s = LZMA_STREAM_INIT;
  // The decoder may use at most 64 MiB; a stream whose properties demand a larger dictionary fails
  // here instead of allocating it.
  if (lzma_alone_decoder(&s, uint64_t(64) << 20) != LZMA_OK) return false;
  out->assign(kMaxStageBytes, 0);
  s.next_in = in.data();
  s.avail_in = in.size();
  s.next_out = out->data();
  s.avail_out = out->size();
  const lzma_ret rc = lzma_code(&s, LZMA_RUN);
  out->resize(out->size() - s.avail_out);
  lzma_end(&s);
  return rc == LZMA_OK || rc == LZMA_STREAM_END || rc == LZMA_BUF_ERROR;
}

// Reads big-endian bit fields, the highest bit of each byte first. It borrows the bytes, so their
// owner must outlive it and must not be resized meanwhile.
struct BitReader {
  std::span<const uint8_t> bytes;
  size_t bit = 0;
  bool Read(int n, uint32_t* out) {
    // A field that would run past the end fails as a whole, leaving the position and the output
    // untouched.
    if (bit + size_t(n) > bytes.size() * 8) return false;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) v = v << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
    *out = v;
    return true;
  }
  // Sign-extends an n-bit two's complement field: with n = 5, the bits 11110 read as 30, and
  // setting every bit above the fifth gives -2. A width of 0 yields 0. The mask is shifted in two
  // steps because a single shift by 32 would be undefined.
  bool ReadSigned(int n, int32_t* out) {
    uint32_t v = 0;
    if (!Read(n, &v)) return false;
    *out = n > 0 && (v >> (n - 1)) & 1 ? int32_t(v | ~((uint32_t(1) << (n - 1) << 1) - 1)) : int32_t(v);
    return true;
  }
};

}  // namespace

// Writes *out on success alone, so a caller's header survives a failed read.
bool ReadSwfHeader(std::span<const uint8_t> bytes, SwfHEADER* out) {
  if (bytes.size() < kSignatureBytes || bytes[1] != 'W' || bytes[2] != 'S') return false;
  SwfHEADER h;
  h.compression = char(bytes[0]);
  h.version = bytes[3];
  h.fileLength = Le32(bytes.data() + 4);
  std::vector<uint8_t> stage;
  switch (h.compression) {
    case 'F':
      // Short plain files are copied up to their real end; the size checks below then decide
      // whether the header is complete.
      stage.assign(bytes.begin() + kSignatureBytes, bytes.begin() + ptrdiff_t(std::min(bytes.size(), kSignatureBytes + kMaxStageBytes)));
      break;
    case 'C':
      if (!Inflate(bytes.subspan(kSignatureBytes), &stage)) return false;
      break;
    case 'Z':
      if (bytes.size() < kLzmaHeaderAt + kLzmaPropsBytes) return false;
      if (!Unlzma(bytes.subspan(kLzmaHeaderAt, kLzmaPropsBytes), bytes.subspan(kLzmaHeaderAt + kLzmaPropsBytes), &stage))
        return false;
      break;
    default: return false;
  }
  BitReader bits{stage};
  uint32_t n = 0;
  int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  if (!bits.Read(5, &n) || !bits.ReadSigned(int(n), &xMin) || !bits.ReadSigned(int(n), &xMax) ||
      !bits.ReadSigned(int(n), &yMin) || !bits.ReadSigned(int(n), &yMax))
    return false;
  // The frame rate starts on the next whole byte. With n = 15 the rectangle takes 5 + 60 = 65
  // bits, so it starts at byte 9.
  const size_t after = (bits.bit + 7) / 8;
  if (after + 4 > stage.size()) return false;
  // An inverted rectangle becomes width 0 rather than a negative size. A range of 0 to 11000 gives
  // 11000 twips, or 550 pixels.
  h.widthTwips = int32_t(std::clamp<int64_t>(int64_t(xMax) - xMin, 0, INT32_MAX));
  h.heightTwips = int32_t(std::clamp<int64_t>(int64_t(yMax) - yMin, 0, INT32_MAX));
  h.frameRate = uint16_t(stage[after] | stage[after + 1] << 8);
  h.frameCount = uint16_t(stage[after + 2] | stage[after + 3] << 8);
  *out = h;
  return true;
}

// The old movie's state is dropped before the file is opened, so a failure leaves no movie and
// stopped playback, though GetMovie still returns the new path.
bool CShockwaveFlash::SetMoviePath(const std::string& path) {
  path_ = path;
  hasMovie_ = false;
  playing_ = false;
  header_ = {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> head(kHeaderReadBytes);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  // Files under 4096 bytes end the read early; gcount keeps the parser from seeing the unused
  // zeros.
  head.resize(size_t(in.gcount()));
  hasMovie_ = ReadSwfHeader(head, &header_);
  return hasMovie_;
}

void CShockwaveFlash::DrawPlaceholder(HDC dc, const RECT& rect) const {
  if (!dc || rect.right <= rect.left || rect.bottom <= rect.top) return;
  HBRUSH fill = CreateSolidBrush(RGB(0xE0, 0xE0, 0xE0));
  FillRect(dc, &rect, fill);
  DeleteObject(fill);
  HBRUSH frame = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
  FrameRect(dc, &rect, frame);
  DeleteObject(frame);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xA0, 0xA0, 0xA0));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, rect.left, rect.top, nullptr);
  LineTo(dc, rect.right, rect.bottom);
  // LineTo leaves out its end point, so this diagonal starts one pixel inside the right edge and
  // aims one pixel beyond the left.
  MoveToEx(dc, rect.right - 1, rect.top, nullptr);
  LineTo(dc, rect.left - 1, rect.bottom);
  // The pen has to be out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
  if (!hasMovie_) return;
  const std::string label = "Flash " + std::to_string(header_.widthTwips / 20) + "x" +
                            std::to_string(header_.heightTwips / 20);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0x40, 0x40, 0x40));
  platform::TextOutUtf8(dc, rect.left + 4, rect.top + 4, ETO_CLIPPED, &rect, label);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
}
