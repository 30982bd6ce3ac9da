// The font scan cache: whatever reads is written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/system_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FontScanCACHE cache;
  if (!ReadFontScanCache(data, size, &cache)) return 0;
  const std::string again = WriteFontScanCache(cache);
  FontScanCACHE back;
  if (!ReadFontScanCache(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back)) std::abort();
  if (back.styles.size() != cache.styles.size() || WriteFontScanCache(back) != again) std::abort();
  FontScanCacheIsCurrent(cache);
  return 0;
}
