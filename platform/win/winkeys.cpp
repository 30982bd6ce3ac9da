/*
 * Translates a key name in either letter case to its virtual key code, or 0 when unknown: letters
 * and digits are their own codes, F1 to F12 are computed, the rest come from a table.
 */
#include "platform/win/winkeys.h"

#include <string_view>

namespace platform {

namespace {

struct KeyName {
  std::string_view name;
  UINT vk;
};

constexpr KeyName kKeyNames[] = {
    {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"SPACE", VK_SPACE}, {"TAB", VK_TAB},
    {"BACK", VK_BACK},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT}, {"UP", VK_UP},
    {"DOWN", VK_DOWN},     {"HOME", VK_HOME},     {"END", VK_END},     {"PRIOR", VK_PRIOR},
    {"NEXT", VK_NEXT},
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

UINT VirtualKeyFromName(const char* name, size_t length) {
  // The limit of 8 is the size of the buffer below; raise both together.
  if (!name || length == 0 || length > 8) return 0;
  char up[8];
  for (size_t i = 0; i < length; ++i) up[i] = Upper(name[i]);
  std::string_view s(up, length);
  if (length == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9'))) return UINT(s[0]);
  if (s[0] == 'F' && length >= 2 && length <= 3) {
    int n = 0;
    for (size_t i = 1; i < length; ++i) {
      if (s[i] < '0' || s[i] > '9') return 0;
      n = n * 10 + (s[i] - '0');
    }
    // No leading zero: F01 is refused, while F5 gives VK_F1 + 4.
    if (s[1] == '0') return 0;
    return (n >= 1 && n <= 12) ? VK_F1 + UINT(n - 1) : 0;
  }
  for (const KeyName& k : kKeyNames)
    if (k.name == s) return k.vk;
  return 0;
}

}  // namespace platform
