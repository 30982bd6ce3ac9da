/*
 * Feeds a text table to the caller's callbacks line by line, cutting up each line in one local
 * buffer, so the name, key and value pointers hold only during the call. The key callback in force
 * is all that carries over from line to line.
 */
#include "media/inittable.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/files.h"
#include "text/dbcs.h"

namespace {
constexpr size_t kLineBuffer = 1024;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

char* SkipTableBlanks(char* text) {
  for (;;) {
    if (*text == ' ' || *text == '\t') {
      ++text;
    } else if (uint8_t(text[0]) == 0x90 && uint8_t(text[1]) == 0x21) {
      text += 2;
    } else {
      return text;
    }
  }
}

void TrimLineEnd(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
    text[--n] = 0;
}

void ReadInitTable(const std::string& path, InitSectionPROC section, InitKeyPROC key, void* user) {
  std::unique_ptr<FILE, FileCloser> file(platform::OpenForRead(path));
  if (!file) return;
  char buffer[kLineBuffer];
  while (std::fgets(buffer, sizeof buffer, file.get())) {
    char* line = SkipTableBlanks(buffer);
    TrimLineEnd(line);
    if (*line == 0) continue;
    if (*line == '[') {
      // Without a section callback headers are passed over and the first key callback goes on
      // serving.
      if (!section) continue;
      char* close = StrChrDBCS(line + 1, ']');
      if (!close) continue;
      *close = 0;
      char* name = SkipTableBlanks(line + 1);
      TrimLineEnd(name);
      key = section(user, name);
      continue;
    }
    if (!key || *line == ';') continue;
    const char* value = nullptr;
    // "Width = 20" gives the key "Width" and the value "20"; "Width=" gives an empty value, not a
    // null one.
    if (char* eq = StrChrDBCS(line, '=')) {
      *eq = 0;
      char* v = SkipTableBlanks(eq + 1);
      TrimLineEnd(v);
      value = v;
      TrimLineEnd(line);
    }
    if (key(user, line, value) == 0) break;
  }
}
