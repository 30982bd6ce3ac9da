/*
 * Gives scripts their view of the file system: Windows-style paths are turned into native ones,
 * and files are then handled through descriptors at explicit offsets. Relative paths start from a
 * current folder kept here as a string, so changing it leaves the working directory of the process
 * alone. OpenScriptFile takes a native path, so a script's name goes through ResolveScriptPath
 * first; the descriptor it returns belongs to the caller until CloseScriptFile.
 */
#include "platform/script_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/asciicase.h"
#include "platform/files.h"

namespace platform {

namespace {

constexpr size_t kMaxScriptPath = 4096;

std::string& CurrentFolder() {
  // Set on first use from the working directory of the process, or "/" if that cannot be read. The
  // reference lets SetScriptCurrentFolder replace it.
  static std::string folder = [] {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return ec ? std::string("/") : cwd;
  }();
  return folder;
}

bool IsAbsoluteScriptPath(const std::string& p) {
  // A colon in second place is enough, so "C:file" is not joined to the current folder.
  if (p.size() >= 2 && p[1] == ':') return true;
  return !p.empty() && (p[0] == '\\' || p[0] == '/');
}

bool IsFolder(const std::string& native) {
  struct stat st {};
  return !native.empty() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path split at its last separator: folder part and last component.
void SplitLast(const std::string& native, std::string* folder, std::string* last) {
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) {
    folder->clear();
    *last = native;
  } else {
    *folder = slash == 0 ? "/" : native.substr(0, slash);
    *last = native.substr(slash + 1);
  }
}

}  // namespace

std::string ScriptCurrentFolder() { return CurrentFolder(); }

bool SetScriptCurrentFolder(const std::string& windowsPath) {
  const std::string native = ResolveScriptPath(windowsPath);
  if (!IsFolder(native)) return false;
  std::error_code ec;
  // Canonical form removes ".." parts and symbolic links, so repeated relative changes do not make
  // the stored path grow.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(native, ec);
  CurrentFolder() = ec ? native : canonical.string();
  return true;
}

// Gives the existing file or folder if there is one, else the path where a new file could be
// created: its folder must exist and the last part must be a real name. For "save\new.dat" the
// folder is looked up and "new.dat" appended as written. Empty means the path cannot be used.
std::string ResolveScriptPath(const std::string& windowsPath) {
  if (windowsPath.empty() || windowsPath.size() > kMaxScriptPath || windowsPath.find('\0') != std::string::npos)
    return {};
  std::string path = windowsPath;
  if (!IsAbsoluteScriptPath(path)) path = CurrentFolder() + "/" + path;
  std::string native = ToNativePath(path);
  if (native.empty()) return {};
  if (native[0] != '/') native = "/" + native;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (std::string found = FindFile(native); !found.empty()) return found;
  std::string folder, last;
  SplitLast(native, &folder, &last);
  const std::string where = folder == "/" ? folder : FindFile(folder);
  if (!IsFolder(where) || last.empty() || last == "." || last == "..") return {};
  return where == "/" ? "/" + last : where + "/" + last;
}

std::string ToScriptPath(const std::string& nativePath) {
  std::string out = "C:";
  for (char c : nativePath) out += c == '/' ? '\\' : AsciiUpperChar(c);
  // Only an empty input gets here as a bare "C:"; the root "/" has already become "C:\".
  if (out == "C:") out += '\\';
  return out;
}

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return CurrentFolder();
  // readlink writes no terminator, so the length has to come from n.
  std::string exe(buffer, size_t(n));
  const size_t slash = exe.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : exe.substr(0, slash);
}

std::string ScriptWindowsFolder() { return ProgramFolder() + "/windows"; }
std::string ScriptSystemFolder() { return ScriptWindowsFolder() + "/system"; }

std::vector<std::string> ListScriptMatches(const std::string& windowsPattern) {
  std::vector<std::string> names;
  if (windowsPattern.empty() || windowsPattern.size() > kMaxScriptPath) return names;
  std::string path = windowsPattern;
  if (!IsAbsoluteScriptPath(path)) path = CurrentFolder() + "/" + path;
  std::string native = ToNativePath(path);
  if (native.empty() || native[0] != '/') native = "/" + native;
  std::string folder, pattern;
  SplitLast(native, &folder, &pattern);
  if (pattern.empty()) return names;
  const std::string where = folder == "/" ? folder : FindFile(folder);
  if (!IsFolder(where)) return names;
  // Without wildcards there is at most one result, spelled as it was found on disk and not as the
  // script wrote it.
  if (pattern.find_first_of("*?") == std::string::npos) {
    const std::string found = FindFile(where + "/" + pattern);
    if (!found.empty()) names.push_back(found.substr(found.rfind('/') + 1));
    return names;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(where, ec)) {
    const std::string name = entry.path().filename().string();
    if (MatchesWildcard(name, pattern)) names.push_back(name);
  }
  // Directory order is unspecified; sorting makes it repeatable, by byte value, so "B" comes
  // before "a".
  std::sort(names.begin(), names.end());
  return names;
}

int32_t ScriptFileAttributes(const std::string& windowsPath) {
  const std::string native = FindFile(ResolveScriptPath(windowsPath));
  struct stat st {};
  if (native.empty() || stat(native.c_str(), &st) != 0) return 0;
  // Starts from 16 for a folder or 32 for anything else, then adds 1 when not writable and 2 for a
  // leading dot: a read-only ".cfg" gives 32 + 1 + 2 = 35. A missing file gives 0.
  int32_t a = S_ISDIR(st.st_mode) ? 16 : 32;
  if (access(native.c_str(), W_OK) != 0) a |= 1;
  const std::string name = native.substr(native.rfind('/') + 1);
  if (!name.empty() && name[0] == '.') a |= 2;
  return a;
}

int OpenScriptFile(const std::string& nativePath, bool write) {
  if (nativePath.empty()) return -1;
  // O_NONBLOCK keeps the open from hanging on a named pipe; it is cleared once the descriptor
  // proves to be a regular file. Writing creates a missing file but does not truncate an existing
  // one.
  const int fd = open(nativePath.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int64_t ScriptFileSize(int fd) {
  struct stat st {};
  // A failed query and an empty file both give 0.
  return fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
}

bool ReadScriptFile(int fd, int64_t offset, void* to, size_t count) {
  auto* p = static_cast<char*>(to);
  while (count > 0) {
    const ssize_t n = pread(fd, p, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    // End of file before count bytes is a failure, though the buffer may already hold the first
    // part.
    if (n <= 0) return false;
    p += n;
    offset += n;
    count -= size_t(n);
  }
  return true;
}

bool WriteScriptFile(int fd, int64_t offset, const void* from, size_t count) {
  const auto* p = static_cast<const char*>(from);
  while (count > 0) {
    const ssize_t n = pwrite(fd, p, count, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    // On failure, earlier rounds of the loop may already have changed the file.
    if (n <= 0) return false;
    p += n;
    offset += n;
    count -= size_t(n);
  }
  return true;
}

// Growing a file fills the new part with zero bytes.
bool ResizeScriptFile(int fd, int64_t size) { return size >= 0 && ftruncate(fd, off_t(size)) == 0; }

void CloseScriptFile(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace platform
