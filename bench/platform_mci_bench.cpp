// The media control interface's costs against what they must fit into or keep up with:
//  - the mixer mixing 10 sound streams at mixed rates, as a share of the audio period it fills
//    (peer: the period itself; the goal is under 2% of it, a ratio above 50);
//  - a 640x480 MPEG-1 movie decoded and presented frame by frame by the mpegvideo device (into a
//    device context), against `ffmpeg -threads 1 -f null` decoding the same file in the same run
//    (and decoding with the conversion to 32-bit pixels). The device decodes on one thread, as
//    the peer does, beside the thread that converts and draws.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "platform/audio.h"
#include "platform/audio_mixer.h"
#include "platform/gdi/gdi.h"
#include "platform/mci/mci.h"
#include "platform/surface.h"

namespace {

using namespace platform;

void MixerBench() {
  constexpr int kSinkRate = 44100, kPeriodFrames = 1024;
  const int rates[10] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 22050, 11025, 44100};
  std::vector<AudioBUFFER*> buffers;
  for (int i = 0; i < 10; ++i) {
    const AudioFORMAT format{i % 2 ? 2 : 1, rates[i]};
    const uint32_t bytes = uint32_t(rates[i]) * uint32_t(format.channels) * 2;  // a second, looping
    AudioBUFFER* b = CreateAudioBuffer(format, bytes);
    std::vector<int16_t> noise(bytes / 2);
    for (size_t k = 0; k < noise.size(); ++k) noise[k] = int16_t((k * 2654435761u) >> 16);
    b->Write(0, noise.data(), bytes);
    b->SetVolume(-600);
    b->Play();
    buffers.push_back(b);
  }
  std::vector<int16_t> out(size_t(kPeriodFrames) * 2);
  constexpr int kPeriods = 2000;
  const double ms = BestMs(5, [&] {
    for (int p = 0; p < kPeriods; ++p) MixAudio(out.data(), kPeriodFrames, kSinkRate, 2, false);
  });
  for (AudioBUFFER* b : buffers) DestroyAudioBuffer(b);
  const double oursUs = ms * 1000.0 / kPeriods;
  const double periodUs = kPeriodFrames * 1e6 / kSinkRate;
  std::printf("bench mixer_10_streams ratio=%.1f ours=%.2fus peer=audio-period:%.1fus (%.2f%% of the period)\n",
              periodUs / oursUs, oursUs, periodUs, 100.0 * oursUs / periodUs);
}

void MovieBench() {
  const std::string path = "/tmp/cv_bench_mpeg1_" + std::to_string(getpid()) + ".mpg";
  constexpr int kFrames = 300;
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=12 -c:v mpeg1video "
                           "-q:v 4 -f mpeg '" + path + "'";
  if (std::system(make.c_str()) != 0) {
    std::printf("bench mpeg1_640x480 skipped: ffmpeg could not make the movie\n");
    return;
  }
  MciPARMS open;
  open.deviceType = "mpegvideo";
  open.element = path;
  if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open) != 0) {
    std::printf("bench mpeg1_640x480 skipped: the device could not open the movie\n");
    return;
  }
  Surface screen(640, 480, MakePixel(0, 0, 0));
  HDC dc = CreateSurfaceDC(&screen);
  auto oursOnce = [&] {
    return BestMs(1, [&] {
      for (int f = 0; f < kFrames; ++f) {
        MciPARMS p;
        p.to = DWORD(f);
        mciSendCommand(open.deviceId, MCI_SEEK, MCI_TO, &p);  // from frame 0 the next one decodes on
        p.dc = dc;
        p.rect = RECT{0, 0, 640, 480};
        mciSendCommand(open.deviceId, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &p);
      }
    });
  };
  // ffmpeg's own time for the run (its -benchmark "rtime"), leaving out its start-up, on one
  // thread as the device decodes: decoding alone, and decoding with the conversion to the 32-bit
  // pixels the player shows.
  auto ffmpegOnce = [&](const char* output) {
    const std::string cmd =
        "ffmpeg -hide_banner -nostats -benchmark -threads 1 -i '" + path + "' " + output + " -f null - 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    const size_t at = out.find("rtime=");
    return at == std::string::npos ? 1e30 : std::atof(out.c_str() + at + 6) * 1000.0;
  };
  // Taken in turns, the best of each: a shared machine's speed drifts from one moment to the
  // next (on a virtual one, by as much as one and a half times), and runs of one side after the
  // other would meet different machines.
  double oursMs = 1e30, peerMs = 1e30, convertMs = 1e30;
  for (int k = 0; k < 15; ++k) {
    oursMs = std::min(oursMs, oursOnce());
    peerMs = std::min(peerMs, ffmpegOnce(""));
    convertMs = std::min(convertMs, ffmpegOnce("-pix_fmt bgra"));
  }
  // Where the time goes: the seeks alone (decoding, the window being hidden), and drawing one
  // decoded picture over and over (converting it each time, as a new picture would be).
  const double decodeMs = BestMs(7, [&] {
    for (int f = 0; f < kFrames; ++f) {
      MciPARMS p;
      p.to = DWORD(f);
      mciSendCommand(open.deviceId, MCI_SEEK, MCI_TO, &p);
    }
  });
  const double drawMs = BestMs(7, [&] {
    for (int f = 0; f < kFrames; ++f) {
      MciPARMS p;
      p.dc = dc;
      p.rect = RECT{0, 0, 640, 480};
      mciSendCommand(open.deviceId, MCI_UPDATE, MCI_DGV_UPDATE_HDC | MCI_DGV_RECT, &p);
    }
  });
  DeleteDC(dc);
  MciPARMS none;
  mciSendCommand(open.deviceId, MCI_CLOSE, 0, &none);
  std::remove(path.c_str());
  const double oursFps = kFrames * 1000.0 / oursMs, peerFps = kFrames * 1000.0 / peerMs;
  const double convertFps = kFrames * 1000.0 / convertMs;
  std::printf("bench mpeg1_640x480 ratio=%.3f ours=%.1ffps peer=ffmpeg-null-1thread:%.1ffps (ours: one decoding "
              "thread beside the drawing one)\n",
              oursFps / peerFps, oursFps, peerFps);
  std::printf("  mpeg1_640x480 per frame: %.1fus in all, %.1fus seeking to it alone, %.1fus drawing it alone\n",
              oursMs * 1000.0 / kFrames, decodeMs * 1000.0 / kFrames, drawMs * 1000.0 / kFrames);
  std::printf("bench mpeg1_640x480_bgra ratio=%.3f ours=%.1ffps peer=ffmpeg-null-bgra-1thread:%.1ffps\n",
              oursFps / convertFps, oursFps, convertFps);
}

}  // namespace

int main() {
  MixerBench();
  MovieBench();
  return 0;
}
