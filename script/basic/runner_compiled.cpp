// Running the compiled form of an expression or assignment. Each step checks what the record
// walker would find; anything else (a string, a component, a bound out of range, a zero
// divisor, a limit) makes the caller walk the records, which report it as they do. Nothing is
// changed before the last step, so that walk starts from the same state.
#include "script/basic/arith.h"
#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"

// Finds the cell an operation names and hands its type back through `type`; null sends the caller
// to the records. A parameter of a declared type and the function result are bare VALUEs and
// return early. The other kinds go through a VarVALUE and share the subscript code at the end.
VALUE* ScriptRUNNER::CompiledCell(const CompiledOP& op, const VALUE* subs, const uint16_t* subTypes, uint16_t* type) {
  VarVALUE* var;
  int32_t index = op.index;
  switch (op.token) {
    case TK_SCRIPTVAR:
      if (index < 0 || size_t(index) >= vars_.size()) return nullptr;
      var = &vars_[size_t(index)];
      break;
    case TK_LOCALVAR:
      // A local exists only while a call is running, and nLocal_ bounds the slots that may be
      // indexed.
      if (!nCallTop || index < 0 || index >= nLocal_) return nullptr;
      var = &locals_[index];
      break;
    case TK_GLOBALVAR: {
      if (!context || index < 0 || size_t(index) >= context->vars.size()) return nullptr;
      GlobalVARIABLE* g = context->vars[size_t(index)];
      // The global is prepared before its dimCount, dims and cells are read below.
      context->PrepareOneVar(g);
      var = &g->var;
      break;
    }
    case TK_PARAMVAR: {
      if (!nCallTop) return nullptr;
      CallFRAME& f = CallStack[nCallTop - 1];
      if (index < 0 || index >= f.decl->paramCount) return nullptr;
      // The ParamList entry of a TYPE_ANY parameter is read as a whole VarVALUE, which carries its
      // own type and dimensions. For another declared type the same entry points straight at the
      // value, so the cast would misread it.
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
  // The number of subscripts must equal the number of dimensions, so an array named without
  // subscripts is turned away here.
  if (var->dimCount != op.subs) return nullptr;
  *type = var->type;
  if (op.subs == 0) return var->cells && var->nCells >= 1 ? var->cells : nullptr;
  if (!var->dims || !var->cells) return nullptr;
  int64_t stride = 1;
  int64_t at = 0;
  // The last subscript varies fastest. With dimensions 3 and 4, cell (2,3) gives 2 * 1 for the
  // last subscript, then 1 * 4 for the first, so `at` is 6.
  for (int d = op.subs - 1; d >= 0; --d) {
    int32_t s;
    if (IsIntegerType(subTypes[d]))
      s = subs[d].i;
    else if (IsFloatType(subTypes[d]))
      s = SaturateToInt32(subs[d].d);
    else
      return nullptr;
    // Subscripts count from 1, and a dimension of size 0 refuses every one of them.
    if (s < 1 || s > var->dims[d]) return nullptr;
    at += int64_t(s - 1) * stride;
    stride *= var->dims[d];
  }
  if (at >= var->nCells) return nullptr;
  return &var->cells[at];
}

// Runs the untyped operations on a small stack, with each slot's type in the parallel array `t`.
// `out` is null for an assignment, which leaves its effect in a cell instead of a result.
bool ScriptRUNNER::RunCompiled(CompiledEXPR& e, VALUE* out, uint16_t* type) {
  // The form's own nesting counts on top of the current depth, so a form that would pass the limit
  // is left to the records.
  if (exprDepth_ + e.nest >= kMaxExpressionDepth) return false;
  // A statement form that ends at ELSE holds only inside a one-line IF. Expressions, which pass an
  // `out`, are exempt.
  if ((e.endToken == TK_ELSE || e.endToken == TK_ELSEIF) && oneLineDepth_ == 0 && out == nullptr) return false;
  if (e.typedCount) return RunTyped(e, out, type);
  // The loop does not test `sp`, so a compiled form must never need more than kCompiledStack
  // slots.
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
        // Dropping the subscripts first makes v + sp point at the first of them, and the loaded
        // value then takes that same slot.
        sp -= op->subs;
        uint16_t ct = 0;
        const VALUE* cell = op->token == TK_SCRIPTVAR && op->subs == 0 ? ScriptScalar(op->index, &ct)
                                                                        : CompiledCell(*op, v + sp, t + sp, &ct);
        if (!cell) return false;
        if (IsIntegerType(ct)) {
          // Clearing the pointer first leaves no stale bytes beside the 32-bit integer when the
          // whole VALUE is copied.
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
      // The value lies above its subscripts, so it is popped first. Conversion happens in the
      // local copy, and the cell is written after the last test that can fail.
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
          // A double going into an integer cell wraps, unlike a double used as a subscript, which
          // saturates.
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
        // Negating through unsigned avoids signed overflow: INT32_MIN stays INT32_MIN.
        if (IsIntegerType(t[sp - 1]))
          a.i = int32_t(0u - uint32_t(a.i));
        else
          a.d = -a.d;
        break;
      }
      case OP_NOT: {
        // This is a logical NOT, not a bitwise one: 0 gives 1 and any other integer gives 0. The
        // operand goes through ToInteger first, and the result type becomes INTEGER.
        int32_t x = ToInteger(v[sp - 1], t[sp - 1]);
        v[sp - 1].i = x == 0 ? 1 : 0;
        t[sp - 1] = TYPE_INTEGER;
        break;
      }
      // The left operand's slot is also the result's, and `at` is a reference to its type. Each
      // case must therefore read `a` under the old type before it writes either of them.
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
              // Unsigned arithmetic makes overflow wrap: 2147483647 + 1 gives -2147483648.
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
            // Division of two integers stays in integers, so 7 / 2 gives 3 while 7 / 2.0 gives
            // 3.5. The integer division and MOD tokens convert both sides to integers whatever
            // their types.
            if (op->token == TK_DIV && !ints) {
              double y = ToDouble(b, bt);
              if (y == 0.0) return false;
              a.d = ToDouble(a, at) / y;
              at = TYPE_DOUBLE;
              break;
            }
            int32_t x = ToInteger(a, at), y = ToInteger(b, bt);
            if (y == 0) return false;
            // A divisor of -1 is handled apart because INT32_MIN / -1 and INT32_MIN % -1 overflow
            // in C++.
            if (op->token == TK_MOD)
              a.i = y == -1 ? 0 : x % y;
            else
              a.i = y == -1 ? int32_t(0u - uint32_t(x)) : x / y;
            at = op->token == TK_DIV ? LargerInt(at, bt) : uint16_t(TYPE_INTEGER);
            break;
          }
          case TK_POW:
            // PowerValue writes the result and its type over the left operand; a status other than
            // SS_OK leaves the report to the records.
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
            // The remaining tokens are relations. Integers are compared as doubles, which hold
            // every int32 exactly. The answer goes into a local first because `a` is both an
            // operand and the result slot.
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
  // The unsigned cast turns a negative index into a very large one, so a single comparison covers
  // both ends.
  if (uint32_t(op.index) >= vars_.size()) return nullptr;
  VarVALUE* var = &vars_[size_t(op.index)];
  if (var->dimCount != op.subs || !var->dims || !var->cells) return nullptr;
  int64_t stride = 1;
  int64_t at = 0;
  for (int d = op.subs - 1; d >= 0; --d) {
    // Bit d of the mask marks subscript d as a double: with mask 2, subs[1] is read as a double
    // and subs[0] as an integer.
    int32_t s = (op.mask >> d) & 1 ? SaturateToInt32(subs[d].d) : subs[d].i;
    if (s < 1 || s > var->dims[d]) return nullptr;
    at += int64_t(s - 1) * stride;
    stride *= var->dims[d];
  }
  if (at >= var->nCells) return nullptr;
  return &var->cells[at];
}

// The typed operations' stack while they run: the top in the register of its kind (`td` or
// `ti`, as each operation's `top` says), the rest below `sp`. The slots are not part of it:
// a pointer into it would keep these fields out of registers.
struct ScriptRUNNER::TypedRUN {
  // The bottom of the slots, to which TypedStep returns `sp` at the start of each statement.
  VALUE* base;
  VALUE* sp;  // next free slot below the top
  double td = 0;
  int32_t ti = 0;
  CallFRAME* frame = nullptr;   // the running FUNCTION, after TOP_FRAME
  // This is a single pointer that TypedInline overwrites, so an outer in-place body cannot read
  // its arguments again once an inner one has begun.
  VALUE* arguments = nullptr;   // of the call being made in place
  bool called = false;          // a call has run: its effects cannot be taken back
  LoopRUN* loop = nullptr;
  // The script scalars' cells (ScriptRUNNER::scalarCells_), held here so that they stay in
  // registers across the stores into cells.
  VALUE* const* cells = nullptr;
  uint32_t nCells = 0;

  // Null, for an index out of range or an empty entry, makes the operation fail and the caller
  // fall back.
  [[gnu::always_inline]] VALUE* Cell(const TypedOP& op) const {
    return uint32_t(op.index) < nCells ? cells[uint32_t(op.index)] : nullptr;
  }

  // Moves the top to the stack, as an operation that pushes or reads the stack needs.
  [[gnu::always_inline]] void Spill(uint8_t top) {
    // A top of neither kind means that no register holds a value, and nothing is pushed.
    if (top == TOPKIND_DOUBLE) {
      (sp++)->d = td;
    } else if (top == TOPKIND_INT) {
      sp->p = nullptr;
      (sp++)->i = ti;
    }
  }
  // Overwrites a register without saving it, so a live top must have been spilled before.
  [[gnu::always_inline]] void Set(const TypedOP& op, const VALUE& cell) {
    if (op.conv == CONV_LOAD_INT)
      ti = cell.i;
    else
      td = cell.d;
  }
  [[gnu::always_inline]] void Push(const TypedOP& op, const VALUE& cell) {
    Spill(op.top);
    Set(op, cell);
  }
  // The top as a value for a cell, converted as the operation says.
  [[gnu::always_inline]] VALUE Value(const TypedOP& op) const {
    // The registers stay as they are; only the copy is converted. With ti = 3,
    // CONV_STORE_TO_DOUBLE yields 3.0, and CONV_STORE_WRAP turns a double into an integer.
    VALUE x;
    if (op.top == TOPKIND_INT) {
      x.p = nullptr;
      x.i = ti;
      if (op.conv == CONV_STORE_TO_DOUBLE) x.d = double(ti);
    } else {
      x.d = td;
      if (op.conv == CONV_STORE_WRAP) {
        x.p = nullptr;
        x.i = WrapToInt32(td);
      }
    }
    return x;
  }
  [[gnu::always_inline]] void Returned(const ExFuncDECLARE* fn, const VALUE& r) {
    // The declared return type picks the register, so the operation that follows must have been
    // compiled with a `top` of that kind.
    if (IsIntegerType(fn->returnType))
      ti = r.i;
    else
      td = r.d;
  }
  // Converts the operand just below the top while the top stays in its register. The double is
  // read out before the slot is cleared.
  [[gnu::always_inline]] void WrapBelow() {
    int32_t i = WrapToInt32(sp[-1].d);
    sp[-1].p = nullptr;
    sp[-1].i = i;
  }
  // INT32_MIN / -1 wraps to INT32_MIN and leaves no remainder, as the records compute it.
  [[gnu::always_inline]] bool Divide() {
    // Zero is refused before the left operand is popped. With 7 on the stack and ti = 2, the
    // quotient 3 replaces ti.
    if (ti == 0) return false;
    int32_t x = (--sp)->i;
    ti = ti == -1 ? int32_t(0u - uint32_t(x)) : x / ti;
    return true;
  }
  [[gnu::always_inline]] bool Remainder() {
    if (ti == 0) return false;
    int32_t x = (--sp)->i;
    ti = ti == -1 ? 0 : x % ti;
    return true;
  }
  [[gnu::always_inline]] bool DivideDouble() {
    // -0.0 compares equal to 0.0, so it is refused as well.
    if (td == 0.0) return false;
    td = (--sp)->d / td;
    return true;
  }
};

VALUE* ScriptRUNNER::LocalCell(const TypedOP& op) const {
  return op.index < nLocal_ ? locals_[op.index].cells : nullptr;
}

bool ScriptRUNNER::TypedLoad(const TypedOP& op, TypedRUN& r) {
  const VALUE* cell = r.Cell(op);
  if (!cell) return false;
  r.Push(op, *cell);
  return true;
}

bool ScriptRUNNER::TypedStore(const TypedOP& op, TypedRUN& r) {
  VALUE* cell = r.Cell(op);
  if (!cell) return false;
  *cell = r.Value(op);
  return true;
}

bool ScriptRUNNER::TypedLoadElement(const TypedOP& op, TypedRUN& r) {
  r.Spill(op.top);  // the last subscript
  // Once the last subscript is spilled they all lie side by side, and TypedCell reads them from
  // the lowered `sp`. Set is enough afterwards, since no live top is left to save.
  r.sp -= op.subs;
  const VALUE* cell = TypedCell(op, r.sp);
  if (!cell) return false;
  r.Set(op, *cell);
  return true;
}

bool ScriptRUNNER::TypedStoreElement(const TypedOP& op, TypedRUN& r) {
  // The value sits in a register above the subscripts on the stack, so it is taken before `sp`
  // drops.
  VALUE x = r.Value(op);
  r.sp -= op.subs;
  VALUE* cell = TypedCell(op, r.sp);
  if (!cell) return false;
  *cell = x;
  return true;
}

bool ScriptRUNNER::TypedFrame(const TypedOP& op, TypedRUN& r) {
  // The program holds for one FUNCTION, whose declaration is in op.value.p. The parameter and
  // result operations use r.frame without a test, so this operation must run before them.
  if (!nCallTop || CallStack[nCallTop - 1].exDecl != op.value.p) return false;
  r.frame = &CallStack[nCallTop - 1];
  return true;
}

bool ScriptRUNNER::TypedLoadLocal(const TypedOP& op, TypedRUN& r) {
  const VALUE* cell = LocalCell(op);
  if (!cell) return false;
  r.Push(op, *cell);
  return true;
}

bool ScriptRUNNER::TypedStoreLocal(const TypedOP& op, TypedRUN& r) {
  VALUE* cell = LocalCell(op);
  if (!cell) return false;
  *cell = r.Value(op);
  return true;
}

// Calls FUNCTION `op` with the arguments on the stack; the operation to go on after (`resume`),
// or null when the call failed (callStatus_ says why).
const TypedOP* ScriptRUNNER::TypedCallNow(const TypedOP* op, const TypedOP* resume, TypedRUN& r) {
  auto* fn = static_cast<ExFuncDECLARE*>(op->value.p);
  // The arguments stay in their slots during the call, and `args` points at them. There may be no
  // more than kCompiledCallArgs.
  r.sp -= op->subs;
  VALUE* args[kCompiledCallArgs + 1];
  VarVALUE* roots[kCompiledCallArgs + 1] = {};
  for (int k = 0; k < op->subs; ++k) args[k] = &r.sp[k];
  // The callee sees the expression depth at which the call stands. The depth is lowered again
  // before the status test, so a failed call leaves it balanced.
  exprDepth_ += int(op->mask);
  VALUE result;
  int status;
  if (fn->library) {
    VALUE* returned = nullptr;
    status = allowDll_ ? CallDllFunction(fn, args, &returned) : SS_NO_DLL;
    result.p = nullptr;
    // The DLL path returns a VALUE allocated with new, which is copied and deleted here. Without
    // one the result stays zero.
    if (returned) {
      result = *returned;
      delete returned;
    }
  } else {
    status = CallNativeFunction(fn, args, roots, &result);
  }
  exprDepth_ -= int(op->mask);
  if (status != SS_OK) {
    // The saved status tells the caller that this is an error to report and not a fallback;
    // walking the records would run the call twice.
    callStatus_ = status;
    return nullptr;
  }
  r.Returned(fn, result);
  r.called = true;
  // Code run by the call may have changed or moved the list of scalar cells, so the copies held in
  // `r` are fetched again.
  r.cells = scalarCells_.data();
  r.nCells = uint32_t(scalarCells_.size());
  return resume;
}

// Before anything has run, a limit is the records' to report (null: walk them); after, a call
// made in place becomes a call.
const TypedOP* ScriptRUNNER::TypedCall(const TypedOP* op, TypedRUN& r) {
  r.Spill(op->top);  // the last argument
  if (!r.called && nCallTop >= kMaxCallDepth) return nullptr;
  // The operation serves as its own resume point, because NEXT steps past whatever is returned.
  return TypedCallNow(op, op, r);
}

const TypedOP* ScriptRUNNER::TypedInline(const TypedOP* op, TypedRUN& r) {
  r.Spill(op->top);  // the last argument
  // op->index is the distance to the closing operation, whose mask is the number of steps the body
  // counts. The step limit can thus be tested before the body starts.
  const TypedOP* endOp = op + op->index;
  if (nCallTop < kMaxCallDepth && exprDepth_ + int(op->mask) + op->conv < kMaxExpressionDepth &&
      (!maxSteps || steps_ + endOp->mask <= maxSteps)) {
    r.arguments = r.sp - op->subs;
    return op;
  }
  if (!r.called) return nullptr;
  // Resuming after the closing operation skips the body that was laid out in place.
  return TypedCallNow(op, endOp, r);
}

void ScriptRUNNER::TypedInlineEnd(const TypedOP& op, TypedRUN& r) {
  // The result is read before `sp` falls back to the first argument. The steps are counted here,
  // after TypedInline has made sure that they fit.
  VALUE result = r.Value(op);
  r.sp = r.arguments;
  r.Returned(static_cast<const ExFuncDECLARE*>(op.value.p), result);
  line_ = op.index;
  if (maxSteps) steps_ += op.mask;
}

bool ScriptRUNNER::TypedStep(const TypedOP& op, TypedRUN& r) {
  LoopRUN& loop = *r.loop;
  if (maxSteps) {
    // The statement's records are charged together. If the limit falls among them, handedOver
    // tells RunLoopBody to leave the position and step count as they are.
    const LoopSTEP& st = loop.body->steps[size_t(op.index)];
    if (!TakeRecords(st.records, st.recordOffset)) {
      loop.handedOver = true;
      return false;
    }
  }
  if (op.value.i >= 0) line_ = op.value.i;  // the step's line record
  // This snapshot is taken after the charge. RunLoopBody uses it to rewind to this statement if a
  // later operation cannot run.
  loop.step = op.index;
  loop.stepLine = line_;
  loop.stepSteps = steps_;
  // Effects of earlier statements are complete, so a fallback would repeat this statement alone
  // and its limits can again be left to the records.
  r.called = false;
  r.sp = r.base;
  return true;
}

// The NEXT of a FOR body's program: counts the loop on. A DOUBLE counter whose cell is still
// where it was steps without StepFor.
ScriptRUNNER::PassEND ScriptRUNNER::TypedNext(TypedRUN& r) {
  LoopRUN& loop = *r.loop;
  const LoopBODY& b = *loop.body;
  if (maxSteps && !TakeRecords(b.tailRecords, b.tailOffset)) {
    loop.handedOver = true;
    return PASS_STOPPED;
  }
  if (b.endLine >= 0) line_ = b.endLine;
  ForENTRY& f = *loop.entry;
  bool again;
  // The cached cell may be used only while no cells have been rebuilt. From 1 with step 0.5 and
  // limit 1.5, the count goes to 1.5 and runs again, then to 2.0 and ends, leaving 2.0 in the
  // variable.
  if (f.generation == g_cellGeneration && IsFloatType(f.type)) {
    double next = f.cell->d + f.step;
    f.cell->d = next;
    again = f.step > 0 ? next <= f.limit : next >= f.limit;
  } else {
    int status = StepFor(f, &again);
    if (status != SS_OK) {
      pc_ = At(b.endOffset);
      callStatus_ = status;
      return PASS_STOPPED;
    }
  }
  if (again) return PASS_AGAIN;
  // The FOR entry is still on the stack here; RunLoopBody pops it and skips the rest of the
  // closing line.
  pc_ = At(b.endOffset);
  return PASS_ENDED;
}

// The typed operations: the same steps as RunCompiled with the type tests made when compiled.
// Each operation jumps to the next itself (one indirect jump per operation kind, which a
// shared dispatch would mispredict), so every case is a line over the helpers above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
bool ScriptRUNNER::RunTypedOps(const CompiledEXPR& e, VALUE* out, uint16_t* type, LoopRUN* loop) {
  VALUE slots[kCompiledStack + 2];
  TypedRUN r{slots, slots};
  r.loop = loop;
  r.cells = scalarCells_.data();
  r.nCells = uint32_t(scalarCells_.size());
  const TypedOP* const first = compiled_.TypedOps(e);
  const TypedOP* op = first;
  // The table is indexed by operation code, so its order must match the TOP_ constants. The last
  // entry ends the program.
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
      &&L_TOP_LOAD_ADD_DK,
      &&L_TOP_LOAD_SUB_DK,
      &&L_TOP_LOAD_MUL_DK,
      &&L_TOP_LOAD_ADD_IK,
      &&L_TOP_LOAD_SUB_IK,
      &&L_TOP_LOAD_MUL_IK,
      &&L_TOP_ADD_DV,
      &&L_TOP_SUB_DV,
      &&L_TOP_MUL_DV,
      &&L_TOP_ADD_VADDK,
      &&L_TOP_ADD_VSUBK,
      &&L_TOP_ADD_VMULK,
      &&L_TOP_SUB_VADDK,
      &&L_TOP_SUB_VSUBK,
      &&L_TOP_SUB_VMULK,
      &&L_TOP_MUL_VADDK,
      &&L_TOP_MUL_VSUBK,
      &&L_TOP_MUL_VMULK,
      &&L_TOP_STORE_NEXT,
      &&done,
  };
  // This catches a missing entry but not two that have changed places.
  static_assert(sizeof kJump / sizeof kJump[0] == TOP_COUNT);
// `op` stays on the current operation until the jump, which is why helpers return the operation
// before the one to run next.
#define NEXT goto *kJump[(++op)->code]
// Integer arithmetic wraps: it runs on the unsigned halves.
#define INT_OP(code, expr)                                     \
  L_##code : {                                                 \
    uint32_t x = uint32_t((--r.sp)->i), y = uint32_t(r.ti);    \
    r.ti = int32_t(expr);                                      \
    NEXT;                                                      \
  }
