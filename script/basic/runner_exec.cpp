// Statements of the interpreter.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/basic/arith.h"
#include "script/basic/globalcontext.h"
#include "script/basic/runner.h"
#include "script/basic/systemcontext.h"

namespace {

// A one-line IF runs its statement through ExecCode, which may meet another IF, so this bounds the
// recursion.
constexpr int kMaxOneLineIfDepth = 64;
constexpr size_t kPrintLineBytes = 4096;
constexpr size_t kInputDefaultChars = 400;

// Relies on the variable tokens having the lowest values, with TK_RESULTVAR the last of them.
bool IsVarToken(uint8_t t) { return t <= TK_RESULTVAR; }

// Owns an evaluated value and releases it on each way out, including the early returns of SS_TRY.
// To keep the value, clear the pointer and set the type back to INTEGER, as ExecAssign does.
struct TempVALUE {
  ScriptRUNNER* runner;
  VALUE v{};
  uint16_t type = TYPE_INTEGER;
  explicit TempVALUE(ScriptRUNNER* r) : runner(r) {}
  TempVALUE(const TempVALUE&) = delete;
  ~TempVALUE() { KillValue(runner->Scope(), &v, type); }
};

}  // namespace

int ScriptRUNNER::ExecCode(uint8_t token) {
  // A limit of 0 means none. With maxSteps 3, the fourth record returns SS_STOP. Line and
  // end-of-line records count too, which is why compiled loop bodies charge records and not
  // statements.
  if (maxSteps && ++steps_ > maxSteps) return SS_STOP;
  switch (token) {
    case TK_SCRIPTVAR:
    case TK_LOCALVAR:
    case TK_GLOBALVAR:
    case TK_PARAMVAR:
    case TK_RESULTVAR: return ExecAssign();
    case TK_FUNCBEGIN: {
      // Execution that runs into a FUNCTION definition jumps over its body.
      int32_t end = RecordOperand(pc_);
      if (end < 0 || size_t(end) >= pCode->code.size()) return SS_SYNTAX;
      pc_ = At(end);
      return SS_OK;
    }
    case TK_BUILTIN:
    case TK_GLOBALFUNC:
    case TK_SCRIPTFUNC: {
      // The result of a call made as a statement is not used; `r` releases it.
      TempVALUE r(this);
      SS_TRY(eval_call(&r.v, &r.type));
      return AtStatementEnd() ? SS_OK : SS_SYNTAX;
    }
    case TK_IF: return ExecIf();
    case TK_ELSEIF: return ExecElseIf();
    case TK_ELSE: return ExecElse();
    case TK_ENDIF: return ExecEndIf();
    case TK_FOR: return ExecFor();
    case TK_NEXT: return ExecNext();
    case TK_GOTO: return ExecGoto(false);
    case TK_GOSUB: return ExecGoto(true);
    case TK_RETURN: return ExecReturn();
    case TK_END: return ExecEnd();
    case TK_INPUT: return ExecInput();
    case TK_PRINT: return ExecPrint();
    case TK_EXIT: return ExecExit();
    case TK_DO: return ExecDo();
    case TK_WHILE:
    case TK_UNTIL: return ExecDoTest();
    case TK_LOOP: return ExecLoop();
    case TK_READ: return ExecRead();
    case TK_RESTORE: return ExecRestore();
    case TK_REDIM: return ExecRedim();
    case TK_LINE:
      line_ = RecordOperand(pc_);
      Advance();
      return SS_OK;
    case TK_BREAKPOINT:
    case TK_ENDLINE: Advance(); return SS_OK;
    default: return SS_SYNTAX;
  }
}

// ---------------------------------------------------------------------------------------------
// Assignment

