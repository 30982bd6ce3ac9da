#pragma once
// Built-in native drivers: they stand in for driver module files, whose 32-bit x86 code is
// never run here. A host registers its native drivers by kind tag and module file name, and
// opens a driver through OpenDriver, which hands back the descriptor the host defines (its
// table of entry points and host services).

#include <cstdint>
#include <string>

struct NativeDRIVER {
  uint32_t kind;          // kind tag of the module it stands for
  const char* fileName;   // module file name ("JPEG.IDR"); matched without regard to case
  void* descriptor;       // the host's descriptor record
};

// Adds (or replaces) the driver for (kind, file name).
void RegisterNativeDriver(const NativeDRIVER& driver);
void UnregisterNativeDriver(uint32_t kind, const char* fileName);
// The registered driver for the kind and the file name of the path (its last component), or
// null.
const NativeDRIVER* FindNativeDriver(uint32_t kind, const std::string& path);

// Opens the driver a host asks for by module path: the native driver registered for it, else
// null with the engine status set: -1 "Unable to open file %s!" when no such file exists, -2
// "Illegal device driver format!" for a file that is no module of the kind or that is one
// (its foreign code cannot run here).
void* OpenDriver(const std::string& path, uint32_t kind);
