// Running the compiled form of an expression or assignment. Each step checks what the record
// walker would find; anything else (a string, a component, a bound out of range, a zero
// divisor, a limit) makes the caller walk the records, which report it as they do. Nothing is
// changed before the last step, so that walk starts from the same state.
#include "script/basic/arith.h"
#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"

VALUE* ScriptRUNNER::CompiledCell(const CompiledOP& op, const VALUE* subs, const uint16_t* subTypes, uint16_t* type) {
  VarVALUE* var;
  int32_t index = op.index;
  switch (op.token) {
    case TK_SCRIPTVAR:
      if (index < 0 || size_t(index) >= vars_.size()) return nullptr;
      var = &vars_[size_t(index)];
      break;
    case TK_LOCALVAR:
      if (!nCallTop || index < 0 || index >= nLocal_) return nullptr;
      var = &locals_[index];
      break;
    case TK_GLOBALVAR: {
      if (!context || index < 0 || size_t(index) >= context->vars.size()) return nullptr;
      GlobalVARIABLE* g = context->vars[size_t(index)];
      context->PrepareOneVar(g);
      var = &g->var;
      break;
    }
    case TK_PARAMVAR: {
      if (!nCallTop) return nullptr;
      CallFRAME& f = CallStack[nCallTop - 1];
      if (index < 0 || index >= f.decl->paramCount) return nullptr;
      if (f.decl->paramTypes[index] == TYPE_ANY) {
        var = reinterpret_cast<VarVALUE*>(f.ParamList[index]);
        if (!var) return nullptr;
        break;
      }
      if (op.subs) return nullptr;
      *type = f.decl->paramTypes[index];
      return f.ParamList[index];
    }
    case TK_RESULTVAR: {
      if (!nCallTop || op.subs) return nullptr;
      CallFRAME& f = CallStack[nCallTop - 1];
      *type = f.decl->returnType;
      return f.pReturnValue;
    }
    default: return nullptr;
  }
  if (var->dimCount != op.subs) return nullptr;
  *type = var->type;
  if (op.subs == 0) return var->cells && var->nCells >= 1 ? var->cells : nullptr;
  if (!var->dims || !var->cells) return nullptr;
  int64_t stride = 1;
  int64_t at = 0;
  for (int d = op.subs - 1; d >= 0; --d) {
    int32_t s;
    if (IsIntegerType(subTypes[d]))
      s = subs[d].i;
    else if (IsFloatType(subTypes[d]))
      s = SaturateToInt32(subs[d].d);
    else
      return nullptr;
    if (s < 1 || s > var->dims[d]) return nullptr;
    at += int64_t(s - 1) * stride;
    stride *= var->dims[d];
  }
  if (at >= var->nCells) return nullptr;
  return &var->cells[at];
}

