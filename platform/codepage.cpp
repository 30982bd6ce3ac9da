#include "platform/codepage.h"

#include <unicode/ucnv.h>

#include <atomic>
#include <cstdint>

namespace platform {

namespace {

std::atomic<unsigned> g_codePage{kDefaultCodePage};

constexpr char kReplacement[] = "\xEF\xBF\xBD";

std::string AsciiOnly(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) out += char(c);
    else out += kReplacement;
  }
  return out;
}

}  // namespace

void SetTextCodePage(unsigned codePage) { g_codePage.store(codePage); }
unsigned TextCodePage() { return g_codePage.load(); }

std::string CodePageToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, TextCodePage()); }

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
  if (bytes.empty()) return std::string();
  // 65001 is UTF-8 itself: the text is only checked.
  std::string name = codePage == 65001 ? "utf-8" : "windows-" + std::to_string(codePage);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* from = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || !from) return AsciiOnly(bytes);
  status = U_ZERO_ERROR;
  UConverter* to = ucnv_open("utf-8", &status);
  if (U_FAILURE(status) || !to) {
    ucnv_close(from);
    return AsciiOnly(bytes);
  }
  // One code-page byte never gives more than 3 UTF-8 bytes (a BMP character or U+FFFD); 64-bit
  // arithmetic, so long texts cannot wrap the size.
  uint64_t capacity = uint64_t(bytes.size()) * 3 + 4;
  std::string out(size_t(capacity), '\0');
  char* target = out.data();
  const char* source = bytes.data();
  status = U_ZERO_ERROR;
  ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr, nullptr,
                 nullptr, nullptr, true, true, &status);
  ucnv_close(from);
  ucnv_close(to);
  if (U_FAILURE(status)) return AsciiOnly(bytes);
  out.resize(size_t(target - out.data()));
  return out;
}

}  // namespace platform
