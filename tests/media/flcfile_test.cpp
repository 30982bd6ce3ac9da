#include "media/flcfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/media/flicwriter.h"

namespace {

using namespace flictest;

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "cv_flc_" + std::to_string(getpid()) + "_" + name;
}

Image Pattern(int w, int h, int seed) {
  Image im{w, h, Bytes(size_t(w) * h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Runs of equal pixels (for BYTE_RUN repeats) beside noise (for literals).
      const int v = (x / 5 + y / 3 + seed) % 3 == 0 ? (x * 7 + y * 13 + seed * 31) % 56 : (seed * 5 + y) % 56;
      im.pixels[size_t(y) * w + x] = uint8_t(v);
    }
  return im;
}

// Changes a block of the image and the last column of a few lines.
Image Changed(Image im, int seed) {
  for (int y = 2; y < im.height - 3; y += 2)
    for (int x = 3 + seed % 4; x < im.width / 2 + seed % 5; ++x) im.pixels[size_t(y) * im.width + x] = uint8_t(60 + seed);
  for (int y = 1; y < im.height; y += 5) im.pixels[size_t(y) * im.width + im.width - 1] = uint8_t(57 + y % 3);
  return im;
}

struct Palette {
  Rgb entries[256] = {};
};

using RgbFrame = std::vector<uint8_t>;

RgbFrame ToRgb(const Image& im, const Palette& p) {
  RgbFrame out;
  for (uint8_t v : im.pixels) out.insert(out.end(), {p.entries[v].r, p.entries[v].g, p.entries[v].b});
  return out;
}

// Our reader's current frame as RGB through its logical palette, top line first.
RgbFrame OurFrame(const flcFILE* f) {
  RgbFrame out;
  const int w = f->header.width, h = f->header.height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const PALETTEENTRY& e = f->palette[f->pixels[size_t(h - 1 - y) * f->RowBytes() + x]];
      out.insert(out.end(), {e.peRed, e.peGreen, e.peBlue});
    }
  return out;
}

// ffmpeg's frames of the file as RGB, or none when ffmpeg is missing.
std::vector<RgbFrame> FfmpegFrames(const std::string& path, int w, int h, bool* ran) {
  const std::string command = "ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -fps_mode passthrough - 2>/dev/null";
  std::vector<RgbFrame> frames;
  *ran = false;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return frames;
  RgbFrame all;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) all.insert(all.end(), buffer, buffer + n);
  *ran = pclose(pipe) == 0;
  const size_t frameBytes = size_t(w) * h * 3;
  for (size_t at = 0; at + frameBytes <= all.size(); at += frameBytes)
    frames.emplace_back(all.begin() + long(at), all.begin() + long(at + frameBytes));
  return frames;
}

std::vector<Rgb> Ramp(int n, int seed, int scale) {
  std::vector<Rgb> c;
  for (int i = 0; i < n; ++i)
    c.push_back(Rgb{uint8_t((i * 37 + seed) % 64 * scale), uint8_t((i * 11 + 2 * seed) % 64 * scale), uint8_t((i * 5 + seed) % 64 * scale)});
  return c;
}

// One case: the file, the image each decoded step must show (a prefix frame included), and which
// steps ffmpeg, which neither counts a prefix frame nor fixes the last-byte column, differs on.
struct FlicCASE {
  Bytes file;
  int width, height;
  std::vector<RgbFrame> expected;  // per flcNextFrame step
  int prefixFrames = 0;
  bool sixBitPalette = false;
  std::vector<std::vector<int>> lastByteLines;  // per step: lines with a DELTA_FLC last-byte word
  std::vector<int> literalSteps;                // steps made by a LITERAL chunk alone
};

