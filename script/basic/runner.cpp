/*
 * Walks the records of a script through pc_, which the statement loop, the variable references and
 * the expression levels share: each moves it past what it has used. InitRunner builds the
 * variables, DoRun executes from the first record, and CallNativeFunction runs a FUNCTION body
 * inside the same machine, saving and restoring its state around it. eval_cond1 is the way into
 * expressions; it tries a compiled form first and otherwise descends level by level. Failures
 * travel up as SS_ codes, while guards release the values made so far.
 */
#include "script/basic/runner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/basic/arith.h"
#include "script/basic/globalcontext.h"
#include "script/basic/like.h"
#include "script/basic/systemcontext.h"

namespace {

// Holds as long as the variable tokens are the lowest numbers and TK_RESULTVAR is the last of
// them.
bool IsVarToken(uint8_t t) { return t <= TK_RESULTVAR; }

// Frees a value cell of the expression levels on every exit path.
struct AutoKILL {
  ScriptRUNNER* runner;
  VALUE* value;
  // A pointer, because the guard is set up before the evaluator has written the type.
  uint16_t* type;
  ~AutoKILL() {
    if (value) KillValue(runner->Scope(), value, *type);
  }
  void Release() { value = nullptr; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifecycle

ScriptRUNNER::ScriptRUNNER(int allowDll) : allowDll_(allowDll) {}

ScriptRUNNER::~ScriptRUNNER() { FreeAllVar(); }

void ScriptRUNNER::MakeVarList(const std::vector<VarDEFINE>& defs, std::vector<VarVALUE>* list) {
  list->assign(defs.size(), VarVALUE{});
  for (size_t i = 0; i < defs.size(); ++i) {
    VarVALUE& v = (*list)[i];
    v.type = defs[i].type;
    v.dimCount = defs[i].dimCount;
    // The bounds are shared with the definition, not copied, so the definitions must outlive the
    // list.
    v.dims = defs[i].dims;
    v.fixedLength = defs[i].length;
    InitVarValue(Scope(), &v);
  }
}

void ScriptRUNNER::FreeVarList(std::vector<VarVALUE>* list) {
  for (VarVALUE& v : *list) KillVarValue(Scope(), &v);
  list->clear();
}

void ScriptRUNNER::FreeAllVar() {
  // These are borrowed pointers into the cells of vars_, so they go before the cells do.
  scalarCells_.clear();
  if (!vars_.empty()) FreeVarList(&vars_);
}

void ScriptRUNNER::InitRunner(CodeBUFFER* image, SystemCONTEXT* hostContext, GlobalCONTEXT* globalContext) {
  // Old values are released while pCode and context are still the ones they were made under.
  FreeAllVar();
  pCode = image;
  host = hostContext;
  context = globalContext;
  // Forms are found by record offset, which means nothing in another image.
  compiled_.Reset(pCode);
  if (!pCode) return;
  BindDllDeclarations(pCode->functions);
  MakeVarList(pCode->vars, &vars_);
  // A scalar keeps its cell while the variables live (only dynamic arrays are rebuilt).
  scalarCells_.assign(vars_.size(), nullptr);
  for (size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i].dimCount == 0 && vars_[i].cells && vars_[i].nCells >= 1) scalarCells_[i] = vars_[i].cells;
  pc_ = pCode->code.data();
  line_ = 0;
}

// The block depth at the start of the running FUNCTION, or 0 outside one: blocks below this floor
// belong to the caller.
int ScriptRUNNER::MinIf() const { return nCallTop ? CallStack[nCallTop - 1].ifDepth : 0; }
int ScriptRUNNER::MinFor() const { return nCallTop ? CallStack[nCallTop - 1].forDepth : 0; }
int ScriptRUNNER::MinDo() const { return nCallTop ? CallStack[nCallTop - 1].doDepth : 0; }

int ScriptRUNNER::DoRun(int keep) {
  if (!pCode) return SS_OK;
  // Clears what an earlier run may have left behind, since a run that stopped on an error does not
  // unwind its blocks.
  forDepth_ = doDepth_ = ifDepth_ = gosubDepth_ = 0;
  nCallTop = 0;
  dataPos_ = 0;
  stop_ = 0;
  oneLineDepth_ = 0;
  exprDepth_ = 0;
  steps_ = 0;
  locals_ = nullptr;
  nLocal_ = 0;
  pc_ = pCode->code.data();
  int status = SS_OK;
  while (Tok() != TK_ENDCODE && !stop_) {
    if (TakeLineRecord()) continue;
    status = ExecCode(Tok());
    if (status != SS_OK) break;
  }
  // An open block is reported when nothing else went wrong, so that it does not hide the first
  // error.
  if (status == SS_OK) {
    if (forDepth_ > 0)
      status = SS_FOR_OPEN;
    else if (gosubDepth_ > 0)
      status = SS_GOSUB_OPEN;
  }
  if (!keep) FreeAllVar();
  return status;
}

// A double is tested as it stands, so 0.5 counts as true; a string is refused.
int ScriptRUNNER::EvalCondition(int* result) {
  VALUE v;
  uint16_t t;
  AutoKILL guard{this, &v, &t};
  SS_TRY(eval_cond1(&v, &t));
  if (IsIntegerType(t))
    *result = v.i != 0;
  else if (IsFloatType(t))
    *result = v.d != 0.0;
  else
    return SS_NOT_NUMBER;
  return SS_OK;
}

int ScriptRUNNER::GetConditionResult(int* result) {
  if (!pCode) return SS_OK;
  pc_ = pCode->code.data();
  exprDepth_ = 0;
  nCallTop = 0;
  if (Tok() == TK_LINE) {
    line_ = RecordOperand(pc_);
    Advance();
  }
  // With no condition the call succeeds and leaves `result` as the caller set it.
  if (Tok() == TK_ENDLINE || Tok() == TK_ENDCODE) return SS_OK;
  return EvalCondition(result);
}

// Evaluates from the current record, without going back to the start as GetConditionResult does.
int ScriptRUNNER::GetDigitResult(double* result) {
  VALUE v;
  uint16_t t;
  AutoKILL guard{this, &v, &t};
  SS_TRY(eval_cond1(&v, &t));
  if (!IsNumericType(t)) return SS_TYPES;
  *result = ToDouble(v, t);
  return SS_OK;
}

int ScriptRUNNER::GetStringResult(char** result) {
  VALUE v;
  uint16_t t;
  AutoKILL guard{this, &v, &t};
  SS_TRY(eval_cond1(&v, &t));
  if (!IsStringType(t)) return SS_TYPES;
  // `chars` points into `v`, which the guard frees on return, so the caller is given a string of
  // its own.
  size_t n;
  const char* chars = CellChars(v, t, &n);
  *result = ScriptStrNew(chars, n);
  return SS_OK;
}

int ScriptRUNNER::SkipLine() {
  while (Tok() != TK_ENDLINE && Tok() != TK_ENDCODE) Advance();
  return SS_OK;
}

// ---------------------------------------------------------------------------------------------
// Variable references

int ScriptRUNNER::Subscripts(VarREF* ref) {
  // Finds the cell that the records after a variable's name select. A scalar without parentheses
  // falls through to cell 0.
  VarVALUE* var = ref->var;
  if (var->dimCount < 0) return SS_NOT_REDIMMED;
  // An array name without subscripts stands for the whole array, which is reported as success with
  // a null cell; the caller decides whether it can take that.
  if (var->dimCount > 0 && Tok() != TK_LPAREN) {
    ref->cell = nullptr;
    ref->type = 0;
    return SS_OK;
  }
  int32_t index = 0;
  if (Tok() == TK_LPAREN) {
    if (var->dimCount == 0) return SS_FEW_SUBSCRIPTS;
    Advance();
    int32_t subs[kMaxDimensions];
    // A subscript may call a FUNCTION that rebuilds this very array, so the generation is noted
    // before any is evaluated.
    uint64_t generation = g_cellGeneration;
    for (int d = 0; d < var->dimCount; ++d) {
      if (d > 0) {
        if (Tok() != TK_COMMA) return SS_FEW_SUBSCRIPTS;
        Advance();
      }
      VALUE v;
      uint16_t t;
      AutoKILL guard{this, &v, &t};
      SS_TRY(eval_cond1(&v, &t));
      // A double saturates instead of wrapping: 4294967297.0 becomes 2147483647, where wrapping
      // would turn it into a valid-looking 1.
      if (IsIntegerType(t))
        subs[d] = v.i;
      else if (IsFloatType(t))
        subs[d] = SaturateToInt32(v.d);
      else
        return SS_TYPES;
    }
    if (Tok() != TK_RPAREN) return SS_NO_CLOSE;
    Advance();
    // A subscript that rebuilt the variable it indexes leaves nothing safe to index.
    if (generation != g_cellGeneration && var->dimCount < 0) return SS_NOT_REDIMMED;
    if (!var->dims) return SS_SUBSCRIPT;
    // Subscripts start at 1 and the last one varies fastest. With bounds (3,4), element (2,3) adds
    // 2 * 1 and then 1 * 4, giving cell 6. The sums are 64-bit so that they can be checked before
    // being narrowed.
    int64_t stride = 1;
    int64_t at = 0;
    for (int d = var->dimCount - 1; d >= 0; --d) {
      if (subs[d] < 1 || subs[d] > var->dims[d]) return SS_SUBSCRIPT;
      at += int64_t(subs[d] - 1) * stride;
      stride *= var->dims[d];
    }
    if (at >= var->nCells || !var->cells) return SS_SUBSCRIPT;
    index = int32_t(at);
  } else if (!var->cells || var->nCells < 1) {
    return SS_SUBSCRIPT;
  }
  ref->cell = &var->cells[index];
  ref->cellIndex = index;
  ref->type = var->type;
  ref->length = var->fixedLength;
  return SS_OK;
}

int ScriptRUNNER::GetVarAddress(VarREF* ref) {
  *ref = VarREF{};
  // Resolves a variable with its subscripts and components. On success `cell` is the selected
  // value, or null with `var` set for a whole array; `root` is the variable to pin while a call
  // holds a reference to it.
  uint8_t tok = Tok();
  int32_t index = Operand();
  switch (tok) {
    case TK_SCRIPTVAR:
      if (index < 0 || size_t(index) >= vars_.size()) return SS_SYNTAX;
      ref->var = &vars_[size_t(index)];
      ref->root = ref->var;
      break;
    case TK_LOCALVAR:
      if (!nCallTop || index < 0 || index >= nLocal_) return SS_EXIT_FUNCTION;
      ref->var = &locals_[index];
      ref->root = ref->var;
      break;
    case TK_GLOBALVAR: {
      if (!context || index < 0 || size_t(index) >= context->vars.size()) return SS_SYNTAX;
      GlobalVARIABLE* g = context->vars[size_t(index)];
      // Creates the cells if this PUBLIC variable is used before they exist; otherwise it changes
      // nothing.
      context->PrepareOneVar(g);
      ref->var = &g->var;
      ref->root = ref->var;
      break;
    }
    case TK_PARAMVAR: {
      if (!nCallTop) return SS_EXIT_FUNCTION;
      CallFRAME& f = CallStack[nCallTop - 1];
      if (index < 0 || index >= f.decl->paramCount) return SS_EXIT_FUNCTION;
      // For an argument bound by reference this is the caller's variable, so passing the parameter
      // on pins that same variable.
      ref->root = f.roots[index];
      // A TYPE_ANY parameter holds a VarVALUE with its own type and shape, so it can be
      // subscripted; a typed one is a single cell.
      if (f.decl->paramTypes[index] == TYPE_ANY) {
        ref->var = reinterpret_cast<VarVALUE*>(f.ParamList[index]);
        if (!ref->var) return SS_SYNTAX;
      } else {
        ref->cell = f.ParamList[index];
        ref->type = f.decl->paramTypes[index];
        // The length comes from the string itself, since the parameter's type does not tell it.
        ref->length = ref->type == TYPE_FIXSTRING && ref->cell->s ? FixedStrLen(ref->cell->s) : 0;
      }
      break;
    }
    case TK_RESULTVAR: {
      if (!nCallTop) return SS_EXIT_FUNCTION;
      CallFRAME& f = CallStack[nCallTop - 1];
      // Inside the body the result is an ordinary cell of the frame, moved to the caller when the
      // call ends.
      ref->cell = f.pReturnValue;
      ref->type = f.decl->returnType;
      ref->length = f.decl->returnLength;
      break;
    }
    default: return SS_SYNTAX;
  }
  Advance();
  if (ref->var) {
    SS_TRY(Subscripts(ref));
  } else if (Tok() == TK_LPAREN) {
    return SS_FEW_SUBSCRIPTS;
  }
  // Follows a path such as a(2).b(3).c one component at a time. `var` moves on to the component
  // while `root` stays at the outermost variable. A whole array has no cell, so it ends the path.
  while (ref->cell && IsStructType(ref->type) && Tok() == TK_DOT) {
    Advance();
    if (Tok() != TK_COMPONENT) return SS_SYNTAX;
    int32_t comp = RecordOperand(pc_);
    const StructDEFINE* def = Scope().Get(ref->type);
    if (!def || comp < 0 || comp >= def->count || !ref->cell->vars) return SS_SYNTAX;
    Advance();
    ref->var = &ref->cell->vars[comp];
    SS_TRY(Subscripts(ref));
  }
  return SS_OK;
}

int ScriptRUNNER::ResolveAt(int32_t offset, VarREF* ref) {
  // The position is put back on failure too, so the caller's place in the records is not
  // disturbed.
  const uint8_t* save = pc_;
  pc_ = At(offset);
  int status = GetVarAddress(ref);
  pc_ = save;
  return status;
}

// ---------------------------------------------------------------------------------------------
// Expressions

int ScriptRUNNER::eval_cond1(VALUE* out, uint16_t* type) {
  // Levels from loosest to tightest: OR and XOR here, then AND, NOT, comparison, sum, product,
  // power, operand. The records are walked when there is no compiled form or TryCompiled declines.
  int32_t offset = Offset(pc_);
  if (CompiledEXPR* e = CompiledAt(offset, CompiledCODE::kExpression)) {
    if (e->kind == CompiledCODE::kCall) {
      // The levels between here and the call would take nothing after it.
      out->p = nullptr;
      *type = TYPE_INTEGER;
      // The shortcut still counts as a level, so recursion through lone calls meets the depth
      // limit as well.
      if (exprDepth_ >= kMaxExpressionDepth) return SS_SYNTAX;
      ++exprDepth_;
      int status = eval_call(out, type);
      --exprDepth_;
      return status;
    }
    int status;
    if (TryCompiled(e, offset, out, type, &status)) {
      if (status != SS_OK) {
        out->p = nullptr;
        *type = TYPE_INTEGER;
      }
      return status;
    }
  }
  // Set before the first possible failure: the caller's guard reads both, and it may have left
  // them unset.
  out->p = nullptr;
  *type = TYPE_INTEGER;
  if (exprDepth_ >= kMaxExpressionDepth) return SS_SYNTAX;
  ++exprDepth_;
  // Gives the level back on each way out, including the early returns of SS_TRY.
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{exprDepth_};
  SS_TRY(eval_cond2(out, type));
  // Works on bits, left to right, and evaluates both sides whatever the left one gives: 5 OR 2 is
  // 7. A string on the left ends the loop and leaves the operator to the caller.
  while ((Tok() == TK_OR || Tok() == TK_XOR) && IsNumericType(*type)) {
    uint8_t op = Tok();
    int32_t left = ToInteger(*out, *type);
    // Value and type change together before the right side runs, so that a failure there leaves a
    // consistent pair to free.
    out->i = left;
    *type = TYPE_INTEGER;
    Advance();
    VALUE r;
    uint16_t rt;
    AutoKILL guard{this, &r, &rt};
    SS_TRY(eval_cond2(&r, &rt));
    if (!IsNumericType(rt)) return SS_NOT_NUMBER;
    // A double on the right saturates, so 1e10 enters the operation as 2147483647.
    int32_t right = IsFloatType(rt) ? SaturateToInt32(r.d) : r.i;
    out->i = op == TK_OR ? (left | right) : (left ^ right);
  }
  return SS_OK;
}

int ScriptRUNNER::eval_cond2(VALUE* out, uint16_t* type) {
  SS_TRY(eval_cond3(out, type));
  // Also on bits: 6 AND 3 is 2, and 1 AND 2 is 0 although both sides are nonzero.
  while (Tok() == TK_AND && IsNumericType(*type)) {
    int32_t left = ToInteger(*out, *type);
    out->i = left;
    *type = TYPE_INTEGER;
    Advance();
    VALUE r;
    uint16_t rt;
    AutoKILL guard{this, &r, &rt};
    SS_TRY(eval_cond3(&r, &rt));
    if (!IsNumericType(rt)) return SS_NOT_NUMBER;
    int32_t right = IsFloatType(rt) ? SaturateToInt32(r.d) : r.i;
    out->i = left & right;
  }
  return SS_OK;
}

int ScriptRUNNER::eval_cond3(VALUE* out, uint16_t* type) {
  // NOT takes in a whole comparison, so NOT a = b negates the result of a = b. It is logical, not
  // bitwise: NOT 5 is 0.
  if (Tok() != TK_NOT) return eval_cond4(out, type);
  Advance();
  SS_TRY(eval_cond4(out, type));
  if (!IsNumericType(*type)) return SS_NOT_NUMBER;
  int32_t v = ToInteger(*out, *type);
  out->i = v == 0 ? 1 : 0;
  *type = TYPE_INTEGER;
  return SS_OK;
}

int ScriptRUNNER::eval_cond4(VALUE* out, uint16_t* type) {
  SS_TRY(eval_exp1(out, type));
  uint8_t op = Tok();
  // Relies on the relation tokens being consecutive from TK_GT to TK_NE. One comparison is taken
  // here; a second operator is left to the caller.
  if (!((op >= TK_GT && op <= TK_NE) || op == TK_LIKE)) return SS_OK;
  Advance();
  VALUE r;
  uint16_t rt;
  AutoKILL guard{this, &r, &rt};
  SS_TRY(eval_exp1(&r, &rt));
  int result = 0;
  SS_TRY(CompareValue(*out, *type, r, rt, op, result));
  // The left value may be a string, which must be freed before the integer overwrites it.
  Kill(out, *type);
  out->i = result;
  *type = TYPE_INTEGER;
  return SS_OK;
}

int ScriptRUNNER::CompareValue(const VALUE& left, uint16_t lt, const VALUE& right, uint16_t rt, uint8_t op,
                               int& result) {
  result = 0;
  // Numbers and strings can be compared; other types are an error. A number against a string is no
  // error, but the result is 0 for whichever operator was used.
  if (!(IsNumericType(lt) || IsStringType(lt)) || !(IsNumericType(rt) || IsStringType(rt))) return SS_COMPARE;
  int order;
  if (IsNumericType(lt) && IsNumericType(rt)) {
    if (op == TK_LIKE) return SS_OK;
    order = NumberOrder(ToDouble(left, lt), ToDouble(right, rt));
  } else if (IsStringType(lt) && IsStringType(rt)) {
    size_t na, nb;
    const char* a = CellChars(left, lt, &na);
    const char* b = CellChars(right, rt, &nb);
    if (op == TK_LIKE) {
      result = LikeMatch(a, na, b, nb) ? 1 : 0;
      return SS_OK;
    }
    // Bytes decide first, then length: "ab" comes before "abc".
    int c = std::memcmp(a, b, na < nb ? na : nb);
    order = c < 0 ? -1 : c > 0 ? 1 : na < nb ? -1 : na > nb ? 1 : 0;
  } else {
    return SS_OK;
  }
  result = RelationHolds(op, order);
  return SS_OK;
}

// Adds or subtracts into `out`, whose old value it uses up; `r` stays with the caller. Two
// integers stay integer, other number pairs become double, and two strings are joined.
static int AddValues(const TypeSCOPE& scope, VALUE* out, uint16_t* type, const VALUE& r, uint16_t rt, bool subtract) {
  uint16_t lt = *type;
  if (IsIntegerType(lt) && IsIntegerType(rt)) {
    // Unsigned arithmetic wraps without undefined behaviour: 2147483647 + 1 gives -2147483648.
    uint32_t a = uint32_t(out->i), b = uint32_t(r.i);
    out->i = int32_t(subtract ? a - b : a + b);
    *type = LargerInt(lt, rt);
    return SS_OK;
  }
  if (IsNumericType(lt) && IsNumericType(rt)) {
    double a = ToDouble(*out, lt), b = ToDouble(r, rt);
    out->d = subtract ? a - b : a + b;
    *type = TYPE_DOUBLE;
    return SS_OK;
  }
  if (!subtract && IsStringType(lt) && IsStringType(rt)) {
    size_t na, nb;
    const char* a = CellChars(*out, lt, &na);
    const char* b = CellChars(r, rt, &nb);
    // Checked in 64 bits before joining, so the sum of the lengths cannot overflow.
    if (int64_t(na) + int64_t(nb) > kMaxStringBytes) return SS_TOO_LARGE;
    char* joined;
    if (lt == TYPE_STRING) {
      // Takes over the left string and appends to it, so a long chain of joins does not copy the
      // left part into a new string at each step. `out` is cleared because the buffer now belongs
      // to `joined`.
      joined = out->s ? out->s : ScriptStrEmpty();
      out->s = nullptr;
      ScriptStrAppend(&joined, b, nb);
    } else {
      joined = ScriptStrNew(a, na);
      ScriptStrAppend(&joined, b, nb);
      // `a` points into the old cell, so the cell is freed after the copy was made.
      KillValue(scope, out, lt);
    }
    out->s = joined;
    *type = TYPE_STRING;
    return SS_OK;
  }
  return SS_TYPES;
}

int ScriptRUNNER::eval_exp1(VALUE* out, uint16_t* type) {
  out->p = nullptr;
  *type = TYPE_INTEGER;
  uint8_t t = Tok();
  if (t == TK_ENDLINE || t == TK_ENDCODE) return SS_NO_OPERAND;
  uint8_t sign = 0;
  // One leading sign covers the whole first product, powers included: -2 ^ 2 is -(2 ^ 2).
  if (t == TK_ADD || t == TK_SUB_OP) {
    sign = t;
    Advance();
  }
  SS_TRY(eval_exp2(out, type));
  if (sign == TK_SUB_OP) {
    if (IsIntegerType(*type))
      out->i = int32_t(0u - uint32_t(out->i));
    else if (IsFloatType(*type))
      out->d = -out->d;
    else
      return SS_TYPES;
  }
  while (Tok() == TK_ADD || Tok() == TK_SUB_OP) {
    bool subtract = Tok() == TK_SUB_OP;
    Advance();
    VALUE r;
    uint16_t rt;
    AutoKILL guard{this, &r, &rt};
    SS_TRY(eval_exp2(&r, &rt));
    SS_TRY(AddValues(Scope(), out, type, r, rt, subtract));
  }
  return SS_OK;
}

int ScriptRUNNER::eval_exp2(VALUE* out, uint16_t* type) {
  SS_TRY(eval_exp3(out, type));
  // Equal rank, left to right: 7 / 2 * 3 with integers is 3 * 3, which is 9.
  for (;;) {
    uint8_t op = Tok();
    if (op != TK_MUL && op != TK_DIV && op != TK_IDIV && op != TK_MOD) return SS_OK;
    Advance();
    VALUE r;
    uint16_t rt;
    AutoKILL guard{this, &r, &rt};
    SS_TRY(eval_exp3(&r, &rt));
    uint16_t lt = *type;
    if (!IsNumericType(lt) || !IsNumericType(rt)) return SS_TYPES;
    // The operand types choose the division: 7 / 2 is 3, while 7 / 2.0 is 3.5.
    bool ints = IsIntegerType(lt) && IsIntegerType(rt);
    if (op == TK_MUL) {
      if (ints) {
        out->i = int32_t(uint32_t(out->i) * uint32_t(r.i));
        *type = LargerInt(lt, rt);
      } else {
        out->d = ToDouble(*out, lt) * ToDouble(r, rt);
        *type = TYPE_DOUBLE;
      }
    } else if (op == TK_DIV && !ints) {
      double b = ToDouble(r, rt);
      if (b == 0.0) return SS_DIV_ZERO;
      out->d = ToDouble(*out, lt) / b;
      *type = TYPE_DOUBLE;
    } else {
      // Reached by integer division, MOD, and "/" between two integers. Zero is tested after the
      // conversion, because a double divisor may become 0 only then.
      int32_t a = ToInteger(*out, lt), b = ToInteger(r, rt);
      if (b == 0) return SS_DIV_ZERO;
      // INT32_MIN / -1 has no 32-bit quotient: it wraps to INT32_MIN, and its remainder is 0.
      if (op == TK_MOD)
        out->i = b == -1 ? 0 : a % b;
      else
        out->i = b == -1 ? int32_t(0u - uint32_t(a)) : a / b;
      *type = op == TK_DIV ? LargerInt(lt, rt) : uint16_t(TYPE_INTEGER);
    }
  }
}

int ScriptRUNNER::eval_exp3(VALUE* out, uint16_t* type) {
  out->p = nullptr;
  *type = TYPE_INTEGER;
  uint8_t t = Tok();
  if (t == TK_ENDLINE || t == TK_ENDCODE) return SS_NO_OPERAND;
  SS_TRY(eval_exp4(out, type));
  // Powers group from the left: 2 ^ 3 ^ 2 is 8 ^ 2, or 64. The right side is a bare operand and
  // takes no sign without parentheses.
  while (Tok() == TK_POW) {
    Advance();
    VALUE r;
    uint16_t rt;
    AutoKILL guard{this, &r, &rt};
    SS_TRY(eval_exp4(&r, &rt));
    if (!IsNumericType(*type) || !IsNumericType(rt)) return SS_TYPES;
    SS_TRY(PowerValue(ToDouble(*out, *type), ToDouble(r, rt), out, type));
  }
  return SS_OK;
}

int ScriptRUNNER::eval_exp4(VALUE* out, uint16_t* type) {
  out->p = nullptr;
  *type = TYPE_INTEGER;
  uint8_t t = Tok();
  switch (t) {
    case TK_CONSTANT: {
      int32_t i = RecordOperand(pc_);
      if (i < 0 || size_t(i) >= pCode->constants.size()) return SS_SYNTAX;
      // The pool keeps its own string; the expression gets a copy because the caller will free the
      // value. Small integers are masked to their unsigned range, so a byte stored as -1 reads as
      // 255.
      const PoolRECORD& r = pCode->constants[size_t(i)];
      *type = r.type;
      if (r.type == TYPE_STRING)
        out->s = ScriptStrNew(r.value.s, ScriptStrLen(r.value.s));
      else if (r.type == TYPE_BYTE)
        out->i = r.value.i & 0xFF;
      else if (r.type == TYPE_SHORT)
        out->i = r.value.i & 0xFFFF;
      else
        *out = r.value;
      Advance();
      return SS_OK;
    }
    case TK_SCRIPTVAR:
    case TK_LOCALVAR:
    case TK_GLOBALVAR:
    case TK_PARAMVAR:
    case TK_RESULTVAR: {
      VarREF ref;
      SS_TRY(GetVarAddress(&ref));
      if (!ref.cell) return SS_WHOLE_ARRAY;
      // The caller frees what it receives, so it must get a copy and not the variable's own
      // contents.
      CopyValue(Scope(), out, ref.cell, ref.type);
      *type = ref.type;
      return SS_OK;
    }
    case TK_LPAREN: {
      Advance();
      // Starts again at the loosest level, so each nested parenthesis also counts towards the
      // depth limit.
      SS_TRY(eval_cond1(out, type));
      if (Tok() != TK_RPAREN) return SS_NO_CLOSE;
      Advance();
      return SS_OK;
    }
    case TK_BUILTIN:
    case TK_GLOBALFUNC:
    case TK_SCRIPTFUNC: return eval_call(out, type);
    default: return SS_SYNTAX;
  }
}

// The argument cells of one call and how each was bound. The by-value cells of the first
// arguments live in the list itself, so that a call allocates nothing for them.
struct ScriptRUNNER::ArgLIST {
  static constexpr int kInline = 8;
  ScriptRUNNER* runner = nullptr;
  const FuncDECLARE* decl = nullptr;
  int count = 0;
  VALUE** values = nullptr;
  uint8_t* flags = nullptr;  // 0 by value, 1 by reference, 2 by reference through a holder
  // Variables pinned for this call, with null where nothing is pinned.
  VarVALUE** roots = nullptr;
  VALUE* cells = nullptr;

