// The movie pictures' own Y'CbCr converter: every code path the processor runs against the plain
// one, bit for bit; the plain one against the BT.601 formula in real numbers; and whole pictures
// (ffmpeg's test source, through the movie picture converter) against libswscale.

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/mci/picture_convert.h"
#include "platform/mci/yuv_rows.h"
#include "platform/surface.h"

namespace {

using namespace platform;

// Random planes with room around them: each plane starts at an odd offset inside a larger
// buffer (a picture cropped from a bigger one), its stride longer than its row.
struct RANDOM_PICTURE {
  std::vector<uint8_t> y, u, v;
  YuvPLANES planes;
  RANDOM_PICTURE(int width, int height, int chromaRowShift, bool fullRange, uint32_t seed) {
    std::mt19937 rng(seed);
    const int cw = (width + 1) / 2, ch = chromaRowShift ? (height + 1) / 2 : height;
    auto fill = [&](std::vector<uint8_t>& plane, int w, int h, ptrdiff_t* stride) {
      *stride = w + 7 + int(rng() % 40);
      plane.resize(size_t(*stride) * (h + 2) + 64);
      for (uint8_t& b : plane) b = uint8_t(rng());
    };
    fill(y, width, height, &planes.yStride);
    fill(u, cw, ch, &planes.uStride);
    fill(v, cw, ch, &planes.vStride);
    planes.y = y.data() + planes.yStride + 3;
    planes.u = u.data() + planes.uStride + 5;
    planes.v = v.data() + 1;
    planes.width = width;
    planes.height = height;
    planes.chromaRowShift = chromaRowShift;
    planes.fullRange = fullRange;
  }
};

// Converts into a larger surface at (left, top), its other pixels left at a marker.
constexpr Pixel32 kMarker = 0xAB123456;
constexpr int kLeft = 5, kTop = 3;
Surface ConvertInto(YuvPATH path, const YuvPLANES& planes) {
  Surface s(planes.width + 11, planes.height + 6, kMarker);
  ConvertYuvPlanesBy(path, planes, s.row(kTop) + kLeft, s.width());
  return s;
}

const YuvPATH kPaths[] = {YuvPATH::Plain, YuvPATH::Sse2, YuvPATH::Avx2, YuvPATH::Avx512};

struct SHAPE {
  int chromaRowShift;
  bool fullRange;
};
const SHAPE kShapes[] = {{1, false}, {1, true}, {0, false}, {0, true}};

TEST(YuvRows, EveryPathWritesThePlainPathsPixelsAndNothingBesideTheRectangle) {
  const int widths[] = {1, 2, 3, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 641};
  const int heights[] = {1, 2, 3, 7, 16};
  uint32_t seed = 1;
  for (const SHAPE shape : kShapes)
    for (const int w : widths)
      for (const int h : heights) {
        const RANDOM_PICTURE pic(w, h, shape.chromaRowShift, shape.fullRange, seed++);
        const Surface plain = ConvertInto(YuvPATH::Plain, pic.planes);
        for (int y = 0; y < plain.height(); ++y)
          for (int x = 0; x < plain.width(); ++x) {
            const bool inside = x >= kLeft && x < kLeft + w && y >= kTop && y < kTop + h;
            const Pixel32 p = plain.at(x, y);
            if (!inside) ASSERT_EQ(p, kMarker) << w << "x" << h << " at " << x << "," << y;
            else ASSERT_EQ(p >> 24, 0u) << w << "x" << h << " at " << x << "," << y;
          }
        for (const YuvPATH path : kPaths) {
          if (!YuvPathRuns(path)) continue;
          const Surface got = ConvertInto(path, pic.planes);
          for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
              ASSERT_EQ(got.at(x, y), plain.at(x, y)) << "path " << int(path) << " " << w << "x" << h << " shift "
                                                      << shape.chromaRowShift << " full " << shape.fullRange << " at "
                                                      << x << "," << y;
        }
      }
}

// The formula in real numbers, rounded to the nearest level. The fixed point is off by less
// than a tenth of a level, so it gives the same level except next to a half level.
TEST(YuvRows, ThePlainPathIsTheBt601FormulaRoundedToTheNearestLevel) {
  constexpr double kr = 0.299, kb = 0.114, kg = 1.0 - kr - kb;
  for (const SHAPE shape : kShapes) {
    const RANDOM_PICTURE pic(257, 64, shape.chromaRowShift, shape.fullRange, 99);
    const YuvPLANES& p = pic.planes;
    const Surface got = ConvertInto(YuvPATH::Plain, p);
    const double ys = p.fullRange ? 1.0 : 255.0 / 219.0, cs = p.fullRange ? 1.0 : 255.0 / 224.0;
    const double black = p.fullRange ? 0.0 : 16.0;
    int nearHalf = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const int c = y >> p.chromaRowShift;
        const double luma = (p.y[y * p.yStride + x] - black) * ys;
        const double cb = (p.u[c * p.uStride + x / 2] - 128.0) * cs, cr = (p.v[c * p.vStride + x / 2] - 128.0) * cs;
        const double want[3] = {luma + 2.0 * (1.0 - kr) * cr,
                                luma - 2.0 * (1.0 - kb) * kb / kg * cb - 2.0 * (1.0 - kr) * kr / kg * cr,
                                luma + 2.0 * (1.0 - kb) * cb};
        const Pixel32 px = got.at(kLeft + x, kTop + y);
        const int have[3] = {PixelR(px), PixelG(px), PixelB(px)};
        for (int k = 0; k < 3; ++k) {
          const double clamped = std::clamp(want[k], 0.0, 255.0);
          const double rounded = std::floor(clamped + 0.5);
          if (std::abs(clamped - std::floor(clamped) - 0.5) < 0.1) {
            ++nearHalf;
            ASSERT_LE(std::abs(have[k] - rounded), 1.0) << x << "," << y << " channel " << k;
          } else {
            ASSERT_EQ(have[k], int(rounded)) << x << "," << y << " channel " << k << " wants " << want[k];
          }
        }
      }
    EXPECT_GT(nearHalf, 0);  // the table did reach the half levels
  }
}

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "cv_yuvrows_" + std::to_string(getpid()) + "_" + name;
}