// An FLC of odd width with a prefix frame and every chunk type: COLOR_256 in two packets,
// BYTE_RUN, a postage stamp, DELTA_FLC with skipped lines and the last-byte word, LITERAL, BLACK,
// DELTA_FLI and a ring frame back to frame 0.
FlicCASE EveryChunkFlc() {
  FlicCASE c;
  c.width = 37;
  c.height = 23;
  const Image black{c.width, c.height, Bytes(size_t(c.width) * c.height, 0)};
  const Image i0 = Pattern(c.width, c.height, 1), i1 = Changed(i0, 2), i2 = Pattern(c.width, c.height, 3);
  const Image i4 = Changed(Pattern(c.width, c.height, 4), 3);
  Palette p;
  const std::vector<Rgb> low = Ramp(40, 1, 4), high = Ramp(30, 9, 4);
  for (int i = 0; i < 40; ++i) p.entries[i] = low[size_t(i)];
  for (int i = 0; i < 30; ++i) p.entries[40 + i] = high[size_t(i)];
  Palette p4 = p;
  p4.entries[5] = Rgb{250, 10, 20};
  std::vector<Bytes> body;
  body.push_back(Frame({Chunk(3, {1, 2, 3, 4})}, kFlicPrefixType));
  body.push_back(Frame({ColourChunk({{0, low}, {0, high}}, false), ByteRunChunk(i0), Chunk(18, {9, 9, 9, 9})}));
  body.push_back(Frame({DeltaFlcChunk(i0, i1)}));
  body.push_back(Frame({LiteralChunk(i2)}));
  body.push_back(Frame({BlackChunk()}));
  body.push_back(Frame({DeltaFliChunk(black, i4), ColourChunk({{5, {Rgb{250, 10, 20}}}}, false)}));
  body.push_back(Frame({ColourChunk({{5, {p.entries[5]}}}, false), DeltaFlcChunk(i4, i0)}));
  c.file = File(false, c.width, c.height, 40, 5, body);
  c.prefixFrames = 1;
  c.expected = {RgbFrame(), ToRgb(i0, p), ToRgb(i1, p), ToRgb(i2, p), ToRgb(black, p), ToRgb(i4, p4), ToRgb(i0, p)};
  const auto lastByte = [&](const Image& a, const Image& b) {
    std::vector<int> lines;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (a.At(x, y) != b.At(x, y)) {
          lines.push_back(y);
          break;
        }
    return lines;
  };
  c.lastByteLines = {{}, {}, lastByte(i0, i1), {}, {}, {}, lastByte(i4, i0)};
  c.literalSteps = {3};
  return c;
}

// An FLI with six-bit colours (63 among them), BYTE_RUN, DELTA_FLI and the ring frame.
FlicCASE SixBitFli() {
  FlicCASE c;
  c.width = 20;
  c.height = 10;
  const Image i0 = Pattern(c.width, c.height, 5), i1 = Changed(i0, 1);
  std::vector<Rgb> six = Ramp(64, 3, 1);
  six[7] = Rgb{63, 63, 0};
  Palette p;
  for (int i = 0; i < 64; ++i) p.entries[i] = Rgb{uint8_t(six[size_t(i)].r * 4), uint8_t(six[size_t(i)].g * 4), uint8_t(six[size_t(i)].b * 4)};
  c.file = File(true, c.width, c.height, 5, 2,
                {Frame({ColourChunk({{0, six}}, true), ByteRunChunk(i0)}), Frame({DeltaFliChunk(i0, i1)}),
                 Frame({DeltaFliChunk(i1, i0)})});
  c.sixBitPalette = true;
  c.expected = {ToRgb(i0, p), ToRgb(i1, p), ToRgb(i0, p)};
  c.lastByteLines = {{}, {}, {}};
  return c;
}

class FlicDecodeTest : public testing::TestWithParam<int> {};

TEST_P(FlicDecodeTest, EveryFrameMatchesItsImageAndFfmpeg) {
  const FlicCASE c = GetParam() == 0 ? EveryChunkFlc() : SixBitFli();
  const std::string path = TempPath(std::to_string(GetParam()) + ".flc");
  ASSERT_TRUE(WriteFile(path, c.file));
  flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, false, -1);
  ASSERT_NE(f, nullptr);
  std::vector<RgbFrame> ours;
  RECT changed{};
  ASSERT_EQ(flcFirstFrame(f, &changed), kFlcOk);
  ours.push_back(OurFrame(f));
  while (flcNextFrame(f, 0, &changed) == kFlcOk) ours.push_back(OurFrame(f));
  EXPECT_EQ(flcNextFrame(f, 0, &changed), kFlcEndOfData);
  EXPECT_EQ(f->header.frames, uint32_t(c.expected.size() - c.prefixFrames));
  ASSERT_EQ(ours.size(), c.expected.size());
  for (size_t i = size_t(c.prefixFrames); i < ours.size(); ++i) EXPECT_EQ(ours[i], c.expected[i]) << "step " << i;
  flcClose(f);

  bool ran = false;
  const std::vector<RgbFrame> theirs = FfmpegFrames(path, c.width, c.height, &ran);
  if (!getenv("CV_KEEP")) std::remove(path.c_str());
  if (!ran) GTEST_SKIP() << "ffmpeg is not installed";
  // ffmpeg shows no prefix frame; the ring frame it does show.
  ASSERT_EQ(theirs.size(), c.expected.size() - size_t(c.prefixFrames));
  for (size_t k = 0; k < theirs.size(); ++k) {
    const size_t step = k + size_t(c.prefixFrames);
    RgbFrame want = c.expected[step];
    // ffmpeg takes LITERAL data only with lines padded to 4 bytes ("source data has incorrect
    // size, skipping chunk") and keeps its previous frame; the format stores width bytes a line
    // (our writer does; our reader shows the frame as written), so at an odd width ffmpeg is
    // wrong.
    if (c.width % 4 && std::find(c.literalSteps.begin(), c.literalSteps.end(), int(step)) != c.literalSteps.end())
      want = theirs[k - 1];
    // ffmpeg widens six-bit colours as v * 4 + v / 16 (63 -> 255); the file's own rule is v * 4
    // (63 -> 252, worked out above), so ffmpeg's value is ours with the top bits copied down.
    if (c.sixBitPalette)
      for (uint8_t& v : want) v = uint8_t(v | v >> 6);
    // ffmpeg writes the DELTA_FLC last-byte value at the end of its padded line, not into the
    // last column: on an odd width that column keeps ffmpeg's previous frame there. The value
    // belongs in the last column (the writer put the frame's own pixel there), so ffmpeg is wrong.
    for (int y : c.lastByteLines[step]) {
      const size_t at = (size_t(y) * c.width + c.width - 1) * 3;
      for (int ch = 0; ch < 3; ++ch) want[at + ch] = theirs[k - 1][at + ch];
    }
    EXPECT_EQ(theirs[k], want) << "ffmpeg frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FlicDecodeTest, testing::Values(0, 1));

}  // namespace

