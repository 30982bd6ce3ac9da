#pragma once
// CDIB: one device-independent bitmap in a single block: the 40-byte info header, the colour
// table and the bottom-up pixel rows (each padded to 4 bytes). The player turns its back buffer
// into a 24-bit CDIB for printing and reads the header and the rows directly.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/win/wintypes.h"

// The 40-byte info header at the start of the block, as the BMP file stores it.
struct DibInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;  // positive: bottom-up rows (always so inside a CDIB)
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(DibInfoHeader) == 40);

constexpr size_t kDibHeaderBytes = 40;
constexpr size_t kDibPixelOffset = 1064;  // header + room for 256 colours
constexpr uint16_t kBmpFileType = 0x4D42;  // "BM"

// Size rules.
constexpr int64_t DibRowBytes(int64_t width, int64_t bitCount) { return ((width * bitCount + 31) >> 5) * 4; }
constexpr int PaletteSizeOfBits(int bits) {
  return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : (bits == 16 || bits == 24 || bits == 32) ? 0 : -1;
}
constexpr int BitsForPaletteSize(int64_t n) { return n <= 2 ? 1 : n <= 16 ? 4 : n <= 256 ? 8 : n > 65536 ? 24 : 16; }
// Colours of a header (40-byte info header or 12-byte core header): the default for the bit count,
// or biClrUsed when set, never more than 256 and for 1, 4, 8 bits never more than the default.
int DibColourCount(const uint8_t* header);

class CDIB {
 public:
  CDIB();  // a blank 16 x 16 8-bit image
  virtual ~CDIB();
  CDIB(const CDIB&) = delete;
  CDIB& operator=(const CDIB&) = delete;

  // Reads a BMP from the file's current position; 1, or 0 with the current image kept.
  virtual int Load(FILE* file);
  // Empty path: no file dialog exists here, so 0.
  virtual int LoadFile(const std::string& path);
  // A BMP file held in memory (a resource of type "DIB").
  int LoadFromMemory(const uint8_t* data, size_t size);
  // An empty path asks with the platform's open (save) dialog first.
  virtual int SaveFile(const std::string& path);
  virtual int Save(FILE* file);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  virtual void CopyRect(CDIB* destination, int dx, int dy, int width, int height, int sx, int sy,
                        int transparentIndex) const;

  // GDI output and conversion. Draw sets the HALFTONE stretch mode first; a negative width or
  // height draws at the image's own size. Both answer the scan lines drawn.
  int Draw(HDC dc, int x, int y, int width, int height);
  int DrawHdc(HDC dc, int x, int y, int width, int height);
  // Remaps the 8-bit pixels to the nearest palette entries and takes over the palette's colours.
  int MapToPalette(HPALETTE palette);
  // The bitmap's pixels at the bit count (0: by the palette's size, else the bitmap's depth).
  int FromBitmap(HBITMAP bitmap, HPALETTE palette, int bitCount);
  // The resource bundle's bitmap of that id, as a 24-bit image.
  int LoadResource(unsigned id);

  int Create(int width, int height);
  int FromPackedDib(const uint8_t* info, const uint8_t* rows);
  // Address of 8-bit pixel (x, y), y from the top; null outside the image.
  uint8_t* PixelAddress(int x, int y) const;

  const DibInfoHeader* Header() const { return reinterpret_cast<const DibInfoHeader*>(block_.get()); }
  DibInfoHeader* Header() { return reinterpret_cast<DibInfoHeader*>(block_.get()); }
  uint8_t* ColourTable() const { return block_ ? block_.get() + kDibHeaderBytes : nullptr; }
  uint8_t* Bits() const { return bits_; }
  size_t BlockSize() const { return blockSize_; }
  bool HasImage() const { return block_ != nullptr; }

 protected:
  // Replaces the block; bits at `pixelOffset` inside it.
  void Adopt(std::unique_ptr<uint8_t[]> block, size_t size, size_t pixelOffset);

  std::unique_ptr<uint8_t[]> block_;
  size_t blockSize_ = 0;
  uint8_t* bits_ = nullptr;
};
