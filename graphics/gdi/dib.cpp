/*
 * Holds a bitmap as one block laid out as header, colour table and, at a fixed offset, bottom-up
 * pixel rows, and fills it from a new blank image, a BMP stream or a packed DIB. Load and
 * FromPackedDib build a complete block on the side and hand it to Adopt last, so a failure leaves
 * the previous image in place. Saving writes a file header and then the block unchanged. Pixel
 * access and rectangle copies work on this layout with one byte per pixel.
 */
#include "graphics/gdi/dib.h"

#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/win/windialogs.h"

namespace {

constexpr int64_t kMaxPixelBytes = int64_t(256) << 20;  // refuse larger images outright

// Fields are put together byte by byte, so they may sit at any alignment and the result does not
// depend on the machine's byte order.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
void Put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); }

bool ReadExact(FILE* f, void* dst, size_t n) { return n == 0 || fread(dst, 1, n, f) == n; }

// Gives null instead of throwing when memory runs out; callers turn that into a 0 result.
std::unique_ptr<uint8_t[]> ZeroBlock(size_t n) {
  std::unique_ptr<uint8_t[]> b(new (std::nothrow) uint8_t[n]);
  if (b) std::memset(b.get(), 0, n);
  return b;
}

bool ValidBitCount(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Bytes of `rows` rows of `rowBytes` each, or -1 beyond the limit. Each factor is held to the
// limit before multiplying: a 32-bit width at 32 bits per pixel times a 32-bit height would
// overflow even 64 bits and wrap negative.
int64_t PixelBytesWithinLimit(int64_t rowBytes, int64_t rows) {
  if (rowBytes <= 0 || rows <= 0 || rowBytes > kMaxPixelBytes || rows > kMaxPixelBytes) return -1;
  const int64_t bytes = rowBytes * rows;
  return bytes > kMaxPixelBytes ? -1 : bytes;
}

}  // namespace

int DibColourCount(const uint8_t* header) {
  bool core = Get32(header) == 12;
  int bits = core ? Get16(header + 10) : Get16(header + 14);
  int def = PaletteSizeOfBits(bits);
  if (def < 0) def = 0;
  // A 12-byte header ends before the colour count field, so this return must come before the read
  // at offset 32.
  if (core) return def;
  uint32_t used = Get32(header + 32);
  if (used == 0) return def;
  // The stored count is capped before it sizes a table copy: with no default for the bit count, a
  // stored 1000 becomes 256.
  uint32_t limit = def > 0 ? uint32_t(def) : 256u;
  return int(used < limit ? used : limit);
}

CDIB::CDIB() { Create(16, 16); }
CDIB::~CDIB() = default;

// Takes ownership and frees the block held before. bits_ points into the block, so both are
// replaced together.
void CDIB::Adopt(std::unique_ptr<uint8_t[]> block, size_t size, size_t pixelOffset) {
  block_ = std::move(block);
  blockSize_ = size;
  bits_ = block_ ? block_.get() + pixelOffset : nullptr;
}

// Makes a zeroed 8-bit image with a grey ramp as colour table. Unlike Load it drops the old image
// first, so after a failure the object holds no image at all.
int CDIB::Create(int width, int height) {
  Adopt(nullptr, 0, 0);
  if (width <= 0 || height <= 0) return 0;
  // Rows are padded to a multiple of four bytes: width 17 gives 20. In 64 bits the product with
  // any positive int height cannot overflow before the limit test.
  int64_t stride = (int64_t(width) + 3) & ~int64_t(3);
  if (stride * height > kMaxPixelBytes) return 0;
  size_t size = size_t(stride * height) + kDibPixelOffset;
  auto block = ZeroBlock(size);
  if (!block) return 0;
  uint8_t* h = block.get();
  Put32(h, 40);
  Put32(h + 4, uint32_t(width));
  Put32(h + 8, uint32_t(height));
  Put16(h + 12, 1);
  Put16(h + 14, 8);
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = h + kDibHeaderBytes + 4 * i;
    e[0] = e[1] = e[2] = uint8_t(i);
  }
  Adopt(std::move(block), size, kDibPixelOffset);
  return 1;
}

