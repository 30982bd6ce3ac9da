// Calls of procedures that scripts declare from libraries, through libffi: one call interface
// per declaration, the script types mapped to C types, by-reference values in cells of their
// declared size, TYPE values packed as the declaration's layout gives them (with 64-bit
// addresses for strings), and copied back after the call.
#include <ffi.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/script_dll.h"
#include "script/basic/runner.h"
#include "script/basic/values.h"
#include "script/callasm.h"

namespace {

// At most this many by-reference TYPE or ANY temporaries in one call.
constexpr int kMaxTemporaries = 100;

// Stands in for a null script string, so that a library receives the address of an empty text and
// not a null pointer.
const char kEmptyText[1] = {0};

// Adding 3 and clearing the two lowest bits gives the next multiple of 4: 5 becomes 8, and 8 stays
// 8.
int64_t RoundUp4(int64_t n) { return (n + 3) & ~int64_t(3); }

// Declared ahead because StructSize and ElementSize call each other for nested TYPEs.
int64_t ElementSize(const TypeSCOPE& scope, uint16_t type, int32_t fixedLength, int depth);

// Fields follow each other without padding and only the total is rounded: a BYTE and an INTEGER
// take 1 + 4 = 5 bytes, rounded to 8, with the INTEGER at offset 1. An unknown type, or nesting
// deeper than kMaxStructDepth, counts as 0.
int64_t StructSize(const TypeSCOPE& scope, uint16_t type, int depth) {
  const StructDEFINE* def = scope.Get(type);
  if (!def || depth > kMaxStructDepth) return 0;
  int64_t n = 0;
  for (const ItemNODE* item = def->first; item; item = item->next) {
    int64_t cells = 1;
    // The dimensions multiply: 3 by 4 INTEGERs are 12 cells, 48 bytes. One dimension of 0 or less
    // makes the field take no room.
    for (int d = 0; d < item->dimCount && item->dims; ++d) cells *= item->dims[d] > 0 ? item->dims[d] : 0;
    n += cells * ElementSize(scope, item->type, item->length, depth + 1);
  }
  return RoundUp4(n);
}

int64_t ElementSize(const TypeSCOPE& scope, uint16_t type, int32_t fixedLength, int depth) {
  switch (type) {
    case TYPE_BYTE: return 1;
    case TYPE_SHORT: return 2;
    case TYPE_INTEGER: return 4;
    case TYPE_DOUBLE: return 8;
    case TYPE_SINGLE: return 4;
    // A string field holds an address, 8 bytes in a 64-bit program, whatever the text's length.
    case TYPE_STRING: return int64_t(sizeof(void*));
    case TYPE_FIXSTRING: return fixedLength > 0 ? fixedLength : 0;
    default: return StructSize(scope, type, depth);
  }
}

int64_t VarSize(const TypeSCOPE& scope, const VarVALUE& var) {
  return int64_t(var.nCells) * ElementSize(scope, var.type, var.fixedLength, 0);
}

// ---- Packing ----

void PackValue(const TypeSCOPE& scope, const VALUE& cell, uint16_t type, int32_t fixedLength, uint8_t* out, int depth);

// Array cells lie one element size apart, so the third INTEGER of an array goes to out + 8.
void PackVar(const TypeSCOPE& scope, const VarVALUE& var, uint8_t* out, int depth) {
  const int64_t each = ElementSize(scope, var.type, var.fixedLength, depth);
  for (int32_t i = 0; i < var.nCells && var.cells; ++i)
    PackValue(scope, var.cells[i], var.type, var.fixedLength, out + i * each, depth);
}

// Writes one value in its C form. Bytes it does not write keep what the caller put there, which is
// why CallDll hands over zeroed buffers.
void PackValue(const TypeSCOPE& scope, const VALUE& cell, uint16_t type, int32_t fixedLength, uint8_t* out,
               int depth) {
  switch (type) {
    case TYPE_BYTE: *out = uint8_t(cell.i); return;
    case TYPE_SHORT: {
      // Only the low 16 bits are kept: 70000 becomes 4464.
      const uint16_t v = uint16_t(cell.i);
      std::memcpy(out, &v, 2);
      return;
    }
    case TYPE_INTEGER: std::memcpy(out, &cell.i, 4); return;
    case TYPE_DOUBLE: std::memcpy(out, &cell.d, 8); return;
    case TYPE_SINGLE: {
      const float f = float(cell.d);
      std::memcpy(out, &f, 4);
      return;
    }
    case TYPE_STRING: {
      // The address of the script's own characters is packed, not a copy, so the string must stay
      // alive through the call.
      const char* p = cell.s ? cell.s : kEmptyText;
      std::memcpy(out, &p, sizeof p);
      return;
    }
    case TYPE_FIXSTRING:
      // A string shorter than the declared length leaves the rest of its field as it was, and no
      // terminator is added.
      if (cell.s && fixedLength > 0) std::memcpy(out, FixedStrChars(cell.s), size_t(std::min(fixedLength, FixedStrLen(cell.s))));
      return;
    default: break;
  }
  const StructDEFINE* def = scope.Get(type);
  if (!def || !cell.vars || depth > kMaxStructDepth) return;
  // The offset moves on by each variable's whole size, in the order of the declaration.
  // RestoreValue must walk in the same way, or fields would be read back from the wrong bytes.
  int64_t at = 0;
  for (int i = 0; i < def->count; ++i) {
    PackVar(scope, cell.vars[i], out + at, depth + 1);
    at += VarSize(scope, cell.vars[i]);
  }
}

void RestoreValue(const TypeSCOPE& scope, VALUE& cell, uint16_t type, int32_t fixedLength, const uint8_t* in,
                  int depth);

// The reverse of PackVar, with the same distance between cells.
void RestoreVar(const TypeSCOPE& scope, VarVALUE& var, const uint8_t* in, int depth) {
  const int64_t each = ElementSize(scope, var.type, var.fixedLength, depth);
  for (int32_t i = 0; i < var.nCells && var.cells; ++i)
    RestoreValue(scope, var.cells[i], var.type, var.fixedLength, in + i * each, depth);
}

void RestoreValue(const TypeSCOPE& scope, VALUE& cell, uint16_t type, int32_t fixedLength, const uint8_t* in,
                  int depth) {
  switch (type) {
    case TYPE_BYTE: cell.i = *in; return;
    case TYPE_SHORT: {
      uint16_t v;
      std::memcpy(&v, in, 2);
      // The two bytes are read as unsigned, so FF FF gives 65535.
      cell.i = v;
      return;
    }
    case TYPE_INTEGER: std::memcpy(&cell.i, in, 4); return;
    case TYPE_DOUBLE: std::memcpy(&cell.d, in, 8); return;
    case TYPE_SINGLE: {
      float f;
      std::memcpy(&f, in, 4);
      cell.d = f;
      return;
    }
    // The program keeps its own storage; the library may have changed the characters in place.
    case TYPE_STRING: return;
    case TYPE_FIXSTRING:
      if (cell.s && fixedLength > 0) {
        // No more is copied than both the field and the script's string hold; the terminator then
        // follows the last copied character.
        const int32_t n = std::min(fixedLength, FixedStrLen(cell.s));
        std::memcpy(FixedStrChars(cell.s), in, size_t(n));
        FixedStrChars(cell.s)[n] = '\0';
      }
      return;
    default: break;
  }
  const StructDEFINE* def = scope.Get(type);
  if (!def || !cell.vars || depth > kMaxStructDepth) return;
  int64_t at = 0;
  for (int i = 0; i < def->count; ++i) {
    RestoreVar(scope, cell.vars[i], in + at, depth + 1);
    at += VarSize(scope, cell.vars[i]);
  }
}

// ---- The call interface ----

// A packed value passed by value: a structure of that many bytes.
struct ByteSTRUCT {
  ffi_type type{};
  std::vector<ffi_type*> elements;
  // libffi describes a structure by a list of element types that ends in null, so a size of 0
  // still gets one byte element.
  explicit ByteSTRUCT(size_t bytes) : elements(bytes ? bytes : 1, &ffi_type_uint8) {
    elements.push_back(nullptr);
    type.type = FFI_TYPE_STRUCT;
    // The address is taken after the last push_back, because growing the vector could move its
    // elements. A copied object would still point into the first one's list, so these are held by
    // unique_ptr.
    type.elements = elements.data();
  }
};

// The prepared cif keeps pointers into types and structs, so all of them live in one object that
// stays at its address while the declaration owns it.
struct CallINTERFACE : DllCallINTERFACE {
  ffi_cif cif{};
  std::vector<ffi_type*> types;
  std::vector<std::unique_ptr<ByteSTRUCT>> structs;
  std::vector<int64_t> byValueSizes;  // packed size per by-value TYPE or ANY parameter
  bool ready = false;
};

// A declaration without a by-reference list passes everything by value.
bool IsByRef(const FuncDECLARE* d, int i) { return d->byRef && d->byRef[i]; }

ffi_type* ValueType(uint16_t type) {
  switch (type) {
    case TYPE_BYTE: return &ffi_type_uint8;
    case TYPE_SHORT: return &ffi_type_sint16;
    case TYPE_INTEGER: return &ffi_type_sint32;
    case TYPE_DOUBLE: return &ffi_type_double;
    case TYPE_SINGLE: return &ffi_type_float;
    // Both kinds of string travel as the address of their characters.
    default: return &ffi_type_pointer;
  }
}

ffi_type* ReturnType(uint16_t type) {
  switch (type) {
    case TYPE_BYTE:
    case TYPE_SHORT:
    case TYPE_INTEGER:
    case TYPE_DOUBLE:
    case TYPE_SINGLE: return ValueType(type);
    case TYPE_STRING:
    case TYPE_FIXSTRING: return &ffi_type_pointer;
    // ANY and TYPE results are called as void; CallDll reports them afterwards with SS_DLL_RETURN.
    default: return &ffi_type_void;
  }
}

// The interface of a declaration; one whose by-value TYPE or ANY sizes differ from this call's
// is made afresh (an ANY takes the size of whatever is passed).
CallINTERFACE* InterfaceFor(ExFuncDECLARE* decl, const std::vector<int64_t>& sizes) {
  // Only this module makes a declaration's interface.
  auto* ci = static_cast<CallINTERFACE*>(decl->callInterface.get());
  // A repeated call with equal sizes reuses the interface. An ANY that held an INTEGER before (4
  // bytes) and holds a DOUBLE now (8 bytes) does not match and leads to a new one.
  if (ci && ci->ready && ci->byValueSizes == sizes) return ci;
  auto fresh = std::make_unique<CallINTERFACE>();
  fresh->byValueSizes = sizes;
  // The sizes are consumed in parameter order, one per by-value TYPE or ANY. CallDll adds one
  // under the same condition, and the two must stay in step.
  size_t k = 0;
  for (int i = 0; i < decl->paramCount; ++i) {
    const uint16_t t = decl->paramTypes[i];
    if (!IsByRef(decl, i) && (t == TYPE_ANY || IsStructType(t))) {
      fresh->structs.push_back(std::make_unique<ByteSTRUCT>(size_t(sizes[k++])));
      fresh->types.push_back(&fresh->structs.back()->type);
    } else if (IsByRef(decl, i)) {
      fresh->types.push_back(&ffi_type_pointer);
    } else {
      fresh->types.push_back(ValueType(t));
    }
  }
  // On failure the declaration keeps the interface it had, and the null makes CallDll return
  // SS_NO_BODY.
  if (ffi_prep_cif(&fresh->cif, FFI_DEFAULT_ABI, unsigned(decl->paramCount), ReturnType(decl->returnType),
                   fresh->types.data()) != FFI_OK)
    return nullptr;
  fresh->ready = true;
  decl->callInterface = std::move(fresh);
  return static_cast<CallINTERFACE*>(decl->callInterface.get());
}

// One 8-byte-aligned cell per parameter, wide enough for any C value a parameter takes.
union ArgCELL {
  uint8_t u8;
  int16_t s16;
  uint16_t u16;
  int32_t s32;
  float f;
  double d;
  void* p;
  uint64_t raw;
};

// Small calls keep their cells on the stack.
constexpr int kInlineParams = 16;

// Lays out the arguments, calls, copies by-reference values back and then makes the result cell.
// The caller owns that cell, and may pass a null result when it wants none.
int CallDll(ScriptRUNNER* runner, ExFuncDECLARE* decl, VALUE** args, VALUE** result) {
  // The procedure has not been bound to an address.
  if (!decl->procAddress) return SS_NO_BODY;
  const TypeSCOPE scope = runner->Scope();
  const int n = decl->paramCount > 0 ? decl->paramCount : 0;
  const size_t count = static_cast<size_t>(n);
  ArgCELL valueStore[kInlineParams], refStore[kInlineParams];
  void* argvStore[kInlineParams];
  std::vector<ArgCELL> bigValues, bigRefs;
  std::vector<void*> bigArgv;
  ArgCELL* values = valueStore;
  ArgCELL* refCells = refStore;
  void** argv = argvStore;
  // The vectors get their full size before any address in them is taken; growing them later would
  // leave argv pointing at old storage.
  if (n > kInlineParams) {
    bigValues.resize(count);
    bigRefs.resize(count);
    bigArgv.resize(count);
    values = bigValues.data();
    refCells = bigRefs.data();
    argv = bigArgv.data();
  }
  // Packed TYPE and ANY values, made only for a call that has such parameters.
  std::vector<std::vector<uint8_t>> packed;
  std::vector<int64_t> byValueSizes;
  int temporaries = 0;
  int status = SS_OK;
  int filled = n;  // parameters laid out (all but those after a refused temporary)

  for (int i = 0; i < n; ++i) {
    const uint16_t t = decl->paramTypes[i];
    VALUE* a = args[i];
    ArgCELL& v = values[i];
    v.raw = 0;
    // libffi wants the address of each argument's value, not the value itself.
    argv[i] = &v;
    const bool packs = t == TYPE_ANY || IsStructType(t);
    // Sized for all parameters at once, so the buffers already handed out do not move.
    if (packs && packed.empty()) packed.resize(count);
    if (!IsByRef(decl, i)) {
      if (packs) {
        // The packed value is the argument itself.
        const auto* holder = t == TYPE_ANY ? reinterpret_cast<const VarVALUE*>(a) : nullptr;
        // For an ANY the argument cell is really a VarVALUE, which carries its own type and cell
        // count; a TYPE takes its size from the declaration.
        const int64_t size = holder ? VarSize(scope, *holder) : StructSize(scope, t, 0);
        packed[size_t(i)].assign(size_t(size > 0 ? size : 1) + 8, 0);
        if (holder)
          PackVar(scope, *holder, packed[size_t(i)].data(), 0);
        else if (a)
          PackValue(scope, *a, t, 0, packed[size_t(i)].data(), 0);
        // The minimum of 1 agrees with the one byte element that ByteSTRUCT makes at least.
        byValueSizes.push_back(size > 0 ? size : 1);
        argv[i] = packed[size_t(i)].data();
        continue;
      }
      switch (t) {
        case TYPE_BYTE: v.u8 = uint8_t(a->i); break;
        case TYPE_SHORT: v.s16 = int16_t(a->i); break;
        case TYPE_INTEGER: v.s32 = a->i; break;
        case TYPE_DOUBLE: v.d = a->d; break;
        case TYPE_SINGLE: v.f = float(a->d); break;
        case TYPE_STRING: v.p = const_cast<char*>(a->s ? a->s : kEmptyText); break;
        case TYPE_FIXSTRING: v.p = a->s ? FixedStrChars(a->s) : const_cast<char*>(kEmptyText); break;
        default: break;
      }
      continue;
    }
    // By reference: the address of a cell of the declared size, or of a packed temporary.
    ArgCELL& cell = refCells[i];
    // By reference there is one more step: for an INTEGER 7, argv[i] points to v, v.p points to
    // cell, and cell holds 7. The library writes into cell, not into the script's variable.
    cell.raw = 0;
    switch (t) {
      case TYPE_BYTE: cell.u8 = uint8_t(a->i); v.p = &cell; break;
      case TYPE_SHORT: cell.u16 = uint16_t(a->i); v.p = &cell; break;
      case TYPE_INTEGER: cell.s32 = a->i; v.p = &cell; break;
      case TYPE_DOUBLE: cell.d = a->d; v.p = &cell; break;
      case TYPE_SINGLE: cell.f = float(a->d); v.p = &cell; break;
      // A by-reference string is passed as the address of its characters, just as by value, so the
      // library can change the text but not replace the string.
      case TYPE_STRING: v.p = const_cast<char*>(a->s ? a->s : kEmptyText); break;
      case TYPE_FIXSTRING: v.p = a->s ? FixedStrChars(a->s) : const_cast<char*>(kEmptyText); break;
      default: {
        // Only by-reference temporaries are counted; the 101st ends the layout and the library is
        // not called.
        if (++temporaries > kMaxTemporaries) {
          status = SS_DLL_TEMPS;
          break;
        }
        const auto* holder = t == TYPE_ANY ? reinterpret_cast<const VarVALUE*>(a) : nullptr;
        const int64_t size = holder ? VarSize(scope, *holder) : StructSize(scope, t, 0);
        // Room to the next 8 bytes past the exact size, so a library writing a rounded size
        // stays inside.
        packed[size_t(i)].assign(size_t(size) + 8, 0);
        if (holder)
          PackVar(scope, *holder, packed[size_t(i)].data(), 0);
        else
          PackValue(scope, *a, t, 0, packed[size_t(i)].data(), 0);
        v.p = packed[size_t(i)].data();
        break;
      }
    }
    // The break above leaves only the switch, so the loop is ended here. Setting filled to i keeps
    // the copy back away from cells that were never laid out.
    if (status != SS_OK) {
      filled = i;
      break;
    }
  }

  CallINTERFACE* ci = status == SS_OK ? InterfaceFor(decl, byValueSizes) : nullptr;
  ArgCELL returned;
  returned.raw = 0;
  // libffi widens integer results shorter than ffi_arg to a full ffi_arg, so BYTE, SHORT and
  // INTEGER need this larger slot; floating values and addresses go to returned.
  ffi_arg wide = 0;
  if (ci) {
    const uint16_t rt = decl->returnType;
    void* slot = (rt == TYPE_BYTE || rt == TYPE_SHORT || rt == TYPE_INTEGER) ? static_cast<void*>(&wide) : &returned;
    ffi_call(&ci->cif, FFI_FN(decl->procAddress), slot, argv);
  } else if (status == SS_OK) {
    status = SS_NO_BODY;
  }

  // Copy back what the library may have written, whether or not the call ran to the end.
  for (int i = 0; i < filled; ++i) {
    // By-value parameters are never written back.
    if (!IsByRef(decl, i)) continue;
    const uint16_t t = decl->paramTypes[i];
    VALUE* a = args[i];
    const ArgCELL& cell = refCells[i];
    switch (t) {
      case TYPE_BYTE: a->i = cell.u8; break;
      case TYPE_SHORT: a->i = cell.u16; break;
      case TYPE_INTEGER: a->i = cell.s32; break;
      case TYPE_DOUBLE: a->d = cell.d; break;
      case TYPE_SINGLE: a->d = cell.f; break;
      // Their characters were open to the library directly, so there is nothing to copy.
      case TYPE_STRING:
      case TYPE_FIXSTRING: break;
      default:
        if (packed.empty() || packed[size_t(i)].empty()) break;
        if (t == TYPE_ANY)
          RestoreVar(scope, *reinterpret_cast<VarVALUE*>(a), packed[size_t(i)].data(), 0);
        else
          RestoreValue(scope, *a, t, 0, packed[size_t(i)].data(), 0);
        break;
    }
  }
  if (status != SS_OK) return status;

  const uint16_t rt = decl->returnType;
  // The call has run and the variables are updated, yet the status tells that such a result cannot
  // be delivered. The caller still gets a cell, holding null.
  if (rt == TYPE_ANY || IsStructType(rt)) {
    if (result) {
      *result = new VALUE;
      (*result)->p = nullptr;
    }
    return SS_DLL_RETURN;
  }
  if (!result) return SS_OK;
  auto* out = new VALUE;
  out->p = nullptr;
  // The wide slot is cut back to the declared type, which also decides the sign: low bits FFFF
  // give -1 for a SHORT, and FF gives 255 for a BYTE.
  switch (rt) {
    case TYPE_BYTE: out->i = uint8_t(wide); break;
    case TYPE_SHORT: out->i = int16_t(wide); break;
    case TYPE_INTEGER: out->i = int32_t(wide); break;
    case TYPE_DOUBLE: out->d = returned.d; break;
    case TYPE_SINGLE: out->d = returned.f; break;
    case TYPE_STRING: {
      const char* p = static_cast<const char*>(returned.p);
      // The text is copied into a script string and the library's own memory is not freed here; a
      // null becomes an empty string.
      out->s = ScriptStrNew(p ? p : "");
      break;
    }
    case TYPE_FIXSTRING: {
      const int32_t len = decl->returnLength > 0 ? decl->returnLength : 0;
      const char* p = static_cast<const char*>(returned.p);
      std::string bytes(size_t(len), '\0');
      // Exactly the declared length is read, with no stop at a terminator, so the library must
      // return at least that many bytes. A null leaves all of them zero.
      if (p) std::memcpy(bytes.data(), p, bytes.size());
      out->s = FixedStrNew(len, bytes.data(), bytes.size());
      break;
    }
    // A declaration with no result type ends here with the cell still null.
    default: break;
  }
  *result = out;
  return SS_OK;
}

// A null name is passed on as an empty one, so the lookup always gets text.
void* Bind(const char* library, const char* procedure) {
  return platform::FindScriptProcedure(library ? library : "", procedure ? procedure : "");
}

}  // namespace

// The engine reaches Bind and CallDll only through these hooks, so this has to run before a script
// calls a library procedure.
void InstallDllCalls() { SetDllHooks(DllHOOKS{&Bind, &CallDll}); }

// Gives the same sizes as the packing here, starting at nesting depth 0.
int64_t GetStructSize(const TypeSCOPE& scope, uint16_t type) { return StructSize(scope, type, 0); }
int64_t GetVarSize(const TypeSCOPE& scope, const VarVALUE& var) { return VarSize(scope, var); }
