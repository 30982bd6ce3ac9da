/*
 * Decodes FLI and FLC animation files into an 8-bit bottom-up bitmap, with an optional mask that
 * marks the pixels in the key colour. flcOpen checks the file header and sets up the storage but
 * decodes no frame; flcFirstFrame then moves past the header. Each step reads a frame header, runs
 * the decoder for each chunk and records where the frame lies. Most chunks change only parts of
 * the picture left by earlier frames, so frames must be decoded in order. Inner functions throw an
 * int on failure, which the exported frame calls turn into a result code.
 */
#include "media/flcfile.h"

#include <algorithm>
#include <cstring>

#include "media/animframe.h"
#include "platform/files.h"
#include "platform/gdi/palette.h"
#include "platform/win/win.h"

namespace {

// Reading and decoding report failures by throwing one of these; the frame calls turn them into
// their results.
constexpr int kThrowBadData = kFlcDecodeError;
constexpr int kThrowEndOfData = kFlcEndOfData;

// Built byte by byte, so p needs no alignment: the bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// ---- Buffered reading ------------------------------------------------------------------------

uint32_t FlcTell(const flcFILE* f) { return uint32_t(f->bufferFilePos - f->held + f->readPos); }

// Goes to an absolute file position; a position inside the bytes held keeps them.
void FlcSeekBuffered(flcFILE* f, uint32_t position) {
  // bufferFilePos is the file position just behind the held bytes, so this is the position of the
  // first one. With 100 bytes held and bufferFilePos at 500 the buffer covers 400 to 500, and
  // going to 450 only sets readPos to 50.
  const uint32_t first = uint32_t(f->bufferFilePos - f->held);
  if (position >= first && position <= f->bufferFilePos) {
    f->readPos = position - first;
    return;
  }
  // The file itself is not moved here; the next FlcReadBytes finds nothing held and seeks before
  // it reads.
  f->held = 0;
  f->readPos = 0;
  f->bufferFilePos = position;
}

// The next n bytes of the file, valid until the next read.
const uint8_t* FlcReadBytes(flcFILE* f, size_t n) {
  if (f->held - f->readPos >= n) {
    const uint8_t* p = f->buffer.data() + f->readPos;
    f->readPos += n;
    return p;
  }
  // The bytes are returned as one contiguous run inside the buffer, so a request larger than the
  // buffer cannot be met.
  if (n > f->buffer.size()) throw kThrowBadData;
  const size_t rest = f->held - f->readPos;
  // The unread tail moves to the front so that a request crossing the end of the buffer becomes
  // contiguous. This overwrites the bytes behind pointers returned earlier.
  std::memmove(f->buffer.data(), f->buffer.data() + f->readPos, rest);
  if (std::fseek(f->file, long(f->bufferFilePos), SEEK_SET) != 0) throw kThrowBadData;
  const size_t got = std::fread(f->buffer.data() + rest, 1, f->buffer.size() - rest, f->file);
  f->held = rest + got;
  f->bufferFilePos += uint32_t(got);
  f->readPos = 0;
  // The file ended before n bytes were there. This is reported apart from damage, since a play
  // treats it as its normal end.
  if (f->held < n) throw kThrowEndOfData;
  f->readPos = n;
  return f->buffer.data();
}


// ---- Pixels and the mask ---------------------------------------------------------------------

// The area a chunk changed, in frame pixels, right and bottom exclusive.
struct ChangedAREA {
  // Starting with the extremes reversed lets the first Add set all four sides, and leaves left
  // above right while nothing has been added.
  int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  void Add(int l, int t, int r, int b) {
    if (l >= r || t >= b) return;
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
  }
  RECT Rect() const { return left < right ? RECT{left, top, right, bottom} : RECT{0, 0, 0, 0}; }
};

// Writes pixels of one frame line, with their mask pixels; every caller has checked the span
// against the frame.
class FrameWRITER {
 public:
  // The transparency table is worked out once per writer, hence once per chunk, so that masking a
  // pixel costs a single lookup.
  explicit FrameWRITER(flcFILE* f) : f_(f), rowBytes_(f->RowBytes()) {
    if (f->maskPixels) {
      const PALETTEENTRY& key = f->palette[f->keyIndex];
      for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = f->palette[i];
        // Other entries with exactly the key's colour count as transparent too, or pixels using a
        // duplicate would show as solid. Until the file has loaded colours only the key index
        // itself counts.
        transparent_[i] = i == f->keyIndex || (f->paletteLoaded && e.peRed == key.peRed && e.peGreen == key.peGreen &&
                                               e.peBlue == key.peBlue && e.peFlags == key.peFlags);
      }
    }
  }
  int Width() const { return f_->header.width; }
  int Height() const { return f_->header.height; }
  uint8_t* Row(int y) const { return f_->pixels + size_t(Height() - 1 - y) * rowBytes_; }
  uint8_t* MaskRow(int y) const { return f_->maskPixels + size_t(Height() - 1 - y) * rowBytes_; }
  bool Transparent(uint8_t index) const { return transparent_[index]; }

