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
  if (e.typedCount) return RunTyped(e, out, type);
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

// A script array's cell, as CompiledCell finds it.
VALUE* ScriptRUNNER::TypedCell(const TypedOP& op, const VALUE* subs) {
  if (uint32_t(op.index) >= vars_.size()) return nullptr;
  VarVALUE* var = &vars_[size_t(op.index)];
  if (var->dimCount != op.subs || !var->dims || !var->cells) return nullptr;
  int64_t stride = 1;
  int64_t at = 0;
  for (int d = op.subs - 1; d >= 0; --d) {
    int32_t s = (op.mask >> d) & 1 ? SaturateToInt32(subs[d].d) : subs[d].i;
    if (s < 1 || s > var->dims[d]) return nullptr;
    at += int64_t(s - 1) * stride;
    stride *= var->dims[d];
  }
  if (at >= var->nCells) return nullptr;
  return &var->cells[at];
}

// The typed operations: the same steps as RunCompiled with the type tests made when compiled.
bool ScriptRUNNER::RunTyped(const CompiledEXPR& e, VALUE* out, uint16_t* type) {
  VALUE v[kCompiledStack];
  VALUE* sp = v;  // next free slot
  const TypedOP* op = compiled_.TypedOps(e);
  const TypedOP* end = op + e.typedCount;
  uint16_t ct;
  CallFRAME* frame = nullptr;
  bool called = false;
  auto push = [&](const VALUE* cell, uint8_t isInt) {
    if (isInt) {
      sp->p = nullptr;
      sp->i = cell->i;
    } else {
      sp->d = cell->d;
    }
    ++sp;
  };
  auto pop = [&](uint8_t conv) {
    VALUE value = *--sp;
    if (conv == 1)
      value.i = WrapToInt32(value.d);
    else if (conv == 2)
      value.d = double(value.i);
    return value;
  };
  for (; op != end; ++op) {
    switch (op->code) {
      case TOP_FRAME:
        if (!nCallTop || CallStack[nCallTop - 1].exDecl != op->value.p) return false;
        frame = &CallStack[nCallTop - 1];
        break;
      case TOP_LOAD_P: push(frame->ParamList[op->index], op->conv); break;
      case TOP_STORE_P: *frame->ParamList[op->index] = pop(op->conv); break;
      case TOP_LOAD_R: push(frame->pReturnValue, op->conv); break;
      case TOP_STORE_R: *frame->pReturnValue = pop(op->conv); break;
      case TOP_LOAD_L:
      case TOP_STORE_L: {
        if (op->index >= nLocal_ || !locals_[op->index].cells) return false;
        VALUE* cell = locals_[op->index].cells;
        if (op->code == TOP_LOAD_L)
          push(cell, op->conv);
        else
          *cell = pop(op->conv);
        break;
      }
      case TOP_CALL: {
        sp -= op->subs;
        VALUE* args[kCompiledCallArgs + 1];
        VarVALUE* roots[kCompiledCallArgs + 1] = {};
        for (int k = 0; k < op->subs; ++k) args[k] = &sp[k];
        // Before anything has run, a limit is the records' to report.
        if (!called && nCallTop >= 40) return false;
        auto* fn = static_cast<ExFuncDECLARE*>(op->value.p);
        exprDepth_ += int(op->mask);
        int status = CallNativeFunction(fn, args, roots, sp);
        exprDepth_ -= int(op->mask);
        if (status != SS_OK) {
          callStatus_ = status;
          return false;
        }
        if (IsIntegerType(fn->returnType)) {
          int32_t i = sp->i;
          sp->p = nullptr;
          sp->i = i;
        }
        ++sp;
        called = true;
        break;
      }
      case TOP_CONST: *sp++ = op->value; break;
      case TOP_LOAD: {
        const VALUE* cell = ScriptScalar(op->index, &ct);
        if (!cell) return false;
        if (op->conv) {
          sp->p = nullptr;
          sp->i = cell->i;
        } else {
          sp->d = cell->d;
        }
        ++sp;
        break;
      }
      case TOP_LOAD_ARR: {
        sp -= op->subs;
        const VALUE* cell = TypedCell(*op, sp);
        if (!cell) return false;
        if (op->conv) {
          sp->p = nullptr;
          sp->i = cell->i;
        } else {
          sp->d = cell->d;
        }
        ++sp;
        break;
      }
      case TOP_STORE:
      case TOP_STORE_ARR: {
        VALUE value = *--sp;
        VALUE* cell;
        if (op->code == TOP_STORE) {
          cell = ScriptScalar(op->index, &ct);
        } else {
          sp -= op->subs;
          cell = TypedCell(*op, sp);
        }
        if (!cell) return false;
        if (op->conv == 1)
          value.i = WrapToInt32(value.d);
        else if (op->conv == 2)
          value.d = double(value.i);
        *cell = value;
        break;
      }
      case TOP_I2D_0: sp[-1].d = double(sp[-1].i); break;
      case TOP_I2D_1: sp[-2].d = double(sp[-2].i); break;
      case TOP_WRAP_0: sp[-1].i = WrapToInt32(sp[-1].d); break;
      case TOP_WRAP_1: sp[-2].i = WrapToInt32(sp[-2].d); break;
      case TOP_SAT_0: sp[-1].i = SaturateToInt32(sp[-1].d); break;
      case TOP_NEG_I: sp[-1].i = int32_t(0u - uint32_t(sp[-1].i)); break;
      case TOP_NEG_D: sp[-1].d = -sp[-1].d; break;
      case TOP_NOT_I: sp[-1].i = sp[-1].i == 0 ? 1 : 0; break;
#define INT_OP(code, expr)                        \
  case code: {                                    \
    --sp;                                         \
    uint32_t x = uint32_t(sp[-1].i), y = uint32_t(sp[0].i); \
    sp[-1].i = int32_t(expr);                     \
    break;                                        \
  }
      INT_OP(TOP_ADD_I, x + y)
      INT_OP(TOP_SUB_I, x - y)
      INT_OP(TOP_MUL_I, x * y)
      INT_OP(TOP_AND_I, x & y)
      INT_OP(TOP_OR_I, x | y)
      INT_OP(TOP_XOR_I, x ^ y)
#undef INT_OP
      case TOP_DIV_I:
      case TOP_IDIV_I:
      case TOP_MOD_I: {
        --sp;
        int32_t x = sp[-1].i, y = sp[0].i;
        if (y == 0) return false;
        if (op->code == TOP_MOD_I)
          sp[-1].i = y == -1 ? 0 : x % y;
        else
          sp[-1].i = y == -1 ? int32_t(0u - uint32_t(x)) : x / y;
        break;
      }
      case TOP_ADD_IK: sp[-1].i = int32_t(uint32_t(sp[-1].i) + uint32_t(op->value.i)); break;
      case TOP_SUB_IK: sp[-1].i = int32_t(uint32_t(sp[-1].i) - uint32_t(op->value.i)); break;
      case TOP_MUL_IK: sp[-1].i = int32_t(uint32_t(sp[-1].i) * uint32_t(op->value.i)); break;
      case TOP_ADD_DK: sp[-1].d = sp[-1].d + op->value.d; break;
      case TOP_SUB_DK: sp[-1].d = sp[-1].d - op->value.d; break;
      case TOP_MUL_DK: sp[-1].d = sp[-1].d * op->value.d; break;
      case TOP_ADD_D: --sp; sp[-1].d = sp[-1].d + sp[0].d; break;
      case TOP_SUB_D: --sp; sp[-1].d = sp[-1].d - sp[0].d; break;
      case TOP_MUL_D: --sp; sp[-1].d = sp[-1].d * sp[0].d; break;
      case TOP_DIV_D:
        --sp;
        if (sp[0].d == 0.0) return false;
        sp[-1].d = sp[-1].d / sp[0].d;
        break;
#define REL_OP(code, field, rel)        \
  case code: {                          \
    --sp;                               \
    bool holds = sp[-1].field rel sp[0].field; \
    sp[-1].p = nullptr;                 \
    sp[-1].i = holds;                   \
    break;                              \
  }
      REL_OP(TOP_GT_I, i, >)
      REL_OP(TOP_EQ_I, i, ==)
      REL_OP(TOP_LT_I, i, <)
      REL_OP(TOP_GE_I, i, >=)
      REL_OP(TOP_LE_I, i, <=)
      REL_OP(TOP_NE_I, i, !=)
      REL_OP(TOP_GT_D, d, >)
      REL_OP(TOP_EQ_D, d, ==)
      REL_OP(TOP_LT_D, d, <)
      REL_OP(TOP_GE_D, d, >=)
      REL_OP(TOP_LE_D, d, <=)
#undef REL_OP
      case TOP_NE_D: {
        // NaN is unordered: only <> holds.
        --sp;
        bool holds = !(sp[-1].d == sp[0].d);
        sp[-1].p = nullptr;
        sp[-1].i = holds;
        break;
      }
      default: return false;
    }
  }
  if (out) {
    *out = v[0];
    *type = e.resultType;
  }
  return true;
}

bool ScriptRUNNER::TryCompiled(CompiledCODE::Kind kind, VALUE* out, uint16_t* type, int* status) {
  int32_t offset = Offset(pc_);
  return TryCompiled(CompiledAt(offset, kind), offset, out, type, status);
}

bool ScriptRUNNER::TryCompiled(CompiledEXPR* e, int32_t offset, VALUE* out, uint16_t* type, int* status) {
  *status = SS_OK;
  if (!e || e->kind == CompiledCODE::kCall) return false;
  if (RunCompiled(*e, out, type)) {
    ++e->runs;
    pc_ = At(e->endOffset);
    return true;
  }
  if (callStatus_ != SS_OK) {
    *status = callStatus_;
    callStatus_ = SS_OK;
    return true;
  }
  // A form whose values are mostly not numbers is not worth trying.
  if (++e->fallbacks > 16 && e->fallbacks > e->runs) compiled_.Drop(offset);
  return false;
}
