/*
 * Writes small pictures and animations in several formats from a callback that gives the colour or
 * palette index of each pixel. Most writers build the whole file in a byte vector, using the
 * little helpers for byte order, and hand it to WriteAll at the end. TIFF and JPEG instead stream
 * rows through their libraries. The metafile has no callback: it is a fixed list of drawing
 * records with headers put in front once their size is known. Each writer returns false when the
 * file cannot be opened.
 */
#include "examples/demo_pictures.h"

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// High byte first, the order the GEM header uses; the other helpers write the low byte first.
void Put16be(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first in the test so the file is closed even after a short write. Its result
  // counts too, because buffered bytes may fail only when they are flushed here.
  return std::fclose(f) == 0 && ok;
}

// Low byte first; bits above the sixteenth are dropped, so callers must keep values in range.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

bool WriteBmpFile(const std::string& path, int width, int height, const PicturePIXEL& pixel) {
  if (width <= 0 || height <= 0) return false;
  // BMP rows are padded to a multiple of four bytes: width 5 needs 15 bytes, (15 + 3) & ~3 = 16,
  // so one pad byte follows.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  const uint32_t imageBytes = rowBytes * uint32_t(height);
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels.
  Put32(b, 54 + imageBytes);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  Put32(b, uint32_t(width));
  // A positive height means the rows are stored bottom-up, so the loop below starts at the last
  // one.
  Put32(b, uint32_t(height));
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, imageBytes);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      // The low byte of 0x00RRGGBB is blue, which gives the blue, green, red order BMP wants.
      b.push_back(uint8_t(p));
      b.push_back(uint8_t(p >> 8));
      b.push_back(uint8_t(p >> 16));
    }
    for (uint32_t pad = uint32_t(width) * 3; pad < rowBytes; ++pad) b.push_back(0);
  }
  return WriteAll(path, b);
}

bool WritePcxFile(const std::string& path, int width, int height, const PicturePIXEL& pixel) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  const int lineBytes = (width + 1) & ~1;  // even bytes per plane line
  std::vector<uint8_t> b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  // The header holds the last column and row, not the size: width 320 is stored as 319, bytes 0x3F
  // and 0x01.
  b[8] = uint8_t(width - 1), b[9] = uint8_t((width - 1) >> 8);
  b[10] = uint8_t(height - 1), b[11] = uint8_t((height - 1) >> 8);
  b[12] = 72, b[14] = 72;
  b[65] = 3;
  b[66] = uint8_t(lineBytes), b[67] = uint8_t(lineBytes >> 8);
  b[68] = 1;
  std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
  for (int y = 0; y < height; ++y)
    for (int plane = 0; plane < 3; ++plane) {
      // The shift is 16, 8 and 0 for planes 0 to 2, so red, green and blue lines follow each other
      // for every row. An odd width gets a zero as its last byte.
      for (int x = 0; x < lineBytes; ++x) line[size_t(x)] = x < width ? uint8_t(pixel(x, y) >> (16 - 8 * plane)) : 0;
      // Runs of up to 63; a single byte of 0xC0 or above needs a run of its own.
      for (size_t x = 0; x < line.size();) {
        size_t run = 1;
        while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
        // The two top bits mark a count. Five bytes of 0x20 become C5 20, a lone 0x20 stays 20,
        // and a lone 0xC1 must become C1 C1 or it would be read as a count. Each plane line is
        // coded by itself, so no run crosses into the next.
        if (run > 1 || line[x] >= 0xC0) b.push_back(uint8_t(0xC0 | run));
        b.push_back(line[x]);
        x += run;
      }
    }
  return WriteAll(path, b);
}

