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
  const uint8_t* Data() const { return data_; }
  size_t Bytes() const { return bytes_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  size_t bit_position_ = 0;
};

// The same bits through a 64-bit window for the inner loops: after Refill at least 56 bits can
// be peeked. Bits beyond the reader's end read as zero. Hand the position back with Position.
class BitCACHE {
 public:
  explicit BitCACHE(const BitREADER& reader) : data_(reader.Data()), bytes_(reader.Bytes()) {
    size_t bit = reader.BitPosition();
    next_ = bit >> 3;
    Refill();
    Skip(int(bit & 7));
  }

  void Refill() {
    if (next_ + 8 <= bytes_) {
      const uint8_t* p = data_ + next_;
      uint64_t v = (uint64_t(p[0]) << 56) | (uint64_t(p[1]) << 48) | (uint64_t(p[2]) << 40) |
                   (uint64_t(p[3]) << 32) | (uint64_t(p[4]) << 24) | (uint64_t(p[5]) << 16) |
                   (uint64_t(p[6]) << 8) | uint64_t(p[7]);
      // Bits of a partly taken byte land where the next refill puts the same bits again.
      cache_ |= v >> count_;
      int whole = (63 - count_) >> 3;
      next_ += size_t(whole);
      count_ += whole * 8;
    } else {
      while (count_ <= 56) {
        uint64_t byte = next_ < bytes_ ? data_[next_] : 0;
        cache_ |= byte << (56 - count_);
        ++next_;
        count_ += 8;
      }
    }
  }
  // Refills only when fewer than n (at most 56) bits are left.
  void Ensure(int n) {
    if (count_ < n) Refill();
  }
  // n in 1..56 since the last Refill.
  uint32_t Peek(int n) const { return uint32_t(cache_ >> (64 - n)); }
  void Skip(int n) {
    cache_ <<= n;
    count_ -= n;
  }
  uint32_t Get(int n) {
    uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  uint32_t Get1Bit() { return Get(1); }
  uint64_t Top() const { return cache_; }
  size_t Position() const { return (next_ << 3) - size_t(count_); }

 private:
  const uint8_t* data_;
  size_t bytes_;
  size_t next_ = 0;
  uint64_t cache_ = 0;
  int count_ = 0;
};

}  // namespace auradec
