#include "media/metadib.h"

#include <cstring>

namespace {

constexpr uint32_t kInfoHeaderBytes = 40;
// No picture of a metafile needs a larger side; the device interface refuses them anyway.
constexpr int64_t kMaxDibSide = 1 << 15;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool MetaDIB::Read(const uint8_t* data, size_t size, UINT usage) {
  if (!data || size < kInfoHeaderBytes) return false;
  const uint32_t headerSize = Le32(data);
  if (headerSize < kInfoHeaderBytes || headerSize > size) return false;
  const int64_t width = int32_t(Le32(data + 4));
  const int64_t signedHeight = int32_t(Le32(data + 8));
  const int64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
  const uint16_t bitCount = Le16(data + 14);
  const uint32_t compression = Le32(data + 16);
  const uint32_t coloursUsed = Le32(data + 32);
  if (width <= 0 || height <= 0 || width > kMaxDibSide || height > kMaxDibSide || compression != BI_RGB) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return false;
  uint64_t colours = 0;
  if (bitCount <= 8) colours = coloursUsed ? std::min<uint64_t>(coloursUsed, 1u << bitCount) : (1u << bitCount);
  const uint64_t tableBytes = colours * (usage == DIB_PAL_COLORS ? 2 : 4);
  const uint64_t rowBytes = uint64_t((width * bitCount + 31) / 32) * 4;
  const uint64_t total = headerSize + tableBytes + rowBytes * uint64_t(height);
  if (total > size) return false;
  words_.assign(size_t((total + 3) / 4), 0);
  std::memcpy(words_.data(), data, size_t(total));
  // The copy's header says how many colours it holds, so that a count beyond the bit depth is
  // never read as a longer table.
  uint32_t fixedColours = uint32_t(colours);
  if (bitCount <= 8) std::memcpy(reinterpret_cast<uint8_t*>(words_.data()) + 32, &fixedColours, 4);
  headerBytes_ = size_t(headerSize + tableBytes);
  width_ = int32_t(width);
  height_ = int32_t(height);
  return true;
}
