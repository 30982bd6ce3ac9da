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
// The top of the stack is kept in `td` or `ti` by its type; the rest is in `v`.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
bool ScriptRUNNER::RunTypedOps(const CompiledEXPR& e, VALUE* out, uint16_t* type, LoopRUN* loop) {
  VALUE v[kCompiledStack + 2];
  VALUE* sp = v;  // next free slot below the top
  double td = 0;
  int32_t ti = 0;
  const TypedOP* op = compiled_.TypedOps(e);
  const TypedOP* end = op + e.typedCount;
  CallFRAME* frame = nullptr;
  VALUE* arguments = nullptr;  // of the call being made in place
  bool called = false;
  // Moves the top to the stack, as an operation that pushes or reads the stack needs.
  auto spill = [&](uint8_t top) {
    if (top == 1) {
      (sp++)->d = td;
    } else if (top == 2) {
      sp->p = nullptr;
      (sp++)->i = ti;
    }
  };
  auto load = [&](const TypedOP* o, const VALUE* cell) {
    spill(o->top);
    if (o->conv)
      ti = cell->i;
    else
      td = cell->d;
  };
  // The top as a value for a cell, converted as the operation says.
  auto value = [&](const TypedOP* o) {
    VALUE x;
    if (o->top == 2) {
      x.p = nullptr;
      x.i = ti;
      if (o->conv == 2) x.d = double(ti);
    } else {
      x.d = td;
      if (o->conv == 1) {
        x.p = nullptr;
        x.i = WrapToInt32(td);
      }
    }
    return x;
  };
  auto callResult = [&](const ExFuncDECLARE* fn, const VALUE& r) {
    if (IsIntegerType(fn->returnType))
      ti = r.i;
    else
      td = r.d;
  };
  // Each operation jumps to the next itself (one indirect jump per operation kind).
  static void* const kJump[] = {
      &&L_TOP_CONST,
      &&L_TOP_LOAD,
      &&L_TOP_LOAD_ARR,
      &&L_TOP_STORE,
      &&L_TOP_STORE_ARR,
      &&L_TOP_I2D_0,
      &&L_TOP_I2D_1,
      &&L_TOP_WRAP_0,
      &&L_TOP_WRAP_1,
      &&L_TOP_SAT_0,
      &&L_TOP_NEG_I,
      &&L_TOP_NEG_D,
      &&L_TOP_NOT_I,
      &&L_TOP_ADD_I,
      &&L_TOP_SUB_I,
      &&L_TOP_MUL_I,
      &&L_TOP_DIV_I,
      &&L_TOP_IDIV_I,
      &&L_TOP_MOD_I,
      &&L_TOP_AND_I,
      &&L_TOP_OR_I,
      &&L_TOP_XOR_I,
      &&L_TOP_ADD_D,
      &&L_TOP_SUB_D,
      &&L_TOP_MUL_D,
      &&L_TOP_DIV_D,
      &&L_TOP_GT_I,
      &&L_TOP_EQ_I,
      &&L_TOP_LT_I,
      &&L_TOP_GE_I,
      &&L_TOP_LE_I,
      &&L_TOP_NE_I,
      &&L_TOP_GT_D,
      &&L_TOP_EQ_D,
      &&L_TOP_LT_D,
      &&L_TOP_GE_D,
      &&L_TOP_LE_D,
      &&L_TOP_NE_D,
      &&L_TOP_ADD_IK,
      &&L_TOP_SUB_IK,
      &&L_TOP_MUL_IK,
      &&L_TOP_ADD_DK,
      &&L_TOP_SUB_DK,
      &&L_TOP_MUL_DK,
      &&L_TOP_FRAME,
      &&L_TOP_LOAD_P,
      &&L_TOP_STORE_P,
      &&L_TOP_LOAD_R,
      &&L_TOP_STORE_R,
      &&L_TOP_LOAD_L,
      &&L_TOP_STORE_L,
      &&L_TOP_CALL,
      &&L_TOP_INLINE,
      &&L_TOP_LOAD_A,
      &&L_TOP_INLINE_END,
      &&L_TOP_STEP,
      &&L_TOP_NEXT,
      &&done,
  };
  static_assert(sizeof kJump / sizeof kJump[0] == TOP_COUNT);
#define NEXT goto *kJump[(++op)->code]
  if (op == end) goto done;
  goto *kJump[op->code];
    L_TOP_CONST:
      spill(op->top);
      if (op->conv)
        ti = op->value.i;
      else
        td = op->value.d;
      NEXT;
    L_TOP_LOAD: {
      const VALUE* cell = uint32_t(op->index) < scalarCells_.size() ? scalarCells_[size_t(op->index)] : nullptr;
      if (!cell) return false;
      load(op, cell);
      NEXT;
    }
    L_TOP_LOAD_ARR: {
      spill(op->top);  // the last subscript
      sp -= op->subs;
      const VALUE* cell = TypedCell(*op, sp);
      if (!cell) return false;
      if (op->conv)
        ti = cell->i;
      else
        td = cell->d;
      NEXT;
    }
    L_TOP_STORE: {
      VALUE* cell = uint32_t(op->index) < scalarCells_.size() ? scalarCells_[size_t(op->index)] : nullptr;
      if (!cell) return false;
      *cell = value(op);
      NEXT;
    }
    L_TOP_STORE_ARR: {
      VALUE x = value(op);
      sp -= op->subs;
      VALUE* cell = TypedCell(*op, sp);
      if (!cell) return false;
      *cell = x;
      NEXT;
    }
    L_TOP_FRAME:
      if (!nCallTop || CallStack[nCallTop - 1].exDecl != op->value.p) return false;
      frame = &CallStack[nCallTop - 1];
      NEXT;
    L_TOP_LOAD_P: load(op, frame->ParamList[op->index]); NEXT;
    L_TOP_STORE_P: *frame->ParamList[op->index] = value(op); NEXT;
    L_TOP_LOAD_R: load(op, frame->pReturnValue); NEXT;
    L_TOP_STORE_R: *frame->pReturnValue = value(op); NEXT;
    L_TOP_LOAD_L:
    L_TOP_STORE_L: {
      if (op->index >= nLocal_ || !locals_[op->index].cells) return false;
      VALUE* cell = locals_[op->index].cells;
      if (op->code == TOP_LOAD_L)
        load(op, cell);
      else
        *cell = value(op);
      NEXT;
    }
    L_TOP_LOAD_A: load(op, &arguments[op->index]); NEXT;
    L_TOP_INLINE:
    L_TOP_CALL: {
      spill(op->top);  // the last argument
      auto* fn = static_cast<ExFuncDECLARE*>(op->value.p);
      const TypedOP* endOp = op->code == TOP_INLINE ? op + op->index : op;
      if (op->code == TOP_INLINE && nCallTop < 40 && exprDepth_ + int(op->mask) + op->conv < kMaxExpressionDepth &&
          (!maxSteps || steps_ + endOp->mask <= maxSteps)) {
        arguments = sp - op->subs;
        NEXT;
      }
      // Before anything has run, a limit is the records' to report; after, a call made in
      // place becomes a call.
      if (!called && (op->code == TOP_INLINE || nCallTop >= 40)) return false;
      sp -= op->subs;
      VALUE* args[kCompiledCallArgs + 1];
      VarVALUE* roots[kCompiledCallArgs + 1] = {};
      for (int k = 0; k < op->subs; ++k) args[k] = &sp[k];
      exprDepth_ += int(op->mask);
      VALUE r;
      int status = CallNativeFunction(fn, args, roots, &r);
      exprDepth_ -= int(op->mask);
      if (status != SS_OK) {
        callStatus_ = status;
        return false;
      }
      callResult(fn, r);
      called = true;
      op = endOp;
      NEXT;
    }
    L_TOP_INLINE_END: {
      VALUE r = value(op);
      sp = arguments;
      callResult(static_cast<const ExFuncDECLARE*>(op->value.p), r);
      line_ = op->index;
      if (maxSteps) steps_ += op->mask;
      NEXT;
    }
    L_TOP_I2D_0: td = double(ti); NEXT;
    L_TOP_I2D_1: sp[-1].d = double(sp[-1].i); NEXT;
    L_TOP_WRAP_0: ti = WrapToInt32(td); NEXT;
    L_TOP_WRAP_1: {
      int32_t i = WrapToInt32(sp[-1].d);
      sp[-1].p = nullptr;
      sp[-1].i = i;
      NEXT;
    }
    L_TOP_SAT_0: ti = SaturateToInt32(td); NEXT;
    L_TOP_NEG_I: ti = int32_t(0u - uint32_t(ti)); NEXT;
    L_TOP_NEG_D: td = -td; NEXT;
    L_TOP_NOT_I: ti = ti == 0 ? 1 : 0; NEXT;
#define INT_OP(code, expr)                          \
L_##code: {                                      \
  uint32_t x = uint32_t((--sp)->i), y = uint32_t(ti); \
  ti = int32_t(expr);                             \
  NEXT;                                          \
}
    INT_OP(TOP_ADD_I, x + y)
    INT_OP(TOP_SUB_I, x - y)
    INT_OP(TOP_MUL_I, x * y)
    INT_OP(TOP_AND_I, x & y)
    INT_OP(TOP_OR_I, x | y)
    INT_OP(TOP_XOR_I, x ^ y)