bool WriteGemFile(const std::string& path, int width, int height, const PicturePIXEL& pixel) {
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return false;
  std::vector<uint8_t> b;
  // Eight big-endian words; the second gives the header's own length in words, so it must change
  // if words are added.
  for (uint32_t v : {1u, 8u, 1u, 2u, 85u, 85u, uint32_t(width), uint32_t(height)}) Put16be(b, v);
  const int rowBytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      const int grey = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
      // The sum of the three channels is compared with 384: 0x7F7F7F gives 381 and turns black,
      // 0x808080 gives 384 and stays white. The leftmost pixel is the top bit, so x = 10 sets 0x20
      // in byte 1.
      if (grey < 3 * 128) row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));  // 1 = black
    }
    // Bit strings of up to 255 bytes, copied as they are.
    for (int at = 0; at < rowBytes; at += 255) {
      // The length must fit one byte: a row of 300 bytes becomes strings of 255 and 45.
      const int n = std::min(255, rowBytes - at);
      b.push_back(0x80);
      b.push_back(uint8_t(n));
      b.insert(b.end(), row.begin() + at, row.begin() + at + n);
    }
  }
  return WriteAll(path, b);
}

bool WriteTiffFile(const std::string& path, int width, int height, const PicturePIXEL& pixel) {
  if (width <= 0 || height <= 0) return false;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  // The tags describe the layout of the rows, so all of them are set before the first scanline is
  // written.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
  std::vector<uint8_t> row(size_t(width) * 3);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    // A failed row ends the loop, but the handle is still closed below before the result is
    // returned.
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
  }
  TIFFClose(tif);
  return ok;
}

bool WriteJpegFile(const std::string& path, int width, int height, const PicturePIXEL& pixel) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error manager must be in place before the compressor is created, since creation itself may
  // report errors through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before, and they would overwrite
  // the quality, so that is set after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = int(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      row[size_t(x) * 3] = uint8_t(p >> 16);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  // Writes out the remaining data and the end marker, so it must come before the file is closed.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

bool WriteTgaFile(const std::string& path, int width, int height, const PicturePIXEL& pixel) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;  // true colour, no run coding
  b[12] = uint8_t(width);
  b[13] = uint8_t(width >> 8);
  b[14] = uint8_t(height);
  b[15] = uint8_t(height >> 8);
  b[16] = 24;
  // Byte 17 of the header stays 0, which puts the origin at the bottom left, so the last row is
  // written first.
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      b.push_back(uint8_t(p));
      b.push_back(uint8_t(p >> 8));
      b.push_back(uint8_t(p >> 16));
    }
  return WriteAll(path, b);
}

