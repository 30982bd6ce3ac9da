#pragma once
// The string table of the resource bundle, sorted by id.

#include <cstddef>

namespace platform {

struct ResourceTextEntry {
  unsigned id;
  const char* english;
  const char* chinese;  // GBK
};

extern const ResourceTextEntry kResourceTexts[];
extern const size_t kResourceTextCount;

}  // namespace platform
