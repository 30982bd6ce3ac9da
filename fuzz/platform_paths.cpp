// Paths named by titles: the Windows-path layer must answer any bytes without crashing or
// hanging, inside a small tree of mixed-case names.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace {

const std::string& Root() {
  // The string is never deleted, so the exit handler below can still read it whatever the order of
  // static destruction.
  static const std::string& root = *new std::string([] {
    char pattern[] = "/tmp/cv-fuzz-paths-XXXXXX";
    // mkdtemp fills in the pattern in place. If it fails, the tree lands in /tmp itself, which is
    // why the exit handler must not remove a root of that name.
    std::string r = mkdtemp(pattern) ? pattern : "/tmp";
    mkdir((r + "/Title").c_str(), 0700);
    mkdir((r + "/Title/Images").c_str(), 0700);
    if (FILE* f = std::fopen((r + "/Title/Images/Logo.BMP").c_str(), "wb")) std::fclose(f);
    // Opening a FIFO for reading blocks while it has no writer, so this name exposes any opening
    // that would wait forever.
    mkfifo((r + "/Title/pipe.wav").c_str(), 0600);
    return r;
  }());
  static const bool cleaned = [] {
    std::atexit([] {
      std::error_code ignored;
      if (root != "/tmp") std::filesystem::remove_all(root, ignored);
    });
    return true;
  }();
  (void)cleaned;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string asked(reinterpret_cast<const char*>(data), size);
  platform::ToNativePath(asked);
  platform::MatchesWildcard("Logo.BMP", asked);
  const std::string inTree = Root() + "\\" + asked;
  const std::string found = platform::FindFile(inTree);
  if (!found.empty())
    if (FILE* f = platform::OpenForRead(found)) std::fclose(f);
  platform::FileExists(inTree);
  platform::FileLength(inTree);
  return 0;
}