// s = s + a + b ... appends to the variable in place, so that building a string in a loop
// is not quadratic. Only taken when nothing on the right can call code that sees s.
int ScriptRUNNER::TryAppendAssign(const VarREF& target, const uint8_t* targetStart, bool* done) {
  *done = false;
  if (target.type != TYPE_STRING) return SS_OK;
  const uint8_t* rhs = pc_;
  size_t refLength = size_t(rhs - targetStart) - kCommRecordBytes;  // without the "=" record
  // The record on the right must be one of the same length before its bytes are compared
  // (it may be the last record of the image).
  if (refLength != kIndexRecordBytes || rhs[0] != kIndexRecordBytes ||
      std::memcmp(rhs, targetStart, kIndexRecordBytes) != 0)
    return SS_OK;
  const uint8_t* first = rhs + kIndexRecordBytes;
  // Without a "+" right after the variable there is nothing to append, and the general path runs
  // the assignment.
  if (first[1] != TK_ADD) return SS_OK;
  // Each record starts with its length, then its token. The scan goes to the end of the statement
  // and declines at a call or at an operator other than those an append can take, even inside
  // brackets.
  for (const uint8_t* r = first;; r += r[0]) {
    uint8_t t = r[1];
    if (t == TK_ENDLINE || t == TK_ENDCODE || (oneLineDepth_ > 0 && (t == TK_ELSE || t == TK_ELSEIF))) break;
    if (t == TK_BUILTIN || t == TK_GLOBALFUNC || t == TK_SCRIPTFUNC || t == TK_SUB_OP || (t >= TK_GT && t <= TK_NE) ||
        t == TK_LIKE || t == TK_AND || t == TK_OR || t == TK_XOR || t == TK_NOT)
      return SS_OK;
  }
  pc_ = first;
  // The pieces are copied before the variable changes. With s = "ab", s = s + s + s collects "ab"
  // twice and then gives "ababab"; appending at once would double the text already changed. An
  // error midway leaves s as it was.
  std::vector<char*> parts;
  struct Free {
    std::vector<char*>& p;
    ~Free() {
      for (char* s : p) ScriptStrFree(s);
    }
  } freeParts{parts};
  // The length is summed in 64 bits, so the comparison with the limit cannot be upset by overflow.
  int64_t total = int64_t(ScriptStrLen(target.cell->s));
  while (Tok() == TK_ADD) {
    Advance();
    TempVALUE v(this);
    SS_TRY(eval_exp2(&v.v, &v.type));
    if (!IsStringType(v.type)) return SS_TYPES;
    size_t n;
    const char* chars = CellChars(v.v, v.type, &n);
    total += int64_t(n);
    if (total > kMaxStringBytes) return SS_TOO_LARGE;
    parts.push_back(ScriptStrNew(chars, n));
  }
  if (!AtStatementEnd()) return SS_SYNTAX;
  for (char* s : parts) ScriptStrAppend(&target.cell->s, s, ScriptStrLen(s));
  *done = true;
  return SS_OK;
}

// Tries the compiled form, then the in-place append, then evaluates the right side and moves the
// value into the cell.
int ScriptRUNNER::ExecAssign() {
  int compiledStatus;
  if (TryCompiled(CompiledCODE::kAssignment, nullptr, nullptr, &compiledStatus)) return compiledStatus;
  const uint8_t* start = pc_;
  VarREF ref;
  SS_TRY(GetVarAddress(&ref));
  if (!ref.cell) return SS_WHOLE_ARRAY;
  if (Tok() != TK_EQ) return SS_SYNTAX;
  Advance();
  // Evaluating the right side can run code that rebuilds cells. A changed generation means
  // ref.cell may be stale, and the target is resolved again from its first record.
  uint64_t generation = g_cellGeneration;
  bool done;
  SS_TRY(TryAppendAssign(ref, start, &done));
  if (done) return SS_OK;
  TempVALUE v(this);
  SS_TRY(eval_cond1(&v.v, &v.type));
  if (!AtStatementEnd()) return SS_SYNTAX;
  if (generation != g_cellGeneration) SS_TRY(ResolveAt(Offset(start), &ref));
  if (!ref.cell) return SS_WHOLE_ARRAY;
  // Conversion comes before the old value is released, so a type error leaves the variable
  // unchanged. Setting v.type next lets `v` release the converted value properly if the pin test
  // refuses it.
  SS_TRY(ConvertType(&v.v, v.type, ref.type, ref.length));
  v.type = ref.type;
  // A pinned structure is bound to a parameter of a running FUNCTION and must not be replaced
  // under it.
  if (IsStructType(ref.type) && ref.root && ref.root->pinCount > 0) return SS_TYPES;
  Kill(ref.cell, ref.type);
  *ref.cell = v.v;
  // The cell now owns the value; without this the destructor of `v` would release it as well.
  v.v.p = nullptr;
  v.type = TYPE_INTEGER;
  return SS_OK;
}

// ---------------------------------------------------------------------------------------------
// IF blocks

int ScriptRUNNER::ExecIf() {
  const uint8_t* rec = pc_;
  // `a` is the offset of the next branch and `b` that of the end; a negative one means there is
  // none.
  int32_t a = RecordOperand(rec), b = RecordOperandB(rec);
  bool single = IsSingleLineIf(rec);
  Advance();
  int truth = 0;
  SS_TRY(EvalCondition(&truth));
  if (Tok() != TK_THEN) return SS_SYNTAX;
  Advance();
  if (!single) {
    if (!AtStatementEnd()) return SS_SYNTAX;
    if (ifDepth_ >= kMaxOpenIfs) return SS_IF_DEEP;
    // The entry is pushed for a false condition too, because ELSEIF, ELSE and ENDIF consult it.
    // Its `taken` flag says whether a branch has already run.
    ifStack_[ifDepth_++] = IfENTRY{Offset(rec), truth};
    if (!truth) {
      // A false condition goes to the next branch, or to the end if there is none. ExecElseIf or
      // ExecElse then finds `taken` unset and considers its own branch.
      int32_t to = a >= 0 ? a : b;
      if (to < 0) return SS_ENDIF;
      pc_ = At(to);
    }
    return SS_OK;
  }
  if (oneLineDepth_ >= kMaxOneLineIfDepth) return SS_IF_DEEP;
  for (;;) {
    if (truth) {
      if (Tok() == TK_ENDLINE || Tok() == TK_ENDCODE) return SS_OK;
      // While this count is raised, ELSE ends a statement. It is lowered before the status is
      // tested so that an error cannot leave it raised.
      ++oneLineDepth_;
      int status = ExecCode(Tok());
      --oneLineDepth_;
      SS_TRY(status);
      // The THEN part has stopped at the ELSE, so the other branch is jumped over. Otherwise the
      // rest of the line runs as usual.
      if ((Tok() == TK_ELSE || Tok() == TK_ELSEIF) && b >= 0) pc_ = At(b);
      return SS_OK;
    }
    if (a < 0) {
      if (b < 0) return SS_SYNTAX;
      pc_ = At(b);
      return SS_OK;
    }
    pc_ = At(a);
    if (Tok() != TK_ELSEIF) return SS_OK;  // the ELSE part runs as the rest of the line
    // ELSE IF on the same line: the next test of the chain.
    a = RecordOperand(pc_);
    Advance();
    SS_TRY(EvalCondition(&truth));
    if (Tok() != TK_THEN) return SS_SYNTAX;
    Advance();
  }
}

