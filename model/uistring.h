#pragma once
// Texts of the user interface by resource id. Results are owned strings (no rotating buffers).

#include <optional>
#include <string>
#include <vector>

// The text of `id` (at most 255 bytes), empty when the id is missing.
std::string LoadUiString(unsigned id);
// The text of `id`, or `fallback` when the id is missing.
std::string LoadUiStringOr(unsigned id, const char* fallback);

using UiTextLIST = std::vector<std::string>;

// The entry of `id` holds a decimal count (at most 5 characters read); the list holds the texts
// of id + 1 ... id + count, ending before the first missing one. None when the count entry is
// missing.
std::optional<UiTextLIST> LoadStringList(unsigned id);
int CountStringList(const UiTextLIST* list);
// Index of the first text equal to `text` (case-sensitive), -1 when absent.
int FindInStringList(const UiTextLIST* list, const std::string& text);
