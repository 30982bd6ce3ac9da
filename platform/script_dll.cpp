/*
 * Turns a library and function name declared by a script into an address to call.
 * FindScriptProcedure drops any folder from the library name, then tries the functions defined
 * here, the permitted C and maths functions, and last a shared library in the program's folder;
 * the first group that knows the library name settles the answer, even when that is null. The
 * functions defined here cover message boxes, ticks, sounds and init tables, which are read from
 * disk again on each call. Shared state is the sound player pointer and the cache of loaded
 * handles.
 */
#include "platform/script_dll.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/asciicase.h"
#include "platform/files.h"
#include "platform/script_files.h"
#include "platform/win/win.h"

namespace platform {

namespace {

ScriptSoundPLAYER g_soundPlayer = nullptr;

// ---- The own library ----

// The window that a 32-bit handle from GetWindowHandle stands for: any window whose address has
// these low bits (handles are only ever compared and passed back).
HWND WindowOfHandle(uint32_t handle) { return handle ? GetActiveWindow() : nullptr; }

// The owner counts only as zero or not: any nonzero handle makes the active window the owner. Null
// texts become empty strings.
int OwnMessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) {
  return MessageBox(WindowOfHandle(owner), text ? text : "", caption ? caption : "", type);
}

uint32_t OwnGetTickCount() { return ::GetTickCount(); }

int OwnSndPlaySoundA(const char* file, uint32_t flags) {
  if (!file || !g_soundPlayer) return 0;
  // ResolveScriptPath also accepts a file that does not exist yet, so FindFile is asked again and
  // the player is called only with a file that was found.
  const std::string path = FindFile(ResolveScriptPath(file));
  return path.empty() ? 0 : g_soundPlayer(path.c_str(), flags);
}

// The second argument is ignored and only the low byte of the flags is passed on: 0x20001 reaches
// the player as 1.
int OwnPlaySoundA(const char* file, void*, uint32_t flags) { return OwnSndPlaySoundA(file, flags & 0xFF); }

// Init tables: "[section]" lines and "key=value" lines; names compare without regard to case.

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // The file is read in binary, so a CRLF line still ends in a carriage return. Without this
    // step the writer, which adds CRLF itself, would double it on each rewrite.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

// The init table a script names: a bare name lies in the Windows folder of the program.
std::string IniPath(const char* file) {
  if (!file || !*file) return {};
  std::string name = file;
  // "game.ini" is looked for in the Windows folder, while "sub\game.ini" has a separator and is
  // resolved against the current script folder.
  if (name.find_first_of("/\\:") == std::string::npos) return ResolveScriptPath(ScriptWindowsFolder() + "/" + name);
  return ResolveScriptPath(name);
}

// The first matching key wins. A section that appears twice is searched in both places, since each
// header line decides inSection afresh, and a header without a closing bracket ends the section
// before it. On false, *value is untouched, which lets OwnGetPrivateProfileStringA load its
// fallback there beforehand.
bool FindIniValue(const std::vector<std::string>& lines, const char* section, const char* key, std::string* value) {
  bool inSection = false;
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      inSection = close != std::string::npos && strcasecmp(Trim(line.substr(1, close - 1)).c_str(), section) == 0;
      continue;
    }
    if (!inSection) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (strcasecmp(Trim(line.substr(0, eq)).c_str(), key) == 0) {
      *value = Trim(line.substr(eq + 1));
      return true;
    }
  }
  return false;
}

uint32_t OwnGetPrivateProfileStringA(const char* section, const char* key, const char* fallback, char* out,
                                     uint32_t size, const char* file) {
  if (!out || size == 0) return 0;
  std::string value = fallback ? fallback : "";
  if (section && key) FindIniValue(ReadLines(IniPath(file)), section, key, &value);
  // One byte is kept for the terminator, which the returned length leaves out: "hello" with size 4
  // stores "hel" and returns 3.
  const size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return uint32_t(n);
}

uint32_t OwnGetPrivateProfileIntA(const char* section, const char* key, int32_t fallback, const char* file) {
  std::string value;
  if (!section || !key || !FindIniValue(ReadLines(IniPath(file)), section, key, &value)) return uint32_t(fallback);
  // A key that is present but has no leading digits gives 0, not the fallback; "12abc" gives 12.
  // Negative numbers travel as their unsigned bit pattern.
  return uint32_t(std::strtol(value.c_str(), nullptr, 10));
}

int OwnWritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
  const std::string path = IniPath(file);
  if (path.empty() || !section) return 0;
  // A file that does not exist reads as no lines, and the write at the end then creates it.
  std::vector<std::string> lines = ReadLines(path);
  // Find the section; replace, add or (with no value) remove the key.
  size_t sectionAt = std::string::npos, end = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] != '[') continue;
    if (sectionAt != std::string::npos) {
      // end is the index of the next header, or the line count for the last section, so the
      // section is the half-open range [sectionAt, end). With the lines "[a]", "x=1", "[b]",
      // section "a" has sectionAt 0 and end 2, and a new key goes in at 2, just before "[b]".
      end = i;
      break;
    }
    const size_t close = line.find(']');
    if (close != std::string::npos && strcasecmp(Trim(line.substr(1, close - 1)).c_str(), section) == 0) sectionAt = i;
  }
  if (sectionAt == std::string::npos) {
    // Removing a section that is not there counts as success and leaves the file alone.
    if (!key) return 1;
    lines.push_back("[" + std::string(section) + "]");
    sectionAt = lines.size() - 1;
    end = lines.size();
  }
  // A null key removes the whole section, header included. With a key, a null value removes that
  // entry, while an empty string keeps it as "key=".
  if (!key) {
    lines.erase(lines.begin() + std::ptrdiff_t(sectionAt), lines.begin() + std::ptrdiff_t(end));
  } else {
    size_t found = std::string::npos;
    for (size_t i = sectionAt + 1; i < end; ++i) {
      const size_t eq = lines[i].find('=');
      if (eq != std::string::npos && strcasecmp(Trim(lines[i].substr(0, eq)).c_str(), key) == 0) found = i;
    }
    const std::string entry = std::string(key) + "=" + (value ? value : "");
    if (found != std::string::npos && !value)
      lines.erase(lines.begin() + std::ptrdiff_t(found));
    else if (found != std::string::npos)
      lines[found] = entry;
    else if (value)
      lines.insert(lines.begin() + std::ptrdiff_t(end), entry);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  return out ? 1 : 0;
}

struct OwnPROC {
  const char* library;
  const char* name;
  void* address;
};