int ScriptRUNNER::ExecElseIf() {
  int32_t next = RecordOperand(pc_);
  if (ifDepth_ <= MinIf()) return SS_ELSEIF;
  IfENTRY& e = ifStack_[ifDepth_ - 1];
  int32_t end = RecordOperandB(At(e.ifOffset));
  // This record is reached in two ways: by running out of a branch that was taken, which goes on
  // to the end, or by a jump from a false test, which tries this condition.
  if (e.taken) {
    if (end < 0) return SS_ENDIF;
    pc_ = At(end);
    return SS_OK;
  }
  Advance();
  int truth = 0;
  SS_TRY(EvalCondition(&truth));
  if (Tok() != TK_THEN) return SS_SYNTAX;
  Advance();
  if (!AtStatementEnd()) return SS_SYNTAX;
  e.taken = truth;
  if (!truth) {
    int32_t to = next >= 0 ? next : end;
    if (to < 0) return SS_ENDIF;
    pc_ = At(to);
  }
  return SS_OK;
}

int ScriptRUNNER::ExecElse() {
  if (ifDepth_ <= MinIf()) return SS_ELSE;
  IfENTRY& e = ifStack_[ifDepth_ - 1];
  if (e.taken) {
    int32_t end = RecordOperandB(At(e.ifOffset));
    if (end < 0) return SS_ENDIF;
    pc_ = At(end);
    return SS_OK;
  }
  Advance();
  if (!AtStatementEnd()) return SS_SYNTAX;
  // Marking the branch as taken makes a further ELSE or ELSEIF of the same block jump to the end.
  e.taken = 1;
  return SS_OK;
}

int ScriptRUNNER::ExecEndIf() {
  if (ifDepth_ <= MinIf()) return SS_ENDIF;
  Advance();
  if (!AtStatementEnd()) return SS_SYNTAX;
  // Jumps to the end of a block leave its entry in place, and it is popped here.
  --ifDepth_;
  return SS_OK;
}

// ---------------------------------------------------------------------------------------------
// Loops

int ScriptRUNNER::ExecFor() {
  int32_t end = RecordOperand(pc_);
  Advance();
  // The variable's position is kept so that it can be resolved again if its cell is rebuilt, here
  // or in StepFor.
  int32_t varOffset = Offset(pc_);
  if (!IsVarToken(Tok())) return SS_SYNTAX;
  VarREF ref;
  SS_TRY(GetVarAddress(&ref));
  if (!ref.cell) return SS_SYNTAX;
  if (!IsNumericType(ref.type)) return SS_TYPES;
  if (Tok() != TK_EQ) return SS_SYNTAX;
  Advance();
  uint64_t generation = g_cellGeneration;
  // Start, limit and step are evaluated in that order; without STEP the loop breaks off and the
  // step stays 1.
  double values[3] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) {
    if (k == 1) {
      if (Tok() != TK_TO) return SS_SYNTAX;
      Advance();
    } else if (k == 2) {
      if (Tok() != TK_STEP) break;
      Advance();
    }
    TempVALUE v(this);
    SS_TRY(eval_cond1(&v.v, &v.type));
    if (!IsNumericType(v.type)) return SS_SYNTAX;
    values[k] = ToDouble(v.v, v.type);
  }
  if (!AtStatementEnd()) return SS_SYNTAX;
  double start = values[0], limit = values[1], step = values[2];
  if (step == 0.0) return SS_STEP_ZERO;
  if (generation != g_cellGeneration) {
    SS_TRY(ResolveAt(varOffset, &ref));
    if (!ref.cell || !IsNumericType(ref.type)) return SS_TYPES;
  }
  // The variable gets its start value even if the body never runs: FOR i = 5 TO 1 leaves 5 in i.
  // The test below uses the unwrapped double.
  if (IsIntegerType(ref.type))
    ref.cell->i = WrapToInt32(start);
  else
    ref.cell->d = start;
  bool enter = step > 0 ? start <= limit : start >= limit;
  if (!enter) {
    if (end < 0) return SS_FOR_OPEN;
    pc_ = At(end);
    return SS_OK;
  }
  if (forDepth_ >= kMaxForNesting) return SS_FOR_DEEP;
  ForENTRY& e = forStack_[forDepth_++];
  // EXIT FOR goes back to this depth, which drops the IF blocks opened inside the body.
  e.ifDepth = ifDepth_;
  e.type = ref.type;
  e.cell = ref.cell;
  e.start = start;
  e.limit = limit;
  e.step = step;
  e.bodyOffset = Offset(pc_);
  e.endOffset = end;
  e.varOffset = varOffset;
  e.generation = g_cellGeneration;
  // For an integer variable the exact count is kept apart from the cell, and lastAssigned shows
  // whether the body has changed the cell since.
  e.current = start;
  e.lastAssigned = IsIntegerType(ref.type) ? ref.cell->i : 0;
  return SS_OK;
}

