#pragma once
// The interpreter: runs one code image statement by statement. Expressions are evaluated
// from their records, or from a compiled form of them where one applies.

#include <cstdint>
#include <vector>

#include "script/basic/codebuffer.h"
#include "script/basic/compiled.h"
#include "script/basic/values.h"

class SystemCONTEXT;
class GlobalCONTEXT;

// Nesting of expression levels (parentheses, subscripts, arguments) one evaluation may reach.
constexpr int kMaxExpressionDepth = 200;
// FUNCTION calls running at a time, counted the same whether a call is made from the records,
// from a typed form or in place.
constexpr int kMaxCallDepth = 40;
// Block IFs open at a time: one fewer than the scanner links. The asymmetry is deliberate; the
// language has always stopped at the 40th open IF.
constexpr int kMaxOpenIfs = kMaxIfNesting - 1;
// GOSUBs waiting for their RETURN: the 20th nested GOSUB fails.
constexpr int kMaxGosubDepth = 19;

// A resolved variable reference.
struct VarREF {
  VarVALUE* var = nullptr;   // the variable, when there is one
  VALUE* cell = nullptr;     // null for a whole array
  uint16_t type = 0;
  int32_t length = 0;        // STRING*n length of the cell
  int32_t cellIndex = 0;     // index of the cell in var's cells
  VarVALUE* root = nullptr;  // the variable that owns the storage (pinned while passed BYREF)
};

class ScriptRUNNER;

// Calls of procedures that scripts declare from libraries, provided by the library-call module:
// binding looks the procedure up (null when its library or the procedure is missing); calling
// performs one call with the arguments of GetParam and gives a status.
struct DllHOOKS {
  void* (*bind)(const char* library, const char* procedure) = nullptr;
  int (*call)(ScriptRUNNER* runner, ExFuncDECLARE* decl, VALUE** args, VALUE** result) = nullptr;
};
void SetDllHooks(const DllHOOKS& hooks);
// Binds every declaration of the list that names a library and was not bound yet.
void BindDllDeclarations(const std::vector<ExFuncDECLARE*>& declarations);

class ScriptRUNNER {
 public:
  explicit ScriptRUNNER(int allowDll = 0);
  ScriptRUNNER(const ScriptRUNNER&) = delete;
  ScriptRUNNER& operator=(const ScriptRUNNER&) = delete;
  ~ScriptRUNNER();

  void InitRunner(CodeBUFFER* image, SystemCONTEXT* host, GlobalCONTEXT* context);
  int DoRun(int keep);
  int EvalCondition(int* result);
  int GetConditionResult(int* result);
  int GetDigitResult(double* result);
  int GetStringResult(char** result);  // the caller frees with ScriptStrFree
  int ExecCode(uint8_t token);
  void FreeAllVar();
  int CallFunction(ExFuncDECLARE* decl, VALUE** args, VALUE** result);

  int32_t nLine() const { return line_; }
  TypeSCOPE Scope() const { return TypeSCOPE{pCode, context}; }
  const std::vector<VarVALUE>& ScriptVars() const { return vars_; }

  CodeBUFFER* pCode = nullptr;
  GlobalCONTEXT* context = nullptr;
  SystemCONTEXT* host = nullptr;

  // Test harness: a run that executes more statements than this ends with SS_STOP (0: no
  // limit).
  uint64_t maxSteps = 0;
  uint64_t StepsTaken() const { return steps_; }
  // Test harness: false walks the records of every expression.
  bool useCompiled = true;

 private:
  struct ArgLIST;
  struct CallFRAME {
    const FuncDECLARE* decl = nullptr;
    ExFuncDECLARE* exDecl = nullptr;
    VALUE* pReturnValue = nullptr;  // returnCell while the FUNCTION runs
    VALUE returnCell{};
    VALUE** ParamList = nullptr;
    VarVALUE** roots = nullptr;
    const uint8_t* returnPc = nullptr;
    int exitFlag = 0;
    int ifDepth = 0, forDepth = 0, doDepth = 0;
    VarVALUE* locals = nullptr;
    int32_t nLocal = 0;
  };
  struct ForENTRY {
    int ifDepth;
    uint16_t type;
    VALUE* cell;
    double start, limit, step;
    int32_t bodyOffset, endOffset;
    int32_t varOffset;
    uint64_t generation;
    double current;
    int32_t lastAssigned;
  };
  struct DoENTRY {
    uint16_t kind;  // 0 plain, 1 WHILE, 2 UNTIL
    int32_t bodyOffset, endOffset;
    int ifDepth;
  };
  struct IfENTRY {
    int32_t ifOffset;
    int taken;
  };

