/*
 * Turns the token records of numeric expressions and assignments into operations for a stack
 * machine. ExprCOMPILER parses the records into untyped postfix operations, and TypeOps gives them
 * fixed types, puts small FUNCTION bodies in place of calls and has PlaceTop mark the register
 * state. Compile stores the outcome under the code offset; CompileLoop strings compiled
 * assignments into a loop body, and InlineOf reuses that for one-statement FUNCTIONs. Reset has to
 * come before Prepare, and Prepare before Compile, which writes into the index that Prepare sizes.
 * Refused code is remembered as -1, so that it is not parsed again.
 */
#include "script/basic/compiled.h"

#include "script/basic/arith.h"

namespace {

// Relies on the token order: everything up to TK_RESULTVAR counts as a variable, so a token put
// into that range becomes one too.
bool IsVarToken(uint8_t t) { return t <= TK_RESULTVAR; }
bool IsRelation(uint8_t t) { return t >= TK_GT && t <= TK_NE; }

// Parses the records as the runner's expression levels do, accepting only what gives a
// number without calls, strings or components.
class ExprCOMPILER {
 public:
  // The image is held by reference and walked by raw pointers, so its code must not be changed or
  // moved during the parse. The offset has to lie inside the code, as it is not checked here.
  ExprCOMPILER(const CodeBUFFER& image, int32_t offset)
      : image_(image), pc_(image.code.data() + offset), end_(image.code.data() + image.code.size()) {}

  // The position is checked once more at the end because EndOffset and EndToken are read from it
  // afterwards.
  bool Expression() {
    bool ok = Cond1();
    return ok && Valid();
  }

  bool Assignment() {
    int subs;
    uint8_t tok;
    int32_t index;
    if (!Reference(&tok, &index, &subs)) return false;
    if (Tok() != TK_EQ) return false;
    Advance();
    if (!Cond1() || !Valid()) return false;
    uint8_t t = Tok();
    // The value has to reach the end of its statement. Any other token means that the levels
    // stopped early, and the assignment is refused as a whole.
    if (t != TK_ENDLINE && t != TK_ENDCODE && t != TK_ELSE && t != TK_ELSEIF) return false;
    CompiledOP op;
    op.code = OP_STORE;
    op.token = tok;
    op.index = index;
    op.subs = uint8_t(subs);
    // The store takes the value and the subscripts that Reference pushed before it. For a(1,2) = 5
    // the depth goes 1, 2, 3 and then falls by 3 to 0.
    return Emit(op, -(subs + 1));
  }

  std::vector<CompiledOP> ops;
  int maxNest = 0;
  int32_t EndOffset() const { return int32_t(pc_ - image_.code.data()); }
  uint8_t EndToken() const { return Tok(); }

 private:
  bool Valid() const { return pc_ >= image_.code.data() && pc_ + 2 <= end_; }
  uint8_t Tok() const { return pc_[1]; }
  // Byte 0 of a record is its length and byte 1 its token. A step is taken only if the next
  // record's two header bytes are inside the code, so Tok can be read after it. TK_ENDCODE is not
  // stepped over, and a length below 2 fails because the walk would stop moving forward or land
  // inside a header.
  bool Advance() {
    if (pc_[1] == TK_ENDCODE) return true;
    if (pc_[0] < 2 || pc_ + pc_[0] + 2 > end_) return false;
    pc_ += pc_[0];
    return true;
  }

  // Follows the depth the stack will have at run time. An operation that takes it over
  // kCompiledStack or below zero makes the parse fail, and the operations gathered so far are then
  // dropped by Compile.
  bool Emit(const CompiledOP& op, int stackChange) {
    depth_ += stackChange;
    if (depth_ > maxDepth_) maxDepth_ = depth_;
    ops.push_back(op);
    return depth_ <= kCompiledStack && depth_ >= 0;
  }
  bool Binary(uint8_t token) {
    CompiledOP op;
    op.code = OP_BINARY;
    op.token = token;
    return Emit(op, -1);
  }

  // The lowest level, also entered for parentheses, subscripts and arguments. Each level emits its
  // operands before the operator, so 1 + 2 * 3 becomes 1, 2, 3, *, +. The nesting count is 1 for a
  // plain expression and 3 for (1 + (2)); a failure leaves it raised, which is harmless because
  // the whole parse is given up.
  bool Cond1() {
    if (++nest_ > maxNest) maxNest = nest_;
    if (nest_ > kMaxCompiledNest) return false;
    if (!Cond2()) return false;
    while (Tok() == TK_OR || Tok() == TK_XOR) {
      uint8_t op = Tok();
      if (!Advance() || !Cond2() || !Binary(op)) return false;
    }
    --nest_;
    return true;
  }

  bool Cond2() {
    if (!Cond3()) return false;
    while (Tok() == TK_AND)
      if (!Advance() || !Cond3() || !Binary(TK_AND)) return false;
    return true;
  }

  bool Cond3() {
    if (Tok() != TK_NOT) return Cond4();
    if (!Advance() || !Cond4()) return false;
    CompiledOP op;
    op.code = OP_NOT;
    return Emit(op, 0);
  }

  // At most one relation is taken per level. In a < b < c the second sign is left standing for the
  // caller to meet as the end token.
  bool Cond4() {
    if (!Exp1()) return false;
    uint8_t op = Tok();
    if (op == TK_LIKE) return false;
    if (!IsRelation(op)) return true;
    return Advance() && Exp1() && Binary(op);
  }

  bool Exp1() {
    uint8_t t = Tok();
    if (t == TK_ENDLINE || t == TK_ENDCODE) return false;
    uint8_t sign = 0;
    if (t == TK_ADD || t == TK_SUB_OP) {
      sign = t;
      if (!Advance()) return false;
    }
    if (!Exp2()) return false;
    // The sign is applied after the whole first term, so -2 ^ 2 is -(2 ^ 2) = -4. A leading plus
    // emits nothing. A sign further in, as in 2 * -3, is refused by Exp4, but 2 * (-3) passes
    // because the parentheses start a new Cond1.
    if (sign == TK_SUB_OP) {
      CompiledOP op;
      op.code = OP_NEG;
      if (!Emit(op, 0)) return false;
    }
    while (Tok() == TK_ADD || Tok() == TK_SUB_OP) {
      uint8_t op = Tok();
      if (!Advance() || !Exp2() || !Binary(op)) return false;
    }
    return true;
  }

