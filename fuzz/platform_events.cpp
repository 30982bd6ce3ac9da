// The scripted-input reader: any bytes give events within their limits or an error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ScriptedEvent> events;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!platform::ParseEvents(text, &events, &error)) {
    // A refusal must explain itself: failing with an empty error string aborts.
    if (error.empty()) std::abort();
    return 0;
  }
  uint32_t last = 0;
  for (const platform::ScriptedEvent& e : events) {
    // Times may repeat but not go back: 5, 5, 9 passes, while 5, 4 aborts.
    if (e.timeMs < last || e.timeMs > platform::kMaxEventTimeMs) std::abort();
    // The range reaches one further below zero than above it: with a limit of 100, -101 would pass
    // and 101 would abort. The y check does the same.
    if (e.x < -platform::kMaxEventCoordinate - 1 || e.x > platform::kMaxEventCoordinate) std::abort();
    if (e.y < -platform::kMaxEventCoordinate - 1 || e.y > platform::kMaxEventCoordinate) std::abort();
    if (e.kind == platform::ScriptedEventKind::Key && e.virtualKey == 0) std::abort();
    if (e.text.size() > platform::kMaxEventLineBytes) std::abort();
    last = e.timeMs;
  }
  return 0;
}
