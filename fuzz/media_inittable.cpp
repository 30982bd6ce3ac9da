// Feeds arbitrary bytes to the init-table reader through a temporary file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/inittable.h"

namespace {
// Keys starting with Q return 0 and others 1, so the input itself decides which result the reader
// gets; an empty key gives 1.
int OnKey(void*, const char* key, const char* value) { return key[0] == 'Q' ? 0 : 1; }
InitKeyPROC OnSection(void*, const char* name) { return name[0] == 'H' ? nullptr : OnKey; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/cv_fuzz_inittable_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes, so they are in the file before ReadInitTable gets its
  // path.
  std::fclose(f);
  ReadInitTable(path, OnSection, OnKey, nullptr);
  std::remove(path.c_str());
  return 0;
}
