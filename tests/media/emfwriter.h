/*
 * Assembles an enhanced metafile in memory, to be handed to a player as bytes. Each call appends a
 * record to records_ in call order and raises count_. Bytes() then puts the header in front and
 * the end record behind, with totals computed at that moment, so it can be called again after more
 * records. Values are stored low byte first, and nothing is validated, so a test can write wrong
 * counts and slots.
 */
#pragma once
// A small enhanced metafile writer for tests: records of 32-bit fields after the header.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

class EmfWRITER {
 public:
  EmfWRITER(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t handles)
      : left_(left), top_(top), right_(right), bottom_(bottom), handles_(handles) {}

  // A record of 32-bit fields.
  void Record(uint32_t type, std::initializer_list<int64_t> fields) { Record(type, std::vector<int64_t>(fields)); }
  // The cast keeps the low 32 bits: -1 becomes 0xFFFFFFFF.
  void Record(uint32_t type, const std::vector<int64_t>& fields) {
    std::vector<uint8_t> body;
    for (int64_t f : fields) Put32(body, uint32_t(f));
    Raw(type, body);
  }
  // A record whose body is given as bytes (padded to 4).
  void Raw(uint32_t type, std::vector<uint8_t> body) {
    while (body.size() % 4) body.push_back(0);
    Put32(records_, type);
    // The size includes the 8 bytes of type and size, so a rectangle with four fields has 24.
    Put32(records_, uint32_t(8 + body.size()));
    records_.insert(records_.end(), body.begin(), body.end());
    ++count_;
  }
  // Adds no head and no padding, so the bytes may lie about their size. records is what they add
  // to the header's count.
  void RawBytes(const std::vector<uint8_t>& bytes, uint32_t records) {
    records_.insert(records_.end(), bytes.begin(), bytes.end());
    count_ += records;
  }
  // Gives the bit pattern, as Record would turn a plain float into an integer: 2.0f becomes
  // 0x40000000.
  static uint32_t Float(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  }

  void Brush(uint32_t slot, uint32_t style, uint32_t colour) { Record(39, {slot, style, colour, 0}); }
  void Pen(uint32_t slot, uint32_t style, int32_t width, uint32_t colour) { Record(38, {slot, style, width, 0, colour}); }
  void Select(uint32_t slot) { Record(37, {slot}); }
  void Rect(int32_t l, int32_t t, int32_t r, int32_t b) { Record(43, {l, t, r, b}); }
  void EllipseBox(int32_t l, int32_t t, int32_t r, int32_t b) { Record(42, {l, t, r, b}); }
  // POLYGON16 (86) or POLYLINE16 (87): bounds, count, 16-bit points.
  void Poly16(uint32_t type, const std::vector<std::pair<int16_t, int16_t>>& points) {
    // These 16 bytes are the bounds, left at zero.
    std::vector<uint8_t> body(16, 0);
    Put32(body, uint32_t(points.size()));
    for (auto [x, y] : points) Put16(body, uint16_t(x)), Put16(body, uint16_t(y));
    Raw(type, body);
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    // 88 bytes of header and 20 of end record. Both also count as records, hence count_ + 2 below.
    const uint32_t total = uint32_t(88 + records_.size() + 20);
    Put32(out, 1), Put32(out, 88);
    for (int32_t v : {left_, top_, right_, bottom_}) Put32(out, uint32_t(v));
    for (int i = 0; i < 4; ++i) Put32(out, 0);  // frame
    Put32(out, 0x464D4520), Put32(out, 0x10000), Put32(out, total), Put32(out, count_ + 2);
    Put16(out, handles_), Put16(out, 0);
    Put32(out, 0), Put32(out, 0), Put32(out, 0);
    Put32(out, 1024), Put32(out, 768), Put32(out, 320), Put32(out, 240);
    out.insert(out.end(), records_.begin(), records_.end());
    Put32(out, 14), Put32(out, 20), Put32(out, 0), Put32(out, 16), Put32(out, 20);  // EMR_EOF
    return out;
  }

  static void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, uint16_t(v));
    Put16(b, uint16_t(v >> 16));
  }

 private:
  int32_t left_, top_, right_, bottom_;
  uint16_t handles_;
  std::vector<uint8_t> records_;
  uint32_t count_ = 0;
};
