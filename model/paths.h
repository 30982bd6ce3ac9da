#pragma once
// Path joining with the program's folders, extensions and file tests. Paths are Windows-style
// ("\" separators, optional drive letter); results are owned strings cut to 255 bytes.

#include <cstdint>
#include <string>

constexpr size_t kMaxPathText = 255;

// Appends "\" unless the path already ends with one, then the name.
void AppendPathName(std::string& path, const std::string& name);
// folder + "\" (unless it already ends with one) + name.
std::string JoinPath(const std::string& folder, const std::string& name);

// The program folders, set at start-up.
void SetProgramDir(const std::string& folder);
const std::string& GetProgramDir();
std::string GetProgramDirPath(const std::string& name);
std::string GetDriverDirPath(const std::string& name);
std::string GetFontDirPath(const std::string& name);

// The path with its extension (from the last dot of its last component) replaced by
// `extension` (with its dot).
std::string ChangeExtension(const std::string& path, const std::string& extension);
// The extension of the last path component, dot included; empty when it has no dot after its
// first character.
std::string GetExtension(const std::string& path);
// Drive and folder of a path, with a trailing backslash ("" when it has neither).
std::string GetFolderOf(const std::string& path);

// A regular, visible file matching the path (letter case of the path is not significant).
bool FileExists(const std::string& path);
uint64_t GetFileLength(const std::string& path);

// Platform identifier of the version record: 0 Win32s, 1 Windows 95 family, 2 NT family.
void SetPlatformId(int id);
bool IsPlatformWin32s();
bool IsPlatformWin9x();
bool IsPlatformWinNT();
