/*
 * Loads a module in one forward pass over the file: header, fix-up table, prefix, body. Sizes and
 * table are checked before the block is allocated, and the chain before any word is relocated,
 * because words are patched in place. The path overload only opens the file and hands it to the
 * other one, where a failure is reported through Fail and null returned while the smart pointers
 * close the file and free the block. DriverBlockBytes gives the size that ResolveDriverAddress
 * needs as its bound.
 */
#include "graphics/gdi/drivermodule.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/core/workarena.h"

namespace {

char g_openMessage[300];

// Any code other than the two tested gets the memory message, so a new status code needs a branch
// of its own here.
void Fail(int code, const char* path = nullptr) {
  g_engineStatus.error = code;
  if (code == kDriverOpenFailed) {
    std::snprintf(g_openMessage, sizeof g_openMessage, "Unable to open file %s!", path ? path : "");
    g_engineStatus.message = g_openMessage;
  } else if (code == kDriverBadFormat) {
    g_engineStatus.message = "Illegal device driver format!";
  } else {
    g_engineStatus.message = "Not Enough Memory!";
  }
}

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A zero count succeeds without calling fread, so a module with no fix-ups passes even though its
// empty table may have a null data pointer.
bool ReadExact(FILE* f, void* dst, size_t n) { return n == 0 || std::fread(dst, 1, n, f) == n; }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
struct FreeDeleter {
  void operator()(uint8_t* p) const { std::free(p); }
};

}  // namespace

uint64_t DriverBlockBytes(const DriverHEADER& h, uint32_t prefixSize, uint32_t extraSize) {
  if (h.imageSize < prefixSize) return 0;
  return uint64_t(h.imageSize - prefixSize) + h.zeroFillSize + extraSize;
}

// Undoes the relocation: word 0x10000010 gives block + 16. The sum with need is done in 64 bits,
// so it cannot wrap past the bound.
uint8_t* ResolveDriverAddress(uint8_t* block, uint64_t blockBytes, uint32_t word, uint32_t need) {
  if (!block || word < kDriverLoadAddress) return nullptr;
  uint64_t at = uint64_t(word) - kDriverLoadAddress;
  if (at + need > blockBytes) return nullptr;
  return block + at;
}

uint8_t* LoadDriverModule(const char* path, uint32_t kind, uint32_t prefixSize, uint32_t extraSize,
                          uint8_t* prefix) {
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    Fail(kDriverOpenFailed, path);
    return nullptr;
  }
  return LoadDriverModule(f, kind, prefixSize, extraSize, prefix);
}

