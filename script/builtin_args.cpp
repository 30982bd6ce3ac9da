/*
 * Moves numbers and texts between built-ins and the variables passed to them. Each function works
 * on the first cell alone, after checking that the variable has one, so an array is handled as its
 * first element.
 */
#include "script/builtin_args.h"

#include <cstring>

VALUE* NewEmptyResult() {
  auto* v = new VALUE;
  v->p = nullptr;
  return v;
}

bool StoreNumberArg(VarVALUE* var, double value, int* status) {
  if (var && var->cells && var->nCells > 0) {
    if (IsIntegerType(var->type)) {
      // Clamps where ConvertType would wrap: 3000000000.0 is stored as 2147483647.
      var->cells[0].i = SaturateToInt32(value);
      return true;
    }
    if (IsFloatType(var->type)) {
      var->cells[0].d = value;
      return true;
    }
  }
  *status = SS_TYPES;
  return false;
}

bool StoreStringArg(VarVALUE* var, const char* text, size_t length) {
  if (!var || !var->cells || var->nCells < 1) return false;
  VALUE& cell = var->cells[0];
  if (var->type == TYPE_STRING) {
    // Copied before the old string is freed, so text may point into this same cell.
    char* s = ScriptStrNew(text, length);
    ScriptStrFree(cell.s);
    cell.s = s;
    return true;
  }
  if (var->type == TYPE_FIXSTRING) {
    if (!cell.s) cell.s = FixedStrNew(var->fixedLength, "", 0);
    const size_t room = size_t(FixedStrLen(cell.s) > 0 ? FixedStrLen(cell.s) : 0);
    const size_t n = length < room ? length : room;
    std::memcpy(FixedStrChars(cell.s), text, n);
    // Bytes after the NUL keep their old content: "ab" stored over "hello" leaves "lo" behind it,
    // which CellChars does not count.
    FixedStrChars(cell.s)[n] = '\0';
    return true;
  }
  return false;
}

std::string TextOfArg(const VarVALUE* var) {
  if (!var || !var->cells || var->nCells < 1 || !IsStringType(var->type)) return {};
  size_t n = 0;
  const char* chars = CellChars(var->cells[0], var->type, &n);
  if (var->type == TYPE_FIXSTRING) n = strnlen(chars, n);
  return std::string(chars, n);
}
