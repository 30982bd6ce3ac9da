/*
 * Copies UI texts out of the platform resources into owned strings and reads counted lists kept
 * under consecutive ids.
 */
#include "model/uistring.h"

#include <cstring>

#include "platform/resources.h"

std::string LoadUiStringOr(unsigned id, const char* fallback) {
  std::string s = LoadUiString(id);
  // An entry that exists but is empty also yields the fallback.
  return s.empty() ? fallback : s;
}

std::string LoadUiString(unsigned id) {
  const char* text = platform::ResourceText(id);
  if (!text) return {};
  return std::string(text, strnlen(text, 255));
}

std::optional<UiTextLIST> LoadStringList(unsigned id) {
  const char* countText = platform::ResourceText(id);
  if (!countText) return std::nullopt;
  int count = 0;
  // Stops at the first non-digit: "12a" gives 12, and no digits give an empty list. Five digits
  // cap the count at 99999.
  for (int i = 0; i < 5 && countText[i] >= '0' && countText[i] <= '9'; ++i) count = count * 10 + (countText[i] - '0');
  UiTextLIST list;
  for (int i = 0; i < count; ++i) {
    const char* text = platform::ResourceText(id + 1 + unsigned(i));
    if (!text) break;
    list.emplace_back(text);
  }
  return list;
}

int CountStringList(const UiTextLIST* list) { return list ? int(list->size()) : 0; }

int FindInStringList(const UiTextLIST* list, const std::string& text) {
  if (!list) return -1;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i] == text) return int(i);
  return -1;
}