  void Reset(ScriptRUNNER* r, const FuncDECLARE* d) {
    runner = r;
    decl = d;
    count = d->paramCount > 0 ? d->paramCount : 0;
    // Up to 8 arguments use the arrays inside the object, 9 or more the vectors. The pointers may
    // lead into the object itself, so it must not be copied or moved after this.
    if (count <= kInline) {
      values = valueStore_;
      flags = flagStore_;
      roots = rootStore_;
      cells = cellStore_;
    } else {
      bigValues_.assign(size_t(count), nullptr);
      bigFlags_.assign(size_t(count), 0);
      bigRoots_.assign(size_t(count), nullptr);
      bigCells_.assign(size_t(count), VALUE{});
      values = bigValues_.data();
      flags = bigFlags_.data();
      roots = bigRoots_.data();
      cells = bigCells_.data();
    }
    // Cleared up front so that the destructor can clean up after GetParam fails halfway through
    // the list.
    for (int i = 0; i < count; ++i) {
      values[i] = nullptr;
      flags[i] = 0;
      roots[i] = nullptr;
    }
  }

  ~ArgLIST() {
    for (int i = 0; i < count; ++i) {
      // Takes back the pin that GetParam set, whether the call succeeded or not.
      if (roots[i]) --roots[i]->pinCount;
      if (!values[i]) continue;
      uint16_t t = decl->paramTypes[i];
      // What is freed depends on the binding. By value, the contents belong to the list, and for
      // TYPE_ANY the holder does too. A plain reference (1) is left alone.
      if (flags[i] == 0) {
        if (t == TYPE_ANY) {
          auto* holder = reinterpret_cast<VarVALUE*>(values[i]);
          KillVarValue(runner->Scope(), holder);
          delete holder;
        } else {
          KillValue(runner->Scope(), values[i], t);
        }
      } else if (flags[i] == 2) {
        // The cells are the caller's array; just the bounds and the holder were made for the call.
        auto* holder = reinterpret_cast<VarVALUE*>(values[i]);
        delete[] holder->dims;
        delete holder;
      }
    }
  }

