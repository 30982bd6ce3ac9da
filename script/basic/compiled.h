#pragma once
// The compiled form of an expression or an assignment: the records of a number-only
// expression turned once into postfix operations. It describes the records, not their run:
// whenever a value, a variable or a limit is not what the operations expect, the runner walks
// the records instead, which gives every status and rule as the language has them.

#include <cstdint>
#include <vector>

#include "script/basic/codebuffer.h"

enum : uint8_t {
  OP_CONST,   // push value (type)
  OP_LOAD,    // pop `subs` subscripts, push the variable's cell
  OP_STORE,   // pop `subs` subscripts and the value, store into the variable's cell
  OP_NEG,     // leading minus of a sum
  OP_NOT,
  OP_BINARY,  // token: the operator record's token
};

struct CompiledOP {
  uint8_t code = 0;
  uint8_t token = 0;  // OP_BINARY: operator; OP_LOAD/OP_STORE: the variable's record token
  uint8_t subs = 0;   // OP_LOAD/OP_STORE: subscripts on the stack
  uint16_t type = 0;  // OP_CONST
  int32_t index = 0;  // OP_LOAD/OP_STORE: the variable's operand
  VALUE value{};      // OP_CONST
};

struct CompiledEXPR {
  uint8_t kind = 0;        // CompiledCODE::Kind
  uint32_t first = 0;      // the operations in the pool
  uint32_t count = 0;
  int32_t endOffset = 0;   // the record after the expression (after the whole statement for an assignment)
  uint8_t endToken = 0;    // its token: an assignment needs the statement end
  int16_t nest = 0;        // expression levels it spans, for the depth limit
  uint32_t runs = 0;       // how often it ran and how often the records had to be walked
  uint32_t fallbacks = 0;
};

constexpr int kCompiledStack = 32;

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
  const CompiledOP* Ops(const CompiledEXPR& e) const { return ops_.data() + e.first; }

 private:
  int32_t Compile(int32_t offset, Kind kind);
  bool Prepare(int32_t offset);

  const CodeBUFFER* image_ = nullptr;
  std::vector<int32_t> index_;  // per code offset: 0 not tried, -1 none, else form + 1
  std::vector<CompiledEXPR> exprs_;
  std::vector<CompiledOP> ops_;
};
