/*
 * Holds the process-wide back end pointer; asking while it is null installs a headless fallback,
 * built on first need.
 */
#include "platform/backends/backend.h"

#include "platform/backends/headless/backend_headless.h"

namespace platform {

namespace {
Backend* g_backend = nullptr;
}

Backend& CurrentBackend() {
  if (!g_backend) {
    static HeadlessBackend fallback;
    g_backend = &fallback;
  }
  return *g_backend;
}

void SetBackend(Backend* backend) { g_backend = backend; }

}  // namespace platform
