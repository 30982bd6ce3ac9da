#pragma once
// Little-endian byte fixtures for the stored text records, written by hand so that the
// writers and readers under test cannot share a fault.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/titlefile.h"
#include "model/titlestream.h"

using Bytes = std::vector<uint8_t>;

struct ByteBUILDER {
  Bytes bytes;
  ByteBUILDER& U16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  ByteBUILDER& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  ByteBUILDER& Units(std::initializer_list<uint16_t> units) {
    for (uint16_t u : units) U16(u);
    return *this;
  }
  ByteBUILDER& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

// Reads `object` from bytes with T::Serialize, checking that every byte was used.
template <class T>
bool ReadRecord(T& object, const Bytes& bytes, uint64_t* used = nullptr) {
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false);
  object.Serialize(stream);
  if (used) *used = stream.GetPosition();
  return stream.GetPosition() == bytes.size();
}

template <class T>
Bytes WriteRecord(T& object) {
  MemoryFILE file;
  TitleSTREAM stream(&file, true);
  object.Serialize(stream);
  return file.bytes();
}
