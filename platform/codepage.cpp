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

std::string ConverterName(unsigned codePage) {
  // 65001 is UTF-8 itself: the text is only checked.
  return codePage == 65001 ? "utf-8" : "windows-" + std::to_string(codePage);
}

// Converts between two converters; false when either cannot be opened or the conversion fails.
bool Convert(const std::string& fromName, const std::string& toName, std::string_view in, std::string* out) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* from = ucnv_open(fromName.c_str(), &status);
  if (U_FAILURE(status) || !from) return false;
  status = U_ZERO_ERROR;
  UConverter* to = ucnv_open(toName.c_str(), &status);
  if (U_FAILURE(status) || !to) {
    ucnv_close(from);
    return false;
  }
  status = U_ZERO_ERROR;
  ucnv_setSubstChars(to, "?", 1, &status);
  // One input byte never gives more than 3 bytes either way (a BMP character, U+FFFD or '?');
  // 64-bit arithmetic, so long texts cannot wrap the size.
  uint64_t capacity = uint64_t(in.size()) * 3 + 4;
  out->assign(size_t(capacity), '\0');
  char* target = out->data();
  const char* source = in.data();
  status = U_ZERO_ERROR;
  ucnv_convertEx(to, from, &target, out->data() + out->size(), &source, in.data() + in.size(), nullptr, nullptr,
                 nullptr, nullptr, true, true, &status);
  ucnv_close(from);
  ucnv_close(to);
  if (U_FAILURE(status)) return false;
  out->resize(size_t(target - out->data()));
  return true;
}

}  // namespace

void SetTextCodePage(unsigned codePage) { g_codePage.store(codePage); }
unsigned TextCodePage() { return g_codePage.load(); }

std::string CodePageToUtf8(std::string_view bytes) { return CodePageToUtf8(bytes, TextCodePage()); }

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage) {
  std::string out;
  if (bytes.empty()) return out;
  if (!Convert(ConverterName(codePage), "utf-8", bytes, &out)) return AsciiOnly(bytes);
  return out;
}

std::string Utf8ToCodePage(std::string_view utf8) { return Utf8ToCodePage(utf8, TextCodePage()); }

std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage) {
  std::string out;
  if (utf8.empty()) return out;
  if (!Convert("utf-8", ConverterName(codePage), utf8, &out)) {
    out.clear();
    for (unsigned char c : utf8)
      if (c < 0x80) out += char(c);
      else if (c >= 0xC0) out += '?';
  }
  return out;
}

void EraseLastUtf8Character(std::string* utf8) {
  while (!utf8->empty()) {
    unsigned char c = static_cast<unsigned char>(utf8->back());
    utf8->pop_back();
    if ((c & 0xC0) != 0x80) return;  // not a continuation byte: the character's first byte
  }
}

}  // namespace platform
