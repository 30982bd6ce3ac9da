#pragma once
// A small FLIC writer for the tests: frames are given as whole index images and encoded with the
// chunk the test names, so the image each frame must decode to is known exactly.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace flictest {

using Bytes = std::vector<uint8_t>;
struct Rgb {
  uint8_t r, g, b;
};

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

inline Bytes Chunk(uint16_t type, const Bytes& payload) {
  Bytes c;
  Put32(c, uint32_t(payload.size() + 6));
  Put16(c, type);
  c.insert(c.end(), payload.begin(), payload.end());
  return c;
}

// COLOR_256 (or COLOR_64 with six-bit values) of packets {skip, colours}.
struct ColourPACKET {
  int skip;
  std::vector<Rgb> colours;  // 256 are written with count 0
};
inline Bytes ColourChunk(const std::vector<ColourPACKET>& packets, bool sixBit) {
  Bytes p;
  Put16(p, uint32_t(packets.size()));
  for (const ColourPACKET& k : packets) {
    p.push_back(uint8_t(k.skip));
    p.push_back(uint8_t(k.colours.size() == 256 ? 0 : k.colours.size()));
    for (Rgb c : k.colours) p.insert(p.end(), {c.r, c.g, c.b});
  }
  return Chunk(sixBit ? 11 : 4, p);
}