  bool Exp2() {
    if (!Exp3()) return false;
    for (;;) {
      uint8_t op = Tok();
      if (op != TK_MUL && op != TK_DIV && op != TK_IDIV && op != TK_MOD) return true;
      if (!Advance() || !Exp3() || !Binary(op)) return false;
    }
  }

  bool Exp3() {
    uint8_t t = Tok();
    if (t == TK_ENDLINE || t == TK_ENDCODE) return false;
    if (!Exp4()) return false;
    // Powers group from the left: 2 ^ 3 ^ 2 is emitted as 2, 3, ^, 2, ^ and gives 64.
    while (Tok() == TK_POW)
      if (!Advance() || !Exp4() || !Binary(TK_POW)) return false;
    return true;
  }

  bool Exp4() {
    uint8_t t = Tok();
    if (t == TK_CONSTANT) {
      if (pc_[0] < kIndexRecordBytes) return false;
      int32_t i = RecordOperand(pc_);
      if (i < 0 || size_t(i) >= image_.constants.size()) return false;
      const PoolRECORD& r = image_.constants[size_t(i)];
      CompiledOP op;
      op.code = OP_CONST;
      op.type = r.type;
      // Small integer constants are taken from their low bits as unsigned numbers: a stored -1
      // becomes 255 as a byte and 65535 as a short.
      if (r.type == TYPE_BYTE) {
        op.value.p = nullptr;
        op.value.i = r.value.i & 0xFF;
      } else if (r.type == TYPE_SHORT) {
        op.value.p = nullptr;
        op.value.i = r.value.i & 0xFFFF;
      } else if (r.type == TYPE_INTEGER || IsFloatType(r.type)) {
        op.value = r.value;
      } else {
        return false;
      }
      return Advance() && Emit(op, 1);
    }
    if (IsVarToken(t)) {
      int subs;
      CompiledOP op;
      op.code = OP_LOAD;
      if (!Reference(&op.token, &op.index, &subs)) return false;
      op.subs = uint8_t(subs);
      // The subscripts are replaced by the element, so a(1,2) lowers the depth by one and a plain
      // variable raises it by one.
      return Emit(op, 1 - subs);
    }
    if (t == TK_LPAREN) {
      if (!Advance() || !Cond1() || Tok() != TK_RPAREN) return false;
      return Advance();
    }
    if (t == TK_SCRIPTFUNC) return Call();
    return false;
  }

  // A FUNCTION of this script or of a library with numbers in and out, every parameter by value,
  // and the arguments the declaration asks for.
  bool Call() {
    if (pc_[0] < kIndexRecordBytes) return false;
    int32_t id = RecordOperand(pc_);
    if (id < 0 || size_t(id) >= image_.functions.size()) return false;
    const ExFuncDECLARE* fn = image_.functions[size_t(id)];
    // A declared library function takes the same path: numbers in and out by value.
    if (!fn || (!fn->library && fn->bodyOffset < 0) || fn->paramCount < 0 || fn->paramCount > kCompiledCallArgs ||
        !IsNumericType(fn->returnType))
      return false;
    // A null byRef means that no parameter is by reference. One that is by reference is refused,
    // since only values travel on the stack.
    for (int k = 0; k < fn->paramCount; ++k)
      if ((fn->byRef && fn->byRef[k]) || !IsNumericType(fn->paramTypes[k])) return false;
    // Kept before the arguments raise the count again; it goes into the call so that the nesting
    // at the point of the call is known when it runs.
    int levels = nest_;
    if (!Advance() || Tok() != TK_LPAREN || !Advance()) return false;
    // Exactly paramCount arguments have to be there, and the parentheses even when there are none.
    // OP_ARG moves nothing but carries the parameter's type for TypeOps. f(1,2) gives 1, ARG 0, 2,
    // ARG 1, CALL, and the call changes the depth by 1 - 2 = -1.
    for (int k = 0; k < fn->paramCount; ++k) {
      if (k > 0) {
        if (Tok() != TK_COMMA || !Advance()) return false;
      }
      if (!Cond1()) return false;
      CompiledOP arg;
      arg.code = OP_ARG;
      arg.index = k;
      arg.type = fn->paramTypes[k];
      if (!Emit(arg, 0)) return false;
    }
    if (Tok() != TK_RPAREN || !Advance()) return false;
    CompiledOP op;
    op.code = OP_CALL;
    op.index = id;
    op.subs = uint8_t(fn->paramCount);
    op.token = uint8_t(levels);
    // Tells Compile that these operations are of use only if they can be typed.
    hasCall = true;
    return Emit(op, 1 - fn->paramCount);
  }

 public:
  bool hasCall = false;

 private:

  // A variable with its subscripts (pushed in order); no components.
  bool Reference(uint8_t* tok, int32_t* index, int* subs) {
    *tok = Tok();
    if (!IsVarToken(*tok)) return false;
    *index = pc_[0] >= kIndexRecordBytes ? RecordOperand(pc_) : -1;
    // Script variables keep the type they were declared with.
    if (*tok == TK_SCRIPTVAR &&
        (*index < 0 || size_t(*index) >= image_.vars.size() || !IsNumericType(image_.vars[size_t(*index)].type)))
      return false;
    if (!Advance()) return false;
    *subs = 0;
    if (Tok() == TK_LPAREN) {
      if (!Advance()) return false;
      for (;;) {
        // A subscript is a full expression and may hold further references, as in a(b(1) + 1).
        // Empty parentheses fail because Cond1 finds no operand.
        if (++*subs > kMaxDimensions || !Cond1()) return false;
        if (Tok() == TK_COMMA) {
          if (!Advance()) return false;
          continue;
        }
        if (Tok() != TK_RPAREN) return false;
        if (!Advance()) return false;
        break;
      }
    }
    // A dot after the reference would select a component, which has no numeric operation here.
    return Tok() != TK_DOT;
  }

