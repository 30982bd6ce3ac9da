#pragma once
// Number rules of the operators, shared by the record walker and the compiled expressions so
// that both give the same value, type and status.

#include <cmath>
#include <cstdint>

#include "script/basic/value.h"

inline double ToDouble(const VALUE& v, uint16_t type) { return IsFloatType(type) ? v.d : double(v.i); }

inline int32_t ToInteger(const VALUE& v, uint16_t type) { return IsFloatType(type) ? WrapToInt32(v.d) : v.i; }

inline uint16_t LargerInt(uint16_t a, uint16_t b) { return a > b ? a : b; }

// The order of two numbers: -1, 0, 1, or 2 when one is NaN (then only <> holds).
inline int NumberOrder(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  return 2;
}

// The truth of a relation token (TK_GT..TK_NE) for an order from NumberOrder or a string
// comparison.
int RelationHolds(uint8_t op, int order);

// a ^ b: an INTEGER when the result is whole and in range, else a DOUBLE; SS_MATH on a domain
// error or a pole.
int PowerValue(double a, double b, VALUE* out, uint16_t* type);
