#pragma once
// An object's stored bytes, for the stored-form tests.

#include <cstdint>
#include <vector>

#include "model/scriptbase.h"
#include "model/titlefile.h"
#include "model/titlestream.h"

using Bytes = std::vector<uint8_t>;

inline Bytes Write(ScriptBASE& object, uint32_t version = kTitleVersion) {
  MemoryFILE file;
  TitleSTREAM stream(&file, true, version);
  object.SerializeStream(stream);
  return file.bytes();
}
