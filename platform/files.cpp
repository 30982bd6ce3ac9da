#include "platform/files.h"

#include <sys/stat.h>

namespace platform {

std::string ToNativePath(const std::string& windowsPath) {
  std::string p = windowsPath;
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string FindFile(const std::string& windowsPath) {
  std::string p = ToNativePath(windowsPath);
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? p : std::string();
}

FILE* OpenForRead(const std::string& nativePath) {
  struct stat st {};
  if (stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::fopen(nativePath.c_str(), "rb");
}

}  // namespace platform