namespace {

using namespace flictest;

std::string WriteTemp(const std::string& name, const Bytes& bytes) {
  const std::string path = testing::TempDir() + "cv_flc_" + std::to_string(getpid()) + "_" + name;
  EXPECT_TRUE(WriteFile(path, bytes));
  return path;
}

Image Flat(int w, int h, uint8_t v) { return Image{w, h, Bytes(size_t(w) * h, v)}; }

// Damaged frames: each must fail its frame (-1) without writing outside the frame or palette.
struct BadFRAME {
  const char* name;
  Bytes frame;
};

TEST(FlcFile, DamagedFramesFailTheFrame) {
  const int w = 9, h = 4;
  Bytes runPastWidth = {0, 0};  // line 0 of a BYTE_RUN: packet count, then a run of 12 > 9
  runPastWidth[1] = 12;
  runPastWidth.push_back(3);
  Bytes deltaUndefined;
  Put16(deltaUndefined, 1);
  Put16(deltaUndefined, 0x4001);
  Bytes deltaPastBottom;
  Put16(deltaPastBottom, 1);
  Put16(deltaPastBottom, uint16_t(-10));
  Put16(deltaPastBottom, 1);
  deltaPastBottom.insert(deltaPastBottom.end(), {0, 1, 5, 5});
  Bytes fliPastRight;
  Put16(fliPastRight, 0);
  Put16(fliPastRight, 1);
  fliPastRight.insert(fliPastRight.end(), {1, 7, 4, 1, 2, 3, 4});
  Bytes shortChunk;  // a chunk size below its own header
  Put32(shortChunk, 2);
  Put16(shortChunk, 16);
  Bytes shortFrame;  // a frame size below its own header
  Put32(shortFrame, 4);
  Put16(shortFrame, 0xF1FA);
  Put16(shortFrame, 0);
  shortFrame.resize(16, 0);
  const BadFRAME cases[] = {
      {"colour run past entry 255", Frame({ColourChunk({{200, std::vector<Rgb>(100, Rgb{1, 2, 3})}}, false)})},
      {"six-bit colour skip past the end", Frame({ColourChunk({{250, std::vector<Rgb>(7, Rgb{1, 2, 3})}}, true)})},
      {"byte run past the width", Frame({Chunk(15, runPastWidth)})},
      {"delta opcode 01", Frame({Chunk(7, deltaUndefined)})},
      {"delta skip past the bottom", Frame({Chunk(7, deltaPastBottom)})},
      {"line delta past the right", Frame({Chunk(12, fliPastRight)})},
      {"unknown chunk", Frame({Chunk(99, {1, 2})})},
      {"chunk size below its header", [&] {
         Bytes f = Frame({});
         f[6] = 1;
         f.insert(f.end(), shortChunk.begin(), shortChunk.end());
         f[0] = uint8_t(f.size());
         return f;
       }()},
      {"frame size below its header", shortFrame},
  };
  for (const BadFRAME& c : cases) {
    const std::string path = WriteTemp("bad.flc", File(false, w, h, 40, 1, {c.frame}));
    flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, true, 0x00FF00);
    ASSERT_NE(f, nullptr) << c.name;
    RECT r{};
    EXPECT_EQ(flcFirstFrame(f, &r), kFlcDecodeError) << c.name;
    flcClose(f);
    std::remove(path.c_str());
  }
}

