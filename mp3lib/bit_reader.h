#pragma once
// MSB-first bit reader over a byte buffer that is followed by at least 8 readable padding bytes.
// Reads past the end give zero bits and never touch memory beyond the padding.

#include <cstddef>
#include <cstdint>

namespace auradec {

class BitREADER {
 public:
  static constexpr size_t kPaddingBytes = 8;

  void Reset(const uint8_t* data, size_t bytes) {
    data_ = data;
    bytes_ = bytes;
    bit_position_ = 0;
  }

  // The next 32 bits without consuming them.
  uint32_t Peek32() const {
    size_t byte = bit_position_ >> 3;
    if (byte >= bytes_) return 0;
    const uint8_t* p = data_ + byte;
    uint64_t v = (uint64_t(p[0]) << 56) | (uint64_t(p[1]) << 48) | (uint64_t(p[2]) << 40) |
                 (uint64_t(p[3]) << 32) | (uint64_t(p[4]) << 24);
    v <<= (bit_position_ & 7);
    uint32_t top = uint32_t(v >> 32);
    // Bits beyond the end read as zero even when the padding holds something else.
    size_t bits_left = (bytes_ << 3) - bit_position_;
    if (bits_left < 32) top &= ~uint32_t(0) << (32 - bits_left);
    return top;
  }

  // n in 0..32.
  uint32_t GetBits(int n) {
    if (n <= 0) return 0;
    uint32_t v = Peek32() >> (32 - n);
    bit_position_ += size_t(n);
    return v;
  }
  uint32_t Get1Bit() { return GetBits(1); }
  void Skip(size_t n) { bit_position_ += n; }

  size_t BitPosition() const { return bit_position_; }
  void SetBitPosition(size_t bits) { bit_position_ = bits; }
  size_t SizeBits() const { return bytes_ << 3; }

 private:
  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  size_t bit_position_ = 0;
};

}  // namespace auradec
