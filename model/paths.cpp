/*
 * Joins and takes apart Windows-style paths as plain text, and asks the disk only in the two file
 * tests. The program folder and the platform number are process-wide values without a lock, to be
 * set before other code reads them. Until a folder is set, paths built on it begin with a bare
 * backslash.
 */
#include "model/paths.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace {
std::string g_programDir;
// Counts as the NT family until SetPlatformId is called.
int g_platformId = 2;

// Drops the bytes past the 255th from the end, without telling the caller.
std::string Cut(std::string s) {
  if (s.size() > kMaxPathText) s.resize(kMaxPathText);
  return s;
}

// Position just after the last separator of the path (drive colon included), 0 when none.
size_t NameStart(const std::string& path) {
  size_t p = path.find_last_of("\\/:");
  return p == std::string::npos ? 0 : p + 1;
}
}  // namespace

void AppendPathName(std::string& path, const std::string& name) {
  // An empty path gets a backslash too, so "" and "a" give "\a".
  if (path.empty() || path.back() != '\\') path += '\\';
  path += name;
  path = Cut(std::move(path));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  std::string out = folder;
  AppendPathName(out, name);
  return out;
}

void SetProgramDir(const std::string& folder) { g_programDir = folder; }
const std::string& GetProgramDir() { return g_programDir; }
std::string GetProgramDirPath(const std::string& name) { return JoinPath(g_programDir, name); }
std::string GetDriverDirPath(const std::string& name) { return JoinPath(JoinPath(g_programDir, "driver"), name); }
std::string GetFontDirPath(const std::string& name) { return JoinPath(JoinPath(g_programDir, "font"), name); }

std::string ChangeExtension(const std::string& path, const std::string& extension) {
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  // The dot must lie inside the last component. In "dir.x\readme" it is at 3 and the name starts
  // at 6, so ".txt" is added to the whole path.
  std::string stem = (dot != std::string::npos && dot > start) ? path.substr(0, dot) : path;
  return Cut(stem + extension);
}

std::string GetExtension(const std::string& path) {
  // Only a dot in the last component counts, and not as its first character.
  size_t start = NameStart(path);
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= start) return {};
  return Cut(path.substr(dot));
}

std::string GetFolderOf(const std::string& path) { return Cut(path.substr(0, NameStart(path))); }

bool FileExists(const std::string& path) {
  std::string native = platform::FindFile(path);
  if (native.empty()) return false;
  struct stat st {};
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size_t start = native.find_last_of('/');
  // The found path uses "/" separators. A name that begins with a dot counts as hidden, and so as
  // not existing.
  return native[start == std::string::npos ? 0 : start + 1] != '.';
}

// Returns 0 for a missing or hidden file as well as for an empty one, so callers that must tell
// them apart need FileExists.
uint64_t GetFileLength(const std::string& path) {
  if (!FileExists(path)) return 0;
  struct stat st {};
  if (stat(platform::FindFile(path).c_str(), &st) != 0) return 0;
  return uint64_t(st.st_size);
}

void SetPlatformId(int id) { g_platformId = id; }
bool IsPlatformWin32s() { return g_platformId == 0; }
bool IsPlatformWin9x() { return g_platformId == 1; }
bool IsPlatformWinNT() { return g_platformId == 2; }