  const CodeBUFFER& image_;
  const uint8_t* pc_;
  const uint8_t* end_;
  // The number of values on the run-time stack after the operations emitted so far.
  int depth_ = 0;
  int maxDepth_ = 0;
  int nest_ = 0;
};

// The FUNCTION whose body holds `offset`, if any: the one that starts last before it.
const ExFuncDECLARE* FunctionAt(const CodeBUFFER& image, int32_t offset) {
  // Only start offsets are compared. With bodies at 40 and 90, offset 120 gives the one at 90, and
  // offset 20 gives null, which keeps parameter, result and local cells from being typed.
  const ExFuncDECLARE* found = nullptr;
  for (const ExFuncDECLARE* f : image.functions)
    if (f && !f->library && f->bodyOffset >= 0 && f->bodyOffset <= offset &&
        (!found || f->bodyOffset > found->bodyOffset))
      found = f;
  return found;
}

// Once a call has run, its effects cannot be taken back: the operations after the first call
// must be ones that cannot send the expression back to the records.
bool SafeAfterCall(const std::vector<TypedOP>& ops, const CodeBUFFER& image, bool all = false) {
  // Without `all` everything up to and including the first call is skipped, because a return to
  // the records is still possible there; a list with no call passes. With `all` the whole list is
  // checked, as TypeOps needs for a body placed after an earlier call.
  size_t k = 0;
  if (!all) {
    while (k < ops.size() && ops[k].code != TOP_CALL) ++k;
    ++k;
  }
  for (; k < ops.size(); ++k) {
    const TypedOP& op = ops[k];
    switch (op.code) {
      // Array elements and divisions count as operations that may turn back. If f is really called
      // and not inlined, a(1) + f(x) passes but f(x) + a(1) does not.
      case TOP_LOAD_ARR: case TOP_STORE_ARR: case TOP_DIV_I: case TOP_IDIV_I: case TOP_MOD_I: case TOP_DIV_D:
        return false;
      case TOP_LOAD: case TOP_STORE:
        // An array's name used without subscripts is refused as well.
        if (image.vars[size_t(op.index)].dimCount != 0) return false;
        break;
      default: break;
    }
  }
  return true;
}

uint8_t LoadConv(uint16_t type) { return IsIntegerType(type) ? CONV_LOAD_INT : CONV_LOAD_DOUBLE; }

// Converts only between integers and floats. Integer types of different widths, and float types
// among themselves, are passed on as they are.
uint8_t StoreConv(uint16_t valueType, uint16_t cellType) {
  if (IsIntegerType(cellType) && IsFloatType(valueType)) return CONV_STORE_WRAP;
  if (IsFloatType(cellType) && IsIntegerType(valueType)) return CONV_STORE_TO_DOUBLE;
  return CONV_STORE_ASIS;
}

// Needs the operation's conv to be one of the two load conversions, so it has to be set before
// PlaceTop runs.
uint8_t LoadedKind(const TypedOP& op) { return op.conv == CONV_LOAD_INT ? TOPKIND_INT : TOPKIND_DOUBLE; }

uint8_t ReturnedKind(const TypedOP& op) {
  return IsIntegerType(static_cast<const ExFuncDECLARE*>(op.value.p)->returnType) ? TOPKIND_INT : TOPKIND_DOUBLE;
}

// Marks each operation with what the top-of-stack register holds before it. False when the
// operations do not fit together.
bool PlaceTop(std::vector<TypedOP>* ops) {
  // Holds the kind of each value while the operations are played through. There is room beyond the
  // normal depth because an inlined body adds a marker on top of the arguments. For x + 1 with an
  // integer x, the load is marked NONE and the addition INT.
  uint8_t kinds[kCompiledStack + 2 * kCompiledCallArgs + 4];
  int n = 0;
  const int capacity = int(sizeof kinds);
  auto push = [&](uint8_t k) {
    if (n >= capacity) return false;
    kinds[n++] = k;
    return true;
  };
  auto pop = [&](int count) {
    if (count > n) return false;
    n -= count;
    return true;
  };
  for (TypedOP& op : *ops) {
    op.top = n ? kinds[n - 1] : uint8_t(TOPKIND_NONE);
    bool ok = true;
    switch (op.code) {
      case TOP_CONST: case TOP_LOAD: case TOP_LOAD_P: case TOP_LOAD_R: case TOP_LOAD_L: case TOP_LOAD_A:
        ok = push(LoadedKind(op));
        break;
      case TOP_LOAD_ARR: ok = pop(op.subs) && push(LoadedKind(op)); break;
      case TOP_STORE: case TOP_STORE_P: case TOP_STORE_R: case TOP_STORE_L: ok = pop(1); break;
      case TOP_STORE_ARR: ok = pop(1 + op.subs); break;
      case TOP_I2D_0: case TOP_NEG_D:
      case TOP_ADD_DK: case TOP_SUB_DK: case TOP_MUL_DK: ok = n >= 1; if (ok) kinds[n - 1] = TOPKIND_DOUBLE; break;
      case TOP_WRAP_0: case TOP_SAT_0: case TOP_NEG_I: case TOP_NOT_I:
      case TOP_ADD_IK: case TOP_SUB_IK: case TOP_MUL_IK: ok = n >= 1; if (ok) kinds[n - 1] = TOPKIND_INT; break;
      // The operations ending in _1 convert the value below the top, so the left operand of a
      // pair; those ending in _0 convert the top itself.
      case TOP_I2D_1: ok = n >= 2; if (ok) kinds[n - 2] = TOPKIND_DOUBLE; break;
      case TOP_WRAP_1: ok = n >= 2; if (ok) kinds[n - 2] = TOPKIND_INT; break;
      case TOP_FRAME: break;
      case TOP_CALL:
        ok = pop(op.subs) && push(ReturnedKind(op));
        break;
      case TOP_INLINE: ok = push(TOPKIND_NONE); break;  // the arguments go to the stack: the register is free
      // Takes off the body's result, the marker pushed by TOP_INLINE and the arguments, then
      // leaves the returned value. With two arguments that is four off and one on.
      case TOP_INLINE_END: ok = pop(2 + op.subs) && push(ReturnedKind(op)); break;
      default:
        // Two-operand operations are recognised by range, so the order of the TOP_ constants
        // matters here. Comparisons leave an integer even when they compare doubles.
        if (op.code >= TOP_ADD_I && op.code <= TOP_XOR_I) {
          ok = pop(1) && n >= 1;
          if (ok) kinds[n - 1] = TOPKIND_INT;
        } else if (op.code >= TOP_ADD_D && op.code <= TOP_DIV_D) {
          ok = pop(1) && n >= 1;
          if (ok) kinds[n - 1] = TOPKIND_DOUBLE;
        } else if (op.code >= TOP_GT_I && op.code <= TOP_NE_D) {
          ok = pop(1) && n >= 1;
          if (ok) kinds[n - 1] = TOPKIND_INT;
        } else {
          ok = false;
        }
        break;
    }
    if (!ok) return false;
  }
  // An expression ends with one value and an assignment with none.
  return n <= 1;
}

// The typed operations of `ops` when every value's type is known: script variables, the
// parameters, result and scalar locals of `fn` (the FUNCTION the expression is in), calls,
// and no ^ (its result type depends on the value). False otherwise.
bool TypeOps(const std::vector<CompiledOP>& ops, const CodeBUFFER& image, const ExFuncDECLARE* fn,
             CompiledCODE* code, std::vector<TypedOP>* out, uint16_t* resultType, bool* inlines) {
  bool frame = false;
  // The type of each value on the stack at this point of the program; sp is the number of values.
  uint16_t t[kCompiledStack + 1];
  int sp = 0;
  auto emit = [&](uint8_t code) {
    TypedOP op;
    op.code = code;
    out->push_back(op);
  };
  // Conversions fold into a constant that was just pushed.
  auto convert = [&](uint8_t code) {
    // If the last operation pushed a constant, that constant is the top of the stack and can be
    // converted now. This holds for the top only, so a left operand is converted by an emitted
    // operation instead.
    if (!out->empty() && out->back().code == TOP_CONST) {
      VALUE& v = out->back().value;
      if (code == TOP_I2D_0)
        v.d = double(v.i);
      else if (code == TOP_WRAP_0)
        v.i = WrapToInt32(v.d);
      else
        v.i = SaturateToInt32(v.d);
      out->back().conv = code == TOP_I2D_0 ? CONV_LOAD_DOUBLE : CONV_LOAD_INT;
      return;
    }
    emit(code);
  };
  auto varType = [&](const CompiledOP& op, uint16_t* type) {
    if (op.token != TK_SCRIPTVAR || op.index < 0 || size_t(op.index) >= image.vars.size()) return false;
    *type = image.vars[size_t(op.index)].type;
    return IsNumericType(*type);
  };
  // A scalar cell of the running FUNCTION: the operation that loads (or stores) it.
  auto frameCell = [&](const CompiledOP& op, bool store, uint16_t* type, uint8_t* code) {
    // Outside a FUNCTION there are no such cells, and local arrays and by-reference parameters are
    // refused too. The type and the operation are both handed back, since each sort of cell has
    // its own load and store.
    if (!fn || op.subs) return false;
    if (op.token == TK_PARAMVAR) {
      if (op.index < 0 || op.index >= fn->paramCount || (fn->byRef && fn->byRef[op.index])) return false;
      *type = fn->paramTypes[op.index];
      *code = store ? TOP_STORE_P : TOP_LOAD_P;
    } else if (op.token == TK_RESULTVAR) {
      *type = fn->returnType;
      *code = store ? TOP_STORE_R : TOP_LOAD_R;
    } else if (op.token == TK_LOCALVAR) {
      if (op.index < 0 || size_t(op.index) >= fn->locals.size() || fn->locals[size_t(op.index)].dimCount != 0)
        return false;
      *type = fn->locals[size_t(op.index)].type;
      *code = store ? TOP_STORE_L : TOP_LOAD_L;
    } else {
      return false;
    }
    if (!IsNumericType(*type)) return false;
    // Makes the finished program begin with a TOP_FRAME that carries the FUNCTION.
    frame = true;
    return true;
  };
  for (const CompiledOP& op : ops) {
    switch (op.code) {
      case OP_CONST: {
        if (sp >= kCompiledStack) return false;
        TypedOP x;
        x.code = TOP_CONST;
        x.value = op.value;
        x.conv = LoadConv(op.type);
        out->push_back(x);
        t[sp++] = op.type;
        break;
      }
      case OP_LOAD: {
        uint16_t vt;
        uint8_t code = op.subs ? TOP_LOAD_ARR : TOP_LOAD;
        if ((!varType(op, &vt) && !frameCell(op, false, &vt, &code)) || sp < op.subs) return false;
        TypedOP x;
        x.index = op.index;
        x.subs = op.subs;
        x.conv = LoadConv(vt);
        x.code = code;
        // Bit k of the mask is set when subscript k is a float: for a(1, 2.5) the mask is 2.
        for (int k = 0; k < op.subs; ++k)
          if (IsFloatType(t[sp - op.subs + k])) x.mask |= 1u << k;
        sp -= op.subs;
        if (sp >= kCompiledStack) return false;
        out->push_back(x);
        t[sp++] = vt;
        break;
      }
      case OP_STORE: {
        uint16_t ct;
        uint8_t code = op.subs ? TOP_STORE_ARR : TOP_STORE;
        if ((!varType(op, &ct) && !frameCell(op, true, &ct, &code)) || sp < op.subs + 1) return false;
        // The value lies above the subscripts, so it has to come off before their types are read.
        uint16_t vt = t[--sp];
        TypedOP x;
        x.index = op.index;
        x.subs = op.subs;
        x.code = code;
        x.conv = StoreConv(vt, ct);
        for (int k = 0; k < op.subs; ++k)
          if (IsFloatType(t[sp - op.subs + k])) x.mask |= 1u << k;
        sp -= op.subs;
        out->push_back(x);
        break;
      }
      case OP_NEG:
        if (sp < 1) return false;
        emit(IsIntegerType(t[sp - 1]) ? TOP_NEG_I : TOP_NEG_D);
        break;
      case OP_ARG:
        // The argument takes its parameter's type as the call would convert it.
        if (sp < 1) return false;
        if (IsIntegerType(op.type) && IsFloatType(t[sp - 1]))
          convert(TOP_WRAP_0);
        else if (IsFloatType(op.type) && IsIntegerType(t[sp - 1]))
          convert(TOP_I2D_0);
        // From here on the value counts as the parameter's type, even when the two differ only in
        // width and nothing was emitted.
        t[sp - 1] = op.type;
        break;
      case OP_CALL: {
        if (sp < op.subs || op.index < 0 || size_t(op.index) >= image.functions.size()) return false;
        const ExFuncDECLARE* callee = image.functions[size_t(op.index)];
        // May compile the callee's body, and so add entries for other offsets, before this
        // expression is stored.
        const InlineBODY* in = code->InlineOf(op.index);
        bool afterCall = false;
        for (const TypedOP& x : *out) afterCall = afterCall || x.code == TOP_CALL;
        // The body works on top of the arguments, so its depth is added to what is already there.
        // After an earlier real call it may also hold nothing that turns back. If either test
        // fails, the call is made as an ordinary one.
        if (in && sp + in->depth <= kCompiledStack && (!afterCall || SafeAfterCall(in->ops, image, true))) {
          TypedOP begin;
          begin.code = TOP_INLINE;
          begin.subs = op.subs;
          begin.mask = op.token;
          begin.conv = uint8_t(in->nest);
          // The distance from here to the matching TOP_INLINE_END: a body of 3 operations gives 4.
          // Being relative, it stays right when the list is moved as a whole.
          begin.index = int32_t(in->ops.size()) + 1;
          begin.value.p = const_cast<ExFuncDECLARE*>(callee);
          out->push_back(begin);
          out->insert(out->end(), in->ops.begin(), in->ops.end());
          TypedOP end;
          end.code = TOP_INLINE_END;
          end.subs = op.subs;
          end.conv = in->conv;
          end.index = in->endLine;
          end.mask = in->records;
          end.value.p = const_cast<ExFuncDECLARE*>(callee);
          out->push_back(end);
          *inlines = true;
          sp -= op.subs;
          t[sp++] = callee->returnType;
          break;
        }
        TypedOP x;
        x.code = TOP_CALL;
        x.subs = op.subs;
        x.index = op.index;
        x.mask = op.token;
        x.value.p = const_cast<ExFuncDECLARE*>(callee);
        out->push_back(x);
        sp -= op.subs;
        t[sp++] = callee->returnType;
        break;
      }
      case OP_NOT:
        if (sp < 1) return false;
        if (IsFloatType(t[sp - 1])) convert(TOP_WRAP_0);
        emit(TOP_NOT_I);
        t[sp - 1] = TYPE_INTEGER;
        break;
      case OP_BINARY: {
        if (sp < 2) return false;
        uint16_t at = t[sp - 2], bt = t[sp - 1];
        bool ints = IsIntegerType(at) && IsIntegerType(bt);
        auto toDoubles = [&] {
          // The right operand comes first so that a constant is still the last operation and can
          // be folded. With the left conversion in between, the fold would be missed.
          if (IsIntegerType(bt)) convert(TOP_I2D_0);
          if (IsIntegerType(at)) emit(TOP_I2D_1);
        };
        auto toInts = [&] {
          if (IsFloatType(bt)) convert(TOP_WRAP_0);
          if (IsFloatType(at)) emit(TOP_WRAP_1);
        };
        uint16_t rt = TYPE_INTEGER;
        uint8_t tok = op.token;
        switch (tok) {
          case TK_ADD: case TK_SUB_OP: case TK_MUL:
            if (ints) {
              emit(tok == TK_ADD ? TOP_ADD_I : tok == TK_SUB_OP ? TOP_SUB_I : TOP_MUL_I);
              rt = LargerInt(at, bt);
            } else {
              toDoubles();
              emit(tok == TK_ADD ? TOP_ADD_D : tok == TK_SUB_OP ? TOP_SUB_D : TOP_MUL_D);
              rt = TYPE_DOUBLE;
            }
            // A constant right operand goes into the operation.
            if (out->size() >= 2 && (*out)[out->size() - 2].code == TOP_CONST) {
              // For integers, x + 2 becomes a load of x and TOP_ADD_IK with 2. If the left side
              // needed a conversion, that operation stands between the constant and the addition,
              // and the two stay separate. The sum relies on the K forms having the order of the
              // plain ones.
              TypedOP fused = (*out)[out->size() - 2];
              uint8_t code = out->back().code;
              fused.code = uint8_t(code >= TOP_ADD_D ? TOP_ADD_DK + (code - TOP_ADD_D) : TOP_ADD_IK + (code - TOP_ADD_I));
              out->pop_back();
              out->back() = fused;
            }
            break;
          case TK_DIV:
            if (ints) {
              emit(TOP_DIV_I);
              rt = LargerInt(at, bt);
            } else {
              toDoubles();
              emit(TOP_DIV_D);
              rt = TYPE_DOUBLE;
            }
            break;
          case TK_IDIV: case TK_MOD:
            toInts();
            emit(tok == TK_IDIV ? TOP_IDIV_I : TOP_MOD_I);
            break;
          case TK_AND: case TK_OR: case TK_XOR:
            // The operands are converted differently here: a float on the right saturates, one on
            // the left wraps. That is why toInts is not used.
            if (IsFloatType(bt)) convert(TOP_SAT_0);
            if (IsFloatType(at)) emit(TOP_WRAP_1);
            emit(tok == TK_AND ? TOP_AND_I : tok == TK_OR ? TOP_OR_I : TOP_XOR_I);
            break;
          case TK_GT: case TK_EQ: case TK_LT: case TK_GE: case TK_LE: case TK_NE:
            if (ints) {
              // The relation tokens and both groups of comparison operations have to keep the same
              // order for this sum to hit the right one.
              emit(uint8_t(TOP_GT_I + (tok - TK_GT)));
            } else {
              toDoubles();
              emit(uint8_t(TOP_GT_D + (tok - TK_GT)));
            }
            break;
          default: return false;  // ^
        }
        --sp;
        t[sp - 1] = rt;
        break;
      }
      default: return false;
    }
  }
  if (sp > 1 || out->size() > kMaxTypedOps) return false;
  *resultType = sp == 1 ? t[0] : 0;
  // Put in front only now, when it is known whether any cell of the FUNCTION was used.
  if (frame) {
    TypedOP check;
    check.code = TOP_FRAME;
    check.value.p = const_cast<ExFuncDECLARE*>(fn);
    out->insert(out->begin(), check);
  }
  // PlaceTop has to see the final list. It also marks inlined operations anew, as their old marks
  // come from the body standing alone.
  return SafeAfterCall(*out, image) && PlaceTop(out);
}

// Makes the pairs of a FOR body's program that run most often one operation each. No
// operation of the program refers to another by its place, so pairs may close up.
void FusePairs(std::vector<TypedOP>* ops) {
  std::vector<TypedOP>& v = *ops;
  // The list is closed up in place: `to` never passes k, so nothing is overwritten before it is
  // read.
  size_t to = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    TypedOP op = v[k];
    if (k + 1 < v.size()) {
      const TypedOP& b = v[k + 1];
      uint8_t fused = 0;
      // For doubles, x * 0.5 turns from a load and TOP_MUL_DK into one TOP_LOAD_MUL_DK. The new
      // operation is a copy of the first of the pair and so keeps its `top`, the state before
      // both.
      if (op.code == TOP_LOAD && op.conv == CONV_LOAD_DOUBLE) {
        if (b.code >= TOP_ADD_DK && b.code <= TOP_MUL_DK) {
          fused = uint8_t(TOP_LOAD_ADD_DK + (b.code - TOP_ADD_DK));
          op.value = b.value;
        } else if (b.code >= TOP_ADD_D && b.code <= TOP_MUL_D && op.top == TOPKIND_DOUBLE) {
          // The left operand is already a double in the register, so y + x needs only the load of
          // y and TOP_ADD_DV with x.
          fused = uint8_t(TOP_ADD_DV + (b.code - TOP_ADD_D));
        }
      } else if (op.code == TOP_LOAD && op.conv == CONV_LOAD_INT && b.code >= TOP_ADD_IK && b.code <= TOP_MUL_IK) {
        fused = uint8_t(TOP_LOAD_ADD_IK + (b.code - TOP_ADD_IK));
        op.value = b.value;
      } else if (op.code == TOP_STORE && b.code == TOP_NEXT) {
        fused = TOP_STORE_NEXT;
      }
      if (fused) {
        op.code = fused;
        ++k;
      }
    }
    v[to++] = op;
  }
  v.resize(to);
  // A pass that begins by loading the double that the last one stored takes it from the
  // register instead (`mask` of the store; the runner checks that the NEXT left it alone).
  if (v.size() >= 3 && v[0].code == TOP_STEP && v[1].code == TOP_LOAD && v[1].conv == CONV_LOAD_DOUBLE &&
      v[1].top == TOPKIND_NONE) {
    // Depends on the pass above having made TOP_STORE_NEXT. For a body of x = x + y in doubles,
    // the program is now TOP_STEP, load x, TOP_ADD_DV y, TOP_STORE_NEXT x, and the store is
    // marked.
    TypedOP& last = v.back();
    if (last.code == TOP_STORE_NEXT && last.index == v[1].index && last.top == TOPKIND_DOUBLE &&
        last.conv == CONV_STORE_ASIS)
      last.mask = 1;
  }
  // A fused double load as the right operand: its push and the pop after it go.
  to = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    TypedOP op = v[k];
    if (k + 1 < v.size() && op.code >= TOP_LOAD_ADD_DK && op.code <= TOP_LOAD_MUL_DK && op.top == TOPKIND_DOUBLE &&
        v[k + 1].code >= TOP_ADD_D && v[k + 1].code <= TOP_MUL_D) {
      // The nine combinations lie in a row, three inner operations for each outer one. a - b * 0.5
      // has outer 1 and inner 2, so it is 3 * 1 + 2 = 5 past TOP_ADD_VADDK. A separate pass is
      // needed because the inner operation is itself the product of a fusion.
      op.code = uint8_t(TOP_ADD_VADDK + 3 * (v[k + 1].code - TOP_ADD_D) + (op.code - TOP_LOAD_ADD_DK));
      ++k;
    }
    v[to++] = op;
  }
  v.resize(to);
}

}  // namespace

