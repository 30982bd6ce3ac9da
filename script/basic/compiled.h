#pragma once
// The compiled form of an expression or an assignment: the records of a number-only
// expression turned once into postfix operations. It describes the records, not their run:
// whenever a value, a variable or a limit is not what the operations expect, the runner walks
// the records instead, which gives every status and rule as the language has them.

#include <cstdint>
#include <deque>
#include <vector>

#include "script/basic/codebuffer.h"

enum : uint8_t {
  OP_CONST,   // push value (type)
  OP_LOAD,    // pop `subs` subscripts, push the variable's cell
  OP_STORE,   // pop `subs` subscripts and the value, store into the variable's cell
  OP_NEG,     // leading minus of a sum
  OP_NOT,
  OP_BINARY,  // token: the operator record's token
  OP_ARG,     // the value on top is argument `index` of the call that follows; `type`: its parameter's
  OP_CALL,    // pop `subs` arguments, push the result of script FUNCTION `index`; `token`: the
              // expression levels around the call
};

struct CompiledOP {
  uint8_t code = 0;
  uint8_t token = 0;  // OP_BINARY: operator; OP_LOAD/OP_STORE: the variable's record token
  uint8_t subs = 0;   // OP_LOAD/OP_STORE: subscripts on the stack
  uint16_t type = 0;  // OP_CONST
  int32_t index = 0;  // OP_LOAD/OP_STORE: the variable's operand
  VALUE value{};      // OP_CONST
};

// The same operations with every type known when compiled (script variables keep their
// declared type): each operation is specialised for its operands' types, and conversions
// between them are operations of their own. Values travel without their types.
enum : uint8_t {
  TOP_CONST,     // push value
  TOP_LOAD,      // push a script variable's scalar cell
  TOP_LOAD_ARR,  // pop `subs` subscripts (bit k of `mask`: subscript k is a double), push the cell
  TOP_STORE,     // pop the value (converted by `conv`), store to a script scalar
  TOP_STORE_ARR, // as TOP_STORE, popping `subs` subscripts after the value
  TOP_I2D_0,     // int to double: top, next
  TOP_I2D_1,
  TOP_WRAP_0,    // double to int by wrapping: top, next
  TOP_WRAP_1,
  TOP_SAT_0,     // double to int by saturating: top
  TOP_NEG_I, TOP_NEG_D, TOP_NOT_I,
  TOP_ADD_I, TOP_SUB_I, TOP_MUL_I, TOP_DIV_I, TOP_IDIV_I, TOP_MOD_I,
  TOP_AND_I, TOP_OR_I, TOP_XOR_I,
  TOP_ADD_D, TOP_SUB_D, TOP_MUL_D, TOP_DIV_D,
  TOP_GT_I, TOP_EQ_I, TOP_LT_I, TOP_GE_I, TOP_LE_I, TOP_NE_I,
  TOP_GT_D, TOP_EQ_D, TOP_LT_D, TOP_GE_D, TOP_LE_D, TOP_NE_D,
  // + - * with a constant right operand held in `value`
  TOP_ADD_IK, TOP_SUB_IK, TOP_MUL_IK, TOP_ADD_DK, TOP_SUB_DK, TOP_MUL_DK,
  // Cells of the running FUNCTION: `index` is the parameter or local; TOP_FRAME comes first
  // and checks that the running FUNCTION is `value.p`.
  TOP_FRAME,
  TOP_LOAD_P, TOP_STORE_P,  // a by-value parameter
  TOP_LOAD_R, TOP_STORE_R,  // the result
  TOP_LOAD_L, TOP_STORE_L,  // a scalar local
  TOP_CALL,  // pop `subs` arguments, push the result of FUNCTION `value.p` (`index`); `mask`:
             // the expression levels around it
  // A call of a FUNCTION that is one expression, made in place: TOP_INLINE (`subs` arguments
  // on the stack, `mask` levels around it, `conv` the levels of the body, `index` the distance
  // to its TOP_INLINE_END), the body reading argument `index` with TOP_LOAD_A, and
  // TOP_INLINE_END (`conv` to the return type, `index` the line and `mask` the records a call
  // leaves behind).
  TOP_INLINE, TOP_LOAD_A, TOP_INLINE_END,
  // A whole FOR body: TOP_STEP starts statement `index` of the body (`value.i` its line, as
  // LoopSTEP::line), TOP_NEXT is its NEXT.
  TOP_STEP, TOP_NEXT,
  // Pairs of a FOR body's program made one operation (a body with calls made in place keeps
  // its pairs): a scalar load and the + - * with a constant after it (`index` the variable,
  // `value` the constant); a scalar load as the right operand of + - * (`top` the left one);
  TOP_LOAD_ADD_DK, TOP_LOAD_SUB_DK, TOP_LOAD_MUL_DK,
  TOP_LOAD_ADD_IK, TOP_LOAD_SUB_IK, TOP_LOAD_MUL_IK,
  TOP_ADD_DV, TOP_SUB_DV, TOP_MUL_DV,
  // and the + - * of a double whose right operand is such a fused load (the outer operation
  // first): `top` op (variable op constant)
  TOP_ADD_VADDK, TOP_ADD_VSUBK, TOP_ADD_VMULK,
  TOP_SUB_VADDK, TOP_SUB_VSUBK, TOP_SUB_VMULK,
  TOP_MUL_VADDK, TOP_MUL_VSUBK, TOP_MUL_VMULK,
  // the store of the last statement and the NEXT (`mask` 1: the next pass starts with a load
  // of the same double, which it may skip).
  TOP_STORE_NEXT,
  TOP_END,  // closes every list of typed operations
  TOP_COUNT
};