int CDIB::Load(FILE* file) {
  if (!file) return 0;
  // The bitmap may start anywhere in the stream; its pixel offset is counted from this position,
  // not from the start of the file.
  long p = ftell(file);
  if (p < 0) return 0;
  uint8_t fh[14];
  if (!ReadExact(file, fh, 14) || Get16(fh) != kBmpFileType) return 0;
  uint32_t pixelOffset = Get32(fh + 10);

  uint8_t h[40] = {};
  if (!ReadExact(file, h, 4)) return 0;
  uint32_t headerSize = Get32(h);
  bool core = headerSize == 12;
  if (headerSize == 40) {
    if (!ReadExact(file, h + 4, 36)) return 0;
  } else if (core) {
    uint8_t c[12];
    std::memcpy(c, h, 4);
    if (!ReadExact(file, c + 4, 8)) return 0;
    std::memset(h, 0, sizeof h);
    // The short header has 16-bit sizes; widening it to the 40-byte form lets the rest of the
    // function and the stored block deal with one layout. The fields it lacks stay 0, so it counts
    // as uncompressed.
    Put32(h, 40);
    Put32(h + 4, Get16(c + 4));
    Put32(h + 8, Get16(c + 6));
    Put16(h + 12, Get16(c + 8));
    Put16(h + 14, Get16(c + 10));
  } else {
    return 0;
  }
  int32_t width = int32_t(Get32(h + 4));
  int32_t height = int32_t(Get32(h + 8));
  int bits = Get16(h + 14);
  uint32_t compression = Get32(h + 16);
  // Only uncompressed rows (or bit-field masks over them) can be held as rows.
  if (width <= 0 || height == 0 || height == INT32_MIN || !ValidBitCount(bits)) return 0;
  if (compression != 0 && compression != 3) return 0;
  // Pixels cannot begin inside the headers: with a 40-byte header the offset must be at least 54.
  if (int64_t(pixelOffset) < 14 + int64_t(headerSize)) return 0;
  // A negative height means rows stored top-down. INT32_MIN is already refused, as its positive
  // counterpart would not fit the signed height field written back below.
  int64_t rows = height < 0 ? -int64_t(height) : height;
  int64_t rowBytes = DibRowBytes(width, bits);
  int64_t pixelBytes = PixelBytesWithinLimit(rowBytes, rows);
  if (pixelBytes < 0) return 0;

  // Core headers carry no colour count: the default of the bit count.
  int n = core ? (PaletteSizeOfBits(bits) > 0 ? PaletteSizeOfBits(bits) : 0) : DibColourCount(h);
  size_t size = kDibPixelOffset + size_t(pixelBytes);
  auto block = ZeroBlock(size);
  if (!block) return 0;
  std::memcpy(block.get(), h, 40);
  uint8_t* table = block.get() + kDibHeaderBytes;
  // Short-header files store three bytes per colour, the block four, so entries are read one at a
  // time and the fourth byte cleared.
  if (core) {
    for (int i = 0; i < n; ++i) {
      if (!ReadExact(file, table + 4 * i, 3)) return 0;
      table[4 * i + 3] = 0;
    }
  } else if (!ReadExact(file, table, size_t(n) * 4)) {
    return 0;
  }
  // Seeking skips whatever lies between the colour table and the pixels.
  if (fseek(file, p + long(pixelOffset), SEEK_SET) != 0) return 0;
  uint8_t* bits0 = block.get() + kDibPixelOffset;
  if (!ReadExact(file, bits0, size_t(pixelBytes))) return 0;
  if (height < 0) {
    // Rows are kept bottom-up, as the pixel addressing and the printer path expect.
    std::unique_ptr<uint8_t[]> tmp(new (std::nothrow) uint8_t[size_t(rowBytes)]);
    if (!tmp) return 0;
    for (int64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
      uint8_t* a = bits0 + top * rowBytes;
      uint8_t* b = bits0 + bottom * rowBytes;
      std::memcpy(tmp.get(), a, size_t(rowBytes));
      std::memcpy(a, b, size_t(rowBytes));
      std::memcpy(b, tmp.get(), size_t(rowBytes));
    }
    // The rows are now bottom-up, so the header has to say so with a positive height.
    Put32(block.get() + 8, uint32_t(rows));
  }
  Adopt(std::move(block), size, kDibPixelOffset);
  return 1;
}

namespace {

// The file dialog asked for when no path is given; empty when the user cancels.
std::string AskBitmapPath(bool save) {
  // The dialog expects pairs of zero-terminated strings closed by an extra zero; the literal's own
  // terminator supplies that last one.
  static const char kFilter[] = "Bitmap files (*.bmp;*.dib)\0*.bmp;*.dib\0All files (*.*)\0*.*\0";
  // Has to start out empty, because the dialog takes its initial file name from this buffer.
  char chosen[1024] = {};
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = chosen;
  ofn.nMaxFile = sizeof chosen;
  ofn.lpstrDefExt = "bmp";
  ofn.Flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  return ok ? std::string(chosen) : std::string();
}

}  // namespace

int CDIB::LoadFile(const std::string& given) {
  const std::string path = given.empty() ? AskBitmapPath(false) : given;
  if (path.empty()) return 0;
  FILE* f = platform::OpenForRead(path);
  if (!f) return 0;
  int ok = Load(f);
  fclose(f);
  return ok;
}

int CDIB::LoadFromMemory(const uint8_t* data, size_t size) {
  if (!data || size == 0) return 0;
  // Opened for reading only, so the caller's bytes are not written despite the cast. They are
  // needed only until this call returns, as Load copies what it keeps.
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  int ok = Load(f);
  fclose(f);
  return ok;
}