namespace {

// One FLIC chunk or frame: a 32-bit size counting its own header, then the type.
void SizedBlock(std::vector<uint8_t>& out, uint16_t type, const std::vector<uint8_t>& header,
                const std::vector<uint8_t>& body) {
  // The 6 is the size field and the type. The palette chunk has a 52-byte body and so records 58.
  Put32(out, uint32_t(6 + header.size() + body.size()));
  Put16(out, type);
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

bool WriteFlcFile(const std::string& path, int width, int height, int frames, int delayMs,
                  const uint32_t (&palette)[16], const FramePIXEL& pixel) {
  std::vector<uint8_t> file(128, 0), body;
  // One pass more than `frames`: the extra one is the ring frame, which leads back to the start of
  // the loop.
  for (int f = 0; f <= frames; ++f) {
    const int shown = f == frames ? 0 : f;  // the ring frame shows frame 0 again
    std::vector<uint8_t> chunks;
    // The number of chunks in this frame: two in the first, which also carries the palette, and
    // one in the others.
    uint16_t count = 1;
    if (f == 0) {
      // One packet (a 16-bit count), no colours skipped, 16 colours to follow.
      std::vector<uint8_t> colours{1, 0, 0, 16};
      for (uint32_t c : palette) colours.insert(colours.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      SizedBlock(chunks, 4, {}, colours);
      ++count;
    }
    // BYTE_RUN: every line as literal runs of up to 127 pixels.
    std::vector<uint8_t> runs;
    for (int y = 0; y < height; ++y) {
      // The number of runs, rounded up: width 320 gives 3, for runs of 127, 127 and 66.
      runs.push_back(uint8_t((width + 126) / 127));
      for (int x = 0; x < width; x += 127) {
        const int n = std::min(127, width - x);
        // In this chunk a negative count means pixels copied as they are, so 127 is written as
        // 0x81.
        runs.push_back(uint8_t(-n));
        for (int i = 0; i < n; ++i) runs.push_back(pixel(shown, x + i, y));
      }
    }
    SizedBlock(chunks, 15, {}, runs);
    std::vector<uint8_t> frameHeader;
    Put16(frameHeader, count);
    // The chunk count and eight zero bytes; with the six bytes SizedBlock adds, the frame header
    // is 16 bytes.
    frameHeader.resize(10, 0);
    SizedBlock(body, 0xF1FA, frameHeader, chunks);
  }
  std::vector<uint8_t> h;
  Put32(h, uint32_t(128 + body.size()));
  Put16(h, 0xAF12);
  Put16(h, uint32_t(frames));
  Put16(h, uint32_t(width));
  Put16(h, uint32_t(height));
  Put16(h, 8);
  Put16(h, 0);
  Put32(h, uint32_t(delayMs));
  // Lays these 20 bytes over the start of the zeroed 128-byte header, whose size is already
  // counted in the file size.
  std::copy(h.begin(), h.end(), file.begin());
  file.insert(file.end(), body.begin(), body.end());
  return WriteAll(path, file);
}

bool WriteGifFile(const std::string& path, int width, int height, int frames, int delayHundredths,
                  const uint32_t (&palette)[16], const FramePIXEL& pixel) {
  std::vector<uint8_t> b{'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, uint32_t(width));
  Put16(b, uint32_t(height));
  b.insert(b.end(), {0xF3, 0, 0});  // a global table of 16 colours
  for (uint32_t c : palette) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  for (int f = 0; f < frames; ++f) {
    // A graphic control block of four bytes; 1 << 2 is disposal method 1, which leaves the image
    // in place when the next one is drawn.
    b.insert(b.end(), {'!', 0xF9, 4, 1 << 2});
    Put16(b, uint32_t(delayHundredths));
    b.insert(b.end(), {0, 0, ','});
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint32_t(width));
    Put16(b, uint32_t(height));
    b.push_back(0);
    // LZW with 5-bit codes, one pixel a code and a clear code often enough that the table never
    // grows the code size.
    constexpr int kMinimum = 4, kClear = 1 << kMinimum, kSize = kMinimum + 1, kRun = kClear - 3;
    std::vector<uint8_t> data;
    uint32_t bits = 0;
    int count = 0;
    // Packs codes from the low bit up: clear (16) then pixel 3 gives 16 | 3 << 5 = 0x70, which is
    // written as one byte and leaves two bits waiting.
    const auto put = [&](int code) {
      bits |= uint32_t(code) << count;
      for (count += kSize; count >= 8; count -= 8, bits >>= 8) data.push_back(uint8_t(bits));
    };
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x, ++n) {
        // n starts at 0 for each image and runs on across rows, so the first code of every image
        // is a clear.
        if (n % kRun == 0) put(kClear);
        // The mask keeps the index inside the 16 colours and below the clear code.
        put(pixel(f, x, y) & 15);
      }
    put(kClear + 1);
    // Writes the last, partly filled byte; without it the end code could be cut off.
    if (count > 0) data.push_back(uint8_t(bits));
    b.push_back(kMinimum);
    for (size_t at = 0; at < data.size(); at += 255) {
      const size_t len = std::min<size_t>(255, data.size() - at);
      // Each block starts with its length in one byte, hence the limit of 255; the zero after the
      // loop ends the list.
      b.push_back(uint8_t(len));
      b.insert(b.end(), data.begin() + long(at), data.begin() + long(at + len));
    }
    b.push_back(0);
  }
  b.push_back(';');
  return WriteAll(path, b);
}

namespace {

// A metafile record: its size in words, the function number, the parameter words.
void WmfRecord(std::vector<uint8_t>& b, uint16_t function, const std::vector<int>& words) {
  // The 3 counts the two words of the size itself and the function word. Negative parameters are
  // stored in two's complement, so -240 becomes 0xFF10.
  Put32(b, uint32_t(3 + words.size()));
  Put16(b, function);
  for (int w : words) Put16(b, uint16_t(w));
}

}  // namespace

bool WriteLandscapeWmf(const std::string& path) {
  constexpr int kWidth = 1800, kHeight = 1080, kUnitsPerInch = 1440;
  std::vector<uint8_t> records;
  // Takes the words by value and appends the colour, low word first: 0x00F0C080 adds 0xC080 and
  // 0x00F0. Blue is in the high byte here, unlike the pixel callbacks.
  auto colour = [](std::vector<int> words, uint32_t bgr) {
    words.push_back(int(bgr & 0xFFFF));
    words.push_back(int(bgr >> 16));
    return words;
  };
  WmfRecord(records, 0x020B, {0, 0});             // SETWINDOWORG
  // Metafile parameters are stored last first, so height comes before width and each box below
  // reads bottom, right, top, left.
  WmfRecord(records, 0x020C, {kHeight, kWidth});  // SETWINDOWEXT
  WmfRecord(records, 0x02FA, colour({5, 0, 0}, 0));  // a null pen: slot 0
  WmfRecord(records, 0x012D, {0});
  const struct {
    uint32_t bgr;
    uint16_t function;
    std::vector<int> box;
  } shapes[] = {
      {0x00F0C080, 0x041B, {kHeight, kWidth, 0, 0}},       // sky
      {0x0000D0FF, 0x0418, {420, 1560, 120, 1260}},        // sun
      {0x0040A040, 0x0418, {1500, 1300, 600, -200}},       // hill
      {0x00308030, 0x0418, {1600, 2200, 700, 700}},        // hill
  };
  for (const auto& s : shapes) {
    std::vector<int> brush = colour({0}, s.bgr);  // CREATEBRUSHINDIRECT (solid): slot 1
    brush.push_back(0);
    WmfRecord(records, 0x02FC, brush);
    WmfRecord(records, 0x012D, {1});
    WmfRecord(records, s.function, s.box);
    // Frees slot 1. A new object takes the lowest free slot, so the next brush, and after the loop
    // the font, are again number 1.
    WmfRecord(records, 0x01F0, {1});  // DELETEOBJECT
  }
  // At 1440 units per inch, a height of -240 asks for characters a sixth of an inch high, or 12
  // points; 700 is bold.
  std::vector<int> font = {-240, 0, 0, 0, 700, 0, 0, 0, 0};
  const char face[] = "Liberation Sans\0";
  // Packs two characters a word, the first in the low byte. The NUL written out in the literal
  // pairs with the last letter, so the 16 bytes copied include the terminator.
  for (size_t i = 0; i + 1 < sizeof face; i += 2) font.push_back(uint8_t(face[i]) | uint8_t(face[i + 1]) << 8);
  WmfRecord(records, 0x02FB, font);  // CREATEFONTINDIRECT: slot 1
  WmfRecord(records, 0x012D, {1});
  WmfRecord(records, 0x0102, {1});  // SETBKMODE transparent
  WmfRecord(records, 0x0209, colour({}, 0x00FFFFFF));
  // Four characters in two words, then y and x, following the same reversed order.
  WmfRecord(records, 0x0521, {4, 'W' | 'M' << 8, 'F' | '!' << 8, 760, 120});  // TEXTOUT
  // The end record: three words long, function 0. It must stay last.
  Put32(records, 3), Put16(records, 0);

  std::vector<uint8_t> out;
  Put32(out, 0x9AC6CDD7), Put16(out, 0);
  Put16(out, 0), Put16(out, 0), Put16(out, kWidth), Put16(out, kHeight), Put16(out, kUnitsPerInch), Put32(out, 0);
  uint16_t sum = 0;
  // The checksum is the XOR of the ten words before it, so every field above must be written
  // first.
  for (size_t i = 0; i < 20; i += 2) sum ^= uint16_t(out[i] | out[i + 1] << 8);
  Put16(out, sum);
  Put16(out, 1), Put16(out, 9), Put16(out, 0x0300);
  // Counted in 16-bit words: the 18-byte standard header and the records, without the 22-byte
  // placeable header.
  Put32(out, uint32_t((18 + records.size()) / 2));
  // The first word is the number of object slots: the pen in 0, and the brushes and font taking
  // turns in 1.
  Put16(out, 2), Put32(out, 16), Put16(out, 0);
  out.insert(out.end(), records.begin(), records.end());
  return WriteAll(path, out);
}
