/*
 * Builds driver module files in memory, loads them and checks the relocated result or the refusal.
 * ModuleSPEC turns its fields into file bytes, WellFormed supplies a module that uses both kinds
 * of fix-up, and Damaged changes or cuts that module so that a case starts from something
 * loadable. Offsets count from the start of the image, whose first 256 bytes are the prefix; the
 * loader returns the rest as a block that the tests release with free. Errors are read from the
 * shared g_engineStatus, which tests reset before relying on it.
 */
#include "graphics/gdi/drivermodule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/gdi/nativedrivers.h"
#include "graphics/core/workarena.h"

namespace {

constexpr uint32_t kKind = kDriverKindPictureImport;

// A module file the tests make: header, fix-up table, image.
struct ModuleSPEC {
  uint32_t signature = kDriverSignature;
  uint32_t kind = kKind;
  uint32_t zeroFill = 0;
  uint32_t chainHead = 0;
  std::vector<uint32_t> fixups;
  std::vector<uint8_t> image;

  // Grows the image with zeros when the word lies past its end. Bytes are stored low first,
  // whatever the host's order.
  void Word(uint32_t offset, uint32_t value) {
    if (image.size() < offset + 4) image.resize(offset + 4);
    for (int i = 0; i < 4; ++i) image[offset + i] = uint8_t(value >> (8 * i));
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> f;
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    put(signature);
    put(kind);
    put(uint32_t(image.size()));
    put(zeroFill);
    put(uint32_t(fixups.size()));
    put(chainHead);
    for (uint32_t e : fixups) put(e);
    f.insert(f.end(), image.begin(), image.end());
    return f;
  }
};

uint32_t WordAt(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint8_t* Load(const std::vector<uint8_t>& bytes, uint32_t kind, uint8_t* prefix, uint32_t prefixSize = 256,
              uint32_t extra = 0) {
  // The stream reads straight from the vector's memory, so the vector must outlive the call. The
  // const_cast is sound because the mode is read-only.
  FILE* f = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
  return LoadDriverModule(f, kind, prefixSize, extra, prefix);
}

// A well-formed module: descriptor at body offset 0x200, its address at prefix 128, a table
// fix-up in the body and a two-link chain.
ModuleSPEC WellFormed() {
  // 0x300 bytes of image, 256 of them prefix, leave a body of 512. The 0xAB filling makes it
  // visible when zeroed or relocated bytes land in the wrong place.
  ModuleSPEC m;
  m.image.resize(0x300, 0xAB);
  m.Word(kDriverPrefixDescriptor, 0x200);
  m.Word(0x200, 0x11223344);
  m.Word(0x210, 0x240);            // table fix-up: -> body offset 0x240
  // A chain link packs two things into one word: the low half is the target offset, the high half
  // the offset of the next link, with 0 as the end. Here 0x01300010 means target 0x10, then go to
  // 0x130.
  m.Word(0x120, (0x130u << 16) | 0x10);  // chain link 1: target 0x10, next 0x130
  m.Word(0x130, 0x2F0);            // chain link 2: target 0x2F0, end
  m.chainHead = 0x120;
  m.fixups = {kDriverPrefixDescriptor, 0x210};
  m.zeroFill = 64;
  return m;
}

TEST(DriverModule, LoadsAndRelocatesAgainstTheVirtualBase) {
  ModuleSPEC m = WellFormed();
  uint8_t prefix[256];
  uint8_t* block = Load(m.Bytes(), kKind, prefix, 256, 16);
  ASSERT_NE(block, nullptr);
  // The base lies 256 below the load address, so that image offset 256, the first byte of the
  // block, falls exactly on kDriverLoadAddress.
  const uint32_t base = kDriverLoadAddress - 256;
  EXPECT_EQ(WordAt(prefix + 128), base + 0x200);
  // Body 512, zero fill 64 and extra 16 make 592 bytes, the size ResolveDriverAddress needs to
  // bound its answers.
  uint64_t bytes = 0x300 - 256 + 64 + 16;
  uint8_t* descriptor = ResolveDriverAddress(block, bytes, WordAt(prefix + 128), 4);
  ASSERT_EQ(descriptor, block + (0x200 - 256));
  EXPECT_EQ(WordAt(descriptor), 0x11223344u);
  EXPECT_EQ(WordAt(block + 0x210 - 256), base + 0x240);
  EXPECT_EQ(WordAt(block + 0x120 - 256), base + 0x10);  // high half cleared, then the base added
  EXPECT_EQ(WordAt(block + 0x130 - 256), base + 0x2F0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(block[0x300 - 256 + i], 0) << i;
  EXPECT_EQ(ResolveDriverAddress(block, bytes, base + 0x10), nullptr);  // in the prefix, not the block
  // The first address after the block is already out of range.
  EXPECT_EQ(ResolveDriverAddress(block, bytes, kDriverLoadAddress + uint32_t(bytes)), nullptr);
  std::free(block);
}

TEST(DriverModule, PlainCopyAndPrefixFixupsWithoutDestination) {
  ModuleSPEC m;
  m.image.resize(300);
  for (size_t i = 0; i < m.image.size(); ++i) m.image[i] = uint8_t(i * 7);
  uint8_t* block = Load(m.Bytes(), kKind, nullptr);
  ASSERT_NE(block, nullptr);
  // With no fix-ups and no chain, the 300 - 256 = 44 body bytes must arrive unchanged.
  EXPECT_EQ(std::memcmp(block, m.image.data() + 256, 44), 0);
  std::free(block);

  ModuleSPEC p = WellFormed();
  // A chain head of 0 means there is no chain. The one remaining fix-up lies in the prefix, which
  // has no destination here, so nothing in the block may change.
  p.chainHead = 0;
  p.fixups = {kDriverPrefixDescriptor};
  block = Load(p.Bytes(), kKind, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, p.image.data() + 256, 0x300 - 256), 0);  // the block is untouched
  std::free(block);
}

TEST(DriverModule, OneLinkChain) {
  ModuleSPEC m;
  m.image.resize(0x120);
  // Offset 0x100 is the lowest a link can have, the first word after the prefix. Its high half is
  // 0, so the chain ends at once and the word becomes base + 0x10.
  m.Word(0x100, 0x00000010);
  m.chainHead = 0x100;
  uint8_t* block = Load(m.Bytes(), kKind, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(WordAt(block), kDriverLoadAddress - 256 + 16);
  std::free(block);
}

// Damaged and foreign modules: each refused with its status code, nothing handed back.
using Bytes = std::vector<uint8_t>;
// Edits apply before the bytes are written, cuts afterwards, so a cut leaves the header promising
// more than the file holds. cutTo is a final length, cutBy a number of bytes off the end, and 0
// turns either off.
Bytes Damaged(void (*edit)(ModuleSPEC&), size_t cutTo = 0, int cutBy = 0) {
  ModuleSPEC m = WellFormed();
  if (edit) edit(m);
  Bytes b = m.Bytes();
  if (cutTo) b.resize(cutTo);
  if (cutBy) b.resize(b.size() - size_t(cutBy));
  return b;
}

struct DamageCase {
  const char* what;
  Bytes bytes;
  int code;
};

TEST(DriverModule, DamagedModulesAreRefused) {
  // The intact file is 24 + 8 + 768 = 800 bytes, so the lengths 20, 26 and 132 end in the header,
  // the table and the prefix. A fix-up covers 4 bytes: at 0x2FE it would end 2 past the image, and
  // at 254 it would straddle the prefix end.
  const DamageCase kDamageCases[] = {
      {"bad signature", Damaged([](ModuleSPEC& m) { m.signature ^= 1; }), kDriverBadFormat},
      {"other kind", Damaged([](ModuleSPEC& m) { m.kind = kDriverKindHyphenation; }), kDriverBadFormat},
      {"short header", Damaged(nullptr, 20), kDriverBadFormat},
      {"short table", Damaged(nullptr, 26), kDriverBadFormat},
      {"short prefix", Damaged(nullptr, 24 + 8 + 100), kDriverBadFormat},
      {"short body", Damaged(nullptr, 0, 1), kDriverBadFormat},
      {"too many fix-ups", Damaged([](ModuleSPEC& m) { m.fixups.resize(8193, 0x210); }), kDriverBadFormat},
      {"image below prefix", Damaged([](ModuleSPEC& m) {
         m.image.resize(200);
         // Without these two lines the offsets would also lie outside the shrunken image, and the
         // case would no longer show that the size alone is refused.
         m.fixups.clear();
         m.chainHead = 0;
       }), kDriverBadFormat},
      {"fix-up past the image", Damaged([](ModuleSPEC& m) { m.fixups.push_back(0x2FE); }), kDriverBadFormat},
      {"fix-up across the prefix end", Damaged([](ModuleSPEC& m) { m.fixups.push_back(254); }), kDriverBadFormat},
      {"fix-up twice", Damaged([](ModuleSPEC& m) { m.fixups.push_back(0x210); }), kDriverBadFormat},
      {"chain link in the prefix", Damaged([](ModuleSPEC& m) { m.chainHead = 0x40; }), kDriverBadFormat},
      {"chain link past the image", Damaged([](ModuleSPEC& m) { m.Word(0x130, (0x2FEu << 16) | 4); }),
       kDriverBadFormat},
      {"chain loop", Damaged([](ModuleSPEC& m) { m.Word(0x130, (0x120u << 16) | 4); }), kDriverBadFormat},
      {"chain link also in the table", Damaged([](ModuleSPEC& m) { m.fixups.push_back(0x130); }),
       kDriverBadFormat},
      {"zero fill beyond the address space", Damaged([](ModuleSPEC& m) { m.zeroFill = 0xF0000000; }),
       kDriverBadFormat},
      {"zero fill beyond memory", Damaged([](ModuleSPEC& m) { m.zeroFill = 0x40000000; }), kDriverNoMemory},
  };
  for (const DamageCase& c : kDamageCases) {
    // Reset on each pass, or the code and message of the previous case could satisfy the checks.
    g_engineStatus.error = 0;
    g_engineStatus.message = nullptr;
    std::vector<uint8_t> prefix(256, 0x5A);
    uint8_t* block = Load(c.bytes, kKind, prefix.data());
    EXPECT_EQ(block, nullptr) << c.what;
    // Does nothing for the expected null, and releases the block if a damaged module was accepted.
    std::free(block);
    EXPECT_EQ(g_engineStatus.error, c.code) << c.what;
    ASSERT_NE(g_engineStatus.message, nullptr) << c.what;
    if (c.code == kDriverBadFormat) { EXPECT_STREQ(g_engineStatus.message, "Illegal device driver format!"); }
  }
  // A bad kind leaves the prefix destination untouched.
  std::vector<uint8_t> prefix(256, 0x5A);
  EXPECT_EQ(Load(WellFormed().Bytes(), kDriverKindCharCode, prefix.data()), nullptr);
  EXPECT_EQ(prefix, std::vector<uint8_t>(256, 0x5A));
}

TEST(DriverModule, MissingFileAndSuccessKeepsStatus) {
  g_engineStatus.error = 0;
  EXPECT_EQ(LoadDriverModule("/nonexistent/JPEG.IDR", kKind, 256, 0, nullptr), nullptr);
  EXPECT_EQ(g_engineStatus.error, kDriverOpenFailed);
  EXPECT_STREQ(g_engineStatus.message, "Unable to open file /nonexistent/JPEG.IDR!");
  // The name is longer than the limit on the message, so the text has to be cut to fit.
  std::string longPath(400, 'x');
  EXPECT_EQ(LoadDriverModule(longPath.c_str(), kKind, 256, 0, nullptr), nullptr);
  EXPECT_LT(std::strlen(g_engineStatus.message), 300u);
  // The pointer itself is compared later, so even rewriting the same text elsewhere would count as
  // a change.
  const char* before = g_engineStatus.message;
  uint8_t* block = Load(WellFormed().Bytes(), kKind, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_engineStatus.error, kDriverOpenFailed);  // a success leaves the status as it was
  EXPECT_EQ(g_engineStatus.message, before);
  std::free(block);
}

TEST(NativeDrivers, RegistryStandsInForModules) {
  // Static, so the address stays valid for as long as the registry may hand it out.
  static int descriptor = 42;
  RegisterNativeDriver({kKind, "JPEG.IDR", &descriptor});
  // The lookup goes by the last part of the path, without regard to case and with either slash as
  // separator. The kind must match as well.
  EXPECT_EQ(OpenDriver("/opt/title/driver/jpeg.idr", kKind), &descriptor);
  EXPECT_EQ(OpenDriver("driver\\JPEG.IDR", kKind), &descriptor);
  EXPECT_EQ(OpenDriver("JPEG.IDR", kDriverKindVectorImport), nullptr);
  // Must come before the next open, which would otherwise still find the entry instead of going to
  // the file.
  UnregisterNativeDriver(kKind, "jpeg.idr");
  g_engineStatus.error = 0;
  EXPECT_EQ(OpenDriver("/nonexistent/JPEG.IDR", kKind), nullptr);
  EXPECT_EQ(g_engineStatus.error, kDriverOpenFailed);
  // A real module file loads but cannot run here: refused as a format it cannot use.
  std::string path = ::testing::TempDir() + "/TIFF.IDR";
  std::vector<uint8_t> bytes = WellFormed().Bytes();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(OpenDriver(path, kKind), nullptr);
  EXPECT_EQ(g_engineStatus.error, kDriverBadFormat);
  std::remove(path.c_str());
}

}  // namespace
