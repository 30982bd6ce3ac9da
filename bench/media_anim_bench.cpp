// Frames a second of the FLIC reader against ffmpeg's FLIC decoder (a 640x480 FLC of 300
// frames), and of the GIF reader against giflib's DGifSlurp (an 800x600 GIF of 100 images), each
// pair measured in turn in the same run.
#include <gif_lib.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_timing.h"
#include "media/flcfile.h"
#include "media/giffile.h"
#include "tests/media/flicwriter.h"

namespace {

// A ball of changing colour over a scrolling textured background (every line changes), a block
// of noise each frame.
std::string MakeFlc(const std::string& path) {
  using namespace flictest;
  const int w = 640, h = 480, frames = 300;
  std::vector<Rgb> colours;
  // The third component wraps at 256: entry 37 gives 259, stored as 3.
  for (int i = 0; i < 256; ++i) colours.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  std::vector<Bytes> body;
  Image previous{w, h, Bytes(size_t(w) * h)};
  uint32_t seed = 1;
  // This makes 301 frame bodies for a film of 300. The extra one is drawn with k = 0 and so
  // repeats frame 0, giving the delta that leads from the last frame back to the first.
  for (int f = 0; f <= frames; ++f) {
    Image im{w, h, Bytes(size_t(w) * h)};
    const int k = f == frames ? 0 : f;
    // The centre moves 2 pixels right per frame, from 40 to 638. Its height climbs from 180 to 297
    // in steps of 3 and starts over after 40 frames. The part beyond the right edge is simply not
    // visited by the loops.
    const int cx = 40 + k * 2, cy = 240 + (k % 40) * 3 - 60;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A checkerboard of 16 pixel squares that scrolls 3 pixels a frame, using entries 20 to 26
        // and 40 to 44. The ball below has a radius just under 50 and uses entries 100 to 199.
        uint8_t v = uint8_t((((x + 3 * k) / 16) ^ (y / 16)) & 1 ? 20 + y % 7 : 40 + x % 5);
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 2500) v = uint8_t(100 + k % 100);
        im.pixels[size_t(y) * w + x] = v;
      }
    for (int y = 100; y < 140; ++y)
      for (int x = 500; x < 600; ++x) {
        seed = seed * 1103515245 + 12345;
        // No noise is stored when k is 0. Otherwise the closing body would differ from frame 0,
        // because the seed has moved on by then.
        if (k) im.pixels[size_t(y) * w + x] = uint8_t(seed >> 24);
      }
    // Frame 0 carries the palette and a complete picture; the later ones hold just the change from
    // previous, so they must be decoded in order.
    body.push_back(f == 0 ? Frame({ColourChunk({{0, colours}}, false), ByteRunChunk(im)}) : Frame({DeltaFlcChunk(previous, im)}));
    previous = std::move(im);
  }
  WriteFile(path, File(false, w, h, 40, frames, body));
  return path;
}

size_t DecodeFlcOurs(const std::string& path) {
  flcFILE* f = flcOpen(path.c_str(), kFlcReadBufferBytes, false, -1);
  if (!f) return 0;
  RECT r{};
  // A first frame that fails gives 0 and skips the loop; otherwise frames are counted until the
  // reader returns something other than kFlcOk.
  size_t n = flcFirstFrame(f, &r) == kFlcOk ? 1 : 0;
  while (n && flcNextFrame(f, 0, &r) == kFlcOk) ++n;
  flcClose(f);
  return n;
}

size_t DecodeWithFfmpeg(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return 0;
  size_t n = 0;
  // Stream 0 is taken as the video, which suits the single-stream file made here. Failures on this
  // path leave n at 0.
  if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams > 0) {
    const AVCodec* codec = avcodec_find_decoder(format->streams[0]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[0]->codecpar);
    if (avcodec_open2(context, codec, nullptr) == 0) {
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      while (av_read_frame(format, packet) >= 0) {
        // One packet may yield no frame or several, so the decoder is emptied after each. The
        // packet's data is then released before the next read reuses the structure.
        if (avcodec_send_packet(context, packet) == 0)
          while (avcodec_receive_frame(context, frame) == 0) ++n;
        av_packet_unref(packet);
      }
      // A null packet tells the decoder that the input has ended, so frames it still holds come
      // out and are counted.
      avcodec_send_packet(context, nullptr);
      while (avcodec_receive_frame(context, frame) == 0) ++n;
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
    avcodec_free_context(&context);
  }
  avformat_close_input(&format);
  return n;
}

size_t DecodeGifOurs(const std::string& path) {
  GifFILE g;
  if (g.Open(path.c_str(), false, -1) != kGifOk) return 0;
  RECT r{};
  size_t n = g.Rewind(&r) == kGifOk ? 1 : 0;
  while (n && g.DecodeNext(0, &r) == kGifOk) ++n;
  return n;
}

size_t DecodeGiflib(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return 0;
  // DGifSlurp decodes the complete file and keeps its images in memory, so a single call covers
  // all the frames; a failed decode counts as 0.
  const size_t n = DGifSlurp(gif) == GIF_OK ? size_t(gif->ImageCount) : 0;
  DGifCloseFile(gif, &error);
  return n;
}

// Frames a second, best of runs taken in turn.
void Compare(const char* name, const std::string& path, size_t (*ours)(const std::string&),
             size_t (*peer)(const std::string&), const char* peerName) {
  // The counts come from the last of the five runs and the time from the best, which fits together
  // as long as each run decodes the same number.
  size_t oursFrames = 0, peerFrames = 0;
  const double oursMs = BestMs(5, [&] { oursFrames = ours(path); });
  const double peerMs = BestMs(5, [&] { peerFrames = peer(path); });
  std::fprintf(stderr, "%s: %zu frames decoded, %s %zu\n", name, oursFrames, peerName, peerFrames);
  // The times are milliseconds: 300 frames in 150 ms are 2000 a second. A peer that decoded
  // nothing has a rate of 0, and the ratio is then printed as 0 instead of dividing by it.
  const double oursFps = oursFrames / (oursMs / 1000), peerFps = peerFrames / (peerMs / 1000);
  std::printf("bench %s ratio=%.3f ours=%.1ffps peer=%s:%.1ffps\n", name, peerFps > 0 ? oursFps / peerFps : 0.0,
              oursFps, peerName, peerFps);
}

}  // namespace

int main() {
  // The process id in the name keeps simultaneous runs from sharing files.
  const auto dir = std::filesystem::temp_directory_path() / ("cv-anim-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string flc = MakeFlc((dir / "bench.flc").string());
  const std::string gif = (dir / "bench.gif").string();
  // Four seconds at 25 frames a second give the 100 images named in the benchmark line.
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=s=800x600:d=4:r=25 -pix_fmt rgb8 " + gif;
  int status = 0;
  Compare("flc_640x480_300", flc, DecodeFlcOurs, DecodeWithFfmpeg, "ffmpeg-flic");
  // Without a working ffmpeg command the GIF comparison is skipped and the exit status is 1; the
  // FLC result has already been printed by then.
  if (std::system(make.c_str()) == 0) Compare("gif_800x600_100", gif, DecodeGifOurs, DecodeGiflib, "giflib");
  else status = 1;
  std::error_code ignored;
  // The overload with an error code does not throw for a file system error, so a failed clean-up
  // leaves the exit status alone.
  std::filesystem::remove_all(dir, ignored);
  return status;
}