int CDIB::Save(FILE* file) {
  if (!file || !block_) return 0;
  uint8_t fh[14] = {};
  Put16(fh, kBmpFileType);
  Put32(fh + 2, uint32_t(blockSize_ + 14));
  // The pixel offset in the file is the one in the block plus the 14 bytes of file header, since
  // the block follows it unchanged.
  Put32(fh + 10, uint32_t(bits_ - block_.get()) + 14);
  if (fwrite(fh, 1, 14, file) != 14) return 0;
  if (fwrite(block_.get(), 1, blockSize_, file) != blockSize_) return 0;
  // Buffered data may fail to reach the disk only now, for instance when it is full, so the flush
  // decides the result.
  return fflush(file) == 0 ? 1 : 0;
}

int CDIB::SaveFile(const std::string& given) {
  const std::string path = given.empty() ? AskBitmapPath(true) : given;
  if (path.empty()) return 0;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  int ok = Save(f);
  // A failed close can also mean lost data, so it overrides a successful Save.
  if (fclose(f) != 0) ok = 0;
  return ok;
}

int CDIB::GetWidth() const { return block_ ? Header()->width : 0; }
int CDIB::GetHeight() const { return block_ ? Header()->height : 0; }

// Copies a DIB whose header with colour table and whose pixel rows come as separate pointers. Only
// the 40-byte header and bottom-up rows (positive height) are accepted; the caller keeps its
// memory.
int CDIB::FromPackedDib(const uint8_t* info, const uint8_t* rows) {
  if (!info || !rows || Get32(info) != 40) return 0;
  int32_t width = int32_t(Get32(info + 4)), height = int32_t(Get32(info + 8));
  int bits = Get16(info + 14);
  if (width <= 0 || height <= 0 || !ValidBitCount(bits)) return 0;
  int64_t bytes = PixelBytesWithinLimit(DibRowBytes(width, bits), height);
  if (bytes < 0) return 0;
  size_t size = size_t(bytes) + kDibPixelOffset;
  auto block = ZeroBlock(size);
  if (!block) return 0;
  // The colour table is taken from directly behind the header, with the capped count, so info must
  // be readable that far.
  std::memcpy(block.get(), info, 40 + 4 * size_t(DibColourCount(info)));
  std::memcpy(block.get() + kDibPixelOffset, rows, size_t(bytes));
  Adopt(std::move(block), size, kDibPixelOffset);
  return 1;
}

// y counts from the top while rows are stored from the bottom: in an image 17 wide and 10 high,
// with rows of 20 bytes, (3, 0) is at 9 * 20 + 3 = 183 and (3, 9) at 3. Null outside the image.
// The arithmetic assumes one byte per pixel, which is why CopyRect tests the bit count first.
uint8_t* CDIB::PixelAddress(int x, int y) const {
  if (!block_) return nullptr;
  const DibInfoHeader* h = Header();
  if (x < 0 || y < 0 || x >= h->width || y >= h->height) return nullptr;
  int64_t stride = (int64_t(h->width) + 3) & ~int64_t(3);
  return bits_ + x + (int64_t(h->height) - y - 1) * stride;
}

void CDIB::CopyRect(CDIB* dst, int dx, int dy, int w, int h, int sx, int sy, int key) const {
  if (!dst || w <= 0 || h <= 0) return;
  // Both rectangles must lie inside 8-bit images; anything else is refused whole.
  if (Header()->bitCount != 8 || dst->Header()->bitCount != 8) return;
  // Two opposite corners inside the image put the whole rectangle inside.
  if (!PixelAddress(sx, sy) || !PixelAddress(sx + w - 1, sy + h - 1)) return;
  if (!dst->PixelAddress(dx, dy) || !dst->PixelAddress(dx + w - 1, dy + h - 1)) return;
  // The rectangle's bottom row comes first in memory, so adding the stride moves up the image in
  // both source and target.
  const uint8_t* s = PixelAddress(sx, sy + h - 1);
  uint8_t* d = dst->PixelAddress(dx, dy + h - 1);
  int64_t sstride = (int64_t(Header()->width) + 3) & ~int64_t(3);
  int64_t dstride = (int64_t(dst->Header()->width) + 3) & ~int64_t(3);
  for (int row = 0; row < h; ++row, s += sstride, d += dstride) {
    // -1 means no transparent colour. It is tested before narrowing, since as a byte it would
    // become 255, a valid index. With any other key, source pixels equal to its low byte leave the
    // target unchanged.
    if (key == -1) {
      std::memcpy(d, s, size_t(w));
    } else {
      uint8_t k = uint8_t(key);
      for (int i = 0; i < w; ++i)
        if (s[i] != k) d[i] = s[i];
    }
  }
}
