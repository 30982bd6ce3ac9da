#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "model/scriptbase.h"
#include "model/titlestream.h"

// The property stream of an object written at `version`.
inline std::vector<uint8_t> StreamBytes(ScriptBASE& object, uint32_t version = kTitleVersion) {
  MemoryFILE file;
  TitleSTREAM stream(&file, true, version);
  object.SerializeStream(stream);
  return file.bytes();
}

// Reads `bytes` into `object`; returns the number of bytes left over.
inline uint64_t ReadStream(ScriptBASE& object, const std::vector<uint8_t>& bytes, uint32_t version = kTitleVersion) {
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false, version);
  object.SerializeStream(stream);
  return file.Remaining();
}