  // Records
  uint8_t Tok() const { return pc_[1]; }
  int32_t Operand() const { return pc_[0] >= kIndexRecordBytes ? RecordOperand(pc_) : -1; }
  void Advance() {
    if (pc_[1] != TK_ENDCODE) pc_ += pc_[0];
  }
  const uint8_t* At(int32_t offset) const { return pCode->code.data() + offset; }
  int32_t Offset(const uint8_t* p) const { return int32_t(p - pCode->code.data()); }
  bool AtStatementEnd() const {
    uint8_t t = pc_[1];
    return t == TK_ENDLINE || t == TK_ENDCODE || (oneLineDepth_ > 0 && (t == TK_ELSE || t == TK_ELSEIF));
  }
  // Takes a LINE or ENDLINE record as ExecCode would, without its dispatch; false at any
  // other record and when the step limit is due.
  bool TakeLineRecord() {
    uint8_t t = pc_[1];
    if (t != TK_LINE && t != TK_ENDLINE) return false;
    if (maxSteps) {
      if (steps_ >= maxSteps) return false;
      ++steps_;
    }
    if (t == TK_LINE) line_ = RecordOperand(pc_);
    pc_ += pc_[0];
    return true;
  }
  // Counts `count` records for the step limit; false, with pc_ at `offset` for the statement
  // loop to count them one by one, when the limit falls among them.
  bool TakeRecords(uint32_t count, int32_t offset) {
    if (!maxSteps) return true;
    if (steps_ + count > maxSteps) {
      pc_ = At(offset);
      return false;
    }
    steps_ += count;
    return true;
  }
  int SkipLine();
  int MinIf() const;
  int MinFor() const;
  int MinDo() const;

  // Values
  int GetVarAddress(VarREF* ref);
  int ResolveAt(int32_t offset, VarREF* ref);
  int Subscripts(VarREF* ref);
  void Kill(VALUE* v, uint16_t type) { KillValue(Scope(), v, type); }

  // Expressions
  int eval_cond1(VALUE* out, uint16_t* type);
  int eval_cond2(VALUE* out, uint16_t* type);
  int eval_cond3(VALUE* out, uint16_t* type);
  int eval_cond4(VALUE* out, uint16_t* type);
  int eval_exp1(VALUE* out, uint16_t* type);
  int eval_exp2(VALUE* out, uint16_t* type);
  int eval_exp3(VALUE* out, uint16_t* type);
  int eval_exp4(VALUE* out, uint16_t* type);
  int eval_call(VALUE* out, uint16_t* type);
  int CompareValue(const VALUE& left, uint16_t leftType, const VALUE& right, uint16_t rightType, uint8_t token,
                   int& result);
  int GetParam(const FuncDECLARE* decl, ArgLIST& args);
  // `result` (null: none wanted) takes the returned value on success.
  int CallNativeFunction(ExFuncDECLARE* decl, VALUE** args, VarVALUE** roots, VALUE* result);
  int CallDllFunction(ExFuncDECLARE* decl, VALUE** args, VALUE** result);

