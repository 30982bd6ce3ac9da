/*
 * Lists a folder through a set of wildcard patterns and tracks one selected entry, with the
 * arithmetic for the scroll bar beside the list. Folder changes go through Enter, which checks the
 * target before it replaces folder_ and has Reload rebuild the entries, the error and the
 * selection. Activate and OpenTyped either step into a folder and return false or hand back a
 * file's full path and return true. FilterPatterns turns a filter list into the patterns that the
 * constructor takes.
 */
#include "platform/win/filechooser.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/files.h"

namespace platform {

namespace {

// A folder of more entries than this is shown cut: the list stays usable.
constexpr size_t kMaxEntries = 20000;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Resolves links, "." and ".." with realpath, which needs the path to exist. Gives an empty string
// on failure and leaves errno for the caller to report.
std::string Absolute(const std::string& folder) {
  char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (!real) return std::string();
  std::string r = real;
  std::free(real);
  return r;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

}  // namespace

std::vector<std::string> FilterPatterns(const char* list, DWORD index, size_t maxBytes) {
  std::vector<std::vector<std::string>> entries;
  if (list) {
    size_t at = 0;
    std::vector<std::string> texts;
    // Texts up to the empty one that ends the list, or up to the byte limit.
    while (at < maxBytes && list[at]) {
      // strnlen stops at the byte limit, so a last text without its zero byte is cut there and not
      // read past.
      size_t len = strnlen(list + at, maxBytes - at);
      texts.emplace_back(list + at, len);
      at += len + 1;
    }
    // Texts go in pairs, description then patterns; a last description without a partner is
    // dropped.
    for (size_t i = 0; i + 1 < texts.size(); i += 2) {
      std::vector<std::string> patterns;
      const std::string& spec = texts[i + 1];
      // For "*.a; *.b" the first part ends at 3 and the next starts at 4, where the space is
      // trimmed. Without a further ';' the part runs to the end and from becomes size + 1, which
      // ends the loop.
      for (size_t from = 0; from <= spec.size();) {
        size_t semi = spec.find(';', from);
        if (semi == std::string::npos) semi = spec.size();
        std::string p = Trimmed(spec.substr(from, semi - from));
        if (!p.empty()) patterns.push_back(p);
        from = semi + 1;
      }
      if (!patterns.empty()) entries.push_back(std::move(patterns));
    }
  }
  if (entries.empty()) return {"*.*"};
  size_t i = index >= 1 && index <= entries.size() ? index - 1 : 0;
  return entries[i];
}

FileChooser::FileChooser(const std::string& folder, std::vector<std::string> patterns)
    : patterns_(std::move(patterns)) {
  if (patterns_.empty()) patterns_.push_back("*.*");
  // folder_ stays empty until an Enter succeeds, so the current folder and then the root are tried
  // in turn. patterns_ must be filled by now, since Reload matches against it.
  Enter(folder);
  if (folder_.empty()) Enter(std::string());
  if (folder_.empty()) Enter("/");
}

void FileChooser::Enter(const std::string& folder) {
  std::string abs = Absolute(folder);
  struct stat st;
  // A target that fails here sets the error text and leaves the folder, its entries and the
  // selection as they were.
  if (abs.empty() || stat(abs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error_ = std::string("cannot open ") + (folder.empty() ? "." : folder) + ": " +
             std::strerror(abs.empty() ? errno : ENOTDIR);
    return;
  }
  folder_ = abs;
  Reload();
}

void FileChooser::EnterParent() {
  if (folder_ == "/") return;
  size_t slash = folder_.rfind('/');
  // Copied before Enter replaces folder_. From "/home/x" the name is "x" and the parent "/home";
  // from "/home" the slash is at 0 and the parent is "/".
  std::string from = folder_.substr(slash + 1);
  Enter(slash == 0 ? "/" : folder_.substr(0, slash));
  // The folder just left is selected, as one expects going up.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].folder && entries_[i].name == from) selected_ = int(i);
}

void FileChooser::Reload() {
  entries_.clear();
  error_.clear();
  // Added before the folder is opened, so the way up remains even when reading fails.
  if (folder_ != "/") entries_.push_back(FolderEntry{"..", true});
  DIR* dir = opendir(folder_.c_str());
  if (!dir) {
    error_ = "cannot read " + folder_ + ": " + std::strerror(errno);
  } else {
    std::vector<FolderEntry> found;
    while (dirent* d = readdir(dir)) {
      // The limit counts kept entries. readdir promises no order, so which ones a cut list holds
      // depends on the file system.
      if (found.size() >= kMaxEntries) break;
      std::string name = d->d_name;
      if (name.empty() || name[0] == '.') continue;
      struct stat st;
      // stat follows links: a link to a folder counts as a folder, and one that leads nowhere is
      // skipped.
      if (stat(Join(folder_, name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        found.push_back(FolderEntry{name, true});
      } else if (S_ISREG(st.st_mode)) {
        bool match = false;
        for (const std::string& p : patterns_) match = match || MatchesWildcard(name, p);
        if (match) found.push_back(FolderEntry{name, false});
      }
    }
    closedir(dir);
    std::sort(found.begin(), found.end(), [](const FolderEntry& a, const FolderEntry& b) {
      if (a.folder != b.folder) return a.folder;
      int c = strcasecmp(a.name.c_str(), b.name.c_str());
      // Names that differ only in case fall back to byte order, which keeps the sorted order the
      // same on each reload.
      return c != 0 ? c < 0 : a.name < b.name;
    });
    entries_.insert(entries_.end(), found.begin(), found.end());
  }
  selected_ = entries_.empty() ? -1 : 0;
  // Start on the first entry below the parent.
  if (entries_.size() > 1 && entries_[0].name == "..") selected_ = 1;
}

void FileChooser::Select(int index) {
  if (index >= 0 && size_t(index) < entries_.size()) selected_ = index;
}

void FileChooser::Move(int rows) {
  if (entries_.empty()) return;
  // Added in 64 bits so that a large step cannot overflow. With 5 entries and row 3 selected, a
  // move of 4 gives 7, held to 4.
  int64_t at = int64_t(std::max(selected_, 0)) + rows;
  selected_ = int(std::clamp<int64_t>(at, 0, int64_t(entries_.size()) - 1));
}

bool FileChooser::Activate(std::string* path) {
  if (selected_ < 0 || size_t(selected_) >= entries_.size()) return false;
  // A copy, because entering a folder clears entries_ while the name is still in use.
  FolderEntry e = entries_[size_t(selected_)];
  if (e.name == "..") {
    EnterParent();
    return false;
  }
  std::string full = Join(folder_, e.name);
  if (e.folder) {
    Enter(full);
    return false;
  }
  *path = full;
  return true;
}

bool FileChooser::OpenTyped(const std::string& typed, std::string* path) {
  if (typed.empty()) return false;
  const std::string full = typed[0] == '/' ? typed : Join(folder_, typed);
  struct stat st;
  if (stat(full.c_str(), &st) != 0) {
    error_ = "cannot find " + typed + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Enter(full);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error_ = typed + " is not a file";
    return false;
  }
  // The chosen file is named as the folder list would name it: no "..", no doubled slashes.
  size_t slash = full.rfind('/');
  // Only the folder part is resolved, so a linked file keeps its own name. In "/home/x", typing
  // "../a.txt" gives the folder "/home" and the path "/home/a.txt".
  std::string where = Absolute(slash == 0 ? "/" : full.substr(0, slash));
  *path = where.empty() ? full : Join(where, full.substr(slash + 1));
  return true;
}

ScrollTHUMB ThumbFor(int total, int visible, int first, int trackLength) {
  trackLength = std::max(trackLength, 0);
  if (total <= visible || visible <= 0) return ScrollTHUMB{0, trackLength};
  // The thumb takes the share of the track that the visible rows have of the total. With 100 rows,
  // 20 visible, a track of 200 and first row 40, the length is 40 and the offset 160 * 40 / 80 =
  // 80.
  int length = int(int64_t(trackLength) * visible / total);
  length = std::min(trackLength, std::max(length, kMinThumbLength));
  const int64_t rows = total - visible;  // the first rows the list can start at, beyond 0
  first = std::clamp(first, 0, int(rows));
  return ScrollTHUMB{int(int64_t(trackLength - length) * first / rows), length};
}

int FirstRowForThumb(int total, int visible, int offset, int trackLength) {
  if (total <= visible || visible <= 0) return 0;
  // The room the thumb can travel. With the same numbers as in ThumbFor it is 160, and offset 80
  // gives (80 * 80 + 80) / 160, which is row 40.
  const int free = trackLength - ThumbFor(total, visible, 0, trackLength).length;
  if (free <= 0) return 0;
  const int64_t rows = total - visible;
  offset = std::clamp(offset, 0, free);
  // Rounded to the nearest row, so that a thumb put back where ThumbFor placed it gives its row.
  return int((int64_t(offset) * rows + free / 2) / free);
}

}  // namespace platform
