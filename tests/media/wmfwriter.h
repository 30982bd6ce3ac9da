/*
 * Builds metafile bytes in memory. Most helpers only put their parameters into stored order and
 * pass them to Record, which appends little-endian words to one shared buffer and notes the
 * largest record size. Plain wraps a copy of that buffer in a header and a closing record, and
 * Placeable puts a further 22-byte header in front of Plain's result. Both leave the buffer as it
 * is, so one set of records can be output in either form.
 */
#pragma once
// A small Windows metafile writer for tests: records appended as words, then the file made
// plain or placeable.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class WmfWRITER {
 public:
  // Appends a record: its size in words, the function number, the parameter words.
  void Record(uint16_t function, std::initializer_list<int> words) { Record(function, std::vector<int>(words)); }
  void Record(uint16_t function, const std::vector<int>& words) {
    // Three words come before the parameters: two for the 32-bit size and one for the function
    // number, so Rect with four parameters has size 7.
    const uint32_t size = uint32_t(3 + words.size());
    Put32(records_, size);
    Put16(records_, function);
    // The cast keeps the low 16 bits, so -1 is stored as 0xFFFF.
    for (int w : words) Put16(records_, uint16_t(w));
    largest_ = std::max(largest_, size);
  }
  // Low word first: 0x123456 becomes 0x3456, then 0x0012.
  void Colour(std::vector<int>& words, uint32_t rgb) {
    words.push_back(int(rgb & 0xFFFF));
    words.push_back(int(rgb >> 16));
  }
  // Raw bytes appended as one record (for damaged records).
  void RawRecord(const std::vector<uint8_t>& bytes) { records_.insert(records_.end(), bytes.begin(), bytes.end()); }

  // Helpers for the common records.
  void WindowOrg(int x, int y) { Record(0x020B, {y, x}); }
  void WindowExt(int x, int y) { Record(0x020C, {y, x}); }
  void Pen(int style, int width, uint32_t rgb) {
    std::vector<int> w{style, width, 0};
    Colour(w, rgb);
    Record(0x02FA, w);
  }
  void Brush(int style, uint32_t rgb, int hatch = 0) {
    std::vector<int> w{style};
    Colour(w, rgb);
    w.push_back(hatch);
    Record(0x02FC, w);
  }
  void Select(int slot) { Record(0x012D, {slot}); }
  void Delete(int slot) { Record(0x01F0, {slot}); }
  // Parameters are stored last to first, as in the other box and position helpers.
  void Rect(int l, int t, int r, int b) { Record(0x041B, {b, r, t, l}); }
  void EllipseBox(int l, int t, int r, int b) { Record(0x0418, {b, r, t, l}); }
  void ArcLike(uint16_t function, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    Record(function, {ye, xe, ys, xs, b, r, t, l});
  }
  // Unlike the box helpers, points keep their order, x before y, after a leading count.
  void Poly(uint16_t function, const std::vector<std::pair<int, int>>& points) {
    std::vector<int> w{int(points.size())};
    for (auto [x, y] : points) w.push_back(x), w.push_back(y);
    Record(function, w);
  }
  void TextOut(int x, int y, const std::string& text) {
    std::vector<int> w{int(text.size())};
    // Two characters share a word, the first in the low byte, and an odd last one is padded with
    // zero: "ABC" gives 3, 0x4241, 0x0043.
    for (size_t i = 0; i < text.size(); i += 2)
      w.push_back(uint8_t(text[i]) | (i + 1 < text.size() ? uint8_t(text[i + 1]) << 8 : 0));
    w.push_back(y), w.push_back(x);
    Record(0x0521, w);
  }

  // The plain metafile: header, records, closing record.
  std::vector<uint8_t> Plain(int objects) const {
    std::vector<uint8_t> body = records_;
    Put32(body, 3), Put16(body, 0);
    std::vector<uint8_t> out;
    Put16(out, 1), Put16(out, 9), Put16(out, 0x0300);
    // The file size is in words and counts the 18 header bytes: with no records the body is the
    // 6-byte closing record, so (18 + 6) / 2 = 12.
    Put32(out, uint32_t((18 + body.size()) / 2));
    Put16(out, uint16_t(objects));
    Put32(out, std::max<uint32_t>(largest_, 3));
    Put16(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  // With the placeable header in front: box in metafile units and units per inch.
  std::vector<uint8_t> Placeable(int objects, int left, int top, int right, int bottom, int unitsPerInch) const {
    std::vector<uint8_t> out;
    Put32(out, 0x9AC6CDD7), Put16(out, 0);
    Put16(out, uint16_t(left)), Put16(out, uint16_t(top)), Put16(out, uint16_t(right)), Put16(out, uint16_t(bottom));
    Put16(out, uint16_t(unitsPerInch)), Put32(out, 0);
    uint16_t sum = 0;
    // The checksum is the XOR of the ten words written so far, so it must come after all the other
    // fields.
    for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(out[i] | out[i + 1] << 8);
    Put16(out, sum);
    const std::vector<uint8_t> plain = Plain(objects);
    out.insert(out.end(), plain.begin(), plain.end());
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
  std::vector<uint8_t> records_;
  // In words, counting only what went through Record. It starts at 3, the size of the closing
  // record.
  uint32_t largest_ = 3;
};