// The left side comes from the stack and the right side from its register. The answer goes to ti
// even when doubles are compared.
#define REL_OP(code, field, reg, rel) \
  L_##code : r.ti = (--r.sp)->field rel r.reg; NEXT;
  if (e.typedCount == 0) goto done;
  goto *kJump[op->code];
L_TOP_CONST: r.Push(*op, op->value); NEXT;
L_TOP_LOAD: if (!TypedLoad(*op, r)) return false; NEXT;
L_TOP_LOAD_ARR: if (!TypedLoadElement(*op, r)) return false; NEXT;
L_TOP_STORE: if (!TypedStore(*op, r)) return false; NEXT;
L_TOP_STORE_ARR: if (!TypedStoreElement(*op, r)) return false; NEXT;
L_TOP_FRAME: if (!TypedFrame(*op, r)) return false; NEXT;
// r.frame was set by TOP_FRAME, and the pointer is not tested here.
L_TOP_LOAD_P: r.Push(*op, *r.frame->ParamList[op->index]); NEXT;
L_TOP_STORE_P: *r.frame->ParamList[op->index] = r.Value(*op); NEXT;
L_TOP_LOAD_R: r.Push(*op, *r.frame->pReturnValue); NEXT;
L_TOP_STORE_R: *r.frame->pReturnValue = r.Value(*op); NEXT;
L_TOP_LOAD_L: if (!TypedLoadLocal(*op, r)) return false; NEXT;
L_TOP_STORE_L: if (!TypedStoreLocal(*op, r)) return false; NEXT;
L_TOP_LOAD_A: r.Push(*op, r.arguments[op->index]); NEXT;
L_TOP_CALL: if (!(op = TypedCall(op, r))) return false; NEXT;
L_TOP_INLINE: if (!(op = TypedInline(op, r))) return false; NEXT;
L_TOP_INLINE_END: TypedInlineEnd(*op, r); NEXT;
L_TOP_I2D_0: r.td = double(r.ti); NEXT;
L_TOP_I2D_1: r.sp[-1].d = double(r.sp[-1].i); NEXT;
L_TOP_WRAP_0: r.ti = WrapToInt32(r.td); NEXT;
L_TOP_WRAP_1: r.WrapBelow(); NEXT;
L_TOP_SAT_0: r.ti = SaturateToInt32(r.td); NEXT;
L_TOP_NEG_I: r.ti = int32_t(0u - uint32_t(r.ti)); NEXT;
L_TOP_NEG_D: r.td = -r.td; NEXT;
L_TOP_NOT_I: r.ti = r.ti == 0 ? 1 : 0; NEXT;
INT_OP(TOP_ADD_I, x + y)
INT_OP(TOP_SUB_I, x - y)
INT_OP(TOP_MUL_I, x * y)
INT_OP(TOP_AND_I, x & y)
INT_OP(TOP_OR_I, x | y)
INT_OP(TOP_XOR_I, x ^ y)
L_TOP_DIV_I:
// Both kinds of division share this code, since their operands are integers by now; division of
// doubles has its own operation.
L_TOP_IDIV_I: if (!r.Divide()) return false; NEXT;
L_TOP_MOD_I: if (!r.Remainder()) return false; NEXT;
L_TOP_ADD_IK: r.ti = int32_t(uint32_t(r.ti) + uint32_t(op->value.i)); NEXT;
L_TOP_SUB_IK: r.ti = int32_t(uint32_t(r.ti) - uint32_t(op->value.i)); NEXT;
L_TOP_MUL_IK: r.ti = int32_t(uint32_t(r.ti) * uint32_t(op->value.i)); NEXT;
L_TOP_ADD_DK: r.td = r.td + op->value.d; NEXT;
L_TOP_SUB_DK: r.td = r.td - op->value.d; NEXT;
L_TOP_MUL_DK: r.td = r.td * op->value.d; NEXT;
// The left operand is the one on the stack, which matters for subtraction: 5 on the stack and 2 in
// td give 3.
L_TOP_ADD_D: r.td = (--r.sp)->d + r.td; NEXT;
L_TOP_SUB_D: r.td = (--r.sp)->d - r.td; NEXT;
L_TOP_MUL_D: r.td = (--r.sp)->d * r.td; NEXT;
L_TOP_DIV_D: if (!r.DivideDouble()) return false; NEXT;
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
L_TOP_NE_D: r.ti = !((--r.sp)->d == r.td); NEXT;  // NaN is unordered: only <> holds
L_TOP_STEP: if (!TypedStep(*op, r)) return false; NEXT;
// A scalar's cell and what to do with it, for the fused operations.
#define CELL_OP(code, stmt)                      \
  L_##code : {                                   \
    const VALUE* cell = r.Cell(*op);             \
    if (!cell) return false;                     \
    stmt;                                        \
    NEXT;                                        \
  }