  // Each of the writing methods calls this before it touches memory, so a damaged run throws
  // instead of writing outside the frame.
  void CheckSpan(int x, int y, int n) const {
    if (y < 0 || y >= Height() || x < 0 || n < 0 || x + n > Width()) throw kThrowBadData;
  }
  void Copy(int x, int y, const uint8_t* src, int n) {
    CheckSpan(x, y, n);
    std::memcpy(Row(y) + x, src, size_t(n));
    Masked(x, y, n);
  }
  void Fill(int x, int y, uint8_t value, int n) {
    CheckSpan(x, y, n);
    std::memset(Row(y) + x, value, size_t(n));
    Masked(x, y, n);
  }
  // The count is in pairs, so the span checked and masked is twice as long: 3 pairs cover 6
  // pixels.
  void FillPairs(int x, int y, uint8_t a, uint8_t b, int pairs) {
    CheckSpan(x, y, 2 * pairs);
    uint8_t* p = Row(y) + x;
    for (int i = 0; i < pairs; ++i) {
      p[2 * i] = a;
      p[2 * i + 1] = b;
    }
    Masked(x, y, 2 * pairs);
  }

 private:
  // Reads back the pixels just written, so it must run after the write. It stores 1 for a
  // transparent pixel and 0 for a solid one.
  void Masked(int x, int y, int n) {
    if (!f_->maskPixels) return;
    const uint8_t* p = Row(y) + x;
    uint8_t* m = MaskRow(y) + x;
    for (int i = 0; i < n; ++i) m[i] = transparent_[p[i]];
  }

  flcFILE* f_;
  uint32_t rowBytes_;
  bool transparent_[256] = {};
};

// ---- Chunks ----------------------------------------------------------------------------------

// COLOR_256 and COLOR_64: packets of (skip, count) and that many RGB triplets.
template <class SOURCE>
void DecodeColour(flcFILE* f, SOURCE& in, bool sixBit) {
  const uint16_t packets = in.U16();
  // The index runs on through all packets, as each skip counts from the end of the one before. A
  // packet (2, 3) sets entries 2 to 4, and a skip of 4 after it leads to entry 9.
  int index = 0;
  for (int p = 0; p < packets; ++p) {
    index += in.U8();
    int count = in.U8();
    // A byte cannot hold 256, so 0 stands for the full palette.
    if (count == 0) count = 256;
    // A run past the last entry is damaged data, not a palette to write beyond.
    if (index + count > 256) throw kThrowBadData;
    const uint8_t* rgb = in.Bytes(size_t(count) * 3);
    for (int i = 0; i < count; ++i) {
      PALETTEENTRY& e = f->palette[index + i];
      // COLOR_64 components run from 0 to 63; shifting by two spreads them over the 8-bit range,
      // so 63 becomes 252.
      const int shift = sixBit ? 2 : 0;
      e.peRed = uint8_t(rgb[3 * i] << shift);
      e.peGreen = uint8_t(rgb[3 * i + 1] << shift);
      e.peBlue = uint8_t(rgb[3 * i + 2] << shift);
      e.peFlags = 0;
    }
    index += count;
  }
  f->paletteLoaded = f->paletteChanged = true;
  // The key is given as a colour, so its index has to be looked up again once all entries are in
  // place.
  if (f->maskPixels) f->keyIndex = NearestPaletteIndex(f->palette, COLORREF(f->keyColour));
}

