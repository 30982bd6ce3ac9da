// Files made at test time by lame and ffmpeg, decoded by us and by libmpg123: the two must agree.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/mp3lib/decode_helpers.h"

namespace auradec::test {
namespace {

// One encoder run; the command goes through the shell after both placeholders are replaced.
struct EncodedCASE {
  const char* name;
  const char* command;  // {in} is the WAVE file, {out} the encoded file
};

// The names serve as test names and as output file names, so they must be unique and use only
// letters, digits and underscores.
constexpr EncodedCASE kEncoded[] = {
    {"lame_cbr128_stereo_44k", "lame --quiet -b 128 -m s {in} {out}"},
    {"lame_cbr320_joint_44k", "lame --quiet -b 320 -m j {in} {out}"},
    {"lame_vbr_joint_48k", "lame --quiet -V 2 -m j --resample 48 {in} {out}"},
    {"lame_cbr96_mono_32k", "lame --quiet -b 96 -m m --resample 32 {in} {out}"},
    {"lame_lsf_joint_22k", "lame --quiet -b 64 -m j --resample 22.05 {in} {out}"},
    {"lame_lsf_vbr_stereo_24k", "lame --quiet -V 5 -m s --resample 24 {in} {out}"},
    {"lame_lsf_mono_16k", "lame --quiet -b 32 -m m --resample 16 {in} {out}"},
    {"ffmpeg_mp2_stereo_44k", "ffmpeg -v error -y -i {in} -c:a mp2 -b:a 192k {out}"},
    {"ffmpeg_mp2_mono_48k", "ffmpeg -v error -y -i {in} -ac 1 -ar 48000 -c:a mp2 -b:a 96k {out}"},
    {"ffmpeg_mp2_lsf_22k", "ffmpeg -v error -y -i {in} -ar 22050 -c:a mp2 -b:a 64k {out}"},
};

// Replaces every occurrence. The search starts from the front again each time, so value must not
// contain key, or the loop would not end.
std::string Replace(std::string s, const std::string& key, const std::string& value) {
  for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  return s;
}

class EncodedFileTest : public ::testing::TestWithParam<EncodedCASE> {
 protected:
  // Runs once before the suite's cases, so all of them encode the same source file.
  static void SetUpTestSuite() {
    // The process id keeps test runs going on at the same time out of each other's directory.
    dir_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                     ("auradec-encoded-" + std::to_string(getpid())));
    std::filesystem::create_directories(*dir_);
    // Two tones and a sweep in two channels, 3 seconds.
    std::string cmd = "ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:duration=3\" -f lavfi -i "
                      "\"aevalsrc=0.4*sin(2*PI*(200+3000*t)*t):d=3\" -filter_complex amerge=inputs=2 -ar 44100 " +
                      (*dir_ / "source.wav").string();
    // Only remembered here; each case asserts it before it uses the source.
    have_tools_ = std::system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    // With an error code argument remove_all reports a failure there instead of throwing during
    // teardown.
    std::error_code ignored;
    std::filesystem::remove_all(*dir_, ignored);
    delete dir_;
  }
  static std::filesystem::path* dir_;
  static bool have_tools_;
};
std::filesystem::path* EncodedFileTest::dir_ = nullptr;
bool EncodedFileTest::have_tools_ = false;

// Returns interleaved samples, or an empty vector when no handle can be made or the file does not
// open. In those cases rate and channels keep the caller's values.
std::vector<int16_t> DecodeWithMpg123(const std::string& path, int* rate, int* channels) {
  std::vector<int16_t> out;
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh) return out;
  // The raw stream as encoded: no gapless trimming of encoder delay and padding.
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
    long r = 0;
    int c = 0, e = 0;
    // Asks for the stream's own rate and channel count, then clears the accepted formats and
    // allows just that pair as signed 16-bit. This keeps libmpg123 from resampling or mixing
    // channels, and makes it valid to read the buffer as int16_t.
    mpg123_getformat(mh, &r, &c, &e);
    mpg123_format_none(mh);
    mpg123_format(mh, r, c, MPG123_ENC_SIGNED_16);
    *rate = int(r);
    *channels = c;
    unsigned char buffer[16384];
    size_t done = 0;
    int err;
    do {
      err = mpg123_read(mh, buffer, sizeof buffer, &done);
      const int16_t* s = reinterpret_cast<const int16_t*>(buffer);
      // done counts bytes, hence the division by two. Appending comes before the status test, so
      // samples delivered along with the final status are kept.
      out.insert(out.end(), s, s + done / 2);
    } while (err == MPG123_OK || err == MPG123_NEW_FORMAT);
    mpg123_close(mh);
  }
  mpg123_delete(mh);
  return out;
}

TEST_P(EncodedFileTest, AgreesWithLibmpg123) {
  ASSERT_TRUE(have_tools_) << "ffmpeg could not make the source file";
  const EncodedCASE& c = GetParam();
  // rfind with position 0 is a prefix test: commands starting with "lame" write .mp3, the others
  // .mp2, from which ffmpeg picks the container.
  std::string out = (*dir_ / (std::string(c.name) + (std::string(c.command).rfind("lame", 0) == 0 ? ".mp3" : ".mp2"))).string();
  std::string cmd = Replace(Replace(c.command, "{in}", (*dir_ / "source.wav").string()), "{out}", out);
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  DecodedPCM ours = DecodeFile(out);
  ASSERT_TRUE(ours.opened);
  int rate = 0, channels = 0;
  std::vector<int16_t> peer = DecodeWithMpg123(out, &rate, &channels);
  ASSERT_FALSE(peer.empty());
  EXPECT_EQ(ours.sample_rate, rate);
  EXPECT_EQ(ours.channels, channels);
  // No skip is needed: with gapless trimming off, both outputs are compared from their first
  // sample.
  Comparison result = Compare(ours.samples, peer);
  std::printf("%-28s samples=%zu (ours %zu, mpg123 %zu) max_diff=%d psnr=%.2f dB\n", c.name, result.compared,
              ours.samples.size(), peer.size(), result.max_difference, result.psnr_db);
  // 96 dB allows a mean square error of about 0.27, so roughly one sample in four may be off by
  // one step.
  EXPECT_GE(result.psnr_db, 96.0);
  // The same frames: lengths within one frame of each other.
  EXPECT_LE(std::abs(int64_t(ours.samples.size()) - int64_t(peer.size())), 1152 * 2);
}

// The lambda makes the case name the last part of the test name, as in
// Encoders/EncodedFileTest.AgreesWithLibmpg123/lame_cbr128_stereo_44k, so a single encoder can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Encoders, EncodedFileTest, ::testing::ValuesIn(kEncoded),
                         [](const ::testing::TestParamInfo<EncodedCASE>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace auradec::test