// Counts the loop on by its step; false when it has ended.
int ScriptRUNNER::StepFor(ForENTRY& e, bool* again) {
  // The loop variable's cell may have been rebuilt (REDIM, TYPE assignment) since it was
  // found: then find it again.
  if (e.generation != g_cellGeneration) {
    VarREF ref;
    SS_TRY(ResolveAt(e.varOffset, &ref));
    if (!ref.cell || !IsNumericType(ref.type)) return SS_TYPES;
    e.cell = ref.cell;
    e.type = ref.type;
    e.generation = g_cellGeneration;
  }
  double next;
  if (IsIntegerType(e.type)) {
    // The count runs in a double of its own, so that a fractional step or a limit at the
    // end of the int32 range still ends the loop.
    double current = e.cell->i != e.lastAssigned ? double(e.cell->i) : e.current;
    // FOR i = 1 TO 2 STEP 0.5 counts 1, 1.5, 2 and then 2.5, so it makes three passes although the
    // cell holds only integers. If the body sets i to 7, the count goes on from there to 7.5.
    next = current + e.step;
    e.cell->i = SaturateToInt32(next);
    e.lastAssigned = e.cell->i;
    e.current = next;
  } else {
    next = e.cell->d + e.step;
    e.cell->d = next;
  }
  *again = e.step > 0 ? next <= e.limit : next >= e.limit;
  return SS_OK;
}

int ScriptRUNNER::ExecNext() {
  if (forDepth_ <= MinFor()) return SS_NEXT;
  ForENTRY& e = forStack_[forDepth_ - 1];
  bool again;
  SS_TRY(StepFor(e, &again));
  if (again) {
    // ExecFor enters the body through its records, so the compiled body is first tried here, from
    // the second pass on.
    pc_ = At(e.bodyOffset);
    return RunLoopBody(e);
  }
  // The loop is over: its entry is dropped and the rest of the NEXT line is passed over.
  --forDepth_;
  return SkipLine();
}

// Runs passes of a body of typed assignments straight through, NEXT included. A step whose
// form cannot run leaves pc_ at that statement for the records to take over.
int ScriptRUNNER::RunLoopBody(ForENTRY& e) {
  if (!useCompiled || oneLineDepth_ != 0) return SS_OK;
  // Compiled forms belong to one program image and are discarded when another is running.
  if (compiled_.Image() != pCode) compiled_.Reset(pCode);
  const LoopBODY* body = compiled_.Loop(e.bodyOffset, false);
  // SS_OK without a compiled run is not a failure: pc_ already stands at the body, and its records
  // run next.
  if (!body || exprDepth_ + body->nest >= kMaxExpressionDepth) return SS_OK;
  LoopRUN run{body, &e};
  if (RunTypedOps(body->program, nullptr, nullptr, &run)) {
    --forDepth_;
    return SkipLine();
  }
  SS_TRY(TakeCallStatus());
  // The step limit fell inside the pass, and TypedStep or TypedNext has left the state ready for
  // the records, so nothing is wound back.
  if (run.handedOver) return SS_OK;
  // The statement's records run it from the state it started in.
  line_ = run.stepLine;
  // The snapshot already includes this statement, and ExecCode will count it again. From 41 the
  // count goes back to 40, and the walk makes it 41 once more.
  steps_ = run.stepSteps - (maxSteps ? 1 : 0);
  pc_ = At(body->steps[size_t(run.step)].offset);
  return SS_OK;
}

// One pass over a body of typed assignments up to its closing statement, the records counted
// as the statement loop counts them. Stops early, pc_ at the records to walk, where a form
// cannot run or where the step limit falls; *finished tells whether it reached the close.
int ScriptRUNNER::RunSteps(const LoopBODY& body, bool* finished) {
  *finished = false;
  const LoopSTEP* s = compiled_.Steps(body);
  const LoopSTEP* last = s + body.count;
  for (; s != last; ++s) {
    // Stops where the limit falls among this step's records, so that walking them reports it at
    // the right place.
    if (!TakeRecords(s->records, s->recordOffset)) return SS_OK;
    if (s->line >= 0) line_ = s->line;
    if (!RunTyped(*s->form, nullptr, nullptr)) {
      SS_TRY(TakeCallStatus());
      if (maxSteps) --steps_;  // the statement is counted again when its records run
      pc_ = At(s->offset);
      return SS_OK;
    }
  }
  // The tail records lie between the last step and the closing statement, and they count towards
  // the limit as well.
  if (!TakeRecords(body.tailRecords, body.tailOffset)) return SS_OK;
  if (body.endLine >= 0) line_ = body.endLine;
  pc_ = At(body.endOffset);
  *finished = true;
  return SS_OK;
}