// DELTA_FLC: word-oriented line deltas.
template <class SOURCE>
void DecodeDeltaFlc(flcFILE* f, SOURCE& in, ChangedAREA& area) {
  FrameWRITER w(f);
  const uint16_t lines = in.U16();
  int y = 0;
  for (int l = 0; l < lines; ++l) {
    int lastByte = -1;
    uint16_t packets = 0;
    // Several control words may come before a line's packets. The loop takes them until one with
    // both top bits clear, which is the packet count, so skip words do not use up the line count.
    for (;;) {
      const uint16_t word = in.U16();
      const uint16_t opcode = word & 0xC000;
      if (opcode == 0xC000) {
        // The word is a negative line count: 0xFFFE is -2 and moves y down two lines. Landing
        // exactly on the height is let through, as any later write there fails in CheckSpan.
        y += -int16_t(word);
        if (y > w.Height()) throw kThrowBadData;
      } else if (opcode == 0x8000) {
        // Packets write two pixels at a time and cannot reach the last column of an odd width on
        // their own, so that pixel comes separately.
        lastByte = word & 0xFF;
      } else if (opcode == 0x4000) {
        throw kThrowBadData;  // undefined in the format
      } else {
        packets = word;
        break;
      }
    }
    int x = 0;
    int minX = INT32_MAX, maxX = INT32_MIN;
    for (int p = 0; p < packets; ++p) {
      x += in.U8();
      // The count is signed and in two-pixel words: 3 copies 6 bytes, while 0xFE, or -2, repeats
      // the next pair twice over 4 pixels. A count of 0 only applies the skip.
      const int8_t count = int8_t(in.U8());
      if (count > 0) {
        w.Copy(x, y, in.Bytes(size_t(count) * 2), 2 * count);
        minX = std::min(minX, x);
        x += 2 * count;
        maxX = std::max(maxX, x);
      } else if (count < 0) {
        const uint8_t* pair = in.Bytes(2);
        w.FillPairs(x, y, pair[0], pair[1], -count);
        minX = std::min(minX, x);
        x += -2 * count;
        maxX = std::max(maxX, x);
      }
    }
    if (lastByte >= 0) {
      w.Fill(w.Width() - 1, y, uint8_t(lastByte), 1);
      // The last pixel is written apart from the packets, so the line's changed range has to be
      // stretched to the right edge.
      minX = std::min(minX, w.Width() - 1);
      maxX = w.Width();
    }
    if (minX < maxX) area.Add(minX, y, maxX, y + 1);
    ++y;
  }
}

// DELTA_FLI: byte-oriented line deltas from a first line.
template <class SOURCE>
void DecodeDeltaFli(flcFILE* f, SOURCE& in, ChangedAREA& area) {
  FrameWRITER w(f);
  int y = in.U16();
  const uint16_t lines = in.U16();
  for (int l = 0; l < lines; ++l, ++y) {
    const uint8_t packets = in.U8();
    int x = 0;
    int minX = INT32_MAX, maxX = INT32_MIN;
    for (int p = 0; p < packets; ++p) {
      x += in.U8();
      const int8_t count = int8_t(in.U8());
      // Here a positive count copies and a negative one repeats: 5 takes five bytes, and 0xFB, or
      // -5, repeats one byte five times. BYTE_RUN uses the signs the other way round.
      if (count > 0) w.Copy(x, y, in.Bytes(size_t(count)), count);
      else if (count < 0) w.Fill(x, y, in.U8(), -count);
      const int n = count > 0 ? count : -count;
      if (n) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x + n);
      }
      x += n;
    }
    if (minX < maxX) area.Add(minX, y, maxX, y + 1);
  }
}

// BLACK: every pixel index 0; mask pixels follow index 0's transparency.
void DecodeBlack(flcFILE* f, ChangedAREA& area) {
  FrameWRITER w(f);
  std::memset(f->pixels, 0, size_t(f->RowBytes()) * f->header.height);
  if (f->maskPixels)
    for (int y = 0; y < w.Height(); ++y) {
      uint8_t* m = w.MaskRow(y);
      // This chunk clears the pixels without FrameWRITER's Fill, so the mask has to be set by
      // hand. The padding behind each mask row is cleared as well.
      std::memset(m, w.Transparent(0) ? 1 : 0, size_t(w.Width()));
      std::memset(m + w.Width(), 0, f->RowBytes() - w.Width());
    }
  area.Add(0, 0, w.Width(), w.Height());
}

