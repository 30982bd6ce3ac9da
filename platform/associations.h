#pragma once
// The class registry that titles read for file associations and the browser (the keys under
// HKEY_CLASSES_ROOT, read only), answered from the desktop's own associations: an extension's
// file type is its MIME type by the shared MIME database's globs, and a file type has an open
// command when the desktop has a default application for it; that command is the desktop's
// opener, xdg-open, with the file as its one argument.

#include <map>
#include <string>
#include <string_view>

namespace platform {

// The default value of a class key: ".txt" (an extension with its dot) gives its file type,
// "<type>\shell\open\command" the command registered for it. False when the key or its value
// does not exist ("\shell\play\command" never does here).
bool QueryClassValue(const std::string& key, std::string* value);

// Lets tests stand in a registry of their own (null restores the desktop's).
void SetClassRegistry(const std::map<std::string, std::string>* keys);

// The MIME type a globs2 text ("weight:type:glob[:flags]" lines) gives a file extension (with its
// dot), the glob of the highest weight winning; empty when none matches. Patterns are matched
// without regard to ASCII case unless marked case-sensitive.
std::string MimeTypeOfExtension(std::string_view globs2, std::string_view extension);

}  // namespace platform