int ScriptRUNNER::ExecDo() {
  int32_t end = RecordOperand(pc_);
  Advance();
  if (doDepth_ >= kMaxDoNesting) return SS_DO_DEEP;
  uint16_t kind = Tok() == TK_WHILE ? 1 : Tok() == TK_UNTIL ? 2 : 0;
  // For a loop tested at the top, bodyOffset is the WHILE or UNTIL record itself, so each jump
  // back from LOOP repeats the test.
  doStack_[doDepth_++] = DoENTRY{kind, Offset(pc_), end, ifDepth_};
  if (kind) return ExecDoTest();
  return AtStatementEnd() ? SS_OK : SS_SYNTAX;
}

int ScriptRUNNER::ExecDoTest() {
  bool isWhile = Tok() == TK_WHILE;
  if (doDepth_ <= MinDo()) return isWhile ? SS_WHILE : SS_UNTIL;
  DoENTRY& e = doStack_[doDepth_ - 1];
  // A WHILE or UNTIL record may run only as the head of the innermost open DO; anywhere else it is
  // a syntax error.
  if (Offset(pc_) != e.bodyOffset) return SS_SYNTAX;
  Advance();
  int truth = 0;
  SS_TRY(EvalCondition(&truth));
  // WHILE leaves on a false condition and UNTIL on a true one.
  bool leave = isWhile ? !truth : truth != 0;
  if (leave) {
    if (e.endOffset < 0) return SS_DO_NO_LOOP;
    --doDepth_;
    pc_ = At(e.endOffset);
    return SS_OK;
  }
  return AtStatementEnd() ? SS_OK : SS_SYNTAX;
}

int ScriptRUNNER::ExecLoop() {
  if (doDepth_ <= MinDo()) return SS_LOOP;
  DoENTRY& e = doStack_[doDepth_ - 1];
  Advance();
  // A loop tested at the top may not have a second test after LOOP. Going back to bodyOffset runs
  // the first one.
  if (e.kind != 0) {
    if (!AtStatementEnd()) return SS_LOOP_TEST;
    pc_ = At(e.bodyOffset);
    return SS_OK;
  }
  if (Tok() == TK_WHILE || Tok() == TK_UNTIL) {
    bool isWhile = Tok() == TK_WHILE;
    Advance();
    int truth = 0;
    SS_TRY(EvalCondition(&truth));
    bool again = isWhile ? truth != 0 : !truth;
    if (again) {
      // The entry stays on the stack for the next pass; it is popped only when the test at the
      // bottom ends the loop.
      pc_ = At(e.bodyOffset);
      return SS_OK;
    }
    --doDepth_;
    return SkipLine();
  }
  if (!AtStatementEnd()) return SS_SYNTAX;
  pc_ = At(e.bodyOffset);
  return SS_OK;
}

int ScriptRUNNER::ExecExit() {
  Advance();
  switch (Tok()) {
    case TK_FOR: {
      if (forDepth_ <= MinFor()) return SS_EXIT;
      ForENTRY& e = forStack_[forDepth_ - 1];
      if (e.endOffset < 0) return SS_FOR_OPEN;
      // Leaving from inside IF blocks skips their ENDIF records, so the depth saved at loop entry
      // is put back.
      ifDepth_ = e.ifDepth;
      --forDepth_;
      pc_ = At(e.endOffset);
      return SS_OK;
    }
    case TK_DO: {
      if (doDepth_ <= MinDo()) return SS_EXIT;
      DoENTRY& e = doStack_[doDepth_ - 1];
      if (e.endOffset < 0) return SS_DO_NO_LOOP;
      ifDepth_ = e.ifDepth;
      --doDepth_;
      pc_ = At(e.endOffset);
      return SS_OK;
    }
    case TK_FUNCTION:
      if (!nCallTop) return SS_EXIT_FUNCTION;
      // The flag marks the frame as finished; the frame itself is not removed here.
      CallStack[nCallTop - 1].exitFlag = 1;
      Advance();
      return SS_OK;
    default: return SS_EXIT;
  }
}

// ---------------------------------------------------------------------------------------------
// Jumps and END

int ScriptRUNNER::ExecGoto(bool gosub) {
  Advance();
  if (Tok() != TK_LABEL) return SS_SYNTAX;
  int32_t target = RecordOperand(pc_);
  Advance();
  // The statement is checked to its end before the GOSUB stack or pc_ changes.
  if (!AtStatementEnd()) return SS_SYNTAX;
  if (target < 0 || size_t(target) >= pCode->code.size()) return SS_NO_LABEL;
  if (gosub) {
    if (gosubDepth_ >= kMaxGosubDepth) return SS_GOSUB_DEEP;
    // The line is skipped first, so the saved position is where RETURN continues, after the whole
    // GOSUB line.
    SkipLine();
    gosubStack_[gosubDepth_++] = Offset(pc_);
  }
  pc_ = At(target);
  return SS_OK;
}

