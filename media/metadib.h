#pragma once
// Packed DIBs inside metafile records: checked against the bytes the record holds and copied
// to aligned memory for the device interface.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

class MetaDIB {
 public:
  // False when the header, the colour table or the rows reach past `size` bytes, or the DIB is
  // of a form the device interface does not draw.
  bool Read(const uint8_t* data, size_t size, UINT usage);
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(words_.data()); }
  const void* Bits() const { return reinterpret_cast<const uint8_t*>(words_.data()) + headerBytes_; }
  // The packed form (header, colours, rows) for pattern brushes.
  const void* Packed() const { return words_.data(); }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  std::vector<uint32_t> words_;
  size_t headerBytes_ = 0;
  int32_t width_ = 0, height_ = 0;
};