// A fused operation combines a scalar with the top or a constant in one dispatch. The cell is
// tested before anything is spilled. The brackets in the later forms keep the order of evaluation,
// and so the rounding, of separate steps.
CELL_OP(TOP_LOAD_ADD_DK, r.Spill(op->top); r.td = cell->d + op->value.d)
CELL_OP(TOP_LOAD_SUB_DK, r.Spill(op->top); r.td = cell->d - op->value.d)
CELL_OP(TOP_LOAD_MUL_DK, r.Spill(op->top); r.td = cell->d * op->value.d)
CELL_OP(TOP_LOAD_ADD_IK, r.Spill(op->top); r.ti = int32_t(uint32_t(cell->i) + uint32_t(op->value.i)))
CELL_OP(TOP_LOAD_SUB_IK, r.Spill(op->top); r.ti = int32_t(uint32_t(cell->i) - uint32_t(op->value.i)))
CELL_OP(TOP_LOAD_MUL_IK, r.Spill(op->top); r.ti = int32_t(uint32_t(cell->i) * uint32_t(op->value.i)))
CELL_OP(TOP_ADD_DV, r.td = r.td + cell->d)
CELL_OP(TOP_SUB_DV, r.td = r.td - cell->d)
CELL_OP(TOP_MUL_DV, r.td = r.td * cell->d)
CELL_OP(TOP_ADD_VADDK, r.td = r.td + (cell->d + op->value.d))
CELL_OP(TOP_ADD_VSUBK, r.td = r.td + (cell->d - op->value.d))
CELL_OP(TOP_ADD_VMULK, r.td = r.td + (cell->d * op->value.d))
CELL_OP(TOP_SUB_VADDK, r.td = r.td - (cell->d + op->value.d))
CELL_OP(TOP_SUB_VSUBK, r.td = r.td - (cell->d - op->value.d))
CELL_OP(TOP_SUB_VMULK, r.td = r.td - (cell->d * op->value.d))
CELL_OP(TOP_MUL_VADDK, r.td = r.td * (cell->d + op->value.d))
CELL_OP(TOP_MUL_VSUBK, r.td = r.td * (cell->d - op->value.d))
CELL_OP(TOP_MUL_VMULK, r.td = r.td * (cell->d * op->value.d))
#undef CELL_OP
L_TOP_STORE_NEXT: {
  VALUE* cell = r.Cell(*op);
  if (!cell) return false;
  *cell = r.Value(*op);
  // A nonzero mask means that the program starts with a step followed by a load of the scalar just
  // stored. Its value is still in the register, so that load can be skipped, unless TypedNext has
  // just counted in the same cell.
  if (!op->mask) goto L_TOP_NEXT;
  if (PassEND end = TypedNext(r); end != PASS_AGAIN) return end == PASS_ENDED;
  op = first;
  if (!TypedStep(*op, r)) return false;
  // The pass's first load would read what was just stored, unless the count went there.
  op += r.loop->entry->cell != cell ? 2 : 1;
  goto *kJump[op->code];
}
L_TOP_NEXT:
  if (PassEND end = TypedNext(r); end != PASS_AGAIN) return end == PASS_ENDED;
  // The first statement's start is made here: one dispatch less a pass.
  op = first;
  // The step is carried out here and passed over, so the jump goes straight to the statement's
  // first working operation.
  if (op->code == TOP_STEP) {
    if (!TypedStep(*op, r)) return false;
    ++op;
  }
  goto *kJump[op->code];
#undef REL_OP
#undef INT_OP
#undef NEXT
done:
  if (out) {
    // The compiled result type says which register holds the answer.
    if (IsIntegerType(e.resultType)) {
      out->p = nullptr;
      out->i = r.ti;
    } else {
      out->d = r.td;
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

// True means the form was dealt with, with *status giving success or the error of a failed call.
// False means the records must be walked from an unmoved pc_. A form is dropped once it has more
// than 16 fallbacks and more fallbacks than runs: with 20 runs it goes at the 21st.
bool ScriptRUNNER::TryCompiled(CompiledEXPR* e, int32_t offset, VALUE* out, uint16_t* type, int* status) {
  *status = SS_OK;
  if (!e || e->kind == CompiledCODE::kCall) return false;
  if (RunCompiled(*e, out, type)) {
    ++e->runs;
    pc_ = At(e->endOffset);
    return true;
  }
  *status = TakeCallStatus();
  // A status here comes from a call that already ran, so the statement ends with the error instead
  // of being walked again.
  if (*status != SS_OK) return true;
  // A form whose values are mostly not numbers is not worth trying.
  if (++e->fallbacks > 16 && e->fallbacks > e->runs) compiled_.Drop(offset);
  return false;
}