int ScriptRUNNER::ExecReturn() {
  Advance();
  if (!AtStatementEnd()) return SS_SYNTAX;
  if (gosubDepth_ <= 0) return SS_RETURN;
  pc_ = At(gosubStack_[--gosubDepth_]);
  return SS_OK;
}

int ScriptRUNNER::ExecEnd() {
  Advance();
  // END FUNCTION finishes the running call, while END alone stops the program through stop_.
  if (Tok() == TK_FUNCTION) {
    if (!nCallTop) return SS_EXIT_FUNCTION;
    CallStack[nCallTop - 1].exitFlag = 1;
    Advance();
    return SS_OK;
  }
  if (!AtStatementEnd()) return SS_SYNTAX;
  stop_ = 1;
  return SS_OK;
}

// ---------------------------------------------------------------------------------------------
// PRINT and INPUT

namespace {

// The PRINT line: passed on in pieces when one statement's items exceed the line buffer.
struct PrintLINE {
  SystemCONTEXT* host;
  char buffer[kPrintLineBytes];
  size_t used = 0;
  void Append(const char* text, size_t n) {
    while (n > 0) {
      // One byte is kept for the terminator. A text of 5000 characters goes out as 4095 without a
      // newline, and the other 905 stay for the last Flush.
      size_t room = kPrintLineBytes - 1 - used;
      if (room == 0) {
        Flush(0);
        continue;
      }
      size_t take = n < room ? n : room;
      std::memcpy(buffer + used, text, take);
      used += take;
      text += take;
      n -= take;
    }
  }
  void Flush(int newline) {
    buffer[used] = 0;
    // Print is called even with an empty buffer, so that PRINT without items still gives its
    // newline. With no host the text is dropped.
    if (host) host->Print(buffer, newline);
    used = 0;
  }
};

}  // namespace

int ScriptRUNNER::ExecPrint() {
  Advance();
  PrintLINE line{host, {}};
  // Each item sets this back to 1, so only a semicolon or comma after the last item holds the
  // newline back.
  int newline = 1;
  while (!AtStatementEnd()) {
    TempVALUE v(this);
    SS_TRY(eval_cond1(&v.v, &v.type));
    char number[64];
    int n = 0;
    switch (v.type) {
      // The value is narrowed for printing: a BYTE value whose integer is 300 prints as 44.
      case TYPE_BYTE: n = std::snprintf(number, sizeof number, "%d", int(int8_t(v.v.i))); break;
      case TYPE_SHORT: n = std::snprintf(number, sizeof number, "%d", int(int16_t(v.v.i))); break;
      case TYPE_INTEGER: n = std::snprintf(number, sizeof number, "%d", v.v.i); break;
      case TYPE_DOUBLE:
      case TYPE_SINGLE: n = FormatScriptDouble(v.v.d, number); break;
      case TYPE_STRING:
      case TYPE_FIXSTRING: {
        size_t len;
        const char* chars = CellChars(v.v, v.type, &len);
        line.Append(chars, len);
        break;
      }
      default: break;
    }
    if (n > 0) line.Append(number, size_t(n));
    newline = 1;
    if (Tok() == TK_SEMICOLON) {
      Advance();
      newline = 0;
    } else if (Tok() == TK_COMMA) {
      Advance();
      line.Append("\t", 1);
      newline = 0;
    }
  }
  // An error in an item returns before this point, so buffered text is not printed; only full
  // pieces have gone out by then.
  line.Flush(newline);
  return SS_OK;
}

