#include <cstdio>
#include <cstring>

#include "platform/version.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", platform::VersionText());
      return 0;
    }
  }
  return 0;
}