// BYTE_RUN: each line run-length coded to its full width; the packet count byte is not relied
// on (wide frames need more than 255 packets). A count of 0 copies nothing.
template <class SOURCE>
void DecodeByteRun(flcFILE* f, SOURCE& in, ChangedAREA& area) {
  FrameWRITER w(f);
  for (int y = 0; y < w.Height(); ++y) {
    in.U8();
    int x = 0;
    while (x < w.Width()) {
      const int8_t count = int8_t(in.U8());
      // The signs are the reverse of DELTA_FLI: negative copies, positive repeats. Copy and Fill
      // reject a run past the right edge, so a line that decodes ends exactly at the width.
      if (count < 0) {
        w.Copy(x, y, in.Bytes(size_t(-count)), -count);
        x += -count;
      } else if (count > 0) {
        w.Fill(x, y, in.U8(), count);
        x += count;
      }
    }
  }
  area.Add(0, 0, w.Width(), w.Height());
}

template <class SOURCE>
void DecodeLiteral(flcFILE* f, SOURCE& in, ChangedAREA& area) {
  FrameWRITER w(f);
  // The lines come top first and without padding, so each is copied on its own into its place in
  // the bottom-up bitmap.
  for (int y = 0; y < w.Height(); ++y) w.Copy(0, y, in.Bytes(w.Width()), w.Width());
  area.Add(0, 0, w.Width(), w.Height());
}

// Where a chunk's data come from: the read buffer (a chunk larger than the buffer) or, usually,
// the whole chunk held in it, which the decoders then read without a call per byte. Neither
// reads past the chunk's end.
struct StreamSOURCE {
  flcFILE* f;
  uint32_t left;
  const uint8_t* Bytes(size_t n) {
    // `left` is what remains of the chunk, so a decoder cannot run on into the next chunk even
    // though the file has more bytes.
    if (n > left) throw kThrowBadData;
    left -= uint32_t(n);
    return FlcReadBytes(f, n);
  }
  uint8_t U8() { return *Bytes(1); }
  uint16_t U16() { return Le16(Bytes(2)); }
};

struct SpanSOURCE {
  const uint8_t* p;
  const uint8_t* end;
  const uint8_t* Bytes(size_t n) {
    // Compares the bytes remaining rather than forming p + n, which could point beyond the buffer.
    if (size_t(end - p) < n) throw kThrowBadData;
    const uint8_t* r = p;
    p += n;
    return r;
  }
  uint8_t U8() {
    if (p == end) throw kThrowBadData;
    return *p++;
  }
  uint16_t U16() { return Le16(Bytes(2)); }
};

template <class SOURCE>
void DecodeChunk(flcFILE* f, SOURCE& in, FlcChunkType type, ChangedAREA& area) {
  switch (type) {
    case FlcChunkType::Color256: DecodeColour(f, in, false); break;
    case FlcChunkType::Color64: DecodeColour(f, in, true); break;
    case FlcChunkType::DeltaFlc: DecodeDeltaFlc(f, in, area); break;
    case FlcChunkType::DeltaFli: DecodeDeltaFli(f, in, area); break;
    case FlcChunkType::ByteRun: DecodeByteRun(f, in, area); break;
    case FlcChunkType::Literal: DecodeLiteral(f, in, area); break;
    case FlcChunkType::Black: DecodeBlack(f, area); break;
    // The thumbnail chunk is accepted but not decoded, whereas an unknown type fails the frame.
    case FlcChunkType::PostageStamp: break;
    default: throw kThrowBadData;
  }
}

// One chunk of `payload` bytes after its header; `fullImageOnly` (scanning) decodes only the
// chunks that set every pixel. True when the chunk set every pixel.
bool FlcDecodeChunks(flcFILE* f, uint16_t type, uint32_t payload, ChangedAREA& area, bool fullImageOnly) {
  const auto t = FlcChunkType(type);
  const bool fullImage = t == FlcChunkType::Black || t == FlcChunkType::Literal;
  // Returning without reading is enough, because FlcDecodeFrame moves to the end of the chunk
  // itself.
  if (fullImageOnly && !fullImage) return false;
  // A chunk that fits is fetched with one read. The span source makes no further reads, so the
  // returned pointer stays valid until decoding is done.
  if (payload <= f->buffer.size()) {
    const uint8_t* data = FlcReadBytes(f, payload);
    SpanSOURCE in{data, data + payload};
    DecodeChunk(f, in, t, area);
  } else {
    StreamSOURCE in{f, payload};
    DecodeChunk(f, in, t, area);
  }
  return fullImage;
}