void CompiledCODE::Reset(const CodeBUFFER* image) {
  // Only the pointer is kept, so the image has to outlive its use here. What was compiled for the
  // former image is dropped, since offsets and function numbers mean nothing in another one.
  image_ = image;
  index_.clear();
  exprs_.clear();
  loopIndex_.clear();
  loops_.clear();
  inlineIndex_.clear();
  inlines_.clear();
}

bool CompiledCODE::Prepare(int32_t offset) {
  if (!image_ || offset < 0 || size_t(offset) >= image_->code.size() || !index_.empty()) return false;
  // One entry per code byte, so an offset is its own index. 0 means not tried, -1 refused, and n
  // the expression at n - 1. A second Prepare without a Reset returns false and keeps what is
  // there.
  index_.assign(image_->code.size(), 0);
  return true;
}

// The record after a call's argument list when nothing follows that an expression level
// would take; -1 otherwise. Arguments take their parentheses in pairs.
static int32_t LoneCallEnd(const CodeBUFFER& image, int32_t offset) {
  const uint8_t* p = image.code.data() + offset;
  const uint8_t* end = image.code.data() + image.code.size();
  uint8_t t = p[1];
  if (t != TK_BUILTIN && t != TK_GLOBALFUNC && t != TK_SCRIPTFUNC) return -1;
  if (p[0] < 2 || p + p[0] + 2 > end || p[p[0] + 1] != TK_LPAREN) return -1;
  int depth = 0;
  // The first step goes from the name to its opening parenthesis. For f(a(1)) the depth runs 1, 2,
  // 1, 0 and the loop stops on the last closing one. A line or code end inside the list gives -1.
  do {
    if (p[0] < 2 || p + p[0] + 2 > end) return -1;
    p += p[0];
    if (p[1] == TK_LPAREN)
      ++depth;
    else if (p[1] == TK_RPAREN)
      --depth;
    else if (p[1] == TK_ENDLINE || p[1] == TK_ENDCODE || depth <= 0)
      return -1;
  } while (depth > 0);
  if (p[0] < 2 || p + p[0] + 2 > end) return -1;
  p += p[0];
  // An operator here means that the call is only the first operand: f(1) + 2 gives -1, while f(1)
  // at the end of a line gives the offset of the record that ends it.
  switch (p[1]) {
    case TK_POW: case TK_MUL: case TK_DIV: case TK_IDIV: case TK_MOD: case TK_ADD: case TK_SUB_OP:
    case TK_GT: case TK_EQ: case TK_LT: case TK_GE: case TK_LE: case TK_NE: case TK_LIKE:
    case TK_AND: case TK_OR: case TK_XOR: return -1;
    default: return int32_t(p - image.code.data());
  }
}

