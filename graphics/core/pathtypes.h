#pragma once
// The type byte that goes with each point of a path (shapes, clip paths, glyph outlines and
// importers all write paths in this form).
//
// A quadratic spline run is a sequence of control points typed kPathQuadTo after an on-curve
// point; between two consecutive controls the curve passes through their midpoint. A point typed
// kPathQuadRunTo opens a new run right after the end of the previous one.

#include <cstdint>

// The point types (plain bytes, as the type arrays hold them).
constexpr uint8_t kPathLineTo = 2;     // a straight line ends at the point
constexpr uint8_t kPathCubicTo = 4;    // one of a cubic Bezier segment's three points (two controls, the end)
constexpr uint8_t kPathMoveTo = 6;     // the point starts a figure
constexpr uint8_t kPathQuadTo = 8;     // a quadratic spline point
constexpr uint8_t kPathQuadRunTo = 10; // a quadratic spline point that opens a new run

// Bit 0 is a flag some writers set; a path loses it when it becomes a clip path.
constexpr uint8_t kPathFlagBit = 0x1;
constexpr uint8_t kPathTypeMask = 0xE;          // the type without the flag
constexpr uint8_t kPathTypeAndFlagMask = 0xF;   // what the mapped path wrappers keep

constexpr bool IsQuadPathType(uint8_t t) { return t == kPathQuadTo || t == kPathQuadRunTo; }

// The type byte of point i as stored (any byte value); a path without a type array starts at
// its first point and has a line to every other one.
constexpr uint8_t StoredPathType(const uint8_t* types, int i) {
  return types ? types[i] : (i == 0 ? kPathMoveTo : kPathLineTo);
}
// The same with the flag cleared.
constexpr uint8_t MaskedPathType(const uint8_t* types, int i) {
  return types ? uint8_t(types[i] & kPathTypeMask) : (i == 0 ? kPathMoveTo : kPathLineTo);
}
