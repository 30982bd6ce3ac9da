#pragma once
// The Windows-path layer: every file a title names goes through here.

#include <cstdint>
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
// that nothing hangs. nullptr when it cannot be opened; then *reason, when given, says why (the
// system's text, or "is a directory", "is not a regular file").
FILE* OpenForRead(const std::string& nativePath, std::string* reason = nullptr);

// Whether a file can be written at the path: an existing one is opened for writing and left as it
// is, a new one is made and removed again. False with the reason (the system's text, or "is a
// directory") otherwise. Output files named on a command line are checked this way before a long
// run rather than after it.
bool CheckWritableFile(const std::string& nativePath, std::string* reason);
// Whether the folder exists, or can be made, and files can be made in it; false with the reason.
bool CheckWritableFolder(const std::string& nativePath, std::string* reason);

// The first regular file, in name order, that the path names; its last component may hold the
// wildcards * and ? (matched without regard to ASCII case). Hidden files (names beginning with
// a dot) match only a pattern that begins with a dot. Empty when none matches.
std::string FindFirstMatch(const std::string& windowsPath);

// Whether a regular, not hidden file matches the path (wildcards allowed, as above).
bool FileExists(const std::string& windowsPath);

// The size in bytes of the first matching regular file; 0 when none matches.
int64_t FileLength(const std::string& windowsPath);

// Whether a name matches a pattern of * and ?, without regard to ASCII case; "*.*" matches
// every name, as on Windows.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

}  // namespace platform