uint8_t* LoadDriverModule(FILE* file, uint32_t kind, uint32_t prefixSize, uint32_t extraSize,
                          uint8_t* prefix) {
  std::unique_ptr<FILE, FileCloser> f(file);
  if (!f) {
    Fail(kDriverOpenFailed);
    return nullptr;
  }
  uint8_t raw[kDriverHeaderBytes];
  if (!ReadExact(f.get(), raw, sizeof raw)) {
    Fail(kDriverBadFormat);
    return nullptr;
  }
  DriverHEADER h{Get32(raw), Get32(raw + 4), Get32(raw + 8), Get32(raw + 12), Get32(raw + 16), Get32(raw + 20)};
  if (h.signature != kDriverSignature || h.kind != kind) {
    Fail(kDriverBadFormat);
    return nullptr;
  }
  // Sizes: the image must hold the prefix, and every image offset must stay addressable from the
  // 32-bit load address.
  if (h.fixupCount > kDriverMaxFixups || h.imageSize < prefixSize ||
      uint64_t(kDriverLoadAddress) + h.imageSize + h.zeroFillSize > 0xFFFFFFFFull) {
    Fail(kDriverBadFormat);
    return nullptr;
  }
  std::vector<uint8_t> table(size_t(h.fixupCount) * 4);
  if (!ReadExact(f.get(), table.data(), table.size())) {
    Fail(kDriverBadFormat);
    return nullptr;
  }
  // Every fix-up must name a whole word inside the image: in the prefix, or in the body.
  std::vector<uint32_t> entries(h.fixupCount);
  // With a 256-byte prefix, offset 252 is the last that fits the prefix and 256 the first in the
  // body; 253 to 255 would straddle the two destinations and are refused.
  for (uint32_t i = 0; i < h.fixupCount; ++i) {
    uint32_t e = Get32(&table[4 * size_t(i)]);
    bool inPrefix = uint64_t(e) + 4 <= prefixSize;
    bool inBody = e >= prefixSize && uint64_t(e) + 4 <= h.imageSize;
    if (!inPrefix && !inBody) {
      Fail(kDriverBadFormat);
      return nullptr;
    }
    entries[i] = e;
  }
  {
    std::vector<uint32_t> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
      Fail(kDriverBadFormat);  // a word relocated twice
      return nullptr;
    }
  }

  uint8_t skipped[256];
  // Without a destination the prefix is still read, in pieces of at most 256 bytes, to bring the
  // file to the body.
  for (uint32_t left = prefixSize; left > 0;) {
    uint32_t n = std::min<uint32_t>(left, sizeof skipped);
    uint8_t* dst = prefix ? prefix + (prefixSize - left) : skipped;
    if (!ReadExact(f.get(), dst, n)) {
      Fail(kDriverBadFormat);
      return nullptr;
    }
    left -= n;
  }

  uint64_t blockBytes = DriverBlockBytes(h, prefixSize, extraSize);
  if (blockBytes > kDriverMaxBlockBytes) {
    Fail(kDriverNoMemory);
    return nullptr;
  }
  // At least one byte is requested, since malloc(0) may return null and look like a failure.
  std::unique_ptr<uint8_t, FreeDeleter> block(static_cast<uint8_t*>(std::malloc(size_t(blockBytes ? blockBytes : 1))));
  if (!block) {
    Fail(kDriverNoMemory);
    return nullptr;
  }
  uint32_t bodyBytes = h.imageSize - prefixSize;
  std::memset(block.get() + bodyBytes, 0, h.zeroFillSize);
  if (!ReadExact(f.get(), block.get(), bodyBytes)) {
    Fail(kDriverBadFormat);
    return nullptr;
  }
  const uint32_t base = kDriverLoadAddress - prefixSize;  // virtual address of image offset 0
  auto bodyWord = [&](uint32_t offset) { return block.get() + (offset - prefixSize); };

  // The chain: links in the body, inside the first 64 KB, each visited once. Checked whole
  // before any word changes, so a refused module is left unrelocated.
  std::bitset<65536> visited;
  std::vector<uint32_t> links;
  // The high half of a link word holds the offset of the next link, the low half its own target.
  // At 0x0120, a word 0x01400234 leads on to 0x0140 and later becomes 0x0FFFFF00 + 0x0234 =
  // 0x10000134 with a 256-byte prefix. The 0xFFFF test must precede the bitset lookup, whose index
  // it bounds, and the visited test ends a looped chain.
  for (uint32_t link = h.chainHead; link != 0;) {
    if (link < prefixSize || uint64_t(link) + 4 > h.imageSize || link > 0xFFFF || visited[link]) {
      Fail(kDriverBadFormat);
      return nullptr;
    }
    visited[link] = true;
    links.push_back(link);
    link = Get32(bodyWord(link)) >> 16;
  }
  for (uint32_t e : entries)
    if (e <= 0xFFFF && visited[e]) {
      Fail(kDriverBadFormat);  // a chain link also in the table would be relocated twice
      return nullptr;
    }

  // The sum overwrites the next-link half, which is why the offsets were gathered beforehand.
  for (uint32_t link : links) {
    uint8_t* w = bodyWord(link);
    Put32(w, (Get32(w) & 0xFFFF) + base);
  }
  for (uint32_t e : entries) {
    // Words in the prefix are patched in the caller's copy and skipped when there is none.
    if (e >= prefixSize) {
      uint8_t* w = bodyWord(e);
      Put32(w, Get32(w) + base);
    } else if (prefix) {
      Put32(prefix + e, Get32(prefix + e) + base);
    }
  }
  return block.release();
}