struct FrameHEADER {
  uint32_t position, size;
  uint16_t type, chunks;
};

FrameHEADER ReadFrameHeader(flcFILE* f) {
  FrameHEADER h;
  // Taken before the header is read, because the frame size counts from the header's first byte.
  h.position = FlcTell(f);
  const uint8_t* p = FlcReadBytes(f, kFlicFrameHeaderBytes);
  h.size = Le32(p);
  h.type = Le16(p + 4);
  h.chunks = Le16(p + 6);
  // A size below the header's would step back into this frame.
  if (h.size < kFlicFrameHeaderBytes) throw kThrowBadData;
  return h;
}

// Decodes (or scans) the chunks of one frame and steps to the frame's end; true when a chunk set
// every pixel.
bool FlcDecodeFrame(flcFILE* f, const FrameHEADER& frame, RECT* changed, bool fullImageOnly) {
  ChangedAREA area;
  bool fullImage = false;
  int chunk = 0;
  try {
    for (; chunk < frame.chunks; ++chunk) {
      const uint32_t start = FlcTell(f);
      const uint8_t* p = FlcReadBytes(f, kFlicChunkHeaderBytes);
      const uint32_t size = Le32(p);
      const uint16_t type = Le16(p + 4);
      // The size includes the chunk header, so a smaller one would make the payload length wrap
      // around. The sum is formed in 64 bits so that a huge size cannot wrap past the file length
      // test.
      if (size < kFlicChunkHeaderBytes || uint64_t(start) + size > f->fileLength) throw kThrowBadData;
      fullImage |= FlcDecodeChunks(f, type, size - uint32_t(kFlicChunkHeaderBytes), area, fullImageOnly);
      // The next chunk starts where the size says, whether or not the decoder used all of the
      // payload.
      FlcSeekBuffered(f, start + size);
    }
  } catch (int error) {
    // Damage is shown in a message box before the error goes on to the caller; running out of data
    // passes without one.
    if (error == kThrowBadData) {
      char text[96];
      std::snprintf(text, sizeof text, "CurFrame = %d\nCurChunk = %d\nCurToken = %d\n", int(f->currentFrame), chunk,
                    int(f->readPos));
      MessageBox(nullptr, text, "Title", MB_OK);
    }
    throw;
  }
  // The next frame is found from the frame's own size, so bytes left over behind its last chunk
  // are skipped.
  FlcSeekBuffered(f, frame.position + frame.size);
  if (changed) *changed = area.Rect();
  return fullImage;
}

void RecordFrame(flcFILE* f, uint32_t position, bool fullImage) {
  // Frames beyond the table are still counted but not recorded. The counter moves only after a
  // frame has been stepped through, so a failed frame leaves currentFrame as it was.
  if (f->currentFrame >= 0 && size_t(f->currentFrame) < f->frameTable.size())
    f->frameTable[size_t(f->currentFrame)] = {position, fullImage};
  ++f->currentFrame;
}

// One frame through its header: a prefix frame is stepped over as a frame without changes.
bool StepFrame(flcFILE* f, RECT* changed, bool fullImageOnly) {
  const FrameHEADER frame = ReadFrameHeader(f);
  bool fullImage = false;
  if (frame.type == kFlicPrefixType) {
    FlcSeekBuffered(f, frame.position + frame.size);
    if (changed) *changed = RECT{0, 0, 0, 0};
  } else {
    fullImage = FlcDecodeFrame(f, frame, changed, fullImageOnly);
  }
  RecordFrame(f, frame.position, fullImage && fullImageOnly);
  return fullImage;
}

// Whatever was thrown, apart from the end of data, is reported as a decode error.
int ResultOf(int thrown) { return thrown == kThrowEndOfData ? kFlcEndOfData : kFlcDecodeError; }

}  // namespace

uint32_t FlcRowBytes(uint32_t width) { return AnimRowBytes(width); }
uint32_t flcFILE::RowBytes() const { return FlcRowBytes(header.width); }