#undef INT_OP
    L_TOP_DIV_I:
    L_TOP_IDIV_I:
    L_TOP_MOD_I: {
      int32_t y = ti;
      if (y == 0) return false;
      int32_t x = (--sp)->i;
      if (op->code == TOP_MOD_I)
        ti = y == -1 ? 0 : x % y;
      else
        ti = y == -1 ? int32_t(0u - uint32_t(x)) : x / y;
      NEXT;
    }
    L_TOP_ADD_IK: ti = int32_t(uint32_t(ti) + uint32_t(op->value.i)); NEXT;
    L_TOP_SUB_IK: ti = int32_t(uint32_t(ti) - uint32_t(op->value.i)); NEXT;
    L_TOP_MUL_IK: ti = int32_t(uint32_t(ti) * uint32_t(op->value.i)); NEXT;
    L_TOP_ADD_DK: td = td + op->value.d; NEXT;
    L_TOP_SUB_DK: td = td - op->value.d; NEXT;
    L_TOP_MUL_DK: td = td * op->value.d; NEXT;
    L_TOP_ADD_D: td = (--sp)->d + td; NEXT;
    L_TOP_SUB_D: td = (--sp)->d - td; NEXT;
    L_TOP_MUL_D: td = (--sp)->d * td; NEXT;
    L_TOP_DIV_D:
      if (td == 0.0) return false;
      td = (--sp)->d / td;
      NEXT;
