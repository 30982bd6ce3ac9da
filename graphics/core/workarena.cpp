/*
 * Hands out scratch blocks from one arena, created on first use, and takes them back in stack
 * order. The list of live blocks runs parallel to the arena cursor: a grant pushes an entry, and a
 * release pops it and either moves the cursor back or frees the heap block. Cursor and remaining
 * byte count sit in g_engineStatus and must change together. The arena may be set up or freed only
 * while no block is live, which both functions assert.
 */
#include "graphics/core/workarena.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

EngineSTATUS g_engineStatus;

namespace {

struct WorkBlock {
  void* block;
  bool inArena;
};

// Deep enough for every nesting in the engine (fill under clip paths under a stroke).
constexpr int kMaxBlocks = 64;
WorkBlock g_blocks[kMaxBlocks];
int g_blockCount = 0;
uint8_t* g_arena = nullptr;
uint32_t g_arenaSize = 0;

void* NewFallback() { return std::malloc(kWorkFallbackBytes); }

}  // namespace

int InitWorkArena(uint32_t size) {
  assert(g_blockCount == 0);
  std::free(g_arena);
  // A zero size still asks for one byte, so a null result can only mean failure.
  g_arena = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!g_arena) {
    g_arenaSize = 0;
    g_engineStatus.cursor = nullptr;
    g_engineStatus.bytesLeft = 0;
    return 0;
  }
  g_arenaSize = size;
  g_engineStatus.cursor = g_arena;
  g_engineStatus.bytesLeft = size;
  return 1;
}

void FreeWorkArena() {
  assert(g_blockCount == 0);
  std::free(g_arena);
  g_arena = nullptr;
  g_arenaSize = 0;
  g_engineStatus.cursor = nullptr;
  g_engineStatus.bytesLeft = 0;
}

void* AllocWorkBuffer(uint32_t* size) {
  if (!g_arena) InitWorkArena(kWorkArenaBytes);
  assert(g_blockCount < kMaxBlocks);
  if (g_blockCount >= kMaxBlocks) {
    *size = 0;
    return nullptr;
  }
  uint32_t want = *size;
  EngineSTATUS& st = g_engineStatus;
  // The grant can differ from the request either way: with 40000 bytes left a request for 50000
  // gets 40000, while with 40 left a request for 100 gets a whole 32768-byte heap block.
  if (want > st.bytesLeft) {
    if (st.bytesLeft >= kWorkFallbackBytes) {
      want = st.bytesLeft;
    } else {
      void* heap = NewFallback();
      if (!heap) {
        *size = 0;
        return nullptr;
      }
      *size = kWorkFallbackBytes;
      g_blocks[g_blockCount++] = {heap, false};
      return heap;
    }
  }
  uint8_t* block = st.cursor;
  // The cursor stays 8-byte aligned for the next block.
  const uint32_t take = std::min<uint32_t>((want + 7u) & ~7u, st.bytesLeft);
  st.cursor += take;
  st.bytesLeft -= take;
  if (st.bytesLeft > 0) *st.cursor = 0;
  *size = want;
  g_blocks[g_blockCount++] = {block, true};
  return block;
}

void ReleaseWorkBuffer(void* block) {
  if (!block) return;
  assert(g_blockCount > 0 && g_blocks[g_blockCount - 1].block == block &&
         "work buffers released out of order");
  // Out of order in a release build: give back everything taken after it too, as the arena
  // cursor would.
  int i = g_blockCount - 1;
  while (i >= 0 && g_blocks[i].block != block) --i;
  if (i < 0) return;
  // Newest first, so the cursor steps back over one block at a time, padding included: a 10-byte
  // request that took 16 bytes returns 16.
  for (int j = g_blockCount - 1; j >= i; --j) {
    WorkBlock& b = g_blocks[j];
    if (b.inArena) {
      uint8_t* p = static_cast<uint8_t*>(b.block);
      g_engineStatus.bytesLeft += uint32_t(g_engineStatus.cursor - p);
      g_engineStatus.cursor = p;
      if (g_engineStatus.bytesLeft > 0) *p = 0;
    } else {
      std::free(b.block);
    }
  }
  g_blockCount = i;
}

int WorkBuffersInUse() { return g_blockCount; }
uint32_t WorkArenaBytesLeft() { return g_engineStatus.bytesLeft; }
