/*
 * Answers class-key lookups from a registry map when one is set, else from the desktop. An
 * extension key goes through the globs2 files in directory order until one yields a MIME type. An
 * open-command key has its type checked by running xdg-mime and is answered with a quoted xdg-open
 * command line. The lock is released before files are read or a program is run.
 */
#include "platform/associations.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/asciicase.h"
#include "platform/process.h"

namespace platform {

namespace {

std::mutex g_lock;
// Not owned, so the map must stay alive while it is set; g_lock guards the pointer and the lookups
// made through it.
const std::map<std::string, std::string>* g_registry = nullptr;

constexpr std::string_view kOpenCommand = "\\shell\\open\\command";
constexpr size_t kMaxGlobsBytes = 16u << 20;

// The globs2 files of the shared MIME database, user's first.
std::vector<std::string> GlobsFiles() {
  std::vector<std::string> dirs;
  // A relative or empty XDG_DATA_HOME is passed over in favour of HOME.
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home == '/') dirs.push_back(home);
  else if (const char* h = std::getenv("HOME"); h && *h == '/') dirs.push_back(std::string(h) + "/.local/share");
  std::string_view rest = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
  if (rest.empty()) rest = "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view d = rest.substr(0, colon);
    if (!d.empty() && d[0] == '/') dirs.emplace_back(d);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  for (std::string& d : dirs) d += "/mime/globs2";
  return dirs;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  // Sized to the limit, then cut to the bytes read, so a larger file gives just its first 16 MiB.
  text.resize(kMaxGlobsBytes);
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  return text;
}

std::string DesktopMimeType(const std::string& extension) {
  for (const std::string& file : GlobsFiles()) {
    const std::string type = MimeTypeOfExtension(ReadSmallFile(file), extension);
    if (!type.empty()) return type;
  }
  return {};
}

// A MIME type has an open command when the desktop names a default application for it.
bool DesktopHasDefault(const std::string& type) {
  // The type becomes a program argument, so one starting with '-' is refused before it could be
  // taken for an option.
  if (type.empty() || type.find('/') == std::string::npos || type[0] == '-') return false;
  std::string out;
  if (!RunAndRead({"xdg-mime", "query", "default", type}, &out, 4096)) return false;
  return out.find(".desktop") != std::string::npos;
}

}  // namespace

std::string MimeTypeOfExtension(std::string_view globs2, std::string_view extension) {
  if (extension.size() < 2 || extension[0] != '.') return {};
  const std::string wanted = "*" + std::string(extension);
  std::string best;
  long bestWeight = -1;
  size_t pos = 0;
  while (pos < globs2.size()) {
    size_t end = globs2.find('\n', pos);
    if (end == std::string_view::npos) end = globs2.size();
    const std::string_view line = globs2.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(':');
    const size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
    // The weight field must have one to four characters, which also keeps the sum below far from
    // overflow.
    if (b == std::string_view::npos || a == 0 || a > 4) continue;
    long weight = 0;
    bool digits = true;
    for (char c : line.substr(0, a)) digits = digits && c >= '0' && c <= '9', weight = weight * 10 + (c - '0');
    if (!digits) continue;
    const std::string_view type = line.substr(a + 1, b - a - 1);
    std::string_view glob = line.substr(b + 1);
    std::string_view flags;
    if (const size_t c = glob.find(':'); c != std::string_view::npos) {
      flags = glob.substr(c + 1);
      glob = glob.substr(0, c);
    }
    const bool caseSensitive = flags.find("cs") != std::string_view::npos;
    const bool match = caseSensitive ? glob == wanted : AsciiEqualNoCase(glob, wanted);
    // Strictly greater, so among matching lines of equal weight the first one stands.
    if (match && weight > bestWeight && !type.empty()) {
      best.assign(type);
      bestWeight = weight;
    }
  }
  return best;
}

void SetClassRegistry(const std::map<std::string, std::string>* keys) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_registry = keys;
}

bool QueryClassValue(const std::string& key, std::string* value) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_registry) {
      auto it = g_registry->find(key);
      // A set registry answers alone: a key missing from it is not looked up on the desktop.
      if (it == g_registry->end()) return false;
      *value = it->second;
      return true;
    }
  }
  if (key.size() > 1 && key[0] == '.' && key.find('\\') == std::string::npos) {
    *value = DesktopMimeType(key);
    return !value->empty();
  }
  if (key.size() > kOpenCommand.size() && key.compare(key.size() - kOpenCommand.size(), kOpenCommand.size(), kOpenCommand) == 0) {
    // For "text/plain\shell\open\command" this leaves "text/plain".
    const std::string type = key.substr(0, key.size() - kOpenCommand.size());
    const std::string opener = ResolveProgram("xdg-open");
    if (opener.empty() || !DesktopHasDefault(type)) return false;
    *value = "\"" + opener + "\" \"%1\"";
    return true;
  }
  return false;
}

}  // namespace platform
