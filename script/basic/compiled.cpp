#include "script/basic/compiled.h"

#include "script/basic/arith.h"

namespace {

bool IsVarToken(uint8_t t) { return t <= TK_RESULTVAR; }
bool IsRelation(uint8_t t) { return t >= TK_GT && t <= TK_NE; }

// Parses the records as the runner's expression levels do, accepting only what gives a
// number without calls, strings or components.
class ExprCOMPILER {
 public:
  ExprCOMPILER(const CodeBUFFER& image, int32_t offset)
      : image_(image), pc_(image.code.data() + offset), end_(image.code.data() + image.code.size()) {}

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
    if (t != TK_ENDLINE && t != TK_ENDCODE && t != TK_ELSE && t != TK_ELSEIF) return false;
    CompiledOP op;
    op.code = OP_STORE;
    op.token = tok;
    op.index = index;
    op.subs = uint8_t(subs);
    return Emit(op, -(subs + 1));
  }

  std::vector<CompiledOP> ops;
  int maxNest = 0;
  int32_t EndOffset() const { return int32_t(pc_ - image_.code.data()); }
  uint8_t EndToken() const { return Tok(); }

 private:
  bool Valid() const { return pc_ >= image_.code.data() && pc_ + 2 <= end_; }
  uint8_t Tok() const { return pc_[1]; }
  bool Advance() {
    if (pc_[1] == TK_ENDCODE) return true;
    if (pc_[0] < 2 || pc_ + pc_[0] + 2 > end_) return false;
    pc_ += pc_[0];
    return true;
  }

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

  bool Cond1() {
    if (++nest_ > maxNest) maxNest = nest_;
    if (nest_ > 64) return false;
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
    while (Tok() == TK_POW)
      if (!Advance() || !Exp4() || !Binary(TK_POW)) return false;
    return true;
  }

  bool Exp4() {
    uint8_t t = Tok();
    if (t == TK_CONSTANT) {
      if (pc_[0] < 6) return false;
      int32_t i = RecordOperand(pc_);
      if (i < 0 || size_t(i) >= image_.constants.size()) return false;
      const PoolRECORD& r = image_.constants[size_t(i)];
      CompiledOP op;
      op.code = OP_CONST;
      op.type = r.type;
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
      return Emit(op, 1 - subs);
    }
    if (t == TK_LPAREN) {
      if (!Advance() || !Cond1() || Tok() != TK_RPAREN) return false;
      return Advance();
    }
    return false;
  }

