// The 64-bit bit cache of the inner loops reads the same bits as the plain reader, zeros past the
// end included, and hands back the same position.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mp3lib/bit_reader.h"

namespace auradec {
namespace {

struct ReadCASE {
  size_t bytes;        // of the reader (a padding of other bytes follows)
  size_t start_bit;
  std::vector<int> widths;  // one refill before each read
};

const ReadCASE kReads[] = {
    {24, 0, {1, 7, 8, 13, 19, 24, 1, 32}},
    {24, 3, {5, 11, 17, 23, 29}},
    {9, 5, {19, 19, 19, 19, 19}},        // runs 30 bits past the end
    {1, 6, {1, 1, 1, 20}},               // a one-byte buffer
    {40, 77, {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31}},
    {16, 120, {8, 8, 16}},               // starts 8 bits before the end
};

TEST(BitCacheTest, ReadsAsTheReader) {
  for (const ReadCASE& c : kReads) {
    std::vector<uint8_t> data(c.bytes + BitREADER::kPaddingBytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
    BitREADER reader;
    reader.Reset(data.data(), c.bytes);
    reader.SetBitPosition(c.start_bit);
    BitCACHE cache(reader);
    for (int width : c.widths) {
      cache.Refill();
      uint32_t expected = reader.GetBits(width);
      EXPECT_EQ(cache.Get(width), expected) << "width " << width << " at bit " << reader.BitPosition();
      EXPECT_EQ(cache.Position(), reader.BitPosition());
    }
  }
}

TEST(BitCacheTest, PastTheEndReadsZero) {
  std::vector<uint8_t> data(4 + BitREADER::kPaddingBytes, 0xFF);
  BitREADER reader;
  reader.Reset(data.data(), 4);
  BitCACHE cache(reader);
  cache.Refill();
  EXPECT_EQ(cache.Get(28), 0x0FFFFFFFu);
  EXPECT_EQ(cache.Get(8), 0xF0u);  // 4 bits of data, then zeros
  for (int i = 0; i < 20; ++i) {
    cache.Refill();
    EXPECT_EQ(cache.Get(32), 0u);
  }
  EXPECT_EQ(cache.Position(), size_t(36 + 20 * 32));
}

}  // namespace
}  // namespace auradec