// The casts drop the signatures, so whoever calls an address must pass exactly the arguments of
// the function behind it. These rows also define which libraries IsOwnLibrary recognises: taking
// out the last row of a library would send its name on to the program's dll folder.
const OwnPROC kOwnProcs[] = {
    {"user32.dll", "MessageBoxA", reinterpret_cast<void*>(&OwnMessageBoxA)},
    {"kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&OwnGetTickCount)},
    {"winmm.dll", "timeGetTime", reinterpret_cast<void*>(&OwnGetTickCount)},
    {"winmm.dll", "sndPlaySoundA", reinterpret_cast<void*>(&OwnSndPlaySoundA)},
    {"winmm.dll", "PlaySoundA", reinterpret_cast<void*>(&OwnPlaySoundA)},
    {"kernel32.dll", "GetPrivateProfileStringA", reinterpret_cast<void*>(&OwnGetPrivateProfileStringA)},
    {"kernel32.dll", "GetPrivateProfileIntA", reinterpret_cast<void*>(&OwnGetPrivateProfileIntA)},
    {"kernel32.dll", "WritePrivateProfileStringA", reinterpret_cast<void*>(&OwnWritePrivateProfileStringA)},
};

// Names that stand for libraries of this machine, by their sonames. Only functions of strings
// and numbers that write nowhere are taken from them: a title must not reach files, processes or
// memory it does not own through them.
struct MappedLIB {
  const char* library;
  // Tried in order. Both slots must be filled, because each is made into a std::string for Load
  // and a null pointer cannot be.
  const char* sonames[2];
};
const char* const kMappedProcs[] = {
    "strlen", "strcmp", "strncmp", "strchr", "strrchr", "strstr", "strspn", "strcspn", "atoi", "atol", "atof",
    "abs", "labs", "toupper", "tolower", "isalpha", "isdigit", "isspace", "isalnum", "isupper", "islower",
    "pow", "sqrt", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "sinh", "cosh", "tanh", "exp",
    "log", "log10", "floor", "ceil", "fabs", "fmod", "hypot", "rand",
};

bool IsMappedProc(const std::string& name) {
  // The comparison is exact, so a name in another letter case is refused. A function left out of
  // the list cannot be reached through a mapped library.
  for (const char* p : kMappedProcs)
    if (name == p) return true;
  return false;
}
const MappedLIB kMappedLibs[] = {
    {"msvcrt.dll", {"libc.so.6", "libm.so.6"}},
    {"crtdll.dll", {"libc.so.6", "libm.so.6"}},
};

std::string BaseName(const std::string& library) {
  const size_t slash = library.find_last_of("/\\:");
  return slash == std::string::npos ? library : library.substr(slash + 1);
}

bool IsOwnLibrary(const std::string& base) {
  for (const OwnPROC& p : kOwnProcs)
    if (strcasecmp(p.library, base.c_str()) == 0) return true;
  return false;
}

void* FindOwn(const std::string& base, const std::string& name) {
  for (const OwnPROC& p : kOwnProcs)
    if (strcasecmp(p.library, base.c_str()) == 0 && name == p.name) return p.address;
  return nullptr;
}

// Loaded libraries by path or soname (null when loading failed), for the program's lifetime.
void* Load(const std::string& what) {
  static std::mutex lock;
  static std::map<std::string, void*> loaded;
  // Held across dlopen too, so two threads asking for the same library cannot both load it.
  // Failures are stored as null and not retried: a library added after a failed attempt is found
  // only after a restart.
  const std::lock_guard<std::mutex> guard(lock);
  auto it = loaded.find(what);
  if (it != loaded.end()) return it->second;
  // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
  // later call; RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded afterwards.
  void* handle = dlopen(what.c_str(), RTLD_NOW | RTLD_LOCAL);
  loaded[what] = handle;
  return handle;
}

void* Lookup(void* handle, const std::string& name) {
  if (!handle) return nullptr;
  if (void* p = dlsym(handle, name.c_str())) return p;
  return dlsym(handle, (name + "A").c_str());
}

}  // namespace

void SetScriptSoundPlayer(ScriptSoundPLAYER player) { g_soundPlayer = player; }

std::string ScriptLibraryPath(const std::string& library) {
  std::string base = BaseName(library);
  if (base.empty() || IsOwnLibrary(base)) return {};
  for (const MappedLIB& m : kMappedLibs)
    if (strcasecmp(m.library, base.c_str()) == 0) return {};
  const size_t dot = base.rfind('.');
  // Only a final ".dll" is dropped, in any letter case: "C:\X\Foo.DLL" becomes "Foo", while
  // "foo.drv" stays whole and maps to "foo.drv.so".
  if (dot != std::string::npos && strcasecmp(base.c_str() + dot, ".dll") == 0) base.resize(dot);
  // ".dll" is reduced to nothing and "..dll" to a single dot; neither names a library.
  if (base.empty() || base == "." || base == "..") return {};
  // Matched without regard to case, like every other file a title names.
  return FindFile(ProgramFolder() + "/dll/" + base + ".so");
}

void* FindScriptProcedure(const std::string& library, const std::string& name) {
  if (name.empty()) return nullptr;
  const std::string base = BaseName(library);
  // An own library never falls through to the later groups: a function missing from kOwnProcs
  // gives null even if a file of that name lies in the dll folder.
  if (IsOwnLibrary(base)) {
    if (void* p = FindOwn(base, name)) return p;
    return FindOwn(base, name + "A");
  }
  for (const MappedLIB& m : kMappedLibs) {
    if (strcasecmp(m.library, base.c_str()) != 0) continue;
    if (!IsMappedProc(name)) return nullptr;
    // The first soname that has the function wins: strlen comes from libc.so.6, while sqrt is
    // found in libm.so.6.
    for (const char* soname : m.sonames)
      if (void* p = Lookup(Load(soname), name)) return p;
    return nullptr;
  }
  const std::string path = ScriptLibraryPath(library);
  // A full path: the loader searches no folder for it.
  if (path.empty() || path[0] != '/') return nullptr;
  return Lookup(Load(path), name);
}

}  // namespace platform