  // A variable with its subscripts (pushed in order); no components.
  bool Reference(uint8_t* tok, int32_t* index, int* subs) {
    *tok = Tok();
    if (!IsVarToken(*tok)) return false;
    *index = pc_[0] >= 6 ? RecordOperand(pc_) : -1;
    // Script variables keep the type they were declared with.
    if (*tok == TK_SCRIPTVAR &&
        (*index < 0 || size_t(*index) >= image_.vars.size() || !IsNumericType(image_.vars[size_t(*index)].type)))
      return false;
    if (!Advance()) return false;
    *subs = 0;
    if (Tok() == TK_LPAREN) {
      if (!Advance()) return false;
      for (;;) {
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
    return Tok() != TK_DOT;
  }

  const CodeBUFFER& image_;
  const uint8_t* pc_;
  const uint8_t* end_;
  int depth_ = 0;
  int maxDepth_ = 0;
  int nest_ = 0;
};

// The typed operations of `ops` when every value's type is known: only script variables,
// and no ^ (its result type depends on the value). False otherwise.
bool TypeOps(const std::vector<CompiledOP>& ops, const CodeBUFFER& image, std::vector<TypedOP>* out,
             uint16_t* resultType) {
  uint16_t t[kCompiledStack + 1];
  int sp = 0;
  auto emit = [&](uint8_t code) {
    TypedOP op;
    op.code = code;
    out->push_back(op);
  };
  // Conversions fold into a constant that was just pushed.
  auto convert = [&](uint8_t code) {
    if (!out->empty() && out->back().code == TOP_CONST) {
      VALUE& v = out->back().value;
      if (code == TOP_I2D_0)
        v.d = double(v.i);
      else if (code == TOP_WRAP_0)
        v.i = WrapToInt32(v.d);
      else
        v.i = SaturateToInt32(v.d);
      return;
    }
    emit(code);
  };
  auto varType = [&](const CompiledOP& op, uint16_t* type) {
    if (op.token != TK_SCRIPTVAR || op.index < 0 || size_t(op.index) >= image.vars.size()) return false;
    *type = image.vars[size_t(op.index)].type;
    return IsNumericType(*type);
  };
  for (const CompiledOP& op : ops) {
    switch (op.code) {
      case OP_CONST: {
        if (sp >= kCompiledStack) return false;
        TypedOP x;
        x.code = TOP_CONST;
        x.value = op.value;
        out->push_back(x);
        t[sp++] = op.type;
        break;
      }
      case OP_LOAD: {
        uint16_t vt;
        if (!varType(op, &vt) || sp < op.subs) return false;
        TypedOP x;
        x.index = op.index;
        x.subs = op.subs;
        x.conv = IsIntegerType(vt) ? 1 : 0;
        x.code = op.subs ? TOP_LOAD_ARR : TOP_LOAD;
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
        if (!varType(op, &ct) || sp < op.subs + 1) return false;
        uint16_t vt = t[--sp];
        TypedOP x;
        x.index = op.index;
        x.subs = op.subs;
        x.code = op.subs ? TOP_STORE_ARR : TOP_STORE;
        x.conv = IsIntegerType(ct) && IsFloatType(vt) ? 1 : IsFloatType(ct) && IsIntegerType(vt) ? 2 : 0;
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
            if (IsFloatType(bt)) convert(TOP_SAT_0);
            if (IsFloatType(at)) emit(TOP_WRAP_1);
            emit(tok == TK_AND ? TOP_AND_I : tok == TK_OR ? TOP_OR_I : TOP_XOR_I);
            break;
          case TK_GT: case TK_EQ: case TK_LT: case TK_GE: case TK_LE: case TK_NE:
            if (ints) {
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
  if (sp > 1) return false;
  *resultType = sp == 1 ? t[0] : 0;
  return true;
}

}  // namespace

void CompiledCODE::Reset(const CodeBUFFER* image) {
  image_ = image;
  index_.clear();
  exprs_.clear();
  ops_.clear();
  typed_.clear();
}

bool CompiledCODE::Prepare(int32_t offset) {
  if (!image_ || offset < 0 || size_t(offset) >= image_->code.size() || !index_.empty()) return false;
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
  switch (p[1]) {
    case TK_POW: case TK_MUL: case TK_DIV: case TK_IDIV: case TK_MOD: case TK_ADD: case TK_SUB_OP:
    case TK_GT: case TK_EQ: case TK_LT: case TK_GE: case TK_LE: case TK_NE: case TK_LIKE:
    case TK_AND: case TK_OR: case TK_XOR: return -1;
    default: return int32_t(p - image.code.data());
  }
}

int32_t CompiledCODE::Compile(int32_t offset, Kind kind) {
  ExprCOMPILER c(*image_, offset);
  bool ok = kind == kExpression ? c.Expression() : c.Assignment();
  if (exprs_.size() >= INT32_MAX - 1) ok = false;
  if (!ok && kind == kExpression && exprs_.size() < INT32_MAX - 1) {
    int32_t callEnd = LoneCallEnd(*image_, offset);
    if (callEnd >= 0) {
      CompiledEXPR e;
      e.kind = kCall;
      e.endOffset = callEnd;
      exprs_.push_back(e);
      index_[size_t(offset)] = int32_t(exprs_.size());
      return index_[size_t(offset)];
    }
  }
  if (!ok || c.ops.empty()) {
    index_[size_t(offset)] = -1;
    return -1;
  }
  CompiledEXPR e;
  e.kind = kind;
  e.first = uint32_t(ops_.size());
  e.count = uint32_t(c.ops.size());
  e.endOffset = c.EndOffset();
  e.endToken = c.EndToken();
  e.nest = int16_t(c.maxNest);
  ops_.insert(ops_.end(), c.ops.begin(), c.ops.end());
  std::vector<TypedOP> typed;
  if (TypeOps(c.ops, *image_, &typed, &e.resultType) && !typed.empty()) {
    e.typedFirst = uint32_t(typed_.size());
    e.typedCount = uint32_t(typed.size());
    typed_.insert(typed_.end(), typed.begin(), typed.end());
  }
  exprs_.push_back(e);
  int32_t slot = int32_t(exprs_.size());
  index_[size_t(offset)] = slot;
  return slot;
}