#define REL_OP(code, field, reg, rel) \
L_##code: {                        \
  bool holds = (--sp)->field rel reg; \
  ti = holds;                       \
  NEXT;                            \
}
    REL_OP(TOP_GT_I, i, ti, >)
    REL_OP(TOP_EQ_I, i, ti, ==)
    REL_OP(TOP_LT_I, i, ti, <)
    REL_OP(TOP_GE_I, i, ti, >=)
    REL_OP(TOP_LE_I, i, ti, <=)
    REL_OP(TOP_NE_I, i, ti, !=)
    REL_OP(TOP_GT_D, d, td, >)
    REL_OP(TOP_EQ_D, d, td, ==)
    REL_OP(TOP_LT_D, d, td, <)
    REL_OP(TOP_GE_D, d, td, >=)
    REL_OP(TOP_LE_D, d, td, <=)
#undef REL_OP
    L_TOP_NE_D: {
      // NaN is unordered: only <> holds.
      bool holds = !((--sp)->d == td);
      ti = holds;
      NEXT;
    }
  L_TOP_STEP: {
    const LoopSTEP& st = loop->body->steps[size_t(op->index)];
    if (maxSteps && !TakeRecords(st.records, st.recordOffset)) {
      loop->handedOver = true;
      return false;
    }
    if (st.line >= 0) line_ = st.line;
    loop->step = op->index;
    loop->stepLine = line_;
    loop->stepSteps = steps_;
    called = false;
    sp = v;
    NEXT;
  }
  L_TOP_NEXT: {
    const LoopBODY& b = *loop->body;
    if (maxSteps && !TakeRecords(b.tailRecords, b.tailOffset)) {
      loop->handedOver = true;
      return false;
    }
    if (b.endLine >= 0) line_ = b.endLine;
    ForENTRY& f = *loop->entry;
    bool again;
    if (f.generation == g_cellGeneration && IsFloatType(f.type)) {
      double next = f.cell->d + f.step;
      f.cell->d = next;
      again = f.step > 0 ? next <= f.limit : next >= f.limit;
    } else {
      int status = StepFor(f, &again);
      if (status != SS_OK) {
        pc_ = At(b.endOffset);
        callStatus_ = status;
        return false;
      }
    }
    if (!again) {
      pc_ = At(b.endOffset);
      return true;
    }
    op = compiled_.TypedOps(e);
    goto *kJump[op->code];
  }
#undef NEXT
done:
  if (out) {
    if (IsIntegerType(e.resultType)) {
      out->p = nullptr;
      out->i = ti;
    } else {
      out->d = td;
    }
    *type = e.resultType;
  }
  return true;
}
#pragma GCC diagnostic pop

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