 private:
  VALUE* valueStore_[kInline];
  uint8_t flagStore_[kInline];
  VarVALUE* rootStore_[kInline];
  VALUE cellStore_[kInline];
  std::vector<VALUE*> bigValues_;
  std::vector<uint8_t> bigFlags_;
  std::vector<VarVALUE*> bigRoots_;
  std::vector<VALUE> bigCells_;
};

int ScriptRUNNER::GetParam(const FuncDECLARE* decl, ArgLIST& args) {
  args.Reset(this, decl);
  int n = args.count;
  if (Tok() != TK_LPAREN) return SS_SYNTAX;
  Advance();
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      if (Tok() != TK_COMMA) return SS_COMMA;
      Advance();
    }
    uint16_t ptype = decl->paramTypes[i];
    int32_t plen = decl->paramLengths ? decl->paramLengths[i] : 0;
    // By reference needs an argument that starts with a variable; anything else is evaluated and
    // passed by value.
    if (decl->byRef && decl->byRef[i] && IsVarToken(Tok())) {
      const uint8_t* save = pc_;
      VarREF ref;
      bool bound = false;
      if (GetVarAddress(&ref) == SS_OK) {
        bool whole = Tok() == TK_COMMA || Tok() == TK_RPAREN;
        if (ptype == TYPE_ANY && whole) {
          // The first byte of a record is its length, so this is true when the name was a single
          // record with no subscript or component after it.
          bool plainName = pc_ == save + save[0] && ref.var;
          if (!ref.cell || plainName) {
            args.values[size_t(i)] = reinterpret_cast<VALUE*>(ref.var);
            args.flags[size_t(i)] = 1;
          } else {
            // An element or component: the rest of its array, so that a library sees it.
            auto* holder = new VarVALUE();
            // With 10 cells and the element at index 3, the library sees an array of 7.
            int32_t count = ref.var ? ref.var->nCells - ref.cellIndex : 1;
            holder->type = ref.type;
            holder->dimCount = 1;
            holder->dims = new int32_t[1]{count};
            holder->cells = ref.cell;
            holder->nCells = count;
            holder->fixedLength = ref.length;
            args.values[size_t(i)] = reinterpret_cast<VALUE*>(holder);
            args.flags[size_t(i)] = 2;
          }
          bound = true;
        } else if (ptype != TYPE_ANY && ref.cell &&
                   (ref.type == ptype || (IsIntegerType(ref.type) && IsIntegerType(ptype)) ||
                    (IsFloatType(ref.type) && IsFloatType(ptype)))) {
          // The callee works on the variable's own cell. Integer types share `i` and floating
          // types share `d`, so related types need no conversion.
          args.values[size_t(i)] = ref.cell;
          args.flags[size_t(i)] = 1;
          bound = true;
        }
      }
      if (bound) {
        if (ref.root) {
          // Marks the variable as held by this call until the ArgLIST goes away.
          ++ref.root->pinCount;
          args.roots[size_t(i)] = ref.root;
        }
        continue;
      }
      // Not bound: go back and evaluate the argument from its first record.
      pc_ = save;
    }
    VALUE* v = &args.cells[i];
    uint16_t t;
    AutoKILL guard{this, v, &t};
    SS_TRY(eval_cond1(v, &t));
    if (ptype != TYPE_ANY) SS_TRY(ConvertType(v, t, ptype, plen));
    // Until here the guard frees the value if evaluation or conversion fails; from here on the
    // ArgLIST owns it.
    guard.Release();
    if (ptype == TYPE_ANY) {
      auto* holder = new VarVALUE();
      holder->type = t;
      holder->nCells = 1;
      holder->cells = new VALUE[1]{*v};
      holder->fixedLength = t == TYPE_FIXSTRING && v->s ? FixedStrLen(v->s) : 0;
      // The contents now belong to the holder, so the list's cell must not keep a second pointer
      // to them.
      v->p = nullptr;
      args.values[size_t(i)] = reinterpret_cast<VALUE*>(holder);
    } else {
      args.values[size_t(i)] = v;
    }
  }
  if (Tok() != TK_RPAREN) return SS_SYNTAX;
  Advance();
  return SS_OK;
}

