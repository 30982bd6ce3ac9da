/*
 * Creates, copies, converts and frees cells by type id, and works out the storage a variable would
 * take. Cell and variable functions call each other: a structure cell goes through its component
 * variables, and each variable loops over its own cells. A cell owns its string or component
 * array, so strings and structures are copied deeply. Structure ids are resolved through the
 * TypeSCOPE, and killing a structure needs a scope that finds the definition it was created with,
 * since the component count comes from there.
 */
#include "script/basic/values.h"

#include <cstring>

#include "script/basic/globalcontext.h"

// Moves when an array of cells or components is freed. Freeing just the text of a string cell does
// not change it.
uint64_t g_cellGeneration = 0;

const StructDEFINE* TypeSCOPE::Get(uint16_t type) const {
  // The public bit is tested first, because ids with bit 15 set are also above STRUCTBEGIN.
  if (IsPublicStructType(type)) return context ? context->GetTypeDef(type) : nullptr;
  if (type >= STRUCTBEGIN) return image ? image->GetStruct(type) : nullptr;
  return nullptr;
}

// Sizes 3 and 4 give 12 cells. A negative size counts as 0, and a dynamic array before REDIM has
// no cells.
static int64_t CellCount(int32_t dimCount, const int32_t* dims) {
  if (dimCount == 0) return 1;
  if (dimCount < 0 || !dims) return 0;
  int64_t n = 1;
  for (int i = 0; i < dimCount; ++i) {
    int64_t d = dims[i] < 0 ? 0 : dims[i];
    // Dividing first finds the overflow without performing it; d is checked because a zero size
    // would divide by zero.
    if (d != 0 && n > INT64_MAX / d) return INT64_MAX;
    n *= d;
  }
  return n;
}

int64_t VariableBytes(const TypeSCOPE& scope, uint16_t type, int32_t length, int32_t dimCount, const int32_t* dims) {
  int64_t cells = CellCount(dimCount, dims);
  int64_t each = ElementBytes(type, length, scope.Get(type));
  // With no cells the division is skipped and the result is 0.
  if (cells != 0 && each > INT64_MAX / cells) return INT64_MAX;
  return cells * each;
}

// Treats the cell as raw memory: earlier content is overwritten without being freed, so a live
// cell has to go through KillValue first.
void InitValue(const TypeSCOPE& scope, VALUE* value, uint16_t type, int32_t length) {
  value->p = nullptr;
  switch (type) {
    case TYPE_ANY: return;
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER: value->i = 0; return;
    case TYPE_DOUBLE:
    case TYPE_SINGLE: value->d = 0.0; return;
    case TYPE_STRING: value->s = ScriptStrEmpty(); return;
    case TYPE_FIXSTRING: value->s = FixedStrNew(length, "", 0); return;
    default: break;
  }
  const StructDEFINE* def = scope.Get(type);
  // An unresolved structure id leaves the cell null, which KillValue and CopyValue accept.
  if (!def || def->count <= 0) return;
  VarVALUE* comps = new VarVALUE[size_t(def->count)];
  int i = 0;
  for (const ItemNODE* item = def->first; item && i < def->count; item = item->next, ++i) {
    comps[i].type = item->type;
    comps[i].dimCount = item->dimCount;
    // The sizes are borrowed from the type definition. ownsDims stays false, so KillVarValue does
    // not delete them.
    comps[i].dims = item->dims;
    comps[i].fixedLength = item->length;
    InitVarValue(scope, &comps[i]);
  }
  value->vars = comps;
}

void KillValue(const TypeSCOPE& scope, VALUE* value, uint16_t type) {
  switch (type) {
    case TYPE_ANY:
      // Frees what the referenced variable holds; the VarVALUE object itself is not deleted here.
      if (value->vars) KillVarValue(scope, value->vars);
      break;
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER:
    case TYPE_DOUBLE:
    case TYPE_SINGLE: break;
    case TYPE_STRING: ScriptStrFree(value->s); break;
    case TYPE_FIXSTRING: FixedStrFree(value->s); break;
    default: {
      const StructDEFINE* def = scope.Get(type);
      if (value->vars && def) {
        for (int i = 0; i < def->count; ++i) KillVarValue(scope, &value->vars[i]);
        delete[] value->vars;
        ++g_cellGeneration;
      }
      break;
    }
  }
  value->p = nullptr;
}

void InitVarValue(const TypeSCOPE& scope, VarVALUE* var) {
  var->cells = nullptr;
  var->nCells = 0;
  if (var->dimCount < 0) return;
  int64_t n = CellCount(var->dimCount, var->dims);
  if (n <= 0) return;
  var->nCells = int32_t(n);  // callers keep the sizes within kMaxVariableBytes
  var->cells = new VALUE[size_t(n)];
  for (int64_t i = 0; i < n; ++i) InitValue(scope, &var->cells[i], var->type, var->fixedLength);
}

