#pragma once
// The common file dialogs and the text prompt. Answers come from the scripted input ("open
// <path>", "type <text>", "answer ok|cancel") when it holds one, else from the user (SDL) or as
// a cancel (headless); in headless runs what was asked and answered goes to stderr.

#include <string>
#include <vector>

#include "platform/win/wintypes.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;

struct OPENFILENAME {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of texts, each ended by a zero byte, the list by a second one
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // in: the initial name; out: the chosen path
  DWORD nMaxFile;   // bytes of lpstrFile
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;  // added to a chosen name without an extension, without its dot
};

// FALSE when cancelled or when the chosen path does not fit lpstrFile.
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

namespace platform {

// A prompt of one or more text rows (the script's INPUT): *answers gets one text per row,
// starting from the defaults. False when cancelled.
bool PromptTexts(HWND owner, const std::string& caption, const std::vector<std::string>& prompts,
                 const std::vector<std::string>& defaults, std::vector<std::string>* answers);

}  // namespace platform
