#pragma once
// The Windows-path layer: every file a title names goes through here.

#include <cstdio>
#include <string>

namespace platform {

// Turns a path as a title names it (backslashes, a drive letter, any letter case) into the path
// of an existing regular file or folder on this machine, matching each component without regard
// to ASCII case when the exact name does not exist. Empty when nothing matches.
std::string FindFile(const std::string& windowsPath);

// The same path with backslashes turned into slashes and the drive letter dropped, whether it
// exists or not (for files to be created).
std::string ToNativePath(const std::string& windowsPath);

// Opens an existing regular file for reading ("rb"); FIFOs, devices and folders are refused so
// that nothing hangs. nullptr when it cannot be opened.
FILE* OpenForRead(const std::string& nativePath);

}  // namespace platform