int32_t CompiledCODE::AddLoneCall(int32_t offset, int32_t callEnd) {
  CompiledEXPR e;
  // The entry holds no operations, only its kind and where the call ends.
  e.kind = kCall;
  e.endOffset = callEnd;
  exprs_.push_back(std::move(e));
  index_[size_t(offset)] = int32_t(exprs_.size());
  return index_[size_t(offset)];
}

int32_t CompiledCODE::Compile(int32_t offset, Kind kind) {
  ExprCOMPILER c(*image_, offset);
  bool ok = kind == kExpression ? c.Expression() : c.Assignment();
  if (exprs_.size() >= INT32_MAX - 1) ok = false;
  // An expression that could not be parsed, for instance for a string argument, may still be a
  // single call. Assignments have no such second chance.
  if (!ok && kind == kExpression && exprs_.size() < INT32_MAX - 1) {
    int32_t callEnd = LoneCallEnd(*image_, offset);
    if (callEnd >= 0) return AddLoneCall(offset, callEnd);
  }
  if (!ok || c.ops.empty()) {
    index_[size_t(offset)] = -1;
    return -1;
  }
  CompiledEXPR e;
  e.kind = kind;
  e.count = uint32_t(c.ops.size());
  e.endOffset = c.EndOffset();
  e.endToken = c.EndToken();
  e.nest = int16_t(c.maxNest);
  std::vector<TypedOP> typed;
  // Taken while compiling: a call in the expression may compile its FUNCTION's body first.
  index_[size_t(offset)] = -1;
  bool isTyped =
      TypeOps(c.ops, *image_, FunctionAt(*image_, offset), this, &typed, &e.resultType, &e.inlines) && !typed.empty();
  if (c.hasCall && !isTyped) {
    // The untyped form does not call: walk the records (a lone call still takes its shortcut).
    int32_t callEnd = kind == kExpression ? LoneCallEnd(*image_, offset) : -1;
    if (callEnd >= 0) return AddLoneCall(offset, callEnd);
    index_[size_t(offset)] = -1;
    return -1;
  }
  e.ops = std::move(c.ops);
  if (isTyped) {
    e.typedCount = uint32_t(typed.size());
    e.typed = std::move(typed);
    // Added after the count was taken, so typedCount leaves it out and CompileLoop and InlineOf
    // can copy the operations without it.
    e.typed.push_back(TypedOP{TOP_END});
  }
  exprs_.push_back(std::move(e));
  // Read after the push, because typing may have added other expressions in the meantime.
  int32_t slot = int32_t(exprs_.size());
  index_[size_t(offset)] = slot;
  return slot;
}

