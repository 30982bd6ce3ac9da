#pragma once
// The resource bundle: the user-interface texts, string lists, bitmaps and cursors that the
// program loads by id, built into the program in English and Chinese.

#include <string>

namespace platform {

enum class UiLanguage { English, Chinese };

void SetUiLanguage(UiLanguage language);
UiLanguage GetUiLanguage();

// The text of resource string `id` in the current language, or nullptr when there is none.
// Chinese texts are GBK bytes, as the program's own code page.
const char* ResourceText(unsigned id);

}  // namespace platform
