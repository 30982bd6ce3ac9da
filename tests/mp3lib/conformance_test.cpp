// Every conformance bitstream of the shared test data against its reference decoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/mp3lib/decode_helpers.h"
#include "tests/mp3lib/vectors.h"

namespace auradec::test {
namespace {

enum class Expect {
  kMatches,          // PSNR >= 96 dB over the common length
  kSurvives,         // damaged on purpose: decodes or stops, without a crash
  kRefused,          // outside what the library decodes: refused at the first header
};

struct VectorCASE {
  const char* name;
  Expect expect;
  size_t skip_samples = 0;  // of our output, before comparing
  // Both nonzero: only the first head_samples and the last tail_samples of each are compared.
  size_t head_samples = 0;
  size_t tail_samples = 0;
};

constexpr VectorCASE kCases[] = {
    {"l1-fl1", Expect::kMatches}, {"l1-fl2", Expect::kMatches}, {"l1-fl3", Expect::kMatches},
    {"l1-fl4", Expect::kMatches}, {"l1-fl5", Expect::kMatches}, {"l1-fl6", Expect::kMatches},
    {"l1-fl7", Expect::kMatches}, {"l1-fl8", Expect::kMatches},
    {"l2-fl10", Expect::kMatches}, {"l2-fl11", Expect::kMatches}, {"l2-fl12", Expect::kMatches},
    {"l2-fl13", Expect::kMatches}, {"l2-fl14", Expect::kMatches}, {"l2-fl15", Expect::kMatches},
    {"l2-fl16", Expect::kMatches}, {"l2-test32", Expect::kMatches},
    {"l2-nonstandard-test32-size", Expect::kSurvives},
    {"l2-nonstandard-free_format", Expect::kRefused}, {"l2-nonstandard-fl1_fl2_ff", Expect::kRefused},
    {"l3-compl", Expect::kMatches}, {"l3-he_32khz", Expect::kMatches}, {"l3-he_44khz", Expect::kMatches},
    {"l3-he_48khz", Expect::kMatches}, {"l3-hecommon", Expect::kMatches}, {"l3-si", Expect::kMatches},
    {"l3-si_block", Expect::kMatches}, {"l3-si_huff", Expect::kMatches}, {"l3-sin1k0db", Expect::kMatches},
    {"l3-he_free", Expect::kRefused},
    // Ten mono frames, 90 stereo frames of the three other modes that the header search skips
    // (the reference decodes them), then 18 mono frames, the first four of which follow a lost sync:
    // a frame without its reservoir and the settling of the overlap and the synthesis.
    {"l3-he_mode", Expect::kMatches, 0, 10 * 1152, 14 * 1152},
    {"l3-test45", Expect::kMatches}, {"l3-test46", Expect::kMatches},
    {"M2L3_bitrate_16_all", Expect::kMatches}, {"M2L3_bitrate_22_all", Expect::kMatches},
    {"M2L3_bitrate_24_all", Expect::kMatches}, {"M2L3_compl24", Expect::kMatches},
    {"M2L3_noise", Expect::kMatches},
    {"l3-nonstandard-apetag", Expect::kMatches}, {"l3-nonstandard-id3v1", Expect::kMatches},
    {"l3-nonstandard-id3v1-apetag", Expect::kMatches}, {"l3-nonstandard-id3v2", Expect::kMatches},
    {"l3-nonstandard-he_44_48khz", Expect::kMatches},
    // The reference leaves out the encoder delay the LAME tag gives (1105 samples a channel).
    {"l3-nonstandard-sin1k0db_lame_vbrtag", Expect::kMatches, 2 * 1105},
    // A damaged side information (big_values above 288, window switching with a normal block)
    // or a frame of another channel mode drops the frame, and the decoder starts afresh.
    {"l3-nonstandard-compl-sideinfo-bigvalues", Expect::kMatches},
    {"l3-nonstandard-compl-sideinfo-blocktype", Expect::kMatches},
    {"l3-nonstandard-compl-sideinfo-size", Expect::kMatches},
    {"l3-nonstandard-big-iscf", Expect::kSurvives}, {"l3-nonstandard-id3v2-only", Expect::kSurvives},
    {"l3-nonstandard-sideinfo-size", Expect::kSurvives}, {"l3-nonstandard-small", Expect::kSurvives},
    {"l3-nonstandard-vbrtag-corrupted", Expect::kSurvives}, {"l3-nonstandard-vbrtag-empty", Expect::kSurvives},
    {"l3-nonstandard-vbrtag-noframes", Expect::kSurvives}, {"l3-nonstandard-vbrtag-only", Expect::kSurvives},
    {"l3-nonstandard-vbrtag-oob-read", Expect::kSurvives},
};

std::string VectorPath(const std::string& name, const char* extension) {
  return VectorDir() + "/" + name + extension;
}

class ConformanceTest : public ::testing::TestWithParam<VectorCASE> {};

TEST_P(ConformanceTest, DecodesAsTheReference) {
  SKIP_WITHOUT_VECTORS();
  const VectorCASE& c = GetParam();
  DecodedPCM ours = DecodeFile(VectorPath(c.name, ".bit"));
  if (c.expect == Expect::kRefused) {
    EXPECT_FALSE(ours.opened);
    EXPECT_EQ(ours.error, StreamError::kFreeFormat);
    return;
  }
  std::vector<int16_t> reference = ReadPcm16(VectorPath(c.name, ".pcm"));
  if (c.head_samples && c.tail_samples) {
    ASSERT_GE(ours.samples.size(), c.head_samples + c.tail_samples);
    ASSERT_GE(reference.size(), c.head_samples + c.tail_samples);
    auto part = [](const std::vector<int16_t>& v, size_t from, size_t n) {
      return std::vector<int16_t>(v.begin() + ptrdiff_t(from), v.begin() + ptrdiff_t(from + n));
    };
    Comparison head = Compare(part(ours.samples, 0, c.head_samples), part(reference, 0, c.head_samples));
    Comparison tail = Compare(part(ours.samples, ours.samples.size() - c.tail_samples, c.tail_samples),
                              part(reference, reference.size() - c.tail_samples, c.tail_samples));
    std::printf("%-42s head=%zu max_diff=%d psnr=%.2f dB, tail=%zu max_diff=%d psnr=%.2f dB\n", c.name,
                head.compared, head.max_difference, head.psnr_db, tail.compared, tail.max_difference, tail.psnr_db);
    EXPECT_GE(head.psnr_db, 96.0);
    EXPECT_GE(tail.psnr_db, 96.0);
    return;
  }
  Comparison result = Compare(ours.samples, reference, c.skip_samples);
  std::printf("%-42s samples=%zu max_diff=%d psnr=%.2f dB\n", c.name, result.compared, result.max_difference,
              result.psnr_db);
  if (c.expect == Expect::kMatches) {
    ASSERT_TRUE(ours.opened);
    ASSERT_GT(result.compared, 0u);
    EXPECT_GE(result.psnr_db, 96.0);
  }
}

// Every damaged stream of the set: decoded or stopped, never a crash.
TEST(ConformanceDamagedTest, IllStreamsSurvive) {
  SKIP_WITHOUT_VECTORS();
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(VectorDir())) {
    std::string name = entry.path().filename().string();
    if (name.rfind("ILL", 0) != 0 || entry.path().extension() != ".bit") continue;
    DecodedPCM ours = DecodeFile(entry.path().string());
    std::vector<int16_t> reference = ReadPcm16(entry.path().parent_path() / (entry.path().stem().string() + ".pcm"));
    Comparison result = Compare(ours.samples, reference);
    std::printf("%-42s samples=%zu max_diff=%d psnr=%.2f dB\n", name.c_str(), result.compared,
                result.max_difference, result.psnr_db);
    ++seen;
  }
  EXPECT_GT(seen, 20);
}

INSTANTIATE_TEST_SUITE_P(Vectors, ConformanceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<VectorCASE>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace auradec::test
