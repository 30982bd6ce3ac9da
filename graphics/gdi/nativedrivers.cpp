/*
 * Keeps a process-wide list of built-in drivers and resolves a module path to one of them by kind
 * and file name. A host registers its records first; OpenDriver then returns the matching
 * descriptor, and examines the file itself only to report why nothing could be opened.
 */
#include "graphics/gdi/nativedrivers.h"

#include <cstdlib>
#include <strings.h>
#include <vector>

#include "graphics/gdi/drivermodule.h"
#include "graphics/core/workarena.h"

namespace {

std::vector<NativeDRIVER>& Registry() {
  // Built on first use, so registration also works from static initialisers in other source files.
  static std::vector<NativeDRIVER> drivers;
  return drivers;
}

std::string BaseName(const std::string& path) {
  // Accepts both separators; a path that ends in one gives an empty name.
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// The record is copied but its fileName and descriptor pointers are not followed, so both must
// outlive the registration.
void RegisterNativeDriver(const NativeDRIVER& driver) {
  for (NativeDRIVER& d : Registry())
    if (d.kind == driver.kind && strcasecmp(d.fileName, driver.fileName) == 0) {
      d = driver;
      return;
    }
  Registry().push_back(driver);
}

void UnregisterNativeDriver(uint32_t kind, const char* fileName) {
  auto& r = Registry();
  for (auto it = r.begin(); it != r.end(); ++it)
    if (it->kind == kind && strcasecmp(it->fileName, fileName) == 0) {
      // Erasing, like adding, can move the records, so pointers from FindNativeDriver must not be
      // kept across either.
      r.erase(it);
      return;
    }
}

const NativeDRIVER* FindNativeDriver(uint32_t kind, const std::string& path) {
  std::string name = BaseName(path);
  for (const NativeDRIVER& d : Registry())
    if (d.kind == kind && strcasecmp(d.fileName, name.c_str()) == 0) return &d;
  return nullptr;
}

void* OpenDriver(const std::string& path, uint32_t kind) {
  // A registered driver wins before the disk is consulted, so its module file need not exist.
  if (const NativeDRIVER* d = FindNativeDriver(kind, path)) return d->descriptor;
  uint8_t prefix[kDriverPrefixBytes];
  uint8_t* block = LoadDriverModule(path.c_str(), kind, kDriverPrefixBytes, 0, prefix);
  // The engine status stays as LoadDriverModule left it.
  if (!block) return nullptr;
  // A well-formed module of the original product: its code is not ours to run.
  std::free(block);
  g_engineStatus.error = kDriverBadFormat;
  g_engineStatus.message = "Illegal device driver format!";
  return nullptr;
}