// While the typed operations run, the top of their stack lives in a register of its type;
// `top` says what is there before the operation. An operation that pushes first moves it to
// the stack.
enum : uint8_t {
  TOPKIND_NONE = 0,
  TOPKIND_DOUBLE = 1,
  TOPKIND_INT = 2,
};
// `conv` of loads and constants: the kind of the cell (or value) pushed.
enum : uint8_t {
  CONV_LOAD_DOUBLE = 0,
  CONV_LOAD_INT = 1,
};
// `conv` of stores and of TOP_INLINE_END (InlineBODY::conv): the value's way to the cell's type.
enum : uint8_t {
  CONV_STORE_ASIS = 0,
  CONV_STORE_WRAP = 1,       // double to int by wrapping
  CONV_STORE_TO_DOUBLE = 2,  // int to double
};

struct TypedOP {
  uint8_t code = 0;
  uint8_t subs = 0;
  uint8_t conv = 0;  // CONV_LOAD_* or CONV_STORE_*; TOP_INLINE: expression levels of the body
  uint8_t top = 0;   // TOPKIND_*
  uint32_t mask = 0;
  int32_t index = 0;
  VALUE value{};
};

struct CompiledEXPR {
  uint8_t kind = 0;        // CompiledCODE::Kind
  uint32_t count = 0;
  int32_t endOffset = 0;   // the record after the expression (after the whole statement for an assignment)
  uint8_t endToken = 0;    // its token: an assignment needs the statement end
  int16_t nest = 0;        // expression levels it spans, for the depth limit
  uint32_t typedCount = 0;
  uint16_t resultType = 0;  // of the typed operations
  uint32_t runs = 0;       // how often it ran and how often the records had to be walked
  uint32_t fallbacks = 0;
  bool inlines = false;     // has calls made in place
  // Owned by the form: a call may compile more forms while these run.
  std::vector<CompiledOP> ops;
  std::vector<TypedOP> typed;  // typedCount of them, then TOP_END
};

constexpr int kCompiledStack = 32;
// Expression levels a compiled form may span; deeper expressions walk the records. Not the
// runner's kMaxExpressionDepth: that limit counts the levels of every form running at once.
constexpr int kMaxCompiledNest = 64;
// Typed operations of one form, and statements of a body stepped through as one.
constexpr size_t kMaxTypedOps = 4096;
constexpr size_t kMaxLoopSteps = 64;
// Arguments a compiled call passes (more: the records make the call).
constexpr int kCompiledCallArgs = 8;

// A FOR or FUNCTION body made only of number assignments with typed forms, one to a line, up
// to its NEXT or END FUNCTION: the runner steps through it without the statement dispatch.
struct LoopSTEP {
  int32_t recordOffset = 0;  // the line records before the statement
  int32_t offset = 0;        // the statement's first record
  int32_t line = -1;         // the line record before it (-1: none since the last statement)
  const CompiledEXPR* form = nullptr;  // its typed form (forms stay where they are)
  uint32_t records = 0;      // records the step limit counts from recordOffset, the statement included
};

