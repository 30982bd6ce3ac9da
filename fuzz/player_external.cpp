// Title texts that reach the program starter: command lines split by the Windows rules, registered
// commands spliced with a file, web addresses checked, and MIME glob lists read. Any bytes must be
// answered without a crash or a hang; nothing is started.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/associations.h"
#include "platform/process.h"
#include "player/external.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first NUL splits the input into two texts: a command and a file, or globs and an extension.
  const size_t cut = bytes.find('\0');
  const std::string first(bytes.substr(0, cut));
  const std::string second = cut == std::string_view::npos ? std::string() : std::string(bytes.substr(cut + 1));

  const auto argv = platform::SplitCommandLine(first);
  size_t total = 0;
  for (const std::string& a : argv) total += a.size();
  if (total > first.size() || argv.size() > first.size() + 1) std::abort();

  const auto spliced = SpliceRegisteredCommand(first, second);
  if (spliced.size() != 2 || spliced[1] != second || spliced[0].size() > first.size()) std::abort();

  if (IsAcceptedWebAddress(first) && (first.empty() || first[0] == '-')) std::abort();
  (void)platform::MimeTypeOfExtension(first, second);
  return 0;
}
