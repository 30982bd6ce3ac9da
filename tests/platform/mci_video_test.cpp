// The media control interface's movie devices on movies made by ffmpeg from its test source:
// frame counts against ffprobe's count of decoded frames, pictures against ffmpeg's own decoding,
// and playing by the clock to the end notice's condition.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mci/mci.h"
#include "platform/surface.h"
#include "platform/win/winclock.h"

namespace {

using namespace platform;

constexpr int kWidth = 64, kHeight = 48, kFrames = 12;

std::string Temp(const std::string& name) { return ::testing::TempDir() + "cv_mcivideo_" + std::to_string(getpid()) + "_" + name; }

// If the command can't be started the result is empty, which atoi turns into 0, so the frame count
// check fails instead of passing unnoticed.
std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

struct MOVIE {
  const char* name;
  const char* type;
  const char* codec;  // ffmpeg's output options
  int tolerance;      // lossy inter-frame codecs may round differently
};

class MovieDevices : public ::testing::TestWithParam<MOVIE> {};

// Each movie goes through one device from open to close: its length, its size, single pictures
// after seeks, then playing. Later steps rely on the frame time format set near the start.
TEST_P(MovieDevices, FramesCountAndLookAsFfmpegDecodesThem) {
  const MOVIE m = GetParam();
  const std::string path = Temp(m.name);
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=0.48 -f lavfi -i "
                           "sine=sample_rate=22050:duration=0.48 -shortest " + std::string(m.codec) + " '" + path + "'";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make " << m.name;
  // With -count_frames ffprobe decodes the stream and counts, where the container's header might
  // hold no count or a wrong one. The csv option leaves the bare number for atoi.
  const int counted = std::atoi(Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 '" + path + "'").c_str());
  MciPARMS open;
  open.deviceType = m.type;
  open.element = path;
  ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u) << m.name;
  const UINT id = open.deviceId;
  MciPARMS p;
  // From here on lengths, seek targets and positions of this device are frame numbers.
  p.timeFormat = MCI_FORMAT_FRAMES;
  EXPECT_EQ(mciSendCommand(id, MCI_SET, MCI_SET_TIME_FORMAT, &p), 0u);
  p.item = MCI_STATUS_LENGTH;
  ASSERT_EQ(mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &p), 0u);
  EXPECT_EQ(int(p.returned), counted) << m.name;
  EXPECT_EQ(counted, kFrames) << m.name;
  MciPARMS where;
  ASSERT_EQ(mciSendCommand(id, MCI_WHERE, MCI_ANIM_WHERE_SOURCE, &where), 0u);
  // The rectangle's right and bottom hold a width and a height here, not the coordinates of the
  // far edges.
  EXPECT_EQ(where.rect.right, kWidth);
  EXPECT_EQ(where.rect.bottom, kHeight);

