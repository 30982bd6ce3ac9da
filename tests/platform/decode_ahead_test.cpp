// Movie pictures decoded on their own thread: the same pictures in the same order as decoding
// them in place, each once, through a seek, the end and a halt with pictures waiting; and the
// movie device stepping through every frame of a movie as ffmpeg decodes them, neither showing a
// frame twice nor skipping one.

#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mci/decode_ahead.h"
#include "platform/mci/mci.h"
#include "platform/surface.h"

namespace {

using namespace platform;

std::string Temp(const std::string& name) {
  return ::testing::TempDir() + "cv_decodeahead_" + std::to_string(getpid()) + "_" + name;
}

constexpr int kWidth = 64, kHeight = 48, kFrames = 30;

// An MPEG-1 program stream of 30 test-source frames, a key frame every 6.
std::string MakeMovie(const std::string& name) {
  const std::string path = Temp(name);
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=1.2 -c:v mpeg1video "
                           "-q:v 3 -g 6 -f mpeg '" + path + "'";
  return std::system(make.c_str()) == 0 ? path : std::string();
}

struct OPENED {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  int stream = -1;
  explicit OPENED(const std::string& path) {
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return;
    if (avformat_find_stream_info(format, nullptr) < 0) return;
    const AVCodec* c = nullptr;
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &c, 0);
    if (stream < 0 || !c) return;
    codec = avcodec_alloc_context3(c);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->thread_count = 1;
    if (avcodec_open2(codec, c, nullptr) < 0) avcodec_free_context(&codec);
  }
  ~OPENED() {
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  void Rewind() {
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(codec);
  }
};

// A picture's time and the sum of its luma, to tell pictures apart.
struct SEEN {
  int64_t pts;
  uint64_t luma;
  bool operator==(const SEEN&) const = default;
};
SEEN Seen(const AVFrame& f) {
  uint64_t sum = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) sum += uint64_t(f.data[0][y * f.linesize[0] + x]) * uint64_t(x + 1);
  return SEEN{f.best_effort_timestamp, sum};
}

// Decoded in place, the plain way.
std::vector<SEEN> DecodeInPlace(OPENED& o) {
  std::vector<SEEN> seen;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  for (;;) {
    const int r = avcodec_receive_frame(o.codec, frame);
    if (r == 0) {
      seen.push_back(Seen(*frame));
      av_frame_unref(frame);
      continue;
    }
    if (r != AVERROR(EAGAIN)) break;
    if (av_read_frame(o.format, packet) < 0) {
      avcodec_send_packet(o.codec, nullptr);
      continue;
    }
    if (packet->stream_index == o.stream) avcodec_send_packet(o.codec, packet);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  return seen;
}

TEST(DecodeAhead, GivesThePicturesOfAnInPlaceDecodeOnceEachThroughSeeksAndTheEnd) {
  const std::string path = MakeMovie("ahead.mpg");
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make the movie";
  OPENED o(path);
  ASSERT_NE(o.codec, nullptr);
  const std::vector<SEEN> want = DecodeInPlace(o);
  ASSERT_EQ(want.size(), size_t(kFrames));
  o.Rewind();

  AVFrame* frame = av_frame_alloc();
  {
    DecodeAHEAD ahead(o.format, o.codec, o.stream);
    std::vector<SEEN> got;
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(ahead.Next(frame), DecodeAHEAD::GOT::Picture) << i;
      got.push_back(Seen(*frame));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(ahead.Next(frame), DecodeAHEAD::GOT::End);
    EXPECT_EQ(ahead.Next(frame), DecodeAHEAD::GOT::End);  // and stays at the end

    // Back to the start, halted with pictures decoded ahead and again at once.
    for (const int taken : {1, 7, 0}) {
      ahead.Halt();
      o.Rewind();
      for (int i = 0; i < taken; ++i) {
        ASSERT_EQ(ahead.Next(frame), DecodeAHEAD::GOT::Picture);
        EXPECT_EQ(Seen(*frame), want[size_t(i)]) << "after a rewind, picture " << i;
      }
    }
    // Pictures still waiting when it goes: the thread stops and they are freed.
    ASSERT_EQ(ahead.Next(frame), DecodeAHEAD::GOT::Picture);
    EXPECT_EQ(Seen(*frame), want[0]);
  }
  av_frame_free(&frame);
  std::remove(path.c_str());
}

TEST(DecodeAhead, TheMovieDeviceStepsThroughEveryFrameAsFfmpegDecodesThem) {
  const std::string path = MakeMovie("steps.mpg");
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make the movie";
  const std::string raw = Temp("steps.rgb");
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'").c_str()), 0);
  std::ifstream in(raw, std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(raw.c_str());
  const size_t frameBytes = size_t(kWidth) * kHeight * 3;
  ASSERT_EQ(all.size(), frameBytes * kFrames);

  MciPARMS open;
  open.deviceType = "mpegvideo";
  open.element = path;
  ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u);
  Surface image(kWidth, kHeight, 0);
  HDC dc = CreateSurfaceDC(&image);
  // The worst channel difference between what is on show and ffmpeg's frame n.
  auto against = [&](int n) {
    int worst = 0;
    const uint8_t* w = reinterpret_cast<const uint8_t*>(all.data()) + frameBytes * size_t(n);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, w += 3) {
        const Pixel32 p = image.at(x, y);
        worst = std::max({worst, std::abs(PixelR(p) - w[0]), std::abs(PixelG(p) - w[1]), std::abs(PixelB(p) - w[2])});
      }
    return worst;
  };
  // Every frame forward, back into an earlier group of pictures, and on to the end.
  std::vector<int> order;
  for (int f = 0; f < 20; ++f) order.push_back(f);
  for (int f = 8; f < kFrames; ++f) order.push_back(f);
  for (const int f : order) {
    MciPARMS seek;
    seek.to = DWORD(f);
    ASSERT_EQ(mciSendCommand(open.deviceId, MCI_SEEK, MCI_TO, &seek), 0u) << f;
    MciPARMS update;
    update.dc = dc;
    update.rect = RECT{0, 0, kWidth, kHeight};
    ASSERT_EQ(mciSendCommand(open.deviceId, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &update), 0u);
    MciPARMS pos;
    pos.item = MCI_STATUS_POSITION;
    mciSendCommand(open.deviceId, MCI_STATUS, MCI_STATUS_ITEM, &pos);
    EXPECT_EQ(int(pos.returned), f);
    EXPECT_LE(against(f), 8) << "frame " << f;
    // The test source moves: the frames beside it look different, so a repeat or a skip shows.
    if (f > 0) {
      EXPECT_GT(against(f - 1), 8) << "frame " << f;
    }
    if (f + 1 < kFrames) {
      EXPECT_GT(against(f + 1), 8) << "frame " << f;
    }
  }
  DeleteDC(dc);
  MciPARMS none;
  EXPECT_EQ(mciSendCommand(open.deviceId, MCI_CLOSE, 0, &none), 0u);
  std::remove(path.c_str());
}

}  // namespace
