#pragma once
// The class factory: a new default object from a persistent 16-bit class code.
//
// The model makes its own classes (100-135). Drawing objects, text objects and shape parts are
// made by the folders that define them, which register a maker per code or per range, e.g.
//   void RegisterShapeClasses() {
//     RegisterClassCode(302, [](uint16_t) -> ScriptBASE* { return new ShapeRECT; });
//     RegisterClassRange(420, 620, [](uint16_t code) { return CreateDrawPART(code, nullptr); });
//   }
// called once at start-up (and by tests) before titles are read. A code that nobody has
// registered makes nothing, and a title holding it fails to load with the load error message.

#include <cstdint>
#include <memory>

class ScriptBASE;

using ClassMakePROC = ScriptBASE* (*)(uint16_t code);

// Class codes above this are never made.
constexpr uint16_t kMaxClassCode = 2047;

// A new default object of the class of `code`, owned by the caller, or null.
ScriptBASE* CreateByClassCode(uint16_t code);
std::unique_ptr<ScriptBASE> MakeByClassCode(uint16_t code);

// Returns false for a code the model makes itself or that lies outside 101..kMaxClassCode.
// A later registration of the same code replaces the earlier one; null removes it.
bool RegisterClassCode(uint16_t code, ClassMakePROC make);
bool RegisterClassRange(uint16_t first, uint16_t last, ClassMakePROC make);