bool ScriptRUNNER::RunCompiled(CompiledEXPR& e, VALUE* out, uint16_t* type) {
  if (exprDepth_ + e.nest >= kMaxExpressionDepth) return false;
  if ((e.endToken == TK_ELSE || e.endToken == TK_ELSEIF) && oneLineDepth_ == 0 && out == nullptr) return false;
  VALUE v[kCompiledStack];
  uint16_t t[kCompiledStack];
  int sp = 0;  // next free slot
  const CompiledOP* op = compiled_.Ops(e);
  const CompiledOP* end = op + e.count;
  for (; op != end; ++op) {
    switch (op->code) {
      case OP_CONST:
        v[sp] = op->value;
        t[sp] = op->type;
        ++sp;
        break;
      case OP_LOAD: {
        sp -= op->subs;
        uint16_t ct = 0;
        const VALUE* cell = op->token == TK_SCRIPTVAR && op->subs == 0 ? ScriptScalar(op->index, &ct)
                                                                        : CompiledCell(*op, v + sp, t + sp, &ct);
        if (!cell) return false;
        if (IsIntegerType(ct)) {
          v[sp].p = nullptr;
          v[sp].i = cell->i;
        } else if (IsFloatType(ct)) {
          v[sp].d = cell->d;
        } else {
          return false;
        }
        t[sp] = ct;
        ++sp;
        break;
      }
      case OP_STORE: {
        --sp;
        VALUE value = v[sp];
        uint16_t vt = t[sp];
        sp -= op->subs;
        uint16_t ct = 0;
        VALUE* cell = op->token == TK_SCRIPTVAR && op->subs == 0 ? ScriptScalar(op->index, &ct)
                                                                  : CompiledCell(*op, v + sp, t + sp, &ct);
        if (!cell) return false;
        if (IsIntegerType(ct)) {
          if (IsFloatType(vt)) value.i = WrapToInt32(value.d);
        } else if (IsFloatType(ct)) {
          if (IsIntegerType(vt)) value.d = double(value.i);
        } else {
          return false;
        }
        *cell = value;
        break;
      }
      case OP_NEG: {
        VALUE& a = v[sp - 1];
        if (IsIntegerType(t[sp - 1]))
          a.i = int32_t(0u - uint32_t(a.i));
        else
          a.d = -a.d;
        break;
      }
      case OP_NOT: {
        int32_t x = ToInteger(v[sp - 1], t[sp - 1]);
        v[sp - 1].i = x == 0 ? 1 : 0;
        t[sp - 1] = TYPE_INTEGER;
        break;
      }
      case OP_BINARY: {
        --sp;
        VALUE& a = v[sp - 1];
        const VALUE& b = v[sp];
        uint16_t& at = t[sp - 1];
        uint16_t bt = t[sp];
        bool ints = IsIntegerType(at) && IsIntegerType(bt);
        switch (op->token) {
          case TK_ADD:
          case TK_SUB_OP:
            if (ints) {
              uint32_t x = uint32_t(a.i), y = uint32_t(b.i);
              a.i = int32_t(op->token == TK_SUB_OP ? x - y : x + y);
              at = LargerInt(at, bt);
            } else {
              double x = ToDouble(a, at), y = ToDouble(b, bt);
              a.d = op->token == TK_SUB_OP ? x - y : x + y;
              at = TYPE_DOUBLE;
            }
            break;
          case TK_MUL:
            if (ints) {
              a.i = int32_t(uint32_t(a.i) * uint32_t(b.i));
              at = LargerInt(at, bt);
            } else {
              a.d = ToDouble(a, at) * ToDouble(b, bt);
              at = TYPE_DOUBLE;
            }
            break;
          case TK_DIV:
          case TK_IDIV:
          case TK_MOD: {
            if (op->token == TK_DIV && !ints) {
              double y = ToDouble(b, bt);
              if (y == 0.0) return false;
              a.d = ToDouble(a, at) / y;
              at = TYPE_DOUBLE;
              break;
            }
            int32_t x = ToInteger(a, at), y = ToInteger(b, bt);
            if (y == 0) return false;
            if (op->token == TK_MOD)
              a.i = y == -1 ? 0 : x % y;
            else
              a.i = y == -1 ? int32_t(0u - uint32_t(x)) : x / y;
            at = op->token == TK_DIV ? LargerInt(at, bt) : uint16_t(TYPE_INTEGER);
            break;
          }
          case TK_POW:
            if (PowerValue(ToDouble(a, at), ToDouble(b, bt), &a, &at) != SS_OK) return false;
            break;
          case TK_AND:
          case TK_OR:
          case TK_XOR: {
            int32_t x = ToInteger(a, at);
            int32_t y = IsFloatType(bt) ? SaturateToInt32(b.d) : b.i;
            a.i = op->token == TK_AND ? (x & y) : op->token == TK_OR ? (x | y) : (x ^ y);
            at = TYPE_INTEGER;
            break;
          }
          default: {
            int holds = RelationHolds(op->token, NumberOrder(ToDouble(a, at), ToDouble(b, bt)));
            a.p = nullptr;
            a.i = holds;
            at = TYPE_INTEGER;
            break;
          }
        }
        break;
      }
      default: return false;
    }
  }
  if (out) {
    *out = v[0];
    *type = t[0];
  }
  return true;
}

bool ScriptRUNNER::TryCompiled(CompiledCODE::Kind kind, VALUE* out, uint16_t* type) {
  int32_t offset = Offset(pc_);
  return TryCompiled(CompiledAt(offset, kind), offset, out, type);
}

bool ScriptRUNNER::TryCompiled(CompiledEXPR* e, int32_t offset, VALUE* out, uint16_t* type) {
  if (!e || e->kind == CompiledCODE::kCall) return false;
  if (RunCompiled(*e, out, type)) {
    ++e->runs;
    pc_ = At(e->endOffset);
    return true;
  }
  // A form whose values are mostly not numbers is not worth trying.
  if (++e->fallbacks > 16 && e->fallbacks > e->runs) compiled_.Drop(offset);
  return false;
}