// Takes a straight run of assignments from the offset up to NEXT, or up to END FUNCTION when
// `function` is set. Any other statement, an inner FOR included, makes it give up, so the NEXT it
// finds belongs to this loop. Returns the body's number counted from 1, or -1.
int32_t CompiledCODE::CompileLoop(int32_t offset, bool function) {
  loopIndex_[size_t(offset)] = -1;  // while compiling: a FUNCTION may call itself
  int32_t line = -1;                // the statement loop sets the line at line records only
  const uint8_t* base = image_->code.data();
  const uint8_t* end = base + image_->code.size();
  LoopBODY body;
  std::vector<LoopSTEP> steps;
  const uint8_t* p = base + offset;
  const uint8_t* records = p;
  uint32_t counted = 0;
  bool ok = false;
  for (;;) {
    if (p + 2 > end || p[0] < 2 || p + p[0] + 2 > end) break;
    uint8_t t = p[1];
    if (t == TK_ENDLINE || t == TK_LINE) {
      if (t == TK_LINE) {
        if (p[0] < kIndexRecordBytes) break;
        line = RecordOperand(p);
      }
      // Line records are added to the statement that follows them: two of them before an
      // assignment make its `records` 3. Those before the end go into tailRecords in the same way.
      ++counted;
      p += p[0];
      continue;
    }
    if (function ? t == TK_END && p[p[0] + 1] == TK_FUNCTION : t == TK_NEXT) {
      body.tailOffset = int32_t(records - base);
      body.endOffset = int32_t(p - base);
      body.endLine = line;
      body.tailRecords = counted + 1;
      ok = true;
      break;
    }
    if (!IsVarToken(t) || steps.size() >= kMaxLoopSteps) break;
    int32_t at = int32_t(p - base);
    CompiledEXPR* e = At(at, kAssignment);
    // Only a typed assignment that ends its line is taken; one that stops at ELSE or at the end of
    // the code ends the attempt.
    if (!e || !e->typedCount || e->endToken != TK_ENDLINE) break;
    LoopSTEP s;
    s.line = line;
    line = -1;
    s.recordOffset = int32_t(records - base);
    s.offset = at;
    s.form = e;
    s.records = counted + 1;
    if (e->nest > body.nest) body.nest = e->nest;
    steps.push_back(s);
    // Goes on at the TK_ENDLINE record itself, which is then counted for the next step.
    p = base + e->endOffset;
    records = p;
    counted = 0;
  }
  // A body with no statements is accepted too, and its program is then just TOP_NEXT and TOP_END.
  if (!ok || loops_.size() >= INT32_MAX - 1) {
    loopIndex_[size_t(offset)] = -1;
    return -1;
  }
  body.count = uint32_t(steps.size());
  // Only a FOR body gets one joined program: a TOP_STEP with number and line before each
  // assignment's operations, then TOP_NEXT. A FUNCTION body is left as steps, from which InlineOf
  // takes its operations.
  if (!function) {
    std::vector<TypedOP>& ops = body.program.typed;
    for (size_t k = 0; k < steps.size(); ++k) {
      TypedOP start;
      start.code = TOP_STEP;
      start.index = int32_t(k);
      start.value.i = steps[k].line;
      ops.push_back(start);
      // The `top` marks stay right after joining, because each assignment starts and ends with an
      // empty stack.
      const std::vector<TypedOP>& form = steps[k].form->typed;
      ops.insert(ops.end(), form.begin(), form.begin() + steps[k].form->typedCount);
      body.program.inlines = body.program.inlines || steps[k].form->inlines;
    }
    TypedOP next;
    next.code = TOP_NEXT;
    ops.push_back(next);
    // Skipped when a body was inlined: TOP_INLINE holds a distance to its end, and closing up
    // pairs between them would make it wrong.
    if (!body.program.inlines) FusePairs(&ops);
    body.program.typedCount = uint32_t(ops.size());
    ops.push_back(TypedOP{TOP_END});
  }
  body.steps = std::move(steps);
  loops_.push_back(std::move(body));
  loopIndex_[size_t(offset)] = int32_t(loops_.size());
  return loopIndex_[size_t(offset)];
}

