#pragma once
// The engine's scratch memory: one arena taken and given back in stack order. When the arena
// runs short the request gets the whole remainder (at least 32 KB) or a separate 32 KB heap
// block of its own, so two users never share a fallback.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kWorkArenaBytes = 131072;
constexpr uint32_t kWorkFallbackBytes = 32768;

// Process-wide status of the engine. error: 0, −1 file not opened, −2 bad driver format,
// −3 out of memory.
struct EngineSTATUS {
  uint32_t reserved = 0;
  uint8_t* cursor = nullptr;
  uint32_t bytesLeft = 0;
  int32_t error = 0;
  const char* message = nullptr;
};
extern EngineSTATUS g_engineStatus;

// Allocates the arena (131,072 bytes at start-up); 0 on failure.
int InitWorkArena(uint32_t size);
void FreeWorkArena();
// A block of at most *size bytes; *size becomes what was granted. Null with *size 0 only when
// even a fallback block cannot be allocated.
void* AllocWorkBuffer(uint32_t* size);
// Blocks are given back in the reverse order of allocation (asserted).
void ReleaseWorkBuffer(void* block);
// Number of blocks not yet given back (tests check it returns to 0).
int WorkBuffersInUse();
uint32_t WorkArenaBytesLeft();
