#pragma once
// A bounded little- or big-endian cursor over a file's bytes: reads past the end give 0 and set
// the overrun mark, so a reader checks once after a header instead of before every field.

#include <cstddef>
#include <cstdint>
#include <span>

class ByteCURSOR {
 public:
  explicit ByteCURSOR(std::span<const uint8_t> data, size_t at = 0) : data_(data), at_(at) {}
  uint8_t U8() {
    if (at_ >= data_.size()) {
      overrun_ = true;
      return 0;
    }
    return data_[at_++];
  }
  uint16_t U16le() { uint16_t a = U8(); return uint16_t(a | (U8() << 8)); }
  uint16_t U16be() { uint16_t a = U8(); return uint16_t((a << 8) | U8()); }
  uint32_t U32le() { uint32_t a = U16le(); return a | (uint32_t(U16le()) << 16); }
  void Skip(size_t n) {
    if (n > data_.size() - at_ || at_ > data_.size()) {
      overrun_ = true;
      at_ = data_.size();
    } else {
      at_ += n;
    }
  }
  void Seek(size_t at) {
    if (at > data_.size()) overrun_ = true;
    at_ = at > data_.size() ? data_.size() : at;
  }
  size_t At() const { return at_; }
  size_t Left() const { return at_ < data_.size() ? data_.size() - at_ : 0; }
  bool Overrun() const { return overrun_; }

 private:
  std::span<const uint8_t> data_;
  size_t at_;
  bool overrun_ = false;
};
