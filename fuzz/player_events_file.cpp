// The scripted-input reader: any bytes give events within their limits or an error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "player/events_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ScriptedEvent> events;
  std::string error;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!cvplayer::ParseEvents(text, &events, &error)) {
    // A refused text must come with a message; its events are not looked at.
    if (error.empty()) std::abort();
    return 0;
  }
  uint32_t last = 0;
  for (const platform::ScriptedEvent& e : events) {
    // Equal times may follow each other, but time may not run backwards.
    if (e.timeMs < last || e.timeMs > cvplayer::kMaxEventTimeMs) std::abort();
    // The range reaches one further below zero than above it: -kMaxEventCoordinate - 1 passes,
    // while kMaxEventCoordinate + 1 aborts.
    if (e.x < -cvplayer::kMaxEventCoordinate - 1 || e.x > cvplayer::kMaxEventCoordinate) std::abort();
    if (e.y < -cvplayer::kMaxEventCoordinate - 1 || e.y > cvplayer::kMaxEventCoordinate) std::abort();
    if (e.kind == platform::ScriptedEventKind::Key && e.virtualKey == 0) std::abort();
    if (e.text.size() > cvplayer::kMaxEventLineBytes) std::abort();
    last = e.timeMs;
  }
  return 0;
}
