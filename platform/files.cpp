/*
 * Paths are first made native, then walked component by component: ResolveFolder settles all but
 * the last, and FindFile or FindFirstMatch settles that one. FindEntry does each lookup, trying
 * the exact name, then one that differs in case, then a short name. Listings are sorted, so which
 * of several candidates wins does not depend on the order the file system gives. The open and
 * check functions take native paths as they stand and do no such matching. Nothing is cached: each
 * call looks at the disk again.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/asciicase.h"

namespace platform {

namespace {

// Longer names than this cannot be a title's files; they are refused before any lookup.
constexpr size_t kMaxPathBytes = 4096;

// Empty parts vanish, so "/a//b/" gives "a" and "b". The leading slash is lost too, which is why
// ResolveFolder looks at the path's first character itself.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularOrDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool IsRegular(const std::string& path, int64_t* size = nullptr) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = int64_t(st.st_size);
  return true;
}

// An empty folder stands for the current one, and the result stays relative; adding a slash there
// would turn it into a path from the root.
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  // A folder that cannot be read looks like an empty one, so lookups in it simply find nothing.
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // Byte order, upper case before lower. It decides the N of a "~N" name and which file
  // FindFirstMatch returns, so changing it changes both.
  std::sort(names.begin(), names.end());
  return names;
}

// Whether a name is already a short (8.3) name, so that it has no "~N" form of its own.
bool IsShortName(const std::string& name) {
  // A second dot makes a name long. "README.TXT" is short; "a.b.c", ".config" (empty base) and
  // "page.html" (four-letter extension) are long.
  const size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  const size_t base = dot == std::string::npos ? name.size() : dot;
  const size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (base == 0 || base > 8 || ext > 3) return false;
  return name.find_first_of(" +,;=[]") == std::string::npos;
}

// The 8.3 form's two parts of a long name: up to six characters of the base (spaces and dots
// dropped, upper case) and up to three of the last extension.
void ShortParts(const std::string& name, std::string* base, std::string* ext) {
  // "My Save Game.data" gives "MYSAVE" and "DAT". A name whose only dot comes first has no
  // extension: ".config" gives "CONFIG" and nothing.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string tail = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  base->clear();
  ext->clear();
  for (char c : stem) {
    if (c == ' ' || c == '.') continue;
    if (base->size() == 6) break;
    *base += std::strchr("+,;=[]", c) && c ? '_' : AsciiUpperChar(c);
  }
  for (char c : tail) {
    if (c == ' ') continue;
    if (ext->size() == 3) break;
    *ext += std::strchr("+,;=[]", c) && c ? '_' : AsciiUpperChar(c);
  }
}

// The long name that a short name "PREFIX~N.EXT" stands for: the N-th, in name order, of the
// folder's long names with that prefix and extension; empty when there is none.
std::string FindByShortName(const std::string& folder, const std::string& name) {
  const size_t tilde = name.find('~');
  // The prefix has one to six characters, as many as ShortParts can produce.
  if (tilde == std::string::npos || tilde == 0 || tilde > 6) return {};
  const size_t dot = name.find('.', tilde);
  const std::string digits = name.substr(tilde + 1, dot == std::string::npos ? std::string::npos : dot - tilde - 1);
  // At most six digits, so strtol cannot overflow. An N of 0 passes here but matches nothing,
  // since the count below starts at 1.
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  const long wanted = std::strtol(digits.c_str(), nullptr, 10);
  const std::string prefix = name.substr(0, tilde);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  long seen = 0;
  for (const std::string& entry : ListFolder(folder)) {
    // Names that are short already take no number, so they must not advance the count.
    if (IsShortName(entry)) continue;
    std::string b, e;
    ShortParts(entry, &b, &e);
    if (strcasecmp(b.c_str(), prefix.c_str()) == 0 && strcasecmp(e.c_str(), ext.c_str()) == 0 && ++seen == wanted)
      return entry;
  }
  return {};
}

// The entry of the folder whose name equals `name` without regard to ASCII case, exact
// spelling first, then a long name that the short name `name` stands for; empty when there is
// none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  const std::string exact = Join(folder, name);
  struct stat st {};
  // lstat, so a link counts by its own name even when its target is gone; callers check afterwards
  // what the entry really is.
  if (lstat(exact.c_str(), &st) == 0) return name;
  for (const std::string& entry : ListFolder(folder))
    if (strcasecmp(entry.c_str(), name.c_str()) == 0) return entry;
  return FindByShortName(folder, name);
}

// On a mismatch the last '*' takes one more character and matching resumes behind it. For "110"
// against "*10", the '1' matches and the '0' fails on the second '1'; the retry from that second
// '1' then matches to the end.
bool MatchFrom(const char* n, const char* p) {
  // Iterative * matching with one back-track point: linear in practice, never exponential.
  const char* star = nullptr;
  // Where in the name the text after the last '*' is being tried.
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && AsciiLowerChar(*p) == AsciiLowerChar(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // Left-over pattern, other than stars, means the name was too short.
  return *p == 0;
}

// Resolves every component but the last; the folder the last one lives in, or false.
bool ResolveFolder(const std::string& native, std::string* folder, std::string* last) {
  const std::vector<std::string> parts = SplitComponents(native);
  if (parts.empty()) return false;
  // Empty for a relative path; FindEntry and Join both read that as the current folder.
  std::string current = native[0] == '/' ? "/" : "";
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    // These are kept as they are, not looked up or folded away, so the system resolves ".." and
    // links are followed as usual.
    if (part == "." || part == "..") {
      current = Join(current, part);
      continue;
    }
    const std::string entry = FindEntry(current, part);
    if (entry.empty()) return false;
    current = Join(current, entry);
    // Checked at each step, so a file in the middle of a path ends the walk at once.
    if (!IsDirectory(current)) return false;
  }
  *folder = current;
  *last = parts.back();
  return true;
}

}  // namespace

std::string ToNativePath(const std::string& windowsPath) {
  std::string p = windowsPath;
  // "C:\Data\a.dat" becomes "/Data/a.dat", while "C:a.dat" becomes the relative "a.dat". Only an
  // ASCII letter before the colon counts as a drive.
  if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) p.erase(0, 2);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string FindFile(const std::string& windowsPath) {
  // A zero byte would cut the path short in the system calls, so the file tested would not be the
  // one named.
  if (windowsPath.empty() || windowsPath.size() > kMaxPathBytes || windowsPath.find('\0') != std::string::npos)
    return {};
  const std::string native = ToNativePath(windowsPath);
  if (native.empty()) return {};
  // A path spelt exactly right needs no folder listing. This also answers "/", which has no
  // components for ResolveFolder to work on.
  if (IsRegularOrDirectory(native)) return native;
  std::string folder, last;
  if (!ResolveFolder(native, &folder, &last)) return {};
  if (last == "." || last == "..") {
    const std::string p = Join(folder, last);
    return IsDirectory(p) ? p : std::string();
  }
  const std::string entry = FindEntry(folder, last);
  if (entry.empty()) return {};
  const std::string found = Join(folder, entry);
  // FindEntry accepts any kind of entry, so devices, FIFOs and links without a target are turned
  // away here.
  return IsRegularOrDirectory(found) ? found : std::string();
}

FILE* OpenForRead(const std::string& nativePath, std::string* reason) {
  auto refuse = [reason](const char* why) -> FILE* {
    if (reason) *reason = why;
    return nullptr;
  };
  if (nativePath.empty() || nativePath.find('\0') != std::string::npos) return refuse(std::strerror(ENOENT));
  // Opened without blocking so that a FIFO cannot stall the open itself, then checked on the
  // descriptor so that the file tested is the file read.
  const int fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return refuse(std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // close may change errno, so it is saved first.
    const int saved = errno;
    close(fd);
    if (S_ISDIR(st.st_mode)) return refuse("is a directory");
    // st was zeroed, so a mode of 0 means fstat itself failed and errno holds the reason.
    return refuse(st.st_mode ? "is not a regular file" : std::strerror(saved));
  }
  const int flags = fcntl(fd, F_GETFL);
  // The flag was wanted for the open alone; the stream gets an ordinary blocking descriptor.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // From here the stream owns the descriptor, and fclose closes both. Only when fdopen fails must
  // it be closed by hand.
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    const int saved = errno;
    close(fd);
    return refuse(std::strerror(saved));
  }
  return f;
}

bool CheckWritableFile(const std::string& nativePath, std::string* reason) {
  auto refuse = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (nativePath.empty() || nativePath.find('\0') != std::string::npos) return refuse(std::strerror(ENOENT));
  struct stat st {};
  if (stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return refuse("is a directory");
  // Not blocking: a FIFO without a reader is refused here rather than stalling the check.
  const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  // O_EXCL tells a file made here from one that was there before; only the former may be removed
  // again.
  int fd = open(nativePath.c_str(), flags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    close(fd);
    unlink(nativePath.c_str());
    return true;
  }
  if (errno != EEXIST) return refuse(std::strerror(errno));
  // Without O_TRUNC, so the existing contents stay as they are.
  fd = open(nativePath.c_str(), flags);
  if (fd < 0) return refuse(std::strerror(errno));
  close(fd);
  return true;
}

bool CheckWritableFolder(const std::string& nativePath, std::string* reason) {
  auto refuse = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (nativePath.empty() || nativePath.find('\0') != std::string::npos) return refuse(std::strerror(ENOENT));
  std::error_code ec;
  // Missing parents are made too, and unlike the test file in CheckWritableFile they stay. The
  // error is not acted on yet: the stat below decides whether there is a folder.
  std::filesystem::create_directories(nativePath, ec);
  struct stat st {};
  if (stat(nativePath.c_str(), &st) != 0) return refuse(std::strerror(ec ? ec.value() : errno));
  if (!S_ISDIR(st.st_mode)) return refuse(std::strerror(ENOTDIR));
  // Making a file in a folder needs both write and search permission.
  if (access(nativePath.c_str(), W_OK | X_OK) != 0) return refuse(std::strerror(errno));
  return true;
}

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
  // Taken literally, "*.*" would demand a dot and miss names such as "README".
  if (pattern == "*.*") return true;
  return MatchFrom(name.c_str(), pattern.c_str());
}

std::string FindFirstMatch(const std::string& windowsPath) {
  if (windowsPath.empty() || windowsPath.size() > kMaxPathBytes || windowsPath.find('\0') != std::string::npos)
    return {};
  const std::string native = ToNativePath(windowsPath);
  std::string folder, pattern;
  if (!ResolveFolder(native, &folder, &pattern)) return {};
  // Without wildcards the name goes through FindEntry, so case differences and short names work; a
  // wildcard pattern is compared with the long names only.
  if (pattern.find_first_of("*?") == std::string::npos) {
    const std::string entry = FindEntry(folder, pattern);
    if (entry.empty()) return {};
    const std::string p = Join(folder, entry);
    return IsRegular(p) ? p : std::string();
  }
  const bool wantsHidden = pattern[0] == '.';
  for (const std::string& entry : ListFolder(folder)) {
    if (entry[0] == '.' && !wantsHidden) continue;
    if (!MatchesWildcard(entry, pattern)) continue;
    const std::string p = Join(folder, entry);
    // A folder that fits the pattern is passed over, and the search goes on to the next name.
    if (IsRegular(p)) return p;
  }
  return {};
}

bool FileExists(const std::string& windowsPath) {
  const std::string p = FindFirstMatch(windowsPath);
  if (p.empty()) return false;
  const size_t slash = p.rfind('/');
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // FindFirstMatch returns a hidden file when it is named outright, so the dot is tested again on
  // the name found.
  return !name.empty() && name[0] != '.';
}

int64_t FileLength(const std::string& windowsPath) {
  const std::string p = FindFirstMatch(windowsPath);
  int64_t size = 0;
  // An empty file also gives 0, so the result cannot tell it from a missing one; FileExists can.
  if (p.empty() || !IsRegular(p, &size)) return 0;
  return size;
}

}  // namespace platform