const InlineBODY* CompiledCODE::InlineOf(int32_t id) {
  if (!image_ || id < 0 || size_t(id) >= image_->functions.size()) return nullptr;
  if (inlineIndex_.size() != image_->functions.size()) inlineIndex_.assign(image_->functions.size(), 0);
  // As in the other indexes, 0 is undecided, -1 refused and n the entry at n - 1.
  if (inlineIndex_[size_t(id)] != 0)
    return inlineIndex_[size_t(id)] > 0 ? &inlines_[size_t(inlineIndex_[size_t(id)] - 1)] : nullptr;
  // Compiling a body may meet more calls: a chain of them is looked into only so deep.
  if (inlineDepth_ >= kMaxInlineDepth) return nullptr;
  // Set only after the depth test, so a FUNCTION met too deep in a chain stays undecided and can
  // still be taken later. A FUNCTION that calls itself finds the -1 and gets an ordinary call.
  inlineIndex_[size_t(id)] = -1;  // also while it is being looked at
  const ExFuncDECLARE* fn = image_->functions[size_t(id)];
  if (!fn || fn->library || fn->bodyOffset < 0 || !fn->locals.empty()) return nullptr;
  ++inlineDepth_;
  const LoopBODY* body = Loop(fn->bodyOffset, true);
  --inlineDepth_;
  // Exactly one statement is allowed, and both it and the end need a line of their own.
  if (!body || body->count != 1 || body->endLine < 0 || body->steps[0].line < 0) return nullptr;
  const CompiledEXPR& e = *body->steps[0].form;
  InlineBODY in;
  int depth = 0;
  // Rewrites the body to work on the caller's stack. For integers, f = x * y + 1 loses its
  // TOP_FRAME and final store and becomes argument x, argument y, TOP_MUL_I, TOP_ADD_IK 1, with a
  // greatest depth of 2.
  for (size_t k = 0; k < e.typedCount; ++k) {
    TypedOP op = e.typed[k];
    bool last = k + 1 == e.typedCount;
    switch (op.code) {
      case TOP_FRAME:
        if (k != 0) return nullptr;
        continue;
      case TOP_STORE_R:
        if (!last) return nullptr;
        // The store itself is dropped, but its conversion to the return type is kept for
        // TOP_INLINE_END.
        in.conv = op.conv;
        continue;
      case TOP_LOAD_P: op.code = TOP_LOAD_A; ++depth; break;
      case TOP_CONST: case TOP_LOAD: ++depth; break;
      case TOP_LOAD_ARR: depth += 1 - op.subs; break;
      case TOP_I2D_0: case TOP_I2D_1: case TOP_WRAP_0: case TOP_WRAP_1: case TOP_SAT_0:
      case TOP_NEG_I: case TOP_NEG_D: case TOP_NOT_I:
      case TOP_ADD_IK: case TOP_SUB_IK: case TOP_MUL_IK: case TOP_ADD_DK: case TOP_SUB_DK: case TOP_MUL_DK:
        break;
      default:
        // One range covers the arithmetic, logic and comparison operations with two operands, each
        // of which leaves one value fewer.
        if (op.code >= TOP_ADD_I && op.code <= TOP_NE_D) {
          --depth;
          break;
        }
        return nullptr;  // stores, other cells, calls
    }
    if (last) return nullptr;  // the body ends with the store of its result
    if (depth > in.depth) in.depth = depth;
    in.ops.push_back(op);
  }
  if (in.ops.empty() || inlines_.size() >= INT32_MAX - 1) return nullptr;
  in.endLine = body->endLine;
  // The records of the whole body, counted as if walked: 2 for the statement and 3 for the tail
  // give 5.
  in.records = body->steps[0].records + body->tailRecords;
  in.nest = e.nest > body->nest ? e.nest : body->nest;
  inlines_.push_back(std::move(in));
  inlineIndex_[size_t(id)] = int32_t(inlines_.size());
  return &inlines_.back();
}