int ScriptRUNNER::eval_call(VALUE* out, uint16_t* type) {
  uint8_t tok = Tok();
  int32_t id = RecordOperand(pc_);
  const FuncDECLARE* decl = nullptr;
  ExFuncDECLARE* ex = nullptr;
  // The token picks the table in which the id counts: the host's functions, the title-wide ones,
  // or this script's own.
  if (tok == TK_BUILTIN) {
    decl = host ? host->GetFuncDeclare(id) : nullptr;
  } else if (tok == TK_GLOBALFUNC) {
    ex = context ? context->GetFuncDeclare(id) : nullptr;
    decl = ex;
  } else if (id >= 0 && size_t(id) < pCode->functions.size()) {
    ex = pCode->functions[size_t(id)];
    decl = ex;
  }
  if (!decl) return SS_NO_FUNCTION;
  Advance();
  ArgLIST args;
  SS_TRY(GetParam(decl, args));
  // A result comes either as a heap cell that this method must delete, or in `returned`, which
  // spares the allocation for script FUNCTIONs.
  VALUE* result = nullptr;
  VALUE returned;
  int status = SS_OK;
  if (tok == TK_BUILTIN)
    result = host->CallFunction(this, id, args.values, &status);
  else if (tok == TK_GLOBALFUNC)
    status = context->CallFunction(id, args.values, &result, host);
  else if (ex->library)
    status = allowDll_ ? CallDllFunction(ex, args.values, &result) : SS_NO_DLL;
  else if (ex->bodyOffset < 0)
    status = SS_NO_BODY;
  else {
    status = CallNativeFunction(ex, args.values, args.roots, &returned);
    if (status == SS_OK) result = &returned;
  }
  uint16_t rtype = decl->returnType;
  if (status != SS_OK) {
    // A failed call may still have left a heap result, so its contents and its cell are both
    // freed.
    if (result && result != &returned) {
      Kill(result, rtype);
      delete result;
    }
    return status;
  }
  if (result) {
    *out = *result;
    // A string result without a buffer is given an empty one, of the declared length for a fixed
    // string.
    if (rtype == TYPE_STRING && !out->s) out->s = ScriptStrEmpty();
    if (rtype == TYPE_FIXSTRING && !out->s) out->s = FixedStrNew(decl->returnLength, "", 0);
    // The contents have moved to `out`, so the cell alone is deleted.
    if (result != &returned) delete result;
  } else {
    // A call that succeeds without giving a result yields the initial value of its return type.
    InitValue(Scope(), out, rtype, decl->returnLength);
  }
  *type = rtype;
  return SS_OK;
}

