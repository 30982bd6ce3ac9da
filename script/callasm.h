#pragma once
// Calls of library procedures that scripts declare (DECLARE FUNCTION ... LIB "x.dll").

#include <cstdint>

#include "script/basic/values.h"

// Lets runners bind and call declared procedures (done by the built-in module's start-up).
void InstallDllCalls();

// Packed sizes: a TYPE value (its components back to back, rounded up to 4 bytes; strings as
// 64-bit addresses) and a variable's cells (exact).
int64_t GetStructSize(const TypeSCOPE& scope, uint16_t type);
int64_t GetVarSize(const TypeSCOPE& scope, const VarVALUE& var);