int ScriptRUNNER::ExecInput() {
  Advance();
  struct Item {
    int32_t offset;
    const char* prompt;
  };
  std::vector<Item> items;
  for (;;) {
    const char* prompt = nullptr;
    if (Tok() == TK_CONSTANT) {
      int32_t i = RecordOperand(pc_);
      // A string constant counts as a prompt and must be followed by a comma. Another kind of
      // constant is not consumed and fails the variable test below.
      if (i >= 0 && size_t(i) < pCode->constants.size() && pCode->constants[size_t(i)].type == TYPE_STRING) {
        prompt = pCode->constants[size_t(i)].value.s;
        Advance();
        if (Tok() != TK_COMMA) return SS_SYNTAX;
        Advance();
      }
    }
    if (items.size() == 10) return SS_INPUT_COUNT;
    if (!IsVarToken(Tok())) return SS_SYNTAX;
    int32_t offset = Offset(pc_);
    VarREF ref;
    SS_TRY(GetVarAddress(&ref));
    if (!ref.cell) return SS_WHOLE_ARRAY;
    if (!IsNumericType(ref.type) && !IsStringType(ref.type)) return SS_INPUT_TYPE;
    // Only the position is kept. The cell found here could be stale by the time the later items
    // have been resolved, so the next loop resolves each one again.
    items.push_back({offset, prompt});
    if (Tok() == TK_COMMA) {
      Advance();
      continue;
    }
    if (AtStatementEnd()) break;
    return SS_SYNTAX;
  }
  size_t count = items.size();
  std::vector<std::string> defaults(count);
  std::vector<const char*> prompts(count), defaultPtrs(count);
  std::vector<char*> answers(count, nullptr);
  std::vector<VarREF> refs(count);
  for (size_t i = 0; i < count; ++i) {
    SS_TRY(ResolveAt(items[i].offset, &refs[i]));
    const VarREF& r = refs[i];
    if (!r.cell) return SS_WHOLE_ARRAY;
    char text[64];
    if (IsIntegerType(r.type)) {
      std::snprintf(text, sizeof text, "%d", r.cell->i);
      defaults[i] = text;
    } else if (IsFloatType(r.type)) {
      // Trailing zeros are cut from the default: 2.5 is written as 2.500000 and shown as 2.5, and
      // 3 is shown without a point. Text too long for the buffer is cut short and keeps its zeros.
      int n = std::snprintf(text, sizeof text, "%f", r.cell->d);
      if (n > 0 && n < int(sizeof text) && std::strchr(text, '.')) {
        while (n > 0 && text[n - 1] == '0') text[--n] = 0;
        if (n > 0 && text[n - 1] == '.') text[--n] = 0;
      }
      defaults[i] = std::string(text, std::strlen(text));
    } else {
      size_t n;
      const char* chars = CellChars(*r.cell, r.type, &n);
      defaults[i].assign(chars, n < kInputDefaultChars ? n : kInputDefaultChars);
    }
    prompts[i] = items[i].prompt;
    // These pointers stay valid because `defaults` got its full size beforehand and is not
    // resized.
    defaultPtrs[i] = defaults[i].c_str();
  }
  // The host fills `answers` with strings that are released below, confirmed or not. Without a
  // host, or without confirmation, the variables keep their values.
  int confirmed = host ? host->Input(prompts.data(), defaultPtrs.data(), answers.data(), int(count)) : 0;
  struct Free {
    std::vector<char*>& a;
    ~Free() {
      for (char* s : a) ScriptStrFree(s);
    }
  } freeAnswers{answers};
  if (!confirmed) return SS_OK;
  for (size_t i = 0; i < count; ++i) {
    const VarREF& r = refs[i];
    // A missing answer counts as empty text, which sets a number to 0.
    const char* text = answers[i] ? answers[i] : "";
    if (IsIntegerType(r.type)) {
      r.cell->i = SaturateToInt32(std::strtod(text, nullptr));
    } else if (IsFloatType(r.type)) {
      r.cell->d = std::strtod(text, nullptr);
    } else if (r.type == TYPE_STRING) {
      ScriptStrFree(r.cell->s);
      r.cell->s = ScriptStrNew(text, answers[i] ? ScriptStrLen(answers[i]) : 0);
    } else {
      // A fixed-length string keeps the length it already has; the declared length serves when the
      // cell holds none yet.
      int32_t length = r.cell->s ? FixedStrLen(r.cell->s) : r.length;
      FixedStrFree(r.cell->s);
      r.cell->s = FixedStrNew(length, text, std::strlen(text));
    }
  }
  return SS_OK;
}

// ---------------------------------------------------------------------------------------------
// DATA

int ScriptRUNNER::ReadInto(VALUE* cell, uint16_t type, int32_t length, int depth) {
  // A structure is filled component by component, array cells included, with each simple cell
  // taking one DATA item.
  if (IsStructType(type)) {
    const StructDEFINE* def = Scope().Get(type);
    if (!def || !cell->vars || depth > kMaxStructDepth) return SS_TYPES;
    for (int c = 0; c < def->count; ++c) {
      VarVALUE& comp = cell->vars[c];
      for (int32_t i = 0; i < comp.nCells; ++i) SS_TRY(ReadInto(&comp.cells[i], comp.type, comp.fixedLength, depth + 1));
    }
    return SS_OK;
  }
  if (dataPos_ < 0 || size_t(dataPos_) >= pCode->data.size()) return SS_READ;
  // The position moves on before the types are compared, so an item that does not fit has still
  // been consumed.
  const PoolRECORD& item = pCode->data[size_t(dataPos_++)];
  if (IsIntegerType(item.type) && IsIntegerType(type)) {
    cell->i = item.value.i;
  } else if (IsFloatType(item.type) && IsFloatType(type)) {
    cell->d = item.value.d;
  } else if (IsIntegerType(item.type) && IsFloatType(type)) {
    cell->d = double(item.value.i);
  } else if (IsFloatType(item.type) && IsIntegerType(type)) {
    // A fractional item for an integer variable wraps, as in an assignment, whereas ExecInput
    // saturates.
    cell->i = WrapToInt32(item.value.d);
  } else if (item.type == TYPE_STRING && type == TYPE_STRING) {
    ScriptStrFree(cell->s);
    cell->s = ScriptStrNew(item.value.s, ScriptStrLen(item.value.s));
  } else if (item.type == TYPE_STRING && type == TYPE_FIXSTRING) {
    int32_t n = cell->s ? FixedStrLen(cell->s) : length;
    FixedStrFree(cell->s);
    cell->s = FixedStrNew(n, item.value.s, ScriptStrLen(item.value.s));
  } else {
    return SS_TYPES;
  }
  return SS_OK;
}