TEST(FlcFile, HeaderRulesAtOpen) {
  struct Case {
    const char* name;
    bool fli;
    int width, height, frames;
    uint32_t speed;
    bool opens;
    uint32_t delayMs, countedFrames;
  } cases[] = {
      {"FLI speed 5 is 5/70 s", true, 4, 4, 10, 5, true, 71, 11},
      {"FLC speed 40 is 40 ms", false, 4, 4, 10, 40, true, 40, 11},
      {"0xFFFF frames plus the ring frame", false, 4, 4, 0xFFFF, 40, true, 40, 0x10000},
      {"width 0", false, 0, 4, 1, 40, false, 0, 0},
      {"height 0", false, 4, 0, 1, 40, false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTemp("hdr.flc", File(c.fli, c.width, c.height, c.speed, c.frames, {}));
    flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, false, -1);
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    if (f) {
      EXPECT_EQ(f->frameDelayMs, c.delayMs) << c.name;
      EXPECT_EQ(f->header.frames, c.countedFrames) << c.name;
      flcClose(f);
    }
    std::remove(path.c_str());
  }
  Bytes notFlic = File(false, 4, 4, 40, 1, {});
  notFlic[4] = 0x13;
  const std::string path = WriteTemp("type.flc", notFlic);
  EXPECT_EQ(flcOpen(path.c_str(), kFlcReadBufferBytes, false, -1), nullptr);
  std::remove(path.c_str());
}

// Key colour pure green: the index whose entry is (0, 255, 0) is transparent in the mask.
TEST(FlcFile, MaskFollowsTheKeyColour) {
  const int w = 6, h = 3;
  std::vector<Rgb> colours(8, Rgb{10, 20, 30});
  colours[5] = Rgb{0, 255, 0};
  colours[0] = Rgb{200, 0, 0};
  Image im = Flat(w, h, 2);
  im.pixels[1] = 5;
  im.pixels[size_t(w) * 2 + 4] = 5;
  const std::string path =
      WriteTemp("mask.flc", File(false, w, h, 40, 2, {Frame({ColourChunk({{0, colours}}, false), LiteralChunk(im)}),
                                                     Frame({BlackChunk()})}));
  flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, true, RGB(0, 255, 0));
  ASSERT_NE(f, nullptr);
  RECT r{};
  ASSERT_EQ(flcFirstFrame(f, &r), kFlcOk);
  EXPECT_EQ(f->keyIndex, 5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(f->maskPixels[size_t(h - 1 - y) * f->RowBytes() + x], im.At(x, y) == 5 ? 1 : 0) << x << "," << y;
  // BLACK paints index 0, which is opaque here: the mask becomes all opaque, not all transparent.
  ASSERT_EQ(flcNextFrame(f, 0, &r), kFlcOk);
  EXPECT_EQ(r.right - r.left, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(f->maskPixels[size_t(y) * f->RowBytes() + x], 0);
  flcClose(f);
  std::remove(path.c_str());
}

// A 1-pixel-wide frame has 3 padding bytes a row; they must not outvote the picture.
TEST(FlcFile, MostPopularColourCountsOnlyThePicture) {
  std::vector<Rgb> colours(8, Rgb{0, 0, 0});
  colours[7] = Rgb{1, 2, 3};
  const std::string path = WriteTemp(
      "pop.flc", File(false, 1, 5, 40, 1, {Frame({ColourChunk({{0, colours}}, false), LiteralChunk(Flat(1, 5, 7))})}));
  flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, false, -1);
  ASSERT_NE(f, nullptr);
  RECT r{};
  ASSERT_EQ(flcFirstFrame(f, &r), kFlcOk);
  for (int i = 0; i < 256; ++i)
    f->colours[i] = RGBQUAD{f->palette[i].peBlue, f->palette[i].peGreen, f->palette[i].peRed, 0};
  EXPECT_EQ(flcMostPopulorColor(f), RGB(1, 2, 3));
  flcClose(f);
  std::remove(path.c_str());
}

TEST(FlcFile, SeekToFrameDecodesFromTheStart) {
  const int w = 4, h = 2;
  std::vector<Rgb> colours(4, Rgb{9, 9, 9});
  const Image a = Flat(w, h, 1), b = Flat(w, h, 2), c = Flat(w, h, 3);
  const std::string path = WriteTemp(
      "seek.flc", File(false, w, h, 40, 3,
                       {Frame({ColourChunk({{0, colours}}, false), LiteralChunk(a)}), Frame({DeltaFlcChunk(a, b)}),
                        Frame({DeltaFlcChunk(b, c)}), Frame({DeltaFlcChunk(c, a)})}));
  flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, false, -1);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(flcSeekToFrame(f, 2), kFlcOk);
  EXPECT_EQ(f->currentFrame, 2);
  EXPECT_EQ(f->pixels[0], 3);
  ASSERT_EQ(flcSeekPrevFrame(f), kFlcOk);
  EXPECT_EQ(f->pixels[0], 2);
  ASSERT_EQ(flcSeekFirstFrame(f), kFlcOk);
  EXPECT_EQ(f->pixels[0], 1);
  flcClose(f);
  std::remove(path.c_str());
}

}  // namespace
