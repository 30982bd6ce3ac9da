#pragma once
// Raw block transfer on file descriptors: a short transfer throws an integer code.

#include <cstddef>

constexpr int kRawShortRead = 0x8010;
constexpr int kRawShortWrite = 0x8011;

// Callbacks for handle -1: (context, buffer, n) -> bytes moved.
using RawIoPROC = size_t (*)(void* context, void* buffer, size_t n);

void SetRawIoCallbacks(void* context, RawIoPROC read, RawIoPROC write);

// Reads exactly n bytes; throws the int kRawShortRead otherwise (also for handle -1 with no
// read callback installed).
void RawRead(int handle, void* buffer, size_t n);
void RawWrite(int handle, const void* buffer, size_t n);
// n == 0: null. Else a new block of n bytes read with RawRead; free it with FreeBlock.
void* RawReadAlloc(int handle, size_t n);