  // Compiled forms
  CompiledEXPR* CompiledAt(int32_t offset, CompiledCODE::Kind kind) {
    if (!useCompiled) return nullptr;
    if (compiled_.Image() != pCode) compiled_.Reset(pCode);
    return compiled_.At(offset, kind);
  }
  // Runs the compiled form at pc_ and moves past it; false when the records must be walked.
  // True with *status not SS_OK when a FUNCTION it called failed.
  bool TryCompiled(CompiledCODE::Kind kind, VALUE* out, uint16_t* type, int* status);
  bool TryCompiled(CompiledEXPR* e, int32_t offset, VALUE* out, uint16_t* type, int* status);
  bool RunCompiled(CompiledEXPR& e, VALUE* out, uint16_t* type);
  // The status of a FUNCTION that a compiled form called and that failed (SS_OK: none), taken
  // so that the next form starts clean.
  int TakeCallStatus() {
    int status = callStatus_;
    callStatus_ = SS_OK;
    return status;
  }
  bool RunTyped(const CompiledEXPR& e, VALUE* out, uint16_t* type) {
    if (!e.inlines) return RunTypedOps(e, out, type);
    // Calls made in place leave their line and records behind: not when the records are
    // walked after all.
    int32_t line = line_;
    uint64_t steps = steps_;
    if (RunTypedOps(e, out, type)) return true;
    if (callStatus_ == SS_OK) {
      line_ = line;
      steps_ = steps;
    }
    return false;
  }
  // A FOR body's program as it runs: where it stopped when it gives false without a status.
  struct LoopRUN {
    const LoopBODY* body;
    ForENTRY* entry;
    bool handedOver = false;  // pc_ is set for the records
    int32_t step = 0;         // else the statement whose form could not run,
    int32_t stepLine = 0;     // and the line and count when it started
    uint64_t stepSteps = 0;
  };
  bool RunTypedOps(const CompiledEXPR& e, VALUE* out, uint16_t* type, LoopRUN* loop = nullptr);
  VALUE* TypedCell(const TypedOP& op, const VALUE* subs);
  // The steps of RunTypedOps (runner_compiled.cpp), made in place.
  struct TypedRUN;
  enum PassEND { PASS_AGAIN, PASS_ENDED, PASS_STOPPED };
  [[gnu::always_inline]] inline VALUE* LocalCell(const TypedOP& op) const;
  [[gnu::always_inline]] inline bool TypedLoad(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedStore(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedLoadElement(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedStoreElement(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedFrame(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedLoadLocal(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedStoreLocal(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline const TypedOP* TypedCallNow(const TypedOP* op, const TypedOP* resume, TypedRUN& r);
  [[gnu::always_inline]] inline const TypedOP* TypedCall(const TypedOP* op, TypedRUN& r);
  [[gnu::always_inline]] inline const TypedOP* TypedInline(const TypedOP* op, TypedRUN& r);
  [[gnu::always_inline]] inline void TypedInlineEnd(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline bool TypedStep(const TypedOP& op, TypedRUN& r);
  [[gnu::always_inline]] inline PassEND TypedNext(TypedRUN& r);
  VALUE* CompiledCell(const CompiledOP& op, const VALUE* subs, const uint16_t* subTypes, uint16_t* type);
  // The cell of a script variable without subscripts, as CompiledCell gives it.
  VALUE* ScriptScalar(int32_t index, uint16_t* type) {
    if (uint32_t(index) >= vars_.size()) return nullptr;
    VarVALUE& var = vars_[size_t(index)];
    *type = var.type;
    return var.dimCount == 0 && var.cells && var.nCells >= 1 ? var.cells : nullptr;
  }

  // Statements
  int ExecAssign();
  int TryAppendAssign(const VarREF& target, const uint8_t* targetStart, bool* done);
  int ExecIf();
  int ExecElseIf();
  int ExecElse();
  int ExecEndIf();
  int ExecFor();
  int ExecNext();
  int StepFor(ForENTRY& e, bool* again);
  int RunLoopBody(ForENTRY& e);
  int RunSteps(const LoopBODY& body, bool* finished);
  int ExecDo();
  int ExecDoTest();
  int ExecLoop();
  int ExecExit();
  int ExecGoto(bool gosub);
  int ExecReturn();
  int ExecEnd();
  int ExecPrint();
  int ExecInput();
  int ExecRead();
  int ReadInto(VALUE* cell, uint16_t type, int32_t length, int depth);
  int ExecRestore();
  int ExecRedim();

  void MakeVarList(const std::vector<VarDEFINE>& defs, std::vector<VarVALUE>* list);
  void FreeVarList(std::vector<VarVALUE>* list);

  CompiledCODE compiled_;
  int allowDll_ = 0;
  int stop_ = 0;
  std::vector<VarVALUE> vars_;
  std::vector<VALUE*> scalarCells_;  // per script variable: its cell when it is a scalar
  VarVALUE* locals_ = nullptr;
  int32_t nLocal_ = 0;

  ForENTRY forStack_[kMaxForNesting];
  int forDepth_ = 0;
  DoENTRY doStack_[kMaxDoNesting];
  int doDepth_ = 0;
  IfENTRY ifStack_[kMaxOpenIfs];
  int ifDepth_ = 0;
  int32_t gosubStack_[kMaxGosubDepth];
  int gosubDepth_ = 0;
  CallFRAME CallStack[kMaxCallDepth];
  int nCallTop = 0;

  const uint8_t* pc_ = nullptr;
  int32_t line_ = 0;
  int32_t dataPos_ = 0;
  int oneLineDepth_ = 0;
  int exprDepth_ = 0;
  uint64_t steps_ = 0;
  int callStatus_ = SS_OK;  // set when a typed form stops because a FUNCTION it called failed
};