uint8_t NearestPaletteIndex(const PALETTEENTRY* palette, COLORREF colour) {
  return uint8_t(platform::NearestEntry(palette, 256, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
}

// Returns a reader that the caller releases with flcClose, or null if the file cannot be opened or
// its header is not accepted. From the moment the handle is stored in f, flcClose cleans up both
// together.
flcFILE* flcOpen(const char* path, uint32_t bufferBytes, bool maskWanted, int32_t keyColour) {
  FILE* file = platform::OpenForRead(path);
  if (!file) return nullptr;
  auto* f = new flcFILE;
  f->file = file;
  uint8_t h[kFlicHeaderBytes];
  if (std::fread(h, 1, sizeof h, file) != sizeof h || std::fseek(file, 0, SEEK_END) != 0) {
    flcClose(f);
    return nullptr;
  }
  const long length = std::ftell(file);
  f->header.size = Le32(h);
  f->header.type = Le16(h + 4);
  // The file's count leaves out the closing frame that leads back to the first one, so a stored 10
  // gives 11 frames here.
  f->header.frames = uint32_t(Le16(h + 6)) + 1;
  f->header.width = Le16(h + 8);
  f->header.height = Le16(h + 10);
  f->header.depth = Le16(h + 12);
  f->header.flags = Le16(h + 14);
  f->header.speed = Le32(h + 16);
  // An empty frame has no pixels to show and its size would divide the placement by zero.
  if ((f->header.type != kFlicTypeFli && f->header.type != kFlicTypeFlc) || f->header.width == 0 ||
      f->header.height == 0 || uint64_t(f->header.width) * f->header.height > kAnimMaxFramePixels || length <= 0 ||
      length > 0x7FFFFFFF) {
    flcClose(f);
    return nullptr;
  }
  f->fileLength = uint32_t(length);
  const uint32_t rowBytes = f->RowBytes();
  const size_t imageBytes = size_t(rowBytes) * f->header.height;
  // Header, 256 colours and pixels share one zeroed block. The reader keeps raw pointers into it,
  // so the vector must not be resized afterwards.
  const auto makeBitmap = [&](std::vector<uint8_t>& storage) {
    storage.assign(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + imageBytes, 0);
    auto* bh = reinterpret_cast<BITMAPINFOHEADER*>(storage.data());
    bh->biSize = sizeof(BITMAPINFOHEADER);
    bh->biWidth = f->header.width;
    bh->biHeight = f->header.height;
    bh->biPlanes = 1;
    bh->biBitCount = 8;
    bh->biCompression = BI_RGB;
    bh->biSizeImage = DWORD(imageBytes);
    return bh;
  };
  f->bitmapHeader = makeBitmap(f->frameBitmap);
  f->colours = reinterpret_cast<RGBQUAD*>(f->frameBitmap.data() + sizeof(BITMAPINFOHEADER));
  f->pixels = f->frameBitmap.data() + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  if (maskWanted) {
    f->maskHeader = makeBitmap(f->maskBitmap);
    auto* maskColours = reinterpret_cast<RGBQUAD*>(f->maskBitmap.data() + sizeof(BITMAPINFOHEADER));
    // The zeroed block already makes mask index 0 black; index 1, the transparent value, becomes
    // white.
    maskColours[1] = RGBQUAD{255, 255, 255, 0};
    f->maskPixels = f->maskBitmap.data() + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    // The whole mask starts as transparent, and pixels become solid only as chunks write them.
    std::memset(f->maskPixels, 1, imageBytes);
    f->keyColour = keyColour;
  }
  // Places the 20 static system colours at both ends of the palette, in entries 0 to 9 and 246 to
  // 255, until the file brings its own.
  for (size_t i = 0; i < 10; ++i) {
    const platform::StaticColour& low = platform::kStaticSystemColours[i];
    const platform::StaticColour& high = platform::kStaticSystemColours[10 + i];
    f->palette[i] = PALETTEENTRY{low.red, low.green, low.blue, 0};
    f->palette[246 + i] = PALETTEENTRY{high.red, high.green, high.blue, 0};
  }
  // The palette holds no loaded colours yet: the key starts at index 0 until one arrives.
  f->keyIndex = 0;
  // The buffer is never larger than the file, and it keeps at least one byte even if the caller
  // asks for none.
  f->buffer.resize(std::max<uint32_t>(1, std::min<uint32_t>(bufferBytes, f->fileLength)));
  f->frameDelayMs = f->header.type == kFlicTypeFli ? f->header.speed * 1000ull / 70 : f->header.speed;
  f->frameTable.assign(size_t(f->header.frames) + 5, FlcFrameENTRY{});
  return f;
}

void flcClose(flcFILE* f) {
  // Null is accepted, and a reader that flcOpen gives up halfway is released here too.
  if (!f) return;
  if (f->file) std::fclose(f->file);
  delete f;
}

int flcNextFrame(flcFILE* f, uint32_t latenessMs, RECT* changed) {
  // Cleared before decoding, so a frame that fails reports an empty area that callers can still
  // unite with others.
  if (changed) *changed = RECT{0, 0, 0, 0};
  try {
    // The start is dated back to when the frame was due: at tick 5000 and 30 ms late it becomes
    // 4970, and the next delay counts from there.
    f->frameStart = GetTickCount() - latenessMs;
    StepFrame(f, changed, false);
    return kFlcOk;
  } catch (int thrown) {
    return ResultOf(thrown);
  }
}

int flcFirstFrame(flcFILE* f, RECT* changed) {
  try {
    FlcSeekBuffered(f, kFlicHeaderBytes);
  } catch (int thrown) {
    return ResultOf(thrown);
  }
  // Stepping the first frame raises this to 1, so after the call it holds the index of the frame
  // that comes next.
  f->currentFrame = 0;
  f->frameStart = GetTickCount();
  return flcNextFrame(f, 0, changed);
}

// Positive is the time overdue, negative the time still to wait. With a start of 1000 and a delay
// of 71, tick 1100 gives 29 and tick 1050 gives -21. The unsigned subtraction also carries the
// result across a wrap of the tick counter.
int32_t flcFrameTimeOut(const flcFILE* f) { return int32_t(GetTickCount() - f->frameStart - f->frameDelayMs); }

// Steps in scanning mode, where only chunks that set every pixel are decoded. Unlike flcNextFrame,
// it reports the end of the data as a decode error too.
int flcSeekNextFrame(flcFILE* f) {
  try {
    f->frameStart = GetTickCount();
    StepFrame(f, nullptr, true);
    return kFlcOk;
  } catch (int) {
    return kFlcDecodeError;
  }
}

int flcSeekFirstFrame(flcFILE* f) {
  FlcSeekBuffered(f, kFlicHeaderBytes);
  f->currentFrame = 0;
  return flcSeekNextFrame(f);
}

int flcSeekToFrame(flcFILE* f, int32_t frame) {
  if (frame == f->currentFrame) return kFlcOk;
  if (frame < 0) return kFlcDecodeError;
  int32_t start = 0;
  uint32_t position = kFlicHeaderBytes;
  const int32_t last = std::min<int32_t>(frame, int32_t(f->frameTable.size()) - 1);
  // Looks back for the nearest recorded full image, since nothing before it affects the target.
  // Frame 0 needs no search: it is the fallback, and it lies directly behind the file header.
  for (int32_t i = last; i > 0; --i)
    if (f->frameTable[size_t(i)].fullImage && f->frameTable[size_t(i)].position) {
      start = i;
      position = f->frameTable[size_t(i)].position;
      break;
    }
  try {
    FlcSeekBuffered(f, position);
    f->currentFrame = start;
    // The starting frame is decoded as well. For frame 7 with a full image recorded at 4, frames
    // 4, 5, 6 and 7 are decoded in turn.
    for (int32_t i = start; i <= frame; ++i) {
      f->frameStart = GetTickCount();
      StepFrame(f, nullptr, false);
    }
  } catch (int) {
    return kFlcDecodeError;
  }
  f->currentFrame = frame;
  return kFlcOk;
}

// Changes cannot be undone, so going back means rebuilding the picture from an earlier frame. At
// frame 0 the target is -1 and the call fails.
int flcSeekPrevFrame(flcFILE* f) { return flcSeekToFrame(f, f->currentFrame - 1); }

// Finds the pixel index used most often and returns its colour from the bitmap's colour table,
// which the caller must have brought up to date.
COLORREF flcMostPopulorColor(const flcFILE* f) {
  // Only the frame's own columns count: the row padding is not part of the picture.
  uint32_t counts[256] = {};
  const uint32_t rowBytes = f->RowBytes();
  for (uint32_t y = 0; y < f->header.height; ++y) {
    const uint8_t* row = f->pixels + size_t(y) * rowBytes;
    for (uint32_t x = 0; x < f->header.width; ++x) ++counts[row[x]];
  }
  // Only a strictly larger count replaces the best, so on a tie the lowest index wins.
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (counts[i] > counts[best]) best = i;
  const RGBQUAD& q = f->colours[best];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