// ffmpeg's test source in each format the converter takes, read raw into a frame, through the
// movie picture converter and through libswscale. libswscale's own fixed point lands up to
// three levels below the formula (green most), so the two may differ by that much and no more.
TEST(YuvRows, TestSourcePicturesLookAsLibswscaleConvertsThem) {
  struct CASE {
    const char* pixFmt;
    AVPixelFormat format;
    int width, height;
  };
  const CASE cases[] = {{"yuv420p", AV_PIX_FMT_YUV420P, 640, 480}, {"yuvj420p", AV_PIX_FMT_YUVJ420P, 330, 250},
                        {"yuv422p", AV_PIX_FMT_YUV422P, 176, 144}, {"yuvj422p", AV_PIX_FMT_YUVJ422P, 322, 240}};
  for (const CASE& c : cases) {
    const std::string raw = Temp(std::string(c.pixFmt) + ".yuv");
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + ":rate=25 -frames:v 1 -f rawvideo -pix_fmt " + c.pixFmt +
                             " '" + raw + "'";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make " << raw;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());

    AVFrame* frame = av_frame_alloc();
    ASSERT_NE(frame, nullptr);
    frame->format = c.format;
    frame->width = c.width;
    frame->height = c.height;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    ASSERT_EQ(size_t(av_image_get_buffer_size(c.format, c.width, c.height, 1)), bytes.size()) << c.pixFmt;
    const uint8_t* src[4] = {};
    int srcLines[4] = {};
    av_image_fill_arrays(const_cast<uint8_t**>(src), srcLines, reinterpret_cast<const uint8_t*>(bytes.data()), c.format,
                         c.width, c.height, 1);
    av_image_copy(frame->data, frame->linesize, src, srcLines, c.format, c.width, c.height);

    Surface ours(c.width, c.height, kMarker);
    PictureCONVERTER converter;
    ASSERT_TRUE(converter.Convert(*frame, ours.row(0), ours.width()));
    EXPECT_TRUE(PictureCONVERTER::KeepsToWidth(c.format));

    // libswscale's rows padded to whole groups of 16 pixels.
    const int padded = (c.width + 15) / 16 * 16;
    std::vector<uint32_t> theirs(size_t(padded) * c.height);
    SwsContext* sws = sws_getContext(c.width, c.height, c.format, c.width, c.height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(theirs.data()), nullptr, nullptr, nullptr};
    const int dstLines[4] = {padded * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, c.height, dst, dstLines);
    sws_freeContext(sws);
    av_frame_free(&frame);

    int worst = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const Pixel32 a = ours.at(x, y), b = theirs[size_t(y) * padded + x];
        ASSERT_EQ(a >> 24, 0u);
        worst = std::max({worst, std::abs(PixelR(a) - PixelR(b)), std::abs(PixelG(a) - PixelG(b)),
                          std::abs(PixelB(a) - PixelB(b))});
      }
    EXPECT_LE(worst, 3) << c.pixFmt;
  }
}

// Formats of no own path still go through libswscale.
TEST(YuvRows, OtherFormatsStillConvertThroughLibswscale) {
  EXPECT_FALSE(PictureCONVERTER::KeepsToWidth(AV_PIX_FMT_YUV444P));
  AVFrame* frame = av_frame_alloc();
  ASSERT_NE(frame, nullptr);
  frame->format = AV_PIX_FMT_YUV444P;
  frame->width = 32;
  frame->height = 8;
  ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < 8; ++y) std::fill_n(frame->data[p] + y * frame->linesize[p], 32, uint8_t(p ? 128 : 235));
  Surface out(32, 8, kMarker);
  PictureCONVERTER converter;
  ASSERT_TRUE(converter.Convert(*frame, out.row(0), out.width()));
  av_frame_free(&frame);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(out.at(x, y), MakePixel(255, 255, 255)) << x << "," << y;
}

}  // namespace
