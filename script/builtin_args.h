#pragma once
// Reading the arguments of built-ins and writing their by-reference variables.

#include <cstdint>
#include <string>

#include "script/basic/value.h"

class PlayFrameSERVICES;
struct ScriptHostCONTEXT;

// An ANY argument: the variable (or the one-cell holder of a value) passed.
inline VarVALUE* AnyArg(VALUE** args, int i) { return reinterpret_cast<VarVALUE*>(args[i]); }
inline const char* StringArg(VALUE** args, int i) { return args[i] && args[i]->s ? args[i]->s : ""; }

// Stores a number into a by-reference variable: an integer type takes it truncated, a
// floating type as it is; another type sets SS_TYPES and gives false.
bool StoreNumberArg(VarVALUE* var, double value, int* status);
// Stores a text into a STRING (a new copy) or STRING*n (cut to n) variable; false for
// another type.
bool StoreStringArg(VarVALUE* var, const char* text, size_t length);
// The text of a STRING or STRING*n value, "" for others.
std::string TextOfArg(const VarVALUE* var);

// A zero result: 0, 0.0 or no text, as the row's type reads it.
VALUE* NewEmptyResult();
