#pragma once
// ScriptARRAY: an owning array of objects of one class. ScriptSWITCH: an inline tagged object.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/scriptbase.h"

class ScriptARRAY {
 public:
  explicit ScriptARRAY(uint16_t elementClass = 0) : elementClass(elementClass) {}
  ScriptARRAY(const ScriptARRAY&) = delete;
  ScriptARRAY& operator=(const ScriptARRAY&) = delete;
  ~ScriptARRAY();

  int32_t GetSize() const { return int32_t(elements.size()); }
  ScriptBASE* GetAt(int32_t index) const {
    return index >= 0 && index < GetSize() ? elements[size_t(index)] : nullptr;
  }
  // Takes ownership.
  void Add(ScriptBASE* object) { elements.push_back(object); }
  // Unlinks `count` elements from `index` without deleting them: the caller owns them now.
  void RemoveAt(int32_t index, int32_t count = 1);
  // Deletes every element.
  void Clear();
  // Appends a copy of every element of `source` and takes its element class.
  void CopyFrom(const ScriptARRAY& source);

  std::vector<ScriptBASE*> elements;
  uint16_t elementClass;
};

struct ScriptSWITCH {
  ScriptSWITCH() = default;
  // Makes the object of `code` through the class factory.
  explicit ScriptSWITCH(uint16_t code);
  ScriptSWITCH(const ScriptSWITCH&) = delete;
  ScriptSWITCH& operator=(const ScriptSWITCH&) = delete;

  // Replaces the held object by a new default one of `code` (0: none).
  void SetCode(uint16_t code);

  uint16_t code = 0;
  std::unique_ptr<ScriptBASE> object;
};
