// Title texts on their way to the display: code-page bytes to UTF-8 and back, menu texts parted
// into label and shortcut, and filter lists. Any bytes give bounded, valid results.
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/codepage.h"
#include "platform/win/filechooser.h"
#include "platform/win/menulayout.h"

namespace {

bool ValidUtf8(const std::string& s) {
  int32_t i = 0, n = int32_t(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (unsigned codePage : {936u, 950u, 1252u, 65001u, 1u}) {
    std::string utf8 = platform::CodePageToUtf8(bytes, codePage);
    if (utf8.size() > size * 3 + 4 || !ValidUtf8(utf8)) std::abort();
    std::string back = platform::Utf8ToCodePage(utf8, codePage);
    if (back.size() > utf8.size() * 3 + 4) std::abort();
  }
  std::string typed(bytes);
  while (!typed.empty()) {
    size_t before = typed.size();
    platform::EraseLastUtf8Character(&typed);
    if (typed.size() >= before) std::abort();
  }
  std::string label, shortcut;
  platform::SplitMenuText(bytes, &label, &shortcut);
  if (label.size() + shortcut.size() > size) std::abort();
  // A filter list that may lack its ending: read within the buffer only.
  auto patterns = platform::FilterPatterns(size ? bytes.data() : nullptr, size ? data[0] : 0, size);
  if (patterns.empty()) std::abort();
  return 0;
}
