// The font scan cache: the bytes as they come, and once more with their checksum made right so
// that the record reader itself is reached; whatever reads is written again and must read back
// the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/system_fonts.h"

namespace {

void ReadAndRewrite(const uint8_t* data, size_t size) {
  FontScanCACHE cache;
  if (!ReadFontScanCache(data, size, &cache)) return;
  const std::string again = WriteFontScanCache(cache);
  FontScanCACHE back;
  if (!ReadFontScanCache(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back)) std::abort();
  if (back.styles.size() != cache.styles.size() || WriteFontScanCache(back) != again) std::abort();
  FontScanCacheIsCurrent(cache);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadAndRewrite(data, size);
  if (size < 8) return 0;
  std::vector<uint8_t> fixed(data, data + size);
  uint32_t h = 2166136261u;  // the cache's FNV-1a over everything before the checksum
  for (size_t i = 0; i + 4 < size; ++i) h = (h ^ fixed[i]) * 16777619u;
  for (int i = 0; i < 4; ++i) fixed[size - 4 + size_t(i)] = uint8_t(h >> (8 * i));
  ReadAndRewrite(fixed.data(), fixed.size());
  return 0;
}
