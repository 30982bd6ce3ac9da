// Driver module loader on arbitrary bytes: every damage must be refused without a crash or a
// write outside the block or the prefix.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/gdi/drivermodule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data, data + size);
  // Let the input's first kind tag decide the kind asked for, so loads get past the check.
  uint32_t kind = kDriverKindPictureImport;
  if (size >= 8) std::memcpy(&kind, data + 4, 4);
  FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  if (!f) return 0;
  uint8_t prefix[kDriverPrefixBytes + 16];
  std::memset(prefix, 0xCD, sizeof prefix);
  uint8_t* block = LoadDriverModule(f, kind, kDriverPrefixBytes, 0, prefix);
  for (size_t i = kDriverPrefixBytes; i < sizeof prefix; ++i)
    if (prefix[i] != 0xCD) std::abort();
  std::free(block);
  return 0;
}
