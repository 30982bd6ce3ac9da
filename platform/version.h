#pragma once

namespace platform {
// The program's version text, as --version prints it.
const char* VersionText();
}  // namespace platform
