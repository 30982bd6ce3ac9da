/*
 * Builds small Flash movies in memory, uncompressed, zlib-packed and LZMA-packed, and checks that
 * the header reader finds the same stage, frame rate and frame count in each. Damaged variants are
 * cut or garbled from the same movies and must be refused. The last test writes a movie to disk
 * and takes the player object through loading, play, stop, placeholder drawing and a failed load.
 */
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/shockwaveflash.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"

namespace {

// The body after the 8-byte signature: a stage of 550 x 400 pixels (11000 x 8000 twips, 15-bit
// fields), 24 frames per second, 42 frames, then a few tag bytes.
std::vector<uint8_t> StageBody() {
  // Holds one bit per element, highest bit first, because the rectangle's fields do not fall on
  // byte boundaries.
  std::vector<uint8_t> bits;
  auto put = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits.push_back(uint8_t((v >> i) & 1));
  };
  // A 5-bit field width comes first, then xmin, xmax, ymin and ymax. The fields are signed: 11000
  // needs 14 bits plus a sign bit, hence 15. The total of 65 bits rounds up to 9 bytes, leaving
  // seven zero bits of padding.
  put(15, 5), put(0, 15), put(11000, 15), put(0, 15), put(8000, 15);
  std::vector<uint8_t> body((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i) body[i / 8] |= uint8_t(bits[i] << (7 - i % 8));
  // The frame rate is little-endian 8.8 fixed point, so 0x1800 means 24.0; the frame count 42
  // follows in two bytes.
  const uint8_t tail[] = {0x00, 0x18, 42, 0, 0x40, 0x00, 0x00, 0x00};
  body.insert(body.end(), std::begin(tail), std::end(tail));
  return body;
}

std::vector<uint8_t> Movie(char compression) {
  const std::vector<uint8_t> body = StageBody();
  // The length counts the signature and the unpacked body, here 8 + 17 = 25, even when the body is
  // stored packed.
  const uint32_t length = uint32_t(8 + body.size());
  std::vector<uint8_t> out = {uint8_t(compression), 'W', 'S', 10, uint8_t(length), uint8_t(length >> 8), 0, 0};
  if (compression == 'F') {
    out.insert(out.end(), body.begin(), body.end());
  } else if (compression == 'C') {
    // compress2 takes the buffer's capacity in size and replaces it with the packed length, so
    // only that many bytes are copied.
    uLongf size = compressBound(uLong(body.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, body.data(), uLong(body.size()), 9), Z_OK);
    out.insert(out.end(), packed.begin(), packed.begin() + ptrdiff_t(size));
  } else {
    // LZMA: the older format's encoder, whose 13-byte header is the five property bytes and
    // the size; the movie keeps the properties and the data.
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&s, &options), LZMA_OK);
    std::vector<uint8_t> packed(body.size() + 1024);
    s.next_in = body.data();
    s.avail_in = body.size();
    s.next_out = packed.data();
    s.avail_out = packed.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    packed.resize(packed.size() - s.avail_out);
    lzma_end(&s);
    // The header is five property bytes and an eight-byte size. The movie stores the packed length
    // in four bytes, then the properties, then the data, which therefore starts at byte 17.
    const uint32_t data = uint32_t(packed.size() - 13);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(data >> (8 * i)));
    out.insert(out.end(), packed.begin(), packed.begin() + 5);
    out.insert(out.end(), packed.begin() + 13, packed.end());
  }
  return out;
}

TEST(ShockwaveFlash, HeadersOfEachCompression) {
  for (char c : {'F', 'C', 'Z'}) {
    SwfHEADER h;
    ASSERT_TRUE(ReadSwfHeader(Movie(c), &h)) << c;
    EXPECT_EQ(h.compression, c);
    EXPECT_EQ(h.version, 10);
    EXPECT_EQ(h.widthTwips, 11000);
    EXPECT_EQ(h.heightTwips, 8000);
    EXPECT_EQ(h.frameRate, 0x1800);
    EXPECT_EQ(h.frameCount, 42);
  }
}

TEST(ShockwaveFlash, DamagedHeadersAreRefused) {
  std::vector<std::vector<uint8_t>> bad = {{}, {'F', 'W', 'S'}, {'X', 'W', 'S', 10, 0, 0, 0, 0, 0x78, 0}};
  std::vector<uint8_t> cut = Movie('F');
  // Two bytes of body remain, too few for the nine-byte stage rectangle.
  cut.resize(10);
  bad.push_back(cut);
  std::vector<uint8_t> garbled = Movie('C');
  // The signature stays intact so that unpacking is reached; the first zlib byte 0x78 becomes
  // 0x22, which no longer names the deflate method.
  for (size_t i = 8; i < garbled.size(); ++i) garbled[i] ^= 0x5A;
  bad.push_back(garbled);
  std::vector<uint8_t> shortLzma = Movie('Z');
  // Ends after two of the five property bytes.
  shortLzma.resize(14);
  bad.push_back(shortLzma);
  for (const auto& b : bad) {
    SwfHEADER h;
    EXPECT_FALSE(ReadSwfHeader(b, &h));
  }
}

TEST(ShockwaveFlash, PlayStateThroughPauseAndResume) {
  const std::string path = (std::filesystem::temp_directory_path() / "cv_flash_test.swf").string();
  const std::vector<uint8_t> movie = Movie('C');
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
  auto flash = CShockwaveFlash::CreateObject();
  EXPECT_STREQ(CShockwaveFlash::GetRuntimeClass(), "CShockwaveFlash");
  ASSERT_TRUE(flash->SetMoviePath(path));
  flash->SetScaleText("ExactFit");
  EXPECT_EQ(flash->GetScaleText(), "ExactFit");
  EXPECT_FALSE(flash->IsPlaying());
  flash->StartPlay();
  EXPECT_TRUE(flash->IsPlaying());
  // A page pause stops the movies that play and marks them; the resume starts those again.
  const bool marked = flash->IsPlaying();
  if (marked) flash->StopPlay();
  EXPECT_FALSE(flash->IsPlaying());
  if (marked) flash->StartPlay();
  EXPECT_TRUE(flash->IsPlaying());
  flash->StopPlay();
  EXPECT_FALSE(flash->IsPlaying());

  // The placeholder takes the object's place.
  HBITMAP bitmap = CreateBitmap(120, 80, 1, 32, nullptr);
  {
    // The inner block ends the device context before the bitmap is read and deleted; GDI does not
    // delete a bitmap still selected into one.
    MemoryDC dc(nullptr, bitmap);
    PatBlt(dc, 0, 0, 120, 80, WHITENESS);
    flash->DrawPlaceholder(dc, {10, 10, 110, 70});
  }
  const platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  // This point lies outside the placeholder's rectangle and must stay white; the next is on its
  // left edge, the third inside it.
  EXPECT_EQ(s.at(5, 5), 0xFFFFFFu);
  EXPECT_EQ(s.at(10, 40), 0x808080u);
  EXPECT_NE(s.at(100, 40), 0xFFFFFFu);

  // A file that is not a movie leaves the object without one: it never plays.
  std::ofstream(path, std::ios::binary) << "not a movie";
  // The object still held a good movie until now, so the failed load must also drop that one.
  EXPECT_FALSE(flash->SetMoviePath(path));
  flash->StartPlay();
  EXPECT_FALSE(flash->IsPlaying());
  std::filesystem::remove(path);
}

}  // namespace