int ScriptRUNNER::CallFunction(ExFuncDECLARE* decl, VALUE** args, VALUE** result) {
  if (decl->library) return allowDll_ ? CallDllFunction(decl, args, result) : SS_NO_DLL;
  if (decl->bodyOffset < 0) return SS_NO_BODY;
  // No argument here is tied to a variable of this runner, so the roots are null. The extra entry
  // keeps the array non-empty for a FUNCTION without parameters.
  std::vector<VarVALUE*> roots(size_t(decl->paramCount) + 1, nullptr);
  VALUE returned;
  int status = CallNativeFunction(decl, args, roots.data(), result ? &returned : nullptr);
  // The caller owns this cell and its contents; eval_call, for one, deletes it.
  if (status == SS_OK && result) *result = new VALUE(returned);
  return status;
}

namespace {
// One set of hooks shared by all runners.
DllHOOKS g_dllHooks;
}

void SetDllHooks(const DllHOOKS& hooks) { g_dllHooks = hooks; }

void BindDllDeclarations(const std::vector<ExFuncDECLARE*>& declarations) {
  for (ExFuncDECLARE* d : declarations) {
    if (!d || !d->library || d->bound) continue;
    // Marked even when no hook is set or the lookup fails, so each declaration is tried once.
    // Hooks therefore have to be set before the declarations are bound.
    d->bound = true;
    d->procAddress = g_dllHooks.bind ? g_dllHooks.bind(d->library, d->name) : nullptr;
  }
}

