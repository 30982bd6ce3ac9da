#pragma once
// A small GIF writer for the tests: images are coded as LZW codes one pixel each, with a clear
// code before the table would grow, so each byte stream is exactly what the test asks for.

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Packs codes of the given sizes least significant bit first into data sub-blocks.
struct BitPACKER {
  Bytes bytes;
  uint32_t bits = 0;
  int count = 0;
  void Put(int code, int size) {
    bits |= uint32_t(code) << count;
    count += size;
    while (count >= 8) {
      bytes.push_back(uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  Bytes SubBlocks() {
    if (count > 0) bytes.push_back(uint8_t(bits));
    count = 0;
    Bytes out;
    for (size_t at = 0; at < bytes.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), bytes.begin() + long(at), bytes.begin() + long(at + n));
    }
    out.push_back(0);
    return out;
  }
};

// Minimum code size m, then each pixel as its own code, a clear code every few codes so that the
// code size stays m + 1.
inline Bytes ImageData(const Bytes& pixels, int m = 8) {
  const int clear = 1 << m, size = m + 1;
  const int run = std::max(1, clear - 3);
  BitPACKER p;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % size_t(run) == 0) p.Put(clear, size);
    p.Put(pixels[i], size);
  }
  p.Put(clear + 1, size);
  Bytes out{uint8_t(m)};
  const Bytes blocks = p.SubBlocks();
  out.insert(out.end(), blocks.begin(), blocks.end());
  return out;
}

inline Bytes Header(int width, int height, const std::vector<uint8_t>& globalRgb, int background = 0,
                    const char* version = "GIF89a") {
  Bytes b(version, version + 6);
  Put16(b, uint32_t(width));
  Put16(b, uint32_t(height));
  int bits = 0;
  while ((3u << (bits + 1)) < globalRgb.size()) ++bits;
  b.push_back(uint8_t(globalRgb.empty() ? 0 : 0x80 | bits));
  b.push_back(uint8_t(background));
  b.push_back(0);
  if (!globalRgb.empty()) {
    Bytes table = globalRgb;
    table.resize(size_t(3) << (bits + 1), 0);
    b.insert(b.end(), table.begin(), table.end());
  }
  return b;
}

inline Bytes GraphicControl(int disposal, int delayHundredths, int transparent = -1) {
  Bytes b{'!', 0xF9, 4, uint8_t(disposal << 2 | (transparent >= 0 ? 1 : 0))};
  Put16(b, uint32_t(delayHundredths));
  b.push_back(uint8_t(transparent >= 0 ? transparent : 0));
  b.push_back(0);
  return b;
}

struct ImagePART {
  int left, top, width, height;
  Bytes pixels;  // in stored order (interlaced images in pass order)
  bool interlaced = false;
  std::vector<uint8_t> localRgb;
};

inline Bytes Image(const ImagePART& im, int m = 8) {
  Bytes b{','};
  Put16(b, uint32_t(im.left));
  Put16(b, uint32_t(im.top));
  Put16(b, uint32_t(im.width));
  Put16(b, uint32_t(im.height));
  int bits = 0;
  while ((3u << (bits + 1)) < im.localRgb.size()) ++bits;
  b.push_back(uint8_t((im.localRgb.empty() ? 0 : 0x80 | bits) | (im.interlaced ? 0x40 : 0)));
  if (!im.localRgb.empty()) {
    Bytes table = im.localRgb;
    table.resize(size_t(3) << (bits + 1), 0);
    b.insert(b.end(), table.begin(), table.end());
  }
  const Bytes data = ImageData(im.pixels, m);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back(';');
  return out;
}

}  // namespace giftest