int ScriptRUNNER::ExecRead() {
  Advance();
  for (;;) {
    if (!IsVarToken(Tok())) return SS_SYNTAX;
    VarREF ref;
    SS_TRY(GetVarAddress(&ref));
    if (!ref.cell) return SS_WHOLE_ARRAY;
    // Each variable is filled before the next one is resolved, so READ n, a(n) uses the new n. An
    // error later in the list leaves the earlier variables changed.
    SS_TRY(ReadInto(ref.cell, ref.type, ref.length, 0));
    if (Tok() == TK_COMMA) {
      Advance();
      continue;
    }
    return AtStatementEnd() ? SS_OK : SS_SYNTAX;
  }
}

int ScriptRUNNER::ExecRestore() {
  Advance();
  dataPos_ = 0;
  if (Tok() == TK_LABEL) {
    // Here the label's operand is a position among the DATA items, not an offset into the code.
    dataPos_ = RecordOperand(pc_);
    Advance();
  }
  return AtStatementEnd() ? SS_OK : SS_SYNTAX;
}

int ScriptRUNNER::ExecRedim() {
  Advance();
  bool preserve = false;
  if (Tok() == TK_PRESERVE) {
    preserve = true;
    Advance();
  }
  for (;;) {
    uint8_t tok = Tok();
    int32_t index = Operand();
    VarVALUE* var = nullptr;
    bool dynamic = false;
    if (tok == TK_SCRIPTVAR && index >= 0 && size_t(index) < vars_.size()) {
      var = &vars_[size_t(index)];
      // The declaration is asked, with -1 marking a dynamic array, because the live variable's
      // dimCount becomes the real count after the first REDIM.
      dynamic = pCode->vars[size_t(index)].dimCount == -1;
    } else if (tok == TK_LOCALVAR && nCallTop && index >= 0 && index < nLocal_) {
      ExFuncDECLARE* f = CallStack[nCallTop - 1].exDecl;
      var = &locals_[index];
      dynamic = f && size_t(index) < f->locals.size() && f->locals[size_t(index)].dimCount == -1;
    } else if (tok == TK_GLOBALVAR && context && index >= 0 && size_t(index) < context->vars.size()) {
      GlobalVARIABLE* g = context->vars[size_t(index)];
      context->PrepareOneVar(g);
      var = &g->var;
      dynamic = g->dynamic != 0;
    }
    if (!var || !dynamic) return SS_REDIM;
    Advance();
    if (Tok() != TK_LPAREN) return SS_SYNTAX;
    Advance();
    if (Tok() == TK_RPAREN) return SS_REDIM;
    int32_t dims[kMaxDimensions];
    int count = 0;
    for (;;) {
      if (count == kMaxDimensions) return SS_DIMENSIONS;
      TempVALUE v(this);
      SS_TRY(eval_cond1(&v.v, &v.type));
      if (!IsNumericType(v.type)) return SS_TYPES;
      int32_t d = IsFloatType(v.type) ? SaturateToInt32(v.v.d) : v.v.i;
      // A negative size becomes 0, and such a dimension accepts no subscript.
      dims[count++] = d < 0 ? 0 : d;
      if (Tok() == TK_COMMA) {
        Advance();
        continue;
      }
      if (Tok() == TK_RPAREN) {
        Advance();
        break;
      }
      return SS_SYNTAX;
    }
    // The size is tested before anything is allocated or the old array is touched.
    if (VariableBytes(Scope(), var->type, var->fixedLength, count, dims) > kMaxVariableBytes) return SS_TOO_LARGE;
    // An element of this array is bound to a parameter of a running FUNCTION.
    if (var->pinCount > 0) return SS_REDIM;
    // The new array is built beside the old one, which stays available until its cells have been
    // carried over.
    VarVALUE fresh;
    fresh.type = var->type;
    fresh.fixedLength = var->fixedLength;
    fresh.dimCount = count;
    int32_t* owned = new int32_t[size_t(count)];
    std::memcpy(owned, dims, sizeof(int32_t) * size_t(count));
    fresh.dims = owned;
    fresh.ownsDims = true;
    InitVarValue(Scope(), &fresh);
    if (preserve && var->cells) {
      // Cells carry over by flat position, so (2,3) enlarged to (4,3) keeps each value under its
      // subscripts. Swapping instead of copying leaves each string with one owner, and the fresh
      // cells swapped out go with the old array.
      int32_t keep = var->nCells < fresh.nCells ? var->nCells : fresh.nCells;
      for (int32_t i = 0; i < keep; ++i) std::swap(var->cells[i], fresh.cells[i]);
    }
    KillVarValue(Scope(), var);
    // Cell pointers kept elsewhere, as in FOR entries and ExecAssign, are now stale; the new
    // generation makes their holders resolve them again.
    ++g_cellGeneration;
    fresh.pinCount = var->pinCount;
    *var = fresh;
    if (Tok() == TK_COMMA) {
      Advance();
      continue;
    }
    return AtStatementEnd() ? SS_OK : SS_SYNTAX;
  }
}
