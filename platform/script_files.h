#pragma once
// The files and folders that scripts name: Windows paths (drive letters, backslashes, any
// letter case, 8.3 names) resolved on this machine, the scripts' own current folder, the
// folders that stand for the Windows and system folders, and plain file access. Nothing here
// hands a name to a shell.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The scripts' current folder (a native path); the process's working folder at first. Scripts
// change it with ChDir without changing the process's.
std::string ScriptCurrentFolder();
// False (nothing changed) when the path names no folder.
bool SetScriptCurrentFolder(const std::string& windowsPath);

// The native path a script's path names: relative paths start in the scripts' current folder;
// each component is matched without regard to letter case and by its 8.3 name. A last component
// that does not exist is kept as written (for a file to be made). Empty when a folder on the way
// does not exist or the path is not usable.
std::string ResolveScriptPath(const std::string& windowsPath);

// A native path as scripts see it: drive "C:", backslashes, upper case.
std::string ToScriptPath(const std::string& nativePath);

// The program's folder (native, no trailing slash) and the folders of its own that stand for
// the Windows folder ("windows") and the system folder ("windows/system") below it.
std::string ProgramFolder();
std::string ScriptWindowsFolder();
std::string ScriptSystemFolder();

// Names in the folder of `windowsPattern` matching its last component (* and ?, any case),
// in name order, files and folders alike, without "." and "..".
std::vector<std::string> ListScriptMatches(const std::string& windowsPattern);

// Attributes as scripts read them (1 read-only, 2 hidden, 16 folder, 32 archive); 0 when the
// path names nothing.
int32_t ScriptFileAttributes(const std::string& windowsPath);

// A regular file opened for reading, or reading and writing (made when missing); -1 on failure.
int OpenScriptFile(const std::string& nativePath, bool write);
int64_t ScriptFileSize(int fd);
bool ReadScriptFile(int fd, int64_t offset, void* to, size_t count);
bool WriteScriptFile(int fd, int64_t offset, const void* from, size_t count);
bool ResizeScriptFile(int fd, int64_t size);
void CloseScriptFile(int fd);

}  // namespace platform
