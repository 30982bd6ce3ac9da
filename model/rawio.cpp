/*
 * Moves blocks of an exact size through a file descriptor or, for handle -1, through the installed
 * callbacks. Descriptor transfers loop until the whole size is done, and a shortfall on either
 * path becomes a thrown integer code. The callbacks and their context are shared by the whole
 * process, so install them before using handle -1.
 */
#include "model/rawio.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "model/virlist.h"

namespace {
void* g_context = nullptr;
RawIoPROC g_read = nullptr;
RawIoPROC g_write = nullptr;

// read(2)/write(2) may move fewer bytes than asked without being at the end.
template <class Op>
size_t TransferAll(Op op, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = op(done);
    // Interrupted before any byte moved: retry at the same offset.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += size_t(r);
  }
  return done;
}
}  // namespace

void SetRawIoCallbacks(void* context, RawIoPROC read, RawIoPROC write) {
  g_context = context;
  g_read = read;
  g_write = write;
}

void RawRead(int handle, void* buffer, size_t n) {
  size_t got;
  // The callback is called once, not looped, so it must move all n bytes itself.
  if (handle == -1)
    got = g_read ? g_read(g_context, buffer, n) : 0;
  else
    got = TransferAll([&](size_t done) { return ::read(handle, static_cast<char*>(buffer) + done, n - done); }, n);
  if (got != n) throw int(kRawShortRead);
}

void RawWrite(int handle, const void* buffer, size_t n) {
  size_t put;
  if (handle == -1)
    put = g_write ? g_write(g_context, const_cast<void*>(buffer), n) : 0;
  else
    put = TransferAll([&](size_t done) { return ::write(handle, static_cast<const char*>(buffer) + done, n - done); }, n);
  if (put != n) throw int(kRawShortWrite);
}

void* RawReadAlloc(int handle, size_t n) {
  if (n == 0) return nullptr;
  void* block = AllocZeroed(n);
  if (!block) throw std::bad_alloc();
  try {
    RawRead(handle, block, n);
  } catch (...) {
    FreeBlock(block);
    throw;
  }
  return block;
}