struct LoopBODY {
  std::vector<LoopSTEP> steps;
  uint32_t count = 0;
  int32_t tailOffset = 0;  // the line records before the closing statement
  int32_t endOffset = 0;   // the closing NEXT or END record
  int32_t endLine = -1;    // as LoopSTEP::line
  uint32_t tailRecords = 0;  // records counted from tailOffset, the closing statement included
  int16_t nest = 0;          // deepest expression of the steps
  CompiledEXPR program;      // of a FOR body: the steps' operations one after the other
};

// A FUNCTION without locals whose body is one assignment of its result: what a call of it
// evaluates in place.
struct InlineBODY {
  std::vector<TypedOP> ops;  // the expression, parameters read with TOP_LOAD_A
  uint8_t conv = 0;          // of the result to the return type: CONV_STORE_*
  int32_t endLine = 0;       // the line a call leaves behind
  uint32_t records = 0;      // records a call counts
  int16_t nest = 0;
  int depth = 0;             // stack slots the expression takes
};

// Compiled forms of one code image, found by the offset of their first record and built on
// first use. The image must not change while they are kept.
class CompiledCODE {
 public:
  // kCall: an expression that is one call and nothing after it; it has no operations, the
  // runner calls straight away instead of descending through the expression levels.
  enum Kind : uint8_t { kExpression = 1, kAssignment = 2, kCall = 3 };

  void Reset(const CodeBUFFER* image);
  const CodeBUFFER* Image() const { return image_; }
  // The compiled form at `offset`, compiling it on first use; null when the records there
  // are not one that compiles. An expression may come back as kCall.
  CompiledEXPR* At(int32_t offset, Kind kind) {
    if (uint32_t(offset) >= index_.size() && !Prepare(offset)) return nullptr;
    int32_t slot = index_[size_t(offset)];
    if (slot == 0) slot = Compile(offset, kind);
    if (slot <= 0) return nullptr;
    CompiledEXPR* e = &exprs_[size_t(slot - 1)];
    if (e->kind != kind && !(kind == kExpression && e->kind == kCall)) return nullptr;
    return e;
  }
  // Stops using a form that keeps falling back to the records.
  void Drop(int32_t offset) { index_[size_t(offset)] = -1; }
  const CompiledOP* Ops(const CompiledEXPR& e) const { return e.ops.data(); }
  const TypedOP* TypedOps(const CompiledEXPR& e) const { return e.typed.data(); }

  // The body that starts at `offset` (the end of the FOR or FUNCTION line) and ends with a
  // NEXT (`function` false) or END FUNCTION, built on first use; null when it has anything
  // but typed number assignments.
  const LoopBODY* Loop(int32_t offset, bool function) {
    if (uint32_t(offset) >= index_.size() && !Prepare(offset)) return nullptr;
    if (loopIndex_.empty()) loopIndex_.assign(index_.size(), 0);
    int32_t slot = loopIndex_[size_t(offset)];
    if (slot == 0) slot = CompileLoop(offset, function);
    return slot > 0 ? &loops_[size_t(slot - 1)] : nullptr;
  }
  const LoopSTEP* Steps(const LoopBODY& b) const { return b.steps.data(); }
  // Script FUNCTION `id` as a call evaluates it in place; null when it is not one expression.
  const InlineBODY* InlineOf(int32_t id);

 private:
  int32_t Compile(int32_t offset, Kind kind);
  int32_t AddLoneCall(int32_t offset, int32_t callEnd);
  int32_t CompileLoop(int32_t offset, bool function);
  bool Prepare(int32_t offset);

  const CodeBUFFER* image_ = nullptr;
  std::vector<int32_t> index_;  // per code offset: 0 not tried, -1 none, else form + 1
  std::deque<CompiledEXPR> exprs_;  // a deque: forms stay where they are while others are added
  std::vector<int32_t> loopIndex_;  // per code offset, as index_
  std::deque<LoopBODY> loops_;
  static constexpr int kMaxInlineDepth = 8;
  int inlineDepth_ = 0;
  std::vector<int32_t> inlineIndex_;  // per FUNCTION id: 0 not tried, -1 none, else body + 1
  std::deque<InlineBODY> inlines_;
};
