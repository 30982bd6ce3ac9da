// Decode-only throughput of the library's decoder against libmpg123 on the same files, both to
// 16-bit PCM, measured in the same run.
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mp3lib/frame_decoder.h"
#include "mp3lib/input_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// Decode's result is multiplied by the channel count, so 1152 samples in a stereo frame add 2304;
// the peer's total counts both channels too.
size_t DecodeOurs(const std::string& path) {
  auradec::InputSTREAM stream;
  stream.OpenFile(path.c_str());
  auradec::FrameHEADER header;
  auradec::CrcCHECK* crc = nullptr;
  size_t samples = 0;
  if (!header.ReadHeader(stream, &crc)) return 0;
  auradec::FrameDECODER decoder;
  std::vector<int16_t> pcm(auradec::FrameDECODER::kMaxFrameSamples);
  // Decode needs a header that has already been read, hence the check above and the read at the
  // end of each pass.
  do {
    samples += size_t(decoder.Decode(stream, header, crc, pcm.data())) * size_t(decoder.OutputChannels(header));
  } while (header.ReadHeader(stream, &crc));
  return samples;
}

size_t DecodeMpg123(const std::string& path) {
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  size_t samples = 0;
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    long rate;
    int channels, encoding;
    // The stream's own rate and channels are kept, and clearing the accepted formats first leaves
    // 16-bit as the only encoding mpg123 may deliver.
    mpg123_getformat(mh, &rate, &channels, &encoding);
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    std::vector<unsigned char> buffer(1 << 16);
    size_t done = 0;
    int err;
    do {
      err = mpg123_read(mh, buffer.data(), buffer.size(), &done);
      // done is in bytes, so a full 65,536-byte buffer is 32,768 samples. It is added before err
      // is tested because the final read can bring data together with its end status.
      samples += done / 2;
    } while (err == MPG123_OK || err == MPG123_NEW_FORMAT);
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return samples;
}

// Million samples a second of one run.
template <typename F>
double Throughput(F decode, const std::string& path) {
  auto start = Clock::now();
  size_t samples = decode(path);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return seconds > 0 ? double(samples) / seconds / 1e6 : 0.0;
}

// Best of several runs of each, taken in turn so that both see the same load of the machine.
std::pair<double, double> BestOfAlternating(const std::string& path) {
  double ours = 0, peer = 0;
  for (int run = 0; run < 7; ++run) {
    ours = std::max(ours, Throughput(DecodeOurs, path));
    peer = std::max(peer, Throughput(DecodeMpg123, path));
  }
  return {ours, peer};
}

}  // namespace

int main() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("auradec-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string wav = (dir / "source.wav").string();
  // The bar separates the channels: a sweep on the left whose frequency is 200+4000t Hz, 4200 Hz
  // after one second, and a tone with noise on the right. The quotes keep the shell from taking
  // the bar as a pipe.
  std::string make = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.4*sin(2*PI*(200+2000*t)*t)|0.3*sin(2*PI*440*t)+0.1*random(0):d=60\" -ar 44100 " + wav;
  if (std::system(make.c_str()) != 0) return 1;
  struct Case {
    const char* name;
    std::string command;
    std::string file;
  } cases[] = {
      {"mp3_cbr320_stereo", "lame --quiet -b 320 " + wav + " ", (dir / "cbr320.mp3").string()},
      {"mp3_vbr", "lame --quiet -V 2 " + wav + " ", (dir / "vbr.mp3").string()},
      {"mp2_layer2", "ffmpeg -v error -y -i " + wav + " -c:a mp2 -b:a 256k ", (dir / "layer2.mp2").string()},
  };
  mpg123_init();
  int status = 0;
  for (auto& c : cases) {
    // Each command ends in a space so the output path can be appended. A failed encode sets the
    // exit status but lets the other cases run.
    if (std::system((c.command + c.file).c_str()) != 0) {
      status = 1;
      continue;
    }
    auto [ours, peer] = BestOfAlternating(c.file);
    std::printf("bench %s ratio=%.3f ours=%.2fMsamples/s peer=libmpg123:%.2fMsamples/s\n", c.name,
                peer > 0 ? ours / peer : 0.0, ours, peer);
  }
  // With an error_code, remove_all reports file errors there instead of throwing, so a failed
  // cleanup leaves the status as it was.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return status;
}
