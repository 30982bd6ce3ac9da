#include "platform/resources.h"

namespace platform {

namespace {
UiLanguage g_language = UiLanguage::English;
}

void SetUiLanguage(UiLanguage language) { g_language = language; }
UiLanguage GetUiLanguage() { return g_language; }

const char* ResourceText(unsigned id) { return nullptr; }

}  // namespace platform
