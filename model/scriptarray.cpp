/*
 * Holds owned objects of one class by raw pointer and copies them through the class factory, while
 * the switch type pairs a class code with the object made from it.
 */
#include "model/scriptarray.h"

#include <algorithm>

#include "model/classfactory.h"

ScriptARRAY::~ScriptARRAY() { Clear(); }

void ScriptARRAY::Clear() {
  std::vector<ScriptBASE*> doomed;
  // Emptied before the deletes, so a destructor that reaches this array sees no dying elements.
  doomed.swap(elements);
  for (ScriptBASE* e : doomed) delete e;
}

void ScriptARRAY::RemoveAt(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || index >= GetSize()) return;
  int32_t end = std::min(GetSize(), index + count);
  elements.erase(elements.begin() + index, elements.begin() + end);
}

void ScriptARRAY::CopyFrom(const ScriptARRAY& source) {
  elementClass = source.elementClass;
  for (const ScriptBASE* e : source.elements) {
    ScriptBASE* copy = CreateByClassCode(elementClass);
    // An element the factory cannot make is skipped, so the copy can be shorter.
    if (!copy) continue;
    copy->CopyFrom(*e);
    elements.push_back(copy);
  }
}

ScriptSWITCH::ScriptSWITCH(uint16_t code) : code(code), object(MakeByClassCode(code)) {}

void ScriptSWITCH::SetCode(uint16_t newCode) {
  object.reset();
  code = newCode;
  if (code) object = MakeByClassCode(code);
}