  Surface image(kWidth, kHeight, MakePixel(0, 0, 0));
  HDC dc = CreateSurfaceDC(&image);
  for (int frame : {0, 5, kFrames - 1, 3}) {  // forward, to the end, and back
    const std::string raw = Temp(std::string(m.name) + ".rgb");
    // The filter counts pictures from 0, as the seek below does. The backslash keeps the filter
    // parser from taking the comma as the end of the filter.
    const std::string decode = "ffmpeg -v error -y -i '" + path + "' -vf \"select=eq(n\\," + std::to_string(frame) +
                               ")\" -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    // A picture ffmpeg didn't find would leave this empty, and the loops below read it without
    // checking bounds.
    ASSERT_EQ(want.size(), size_t(kWidth * kHeight * 3));
    MciPARMS seek;
    seek.to = DWORD(frame);
    ASSERT_EQ(mciSendCommand(id, MCI_SEEK, MCI_TO, &seek), 0u);
    MciPARMS update;
    update.dc = dc;
    update.rect = RECT{0, 0, kWidth, kHeight};
    ASSERT_EQ(mciSendCommand(id, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &update), 0u);
    // The largest difference in one colour channel of one pixel is kept, so a small wrong spot
    // can't be hidden by an average.
    int worst = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Pixel32 got = image.at(x, y);
        const uint8_t* w = reinterpret_cast<const uint8_t*>(want.data()) + (y * kWidth + x) * 3;
        worst = std::max({worst, std::abs(PixelR(got) - w[0]), std::abs(PixelG(got) - w[1]), std::abs(PixelB(got) - w[2])});
      }
    EXPECT_LE(worst, m.tolerance) << m.name << " frame " << frame;
  }
  DeleteDC(dc);

  // Played by the clock: 12 frames at 25 a second end after 480 ms.
  MciPARMS play;
  // The last seek left the movie at frame 3, so the start has to be given for the times below to
  // hold.
  play.from = 0;
  ASSERT_EQ(mciSendCommand(id, MCI_PLAY, MCI_FROM, &play), 0u);
  // A frame lasts 40 ms, so 240 ms lead to frame 6. One frame either way is allowed because the
  // wait may not be exact.
  Sleep(240);
  MciIdle();
  MciPARMS pos;
  pos.item = MCI_STATUS_POSITION;
  mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &pos);
  EXPECT_NEAR(double(pos.returned), 6.0, 1.0) << m.name;
  pos.item = MCI_STATUS_MODE;
  mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &pos);
  EXPECT_EQ(pos.returned, MCI_MODE_PLAY);
  // 240 + 400 = 640 ms is well past the end at 480 ms. The item asked for below is still the mode.
  Sleep(400);
  MciIdle();
  mciSendCommand(id, MCI_STATUS, MCI_STATUS_ITEM, &pos);
  EXPECT_EQ(pos.returned, MCI_MODE_STOP);
  MciPARMS none;
  EXPECT_EQ(mciSendCommand(id, MCI_CLOSE, 0, &none), 0u);
  EXPECT_EQ(MciOpenCount(), 0);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Mci, MovieDevices,
                         ::testing::Values(MOVIE{"mjpeg.avi", "avivideo", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", 8},
                                           MOVIE{"mpeg1.mpg", "mpegvideo", "-c:v mpeg1video -q:v 3 -c:a mp2 -f mpeg", 8},
                                           MOVIE{"movie.mov", "mpegvideo", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", 8}),
                         [](const auto& info) {
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // the dot has to go: mjpeg.avi becomes mjpeg_avi.
                           std::string n = info.param.name;
                           for (char& c : n) if (c == '.') c = '_';
                           return n;
                         });

}  // namespace

namespace {

using namespace platform;

// A picture is converted straight into the pixels of the context it is drawn into when nothing
// clips it, else through a picture of the device's own: both must look as ffmpeg decodes the
// first pictures of an MPEG stream and the last pixels of a row of any width, and neither may
// touch a pixel beside the rectangle nor leave an alpha
// in the pixels' fourth byte.
TEST(MovieDevices, PicturesDrawnInPlaceOrThroughACopyOnlyInsideTheirRectangle) {
  struct SIZE2 {
    int width, height;
  };
  // 320 and 240 are multiples of MPEG's 16-pixel macroblocks. 330 and 250 each leave 10 pixels
  // over, so the decoded picture is larger than the visible one and rows end on an uneven count.
  for (const SIZE2 size : {SIZE2{320, 240}, SIZE2{330, 250}}) {
    const std::string dims = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string path = Temp("bands_" + dims + ".mpg");
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + dims +
                             ":rate=25:duration=0.2 -c:v mpeg1video -q:v 3 -f mpeg '" + path + "'";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not make " << path;
    const std::string raw = Temp("bands_" + dims + ".rgb");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i '" + path + "' -vf \"select=eq(n\\,2)\" -frames:v 1 -f rawvideo "
                           "-pix_fmt rgb24 '" + raw + "'").c_str()),
              0);
    std::ifstream in(raw, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(raw.c_str());
    ASSERT_EQ(want.size(), size_t(size.width) * size.height * 3);

    MciPARMS open;
    open.deviceType = "mpegvideo";
    open.element = path;
    ASSERT_EQ(mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u);
    MciPARMS seek;
    // No time format is set in this test, so matching ffmpeg's picture 2 relies on a newly opened
    // device counting in frames.
    seek.to = 2;
    ASSERT_EQ(mciSendCommand(open.deviceId, MCI_SEEK, MCI_TO, &seek), 0u);
    // The top byte is 0, so the alpha count below can take in the untouched pixels as well.
    constexpr Pixel32 kMarker = 0x00123456;
    // The picture has a margin on all four sides, 37 and 23 pixels across and 11 and 19 down, so
    // that writing past an edge lands on marker pixels.
    constexpr int kLeft = 37, kTop = 11;
    const int outerW = size.width + 60, outerH = size.height + 30;
    // Both calls start from a fresh surface and should give the same picture. The clip region
    // covers the whole surface and cuts nothing off; its presence alone sends the drawing through
    // the device's own picture.
    auto draw = [&](bool clipped) {
      Surface image(outerW, outerH, kMarker);
      HDC dc = CreateSurfaceDC(&image);
      HRGN everything = CreateRectRgn(0, 0, outerW, outerH);
      if (clipped) SelectClipRgn(dc, everything);
      MciPARMS update;
      update.dc = dc;
      // Left, top, width and height, as above: the far corner lies at 37 + width and 11 + height.
      update.rect = RECT{kLeft, kTop, size.width, size.height};
      EXPECT_EQ(mciSendCommand(open.deviceId, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &update), 0u);
      // The context works on a copy of the clip region, so the region can be deleted first. The
      // context itself must go before the surface it draws into is returned.
      DeleteObject(everything);
      DeleteDC(dc);
      return image;
    };
    const Surface direct = draw(false), clipped = draw(true);
    int worst = 0, outside = 0, alpha = 0, differ = 0;
    for (int y = 0; y < outerH; ++y)
      for (int x = 0; x < outerW; ++x) {
        const Pixel32 got = direct.at(x, y);
        // The two ways must agree exactly, not just within the tolerance, which is why comparing
        // one of them with ffmpeg's picture is enough.
        if (got != clipped.at(x, y)) ++differ;
        if (got >> 24) ++alpha;
        const int px = x - kLeft, py = y - kTop;
        if (px < 0 || py < 0 || px >= size.width || py >= size.height) {
          if (got != kMarker) ++outside;
          continue;
        }
        const uint8_t* w = reinterpret_cast<const uint8_t*>(want.data()) + (size_t(py) * size.width + px) * 3;
        worst = std::max({worst, std::abs(PixelR(got) - w[0]), std::abs(PixelG(got) - w[1]), std::abs(PixelB(got) - w[2])});
      }
    EXPECT_LE(worst, 8) << dims;
    EXPECT_EQ(outside, 0) << dims;
    EXPECT_EQ(alpha, 0) << dims;
    EXPECT_EQ(differ, 0) << dims;
    MciPARMS none;
    mciSendCommand(open.deviceId, MCI_CLOSE, 0, &none);
    std::remove(path.c_str());
  }
}

}  // namespace
