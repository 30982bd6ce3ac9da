#pragma once
// Creating, copying, converting and freeing values of every type. TYPE ids are resolved in
// a scope: ids from 8 in the code image, ids with bit 15 in the title-wide context.

#include "script/basic/codebuffer.h"
#include "script/basic/value.h"

class GlobalCONTEXT;

struct TypeSCOPE {
  const CodeBUFFER* image = nullptr;
  const GlobalCONTEXT* context = nullptr;
  const StructDEFINE* Get(uint16_t type) const;
};

void InitValue(const TypeSCOPE& scope, VALUE* value, uint16_t type, int32_t length);
void KillValue(const TypeSCOPE& scope, VALUE* value, uint16_t type);
// Allocates and creates the cells of a variable whose type, dimensions and fixed length are
// set; none for a dynamic array before REDIM.
void InitVarValue(const TypeSCOPE& scope, VarVALUE* var);
void KillVarValue(const TypeSCOPE& scope, VarVALUE* var);
void CopyValue(const TypeSCOPE& scope, VALUE* to, const VALUE* from, uint16_t type);
void CopyVarValue(const TypeSCOPE& scope, VarVALUE* to, const VarVALUE* from);
// Converts in place between number types and between the two string types.
int ConvertType(VALUE* value, uint16_t from, uint16_t to, int32_t length);

// Grows whenever cells are freed, so that a kept cell pointer can tell that it may be stale.
extern uint64_t g_cellGeneration;

// The storage of a value of a type with the given dimensions, saturating at INT64_MAX.
int64_t VariableBytes(const TypeSCOPE& scope, uint16_t type, int32_t length, int32_t dimCount, const int32_t* dims);