struct Image {
  int width = 0, height = 0;
  Bytes pixels;  // top line first
  uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline Bytes LiteralChunk(const Image& im) { return Chunk(16, im.pixels); }
inline Bytes BlackChunk() { return Chunk(13, {}); }

// BYTE_RUN: runs of 3 or more equal pixels repeat, others go literally.
inline Bytes ByteRunChunk(const Image& im) {
  Bytes p;
  for (int y = 0; y < im.height; ++y) {
    Bytes line;
    int packets = 0;
    for (int x = 0; x < im.width;) {
      int run = 1;
      while (x + run < im.width && run < 127 && im.At(x + run, y) == im.At(x, y)) ++run;
      if (run >= 3) {
        line.push_back(uint8_t(run));
        line.push_back(im.At(x, y));
        x += run;
      } else {
        int n = 0;
        while (x + n < im.width && n < 128) {
          int r = 1;
          while (x + n + r < im.width && r < 3 && im.At(x + n + r, y) == im.At(x + n, y)) ++r;
          if (r >= 3) break;
          ++n;
        }
        if (n == 0) n = 1;
        line.push_back(uint8_t(-n));
        for (int i = 0; i < n; ++i) line.push_back(im.At(x + i, y));
        x += n;
      }
      ++packets;
    }
    p.push_back(uint8_t(packets));
    p.insert(p.end(), line.begin(), line.end());
  }
  return Chunk(15, p);
}

// DELTA_FLI: the changed lines from the first to the last, packets over changed bytes.
inline Bytes DeltaFliChunk(const Image& from, const Image& to) {
  int first = -1, last = -1;
  for (int y = 0; y < to.height; ++y)
    for (int x = 0; x < to.width; ++x)
      if (from.At(x, y) != to.At(x, y)) {
        if (first < 0) first = y;
        last = y;
      }
  Bytes p;
  if (first < 0) first = last = 0;
  Put16(p, uint32_t(first));
  Put16(p, uint32_t(last - first + 1));
  for (int y = first; y <= last; ++y) {
    Bytes line;
    int packets = 0, x = 0, pos = 0;
    while (x < to.width) {
      if (from.At(x, y) == to.At(x, y)) {
        ++x;
        continue;
      }
      int n = 0;
      while (x + n < to.width && n < 120 && from.At(x + n, y) != to.At(x + n, y)) ++n;
      // A skip beyond a byte goes as empty packets of 255.
      for (; x - pos > 255; pos += 255, ++packets) line.insert(line.end(), {255, 0});
      line.push_back(uint8_t(x - pos));
      bool same = n >= 2;
      for (int i = 1; i < n; ++i) same = same && to.At(x + i, y) == to.At(x, y);
      if (same) {
        line.push_back(uint8_t(-n));
        line.push_back(to.At(x, y));
      } else {
        line.push_back(uint8_t(n));
        for (int i = 0; i < n; ++i) line.push_back(to.At(x + i, y));
      }
      x += n;
      pos = x;
      ++packets;
    }
    p.push_back(uint8_t(packets));
    p.insert(p.end(), line.begin(), line.end());
  }
  return Chunk(12, p);
}

// DELTA_FLC: unchanged lines as skip words; an odd width's last column as the last-byte word;
// changed pixel pairs as copies or repeated pairs.
inline Bytes DeltaFlcChunk(const Image& from, const Image& to) {
  Bytes p;
  int lines = 0, skip = 0;
  Bytes body;
  const int even = to.width & ~1;
  for (int y = 0; y < to.height; ++y) {
    bool changed = false;
    for (int x = 0; x < to.width; ++x) changed = changed || from.At(x, y) != to.At(x, y);
    if (!changed) {
      ++skip;
      continue;
    }
    if (skip) Put16(body, uint32_t(uint16_t(-skip)));
    skip = 0;
    if (to.width & 1) Put16(body, 0x8000u | to.At(to.width - 1, y));
    Bytes packetsBytes;
    int packets = 0, pos = 0;
    for (int x = 0; x < even;) {
      if (from.At(x, y) == to.At(x, y) && from.At(x + 1, y) == to.At(x + 1, y)) {
        x += 2;
        continue;
      }
      int pairs = 0;
      while (x + 2 * pairs < even && pairs < 100 &&
             (from.At(x + 2 * pairs, y) != to.At(x + 2 * pairs, y) ||
              from.At(x + 2 * pairs + 1, y) != to.At(x + 2 * pairs + 1, y)))
        ++pairs;
      bool same = pairs >= 2;
      for (int i = 1; i < pairs; ++i)
        same = same && to.At(x + 2 * i, y) == to.At(x, y) && to.At(x + 2 * i + 1, y) == to.At(x + 1, y);
      for (; x - pos > 255; pos += 255, ++packets) packetsBytes.insert(packetsBytes.end(), {255, 0});
      packetsBytes.push_back(uint8_t(x - pos));
      if (same) {
        packetsBytes.push_back(uint8_t(-pairs));
        packetsBytes.push_back(to.At(x, y));
        packetsBytes.push_back(to.At(x + 1, y));
      } else {
        packetsBytes.push_back(uint8_t(pairs));
        for (int i = 0; i < 2 * pairs; ++i) packetsBytes.push_back(to.At(x + i, y));
      }
      x += 2 * pairs;
      pos = x;
      ++packets;
    }
    Put16(body, uint32_t(packets));
    body.insert(body.end(), packetsBytes.begin(), packetsBytes.end());
    ++lines;
  }
  Put16(p, uint32_t(lines));
  p.insert(p.end(), body.begin(), body.end());
  return Chunk(7, p);
}

inline Bytes Frame(const std::vector<Bytes>& chunks, uint16_t type = 0xF1FA) {
  Bytes f;
  size_t size = 16;
  for (const Bytes& c : chunks) size += c.size();
  Put32(f, uint32_t(size));
  Put16(f, type);
  Put16(f, uint32_t(chunks.size()));
  f.resize(16, 0);
  for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  return f;
}

// The file: 128-byte header, then the frames in order (a prefix frame, when given, first).
// `frames` counts the frames without the ring frame, as the header does.
inline Bytes File(bool fli, int width, int height, uint32_t speed, int frames, const std::vector<Bytes>& body) {
  Bytes f;
  size_t size = 128;
  for (const Bytes& b : body) size += b.size();
  Put32(f, uint32_t(size));
  Put16(f, fli ? 0xAF11 : 0xAF12);
  Put16(f, uint32_t(frames));
  Put16(f, uint32_t(width));
  Put16(f, uint32_t(height));
  Put16(f, 8);
  Put16(f, 3);
  Put32(f, speed);
  f.resize(128, 0);
  for (const Bytes& b : body) f.insert(f.end(), b.begin(), b.end());
  return f;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace flictest
