/*
 * Judges relation tokens against a three-way order and computes powers along with their result
 * type and status, keeping no state.
 */
#include "script/basic/arith.h"

#include "script/basic/codebuffer.h"

int RelationHolds(uint8_t op, int order) {
  switch (op) {
    case TK_EQ: return order == 0;
    case TK_NE: return order != 0;
    // Tests exact values, so a raw difference such as -5 would fail here.
    case TK_LT: return order == -1;
    case TK_GT: return order == 1;
    case TK_LE: return order == -1 || order == 0;
    case TK_GE: return order == 1 || order == 0;
    default: return 0;
  }
}

int PowerValue(double a, double b, VALUE* out, uint16_t* type) {
  double r = std::pow(a, b);
  bool finiteIn = std::isfinite(a) && std::isfinite(b);
  if (std::isnan(r) && !std::isnan(a) && !std::isnan(b)) return SS_MATH;  // domain
  if (std::isinf(r) && finiteIn) {
    if (a == 0.0) return SS_MATH;  // pole
    r = HUGE_VAL;                  // overflow
  } else if (finiteIn && a != 0.0 && (r == 0.0 || std::fpclassify(r) == FP_SUBNORMAL)) {
    r = 2.2250738585072014e-308;  // underflow gives the smallest normal double
  }
  // Infinity and NaN fail this test and stay DOUBLE; 2 ^ 10 becomes INTEGER 1024, but 2 ^ 31 stays
  // DOUBLE.
  if (r == std::floor(r) && r >= -2147483648.0 && r <= 2147483647.0) {
    out->i = int32_t(r);
    *type = TYPE_INTEGER;
  } else {
    out->d = r;
    *type = TYPE_DOUBLE;
  }
  return SS_OK;
}