// Without a library-call module no procedure is bound: a call finds none.
int ScriptRUNNER::CallDllFunction(ExFuncDECLARE* decl, VALUE** args, VALUE** result) {
  if (!decl->procAddress || !g_dllHooks.call) return SS_NO_BODY;
  return g_dllHooks.call(this, decl, args, result);
}

int ScriptRUNNER::CallNativeFunction(ExFuncDECLARE* decl, VALUE** args, VarVALUE** roots, VALUE* result) {
  if (!pCode || decl->bodyOffset < 0 || size_t(decl->bodyOffset) >= pCode->code.size()) return SS_NO_BODY;
  // Checked before the frame is touched, since CallStack has no room beyond this depth.
  if (nCallTop >= kMaxCallDepth) return SS_CALL_DEEP;
  CallFRAME& f = CallStack[nCallTop];
  f.decl = decl;
  f.exDecl = decl;
  // The result is built in the frame's own cell and moves out at the end of the call.
  f.pReturnValue = &f.returnCell;
  InitValue(Scope(), f.pReturnValue, decl->returnType, decl->returnLength);
  f.ParamList = args;
  f.roots = roots;
  f.returnPc = pc_;
  f.exitFlag = 0;
  // These depths serve two ends: they are the floor that MinIf, MinFor and MinDo report, and the
  // values put back on return.
  f.ifDepth = ifDepth_;
  f.forDepth = forDepth_;
  f.doDepth = doDepth_;
  f.locals = locals_;
  f.nLocal = nLocal_;
  ++nCallTop;

  int32_t nLocal = int32_t(decl->locals.size());
  // Each call makes its own locals, so recursive calls do not share them.
  VarVALUE* locals = nLocal ? new VarVALUE[size_t(nLocal)] : nullptr;
  for (int32_t i = 0; i < nLocal; ++i) {
    const VarDEFINE& d = decl->locals[size_t(i)];
    locals[i].type = d.type;
    locals[i].dimCount = d.dimCount;
    locals[i].dims = d.dims;
    locals[i].fixedLength = d.length;
    InitVarValue(Scope(), &locals[i]);
  }
  locals_ = locals;
  nLocal_ = nLocal;
  int savedOneLine = oneLineDepth_;
  // The count belongs to the statement that made the call, so the body starts from zero and the
  // old value returns afterwards.
  oneLineDepth_ = 0;
  pc_ = At(decl->bodyOffset);

  int status = SS_OK;
  if (useCompiled) {
    // A body of number assignments runs without the statement dispatch.
    if (compiled_.Image() != pCode) compiled_.Reset(pCode);
    const LoopBODY* body = compiled_.Loop(decl->bodyOffset, true);
    bool finished = false;
    // The deepest expression of the body is checked against the limit once, in place of a check at
    // each step. If the steps do not finish, the loop below goes on from pc_.
    if (body && exprDepth_ + body->nest < kMaxExpressionDepth) status = RunSteps(*body, &finished);
    if (finished) f.exitFlag = 1;
  }
  while (!f.exitFlag && status == SS_OK) {
    if (Tok() == TK_ENDCODE) {
      // The code ran out before anything ended the FUNCTION.
      status = SS_OPEN_FUNCTION;
      break;
    }
    if (TakeLineRecord()) continue;
    status = ExecCode(Tok());
  }

  // Success and failure both pass through here, so nothing after the frame was pushed may return
  // early. line_ is not put back; calls made in place imitate that with InlineBODY::endLine.
  pc_ = f.returnPc;
  for (int32_t i = 0; i < nLocal; ++i) KillVarValue(Scope(), &locals[i]);
  delete[] locals;
  locals_ = f.locals;
  nLocal_ = f.nLocal;
  // Blocks that the body left open are dropped with it.
  ifDepth_ = f.ifDepth;
  forDepth_ = f.forDepth;
  doDepth_ = f.doDepth;
  oneLineDepth_ = savedOneLine;
  --nCallTop;
  // The contents move to the caller without a copy, or are freed when the call failed or nobody
  // wants them.
  if (status == SS_OK && result) {
    *result = f.returnCell;
  } else {
    Kill(&f.returnCell, decl->returnType);
  }
  // The frame will be reused, so it must not keep a pointer to contents it has given away or
  // freed.
  f.returnCell.p = nullptr;
  f.pReturnValue = nullptr;
  return status;
}
