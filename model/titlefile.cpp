/*
 * Implements the two byte stores behind a title stream: MemoryFILE works on a vector that grows on
 * writing, and DiskFILE wraps a stdio file while tracking position and length itself.
 */
#include "model/titlefile.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"

size_t MemoryFILE::Read(void* buffer, size_t n) {
  // Seek may leave the position past the end; left is then 0 instead of wrapping. With 10 bytes at
  // position 8, a request for 5 yields 2.
  uint64_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  size_t got = size_t(std::min<uint64_t>(left, n));
  if (got) std::memcpy(buffer, bytes_.data() + pos_, got);
  pos_ += got;
  return got;
}

size_t MemoryFILE::Write(const void* buffer, size_t n) {
  // Writing past the end fills the gap with zeros: 2 bytes at position 10 of a 4-byte block make
  // it 12 long.
  if (pos_ + n > bytes_.size()) bytes_.resize(size_t(pos_ + n));
  if (n) std::memcpy(bytes_.data() + pos_, buffer, n);
  pos_ += n;
  return n;
}

bool MemoryFILE::Seek(uint64_t position) {
  pos_ = position;
  return true;
}

std::unique_ptr<DiskFILE> DiskFILE::OpenRead(const std::string& nativePath, std::string* reason) {
  FILE* f = platform::OpenForRead(nativePath, reason);
  if (!f) return nullptr;
  return std::unique_ptr<DiskFILE>(new DiskFILE(f));
}

std::unique_ptr<DiskFILE> DiskFILE::Create(const std::string& nativePath) {
  FILE* f = std::fopen(nativePath.c_str(), "w+b");
  if (!f) return nullptr;
  return std::unique_ptr<DiskFILE>(new DiskFILE(f));
}

DiskFILE::~DiskFILE() { Close(); }

bool DiskFILE::Close() {
  // A repeated Close succeeds, so the destructor may follow an explicit one. Only the explicit
  // call reports a failed final flush.
  if (!file_) return true;
  bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}

DiskFILE::DiskFILE(FILE* f) : file_(f) {
  if (fseeko(file_, 0, SEEK_END) == 0) {
    off_t end = ftello(file_);
    length_ = end < 0 ? 0 : uint64_t(end);
  }
  fseeko(file_, 0, SEEK_SET);
}

size_t DiskFILE::Read(void* buffer, size_t n) {
  if (!file_) return 0;
  size_t got = std::fread(buffer, 1, n, file_);
  pos_ += got;
  return got;
}

size_t DiskFILE::Write(const void* buffer, size_t n) {
  if (!file_) return 0;
  size_t put = std::fwrite(buffer, 1, n, file_);
  pos_ += put;
  // Overwriting earlier bytes must not shorten the known length.
  length_ = std::max(length_, pos_);
  return put;
}

bool DiskFILE::Seek(uint64_t position) {
  if (!file_ || position > uint64_t(INT64_MAX)) return false;
  if (fseeko(file_, off_t(position), SEEK_SET) != 0) return false;
  pos_ = position;
  return true;
}

uint64_t DiskFILE::GetPosition() const { return pos_; }
uint64_t DiskFILE::GetLength() const { return length_; }
