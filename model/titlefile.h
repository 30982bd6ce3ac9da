#pragma once
// The file under a title stream: a disk file or a block of memory, with positions in bytes.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TitleFILE {
 public:
  virtual ~TitleFILE() = default;
  // Bytes moved; fewer than asked at the end of the file.
  virtual size_t Read(void* buffer, size_t n) = 0;
  virtual size_t Write(const void* buffer, size_t n) = 0;
  virtual bool Seek(uint64_t position) = 0;
  virtual uint64_t GetPosition() const = 0;
  virtual uint64_t GetLength() const = 0;

  uint64_t Remaining() const {
    uint64_t pos = GetPosition(), len = GetLength();
    return pos < len ? len - pos : 0;
  }

  // Bytes that one load may still read. Several records may name the same position, so a small
  // damaged file could otherwise make a load read (and build) without end.
  uint64_t readBudget = UINT64_MAX;
};

class MemoryFILE : public TitleFILE {
 public:
  MemoryFILE() = default;
  explicit MemoryFILE(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  MemoryFILE(const uint8_t* data, size_t size) : bytes_(data, data + size) {}

  size_t Read(void* buffer, size_t n) override;
  size_t Write(const void* buffer, size_t n) override;
  bool Seek(uint64_t position) override;
  uint64_t GetPosition() const override { return pos_; }
  uint64_t GetLength() const override { return bytes_.size(); }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pos_ = 0;
};

class DiskFILE : public TitleFILE {
 public:
  // Read-only opening of an existing regular file (nothing that could block); null when it
  // cannot be opened, and then *reason says why.
  static std::unique_ptr<DiskFILE> OpenRead(const std::string& nativePath, std::string* reason = nullptr);
  // Creates or truncates a file for writing.
  static std::unique_ptr<DiskFILE> Create(const std::string& nativePath);
  ~DiskFILE() override;

  size_t Read(void* buffer, size_t n) override;
  size_t Write(const void* buffer, size_t n) override;
  bool Seek(uint64_t position) override;
  uint64_t GetPosition() const override;
  uint64_t GetLength() const override;
  bool Close();

 private:
  explicit DiskFILE(FILE* f);
  FILE* file_;
  uint64_t pos_ = 0;
  uint64_t length_ = 0;
};
