#pragma once
// Reader of text tables in sections of key=value lines, in the manner of an INI file. It knows
// no keys itself: every section name, key and value goes to the caller's callbacks.

#include <string>

// Called with a key and its value (nullptr for a line without '='); 0 stops reading at once.
using InitKeyPROC = int (*)(void* user, const char* key, const char* value);
// Called for every section header; the key callback it returns serves the lines that follow,
// until the next header. nullptr hides the section's lines.
using InitSectionPROC = InitKeyPROC (*)(void* user, const char* section);

// Reads the whole table. `key` serves the lines before the first header. A table that cannot
// be opened is skipped without a call.
void ReadInitTable(const std::string& path, InitSectionPROC section, InitKeyPROC key, void* user);

// First character that is not a space, a tab or the byte pair 0x90 0x21 (skipped as a unit).
char* SkipTableBlanks(char* text);
// Removes trailing spaces, tabs, CR and LF in place.
void TrimLineEnd(char* text);