// The pointers are cleared as they are freed, so a second call does nothing. A variable that owned
// its sizes is left with null dims, which CellCount reads as no cells.
void KillVarValue(const TypeSCOPE& scope, VarVALUE* var) {
  if (var->cells) {
    for (int32_t i = 0; i < var->nCells; ++i) KillValue(scope, &var->cells[i], var->type);
    delete[] var->cells;
    ++g_cellGeneration;
  }
  var->cells = nullptr;
  var->nCells = 0;
  if (var->ownsDims) {
    delete[] var->dims;
    var->dims = nullptr;
    var->ownsDims = false;
  }
}

// Does not free what the target held, so the target must be new or already killed.
void CopyValue(const TypeSCOPE& scope, VALUE* to, const VALUE* from, uint16_t type) {
  switch (type) {
    // The variable behind an ANY cell is not copied; the new cell is null.
    case TYPE_ANY: to->p = nullptr; return;
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER: to->i = from->i; return;
    case TYPE_DOUBLE:
    case TYPE_SINGLE: to->d = from->d; return;
    case TYPE_STRING:
      to->s = from->s ? ScriptStrNew(from->s, ScriptStrLen(from->s)) : ScriptStrEmpty();
      return;
    case TYPE_FIXSTRING:
      if (!from->s) {
        to->s = FixedStrNew(0, "", 0);
      } else {
        // All n bytes are copied, including those after a NUL inside the block.
        int32_t n = FixedStrLen(from->s);
        to->s = FixedStrNew(n, FixedStrChars(from->s), size_t(n));
      }
      return;
    default: break;
  }
  const StructDEFINE* def = scope.Get(type);
  to->p = nullptr;
  if (!def || !from->vars || def->count <= 0) return;
  VarVALUE* comps = new VarVALUE[size_t(def->count)];
  for (int i = 0; i < def->count; ++i) CopyVarValue(scope, &comps[i], &from->vars[i]);
  to->vars = comps;
}

void CopyVarValue(const TypeSCOPE& scope, VarVALUE* to, const VarVALUE* from) {
  to->type = from->type;
  to->dimCount = from->dimCount;
  to->fixedLength = from->fixedLength;
  // Pins count elements of the source that are in use by a running FUNCTION; nothing refers to the
  // new cells yet.
  to->pinCount = 0;
  // Sizes set by REDIM are duplicated, since otherwise both variables would delete the same array.
  // Borrowed sizes are shared.
  if (from->ownsDims && from->dimCount > 0) {
    int32_t* dims = new int32_t[size_t(from->dimCount)];
    std::memcpy(dims, from->dims, sizeof(int32_t) * size_t(from->dimCount));
    to->dims = dims;
    to->ownsDims = true;
  } else {
    to->dims = from->dims;
    to->ownsDims = false;
  }
  to->nCells = from->nCells;
  to->cells = nullptr;
  if (from->nCells > 0 && from->cells) {
    to->cells = new VALUE[size_t(from->nCells)];
    for (int32_t i = 0; i < from->nCells; ++i) CopyValue(scope, &to->cells[i], &from->cells[i], from->type);
  } else {
    // A count without cells would send the loops over nCells through a null pointer.
    to->nCells = 0;
  }
}

// On SS_TYPES the value is left as it was. The length matters just for STRING to STRING*n, where
// it sets the size of the new block.
int ConvertType(VALUE* value, uint16_t from, uint16_t to, int32_t length) {
  if (from == to) return SS_OK;
  if (IsIntegerType(to)) {
    // The integer types share the i member and are not narrowed here: an INTEGER 300 converted to
    // BYTE still holds 300.
    if (IsIntegerType(from)) return SS_OK;
    if (IsFloatType(from)) {
      // Out-of-range values wrap rather than clamp: 3000000000.0 becomes -1294967296.
      value->i = WrapToInt32(value->d);
      return SS_OK;
    }
    return SS_TYPES;
  }
  if (IsFloatType(to)) {
    if (IsFloatType(from)) return SS_OK;
    if (IsIntegerType(from)) {
      value->d = double(value->i);
      return SS_OK;
    }
    return SS_TYPES;
  }
  if (to == TYPE_STRING && from == TYPE_FIXSTRING) {
    size_t n;
    const char* chars = CellChars(*value, from, &n);
    // The copy is made before the old block is freed, because chars points into that block.
    char* s = ScriptStrNew(chars, n);
    FixedStrFree(value->s);
    value->s = s;
    return SS_OK;
  }
  if (to == TYPE_FIXSTRING && from == TYPE_STRING) {
    size_t n;
    const char* chars = CellChars(*value, from, &n);
    char* block = FixedStrNew(length, chars, n);
    ScriptStrFree(value->s);
    value->s = block;
    return SS_OK;
  }
  return SS_TYPES;
}
