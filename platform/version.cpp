/*
 * Supplies the fixed version string, which lives as long as the program.
 */
#include "platform/version.h"

namespace platform {
const char* VersionText() { return "cvplayer 0.1.0"; }
}  // namespace platform
