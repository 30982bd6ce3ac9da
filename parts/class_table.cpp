// The class table of the shape parts: code, class, parameters with their defaults and rescale
// axes, handle count, and the family that draws the kind.
#include <algorithm>

#include "parts/drawpart.h"
#include "parts/families.h"

namespace {

// The localized name of PointCounts in the resource library.
constexpr uint32_t kPointCountsTextId = 20528;

// Each instantiation is a plain function with its slot number compiled in, so a property row needs
// only a function pointer to reach its parameter. Base has to be the class the object's DrawPartT
// was built on: ShapePIE for the two 3-D pie kinds, ShapeRECT for the other kinds that have
// parameters.
template <class Base, int I>
int32_t& ParamAt(ScriptBASE& object) {
  // The downcast is unchecked, so a list built for one Base must not be attached to a kind built
  // on the other. The result is a reference to the slot itself; a value written through it is
  // neither clamped nor rescaled here.
  return static_cast<DrawPartT<Base>&>(object).param[I];
}

// One int row on parameter I; present in every file version.
template <class Base, int I>
constexpr PropertyDESC Row(const char* name, uint32_t uiId = 0) {
  // Being constexpr, the row lets the lists below be built at compile time. uiId stays 0 except
  // for the PointCounts rows, which pass a text id.
  return {name, uiId, kPropInt, PropertyDESC::IntMember(&ParamAt<Base, I>), 0, 0};
}

// Row order follows slot order, and the entries using this list give slot 0 the kX axis and slot 1
// the kY axis. Swapping the two indices would therefore scale each value with the wrong side of
// the frame.
constexpr PropertyDESC kRoundWRoundHProps[] = {
    Row<ShapeRECT, 0>("_RoundW"),
    Row<ShapeRECT, 1>("_RoundH"),
};
// Slot 0 holds a count and not a length, so the sun's entry gives it kNone and a default of 5,
// while _RoundW in slot 1 follows the width. _RoundW is thus not in slot 0 as it is in the list
// above.
constexpr PropertyDESC kPointCountsRoundWProps[] = {
    Row<ShapeRECT, 0>("PointCounts", kPointCountsTextId),
    Row<ShapeRECT, 1>("_RoundW"),
};
// Sharing this list does not imply the same resizing: the barred circle, pentagon arrow and
// chevron scale the value by kX, while the crescent and the scroll use kOwn.
constexpr PropertyDESC kRoundWProps[] = {
    Row<ShapeRECT, 0>("_RoundW"),
};
// Slot 0 is the radius that the bracket code reads as kRadius. Slot 1 is End here, although the
// same enum calls slot 1 kPoint; that name applies to braces only. Brackets have 9 handles, so
// handle 10, which would drag slot 1, is not among them. A new bracket 1600 units high starts with
// _RoundH = 1600 / 16 = 100, and FreshBracket leaves End alone.
constexpr PropertyDESC kRoundHEndProps[] = {
    Row<ShapeRECT, 0>("_RoundH"),
    Row<ShapeRECT, 1>("End"),
};
// Slots 0 and 1 must agree with kRadius and kPoint in the bracket code, since handle 9 drags the
// first and handle 10 the second. The extra parameter pushes End to slot 2, and the brace entries
// carry a 2 where the bracket entries carry a 1. A new brace 1200 units high gets _RoundH = 1200 /
// 12 = 100, with 0 in the other slots.
constexpr PropertyDESC kRoundHRoundH1EndProps[] = {
    Row<ShapeRECT, 0>("_RoundH"),
    Row<ShapeRECT, 1>("_RoundH1"),
    Row<ShapeRECT, 2>("End"),
};
// Cross, concave rectangle, cube and octagon share this list, and all of them use kOwn, so their
// single value is not tied to the plain kX or kY rule.
constexpr PropertyDESC kRoundProps[] = {
    Row<ShapeRECT, 0>("_Round"),
};
// Kept apart from the ShapeRECT list with the same property name because the accessor casts to a
// different class. The two kinds using it are also the ones whose entry has true in the fifth
// column, and both default to 100 where most lengths start at 0.
constexpr PropertyDESC kPieRoundHProps[] = {
    Row<ShapePIE, 0>("_RoundH"),
};
// The face and the cap scale this value by kY; the second scroll uses kOwn.
constexpr PropertyDESC kRoundHProps[] = {
    Row<ShapeRECT, 0>("_RoundH"),
};
// The four-headed, bent-up and two-headed bent arrows use this list, and each pairs it with the
// axes kX, kY, kX and 10 handles.
constexpr PropertyDESC kRoundWRoundHRoundW1Props[] = {
    Row<ShapeRECT, 0>("_RoundW"),
    Row<ShapeRECT, 1>("_RoundH"),
    Row<ShapeRECT, 2>("_RoundW1"),
};
// The longest list: it reaches slot 3, so the param array needs room for at least four values.
// Every callout using it alternates kX and kY, matching the W and H in the property names.
constexpr PropertyDESC kRoundWRoundHRoundW1RoundH1Props[] = {
    Row<ShapeRECT, 0>("_RoundW"),
    Row<ShapeRECT, 1>("_RoundH"),
    Row<ShapeRECT, 2>("_RoundW1"),
    Row<ShapeRECT, 3>("_RoundH1"),
};
// The names do not fix the axes. The curved right arrow scales these slots by kY, kX, kY, and the
// curved down arrow by kX, kY, kX, so _ArrowH follows the height in one and the width in the
// other. Both have 11 handles for three parameters, so the handle count cannot be derived from the
// length of the list.
constexpr PropertyDESC kArrowHArrowWAscendProps[] = {
    Row<ShapeRECT, 0>("_ArrowH"),
    Row<ShapeRECT, 1>("_ArrowW"),
    Row<ShapeRECT, 2>("_Ascend"),
};
// With the count in slot 0, the star's two lengths sit one slot later than in the plain _RoundW
// and _RoundH list. Code that handles both layouts cannot assume slot 0 is a width. The count uses
// kNone, so resizing a star keeps its number of points.
constexpr PropertyDESC kPointCountsRoundWRoundHProps[] = {
    Row<ShapeRECT, 0>("PointCounts", kPointCountsTextId),
    Row<ShapeRECT, 1>("_RoundW"),
    Row<ShapeRECT, 2>("_RoundH"),
};
// Shared by the four balloons. _DX and _DY use kOwn, while Begin uses kNone and is the only one
// here with a default other than 0, namely 1. Their entries also carry a 2, equal to Begin's slot,
// in a column that is -1 for every other kind.
constexpr PropertyDESC kDXDYBeginProps[] = {
    Row<ShapeRECT, 0>("_DX"),
    Row<ShapeRECT, 1>("_DY"),
    Row<ShapeRECT, 2>("Begin"),
};

// clang-format off
const PartKIND kPartKinds[] = {
    {420, 0, "DrawPART_0", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kRingOps, kRoundWRoundHProps},  // ring
    {421, 1, "DrawPART_1", -1, false, 2, 9, {RescaleAxis::kNone, RescaleAxis::kX}, {5, 0}, -1, -1, 0, 3, 60, &kSunOps, kPointCountsRoundWProps},  // sun
    {422, 2, "DrawPART_2", -1, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kCrescentOps, kRoundWProps},  // crescent
    {423, 3, "DrawPART_3", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kArcBandOps, kRoundWRoundHProps},  // arc band
    {424, 4, "DrawPART_4", -1, false, 1, 9, {RescaleAxis::kX}, {0}, -1, -1, -1, 0, 0, &kBarredCircleOps, kRoundWProps},  // circle with a diagonal bar
    {425, 5, "DrawPART_5", -1, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kHeartOps, {}},  // heart
    {426, 6, "DrawPART_6", -1, false, 2, 9, {RescaleAxis::kY, RescaleAxis::kNone}, {0, 0}, 1, -1, -1, 0, 0, &kLeftBracketOps, kRoundHEndProps},  // left bracket
    {427, 7, "DrawPART_7", -1, false, 2, 9, {RescaleAxis::kY, RescaleAxis::kNone}, {0, 0}, 1, -1, -1, 0, 0, &kRightBracketOps, kRoundHEndProps},  // right bracket
    {428, 8, "DrawPART_8", -1, false, 3, 10, {RescaleAxis::kY, RescaleAxis::kY, RescaleAxis::kNone}, {0, 0, 0}, 2, -1, -1, 0, 0, &kLeftBraceOps, kRoundHRoundH1EndProps},  // left brace
    {429, 9, "DrawPART_9", -1, false, 3, 10, {RescaleAxis::kY, RescaleAxis::kY, RescaleAxis::kNone}, {0, 0, 0}, 2, -1, -1, 0, 0, &kRightBraceOps, kRoundHRoundH1EndProps},  // right brace
    {430, 10, "DrawPART_10", -1, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kCrossOps, kRoundProps},  // cross
    {431, 11, "DrawPART_11", 10, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kConcaveRectOps, kRoundProps},  // rectangle with concave corners
    {432, 12, "DrawPART_12", -1, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kCubeOps, kRoundProps},  // cube
    {433, 13, "DrawPART_13", -1, true, 1, 11, {RescaleAxis::kOwn}, {100}, -1, -1, -1, 0, 0, &kPieSliceOps, kPieRoundHProps},  // 3-D pie slice
    {434, 14, "DrawPART_14", 10, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kOctagonOps, kRoundProps},  // octagon
    {435, 15, "DrawPART_15", 13, true, 1, 11, {RescaleAxis::kOwn}, {100}, -1, -1, -1, 0, 0, &kPieBandOps, kPieRoundHProps},  // 3-D arc band
    {436, 16, "DrawPART_16", -1, false, 1, 9, {RescaleAxis::kY}, {0}, -1, -1, -1, 0, 0, &kFaceOps, kRoundHProps},  // smiling face
    {437, 17, "DrawPART_17", -1, false, 1, 9, {RescaleAxis::kY}, {0}, -1, -1, -1, 0, 0, &kCapOps, kRoundHProps},  // ellipse cap
    {470, 50, "DrawPART_50", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kUpDownArrowOps, kRoundWRoundHProps},  // up-down arrow
    {471, 51, "DrawPART_51", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kLeftRightArrowOps, kRoundWRoundHProps},  // left-right arrow
    {472, 52, "DrawPART_52", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kUpArrowOps, kRoundWRoundHProps},  // up arrow
    {473, 53, "DrawPART_53", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kDownArrowOps, kRoundWRoundHProps},  // down arrow
    {474, 54, "DrawPART_54", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kLeftArrowOps, kRoundWRoundHProps},  // left arrow
    {475, 55, "DrawPART_55", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kRightArrowOps, kRoundWRoundHProps},  // right arrow
    {476, 56, "DrawPART_56", -1, false, 3, 10, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX}, {0, 0, 0}, -1, -1, -1, 0, 0, &kFourHeadedArrowOps, kRoundWRoundHRoundW1Props},  // four-headed arrow
    {477, 57, "DrawPART_57", -1, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kRoundedBentArrowOps, kRoundWRoundHProps},  // rounded bent arrow
    {478, 58, "DrawPART_58", -1, false, 1, 9, {RescaleAxis::kX}, {0}, -1, -1, -1, 0, 0, &kPentagonArrowOps, kRoundWProps},  // pentagon arrow
    {479, 59, "DrawPART_59", 58, false, 1, 9, {RescaleAxis::kX}, {0}, -1, -1, -1, 0, 0, &kChevronOps, kRoundWProps},  // chevron
    {480, 60, "DrawPART_60", 55, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kNotchedRightArrowOps, kRoundWRoundHProps},  // notched right arrow
    {481, 61, "DrawPART_61", 55, false, 2, 9, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kStripedRightArrowOps, kRoundWRoundHProps},  // striped right arrow
    {482, 62, "DrawPART_62", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kRightArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with an arrow to the right
    {483, 63, "DrawPART_63", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kLeftArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with an arrow to the left
    {484, 64, "DrawPART_64", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kUpArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with an arrow upward
    {485, 65, "DrawPART_65", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kDownArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with an arrow downward
    {486, 66, "DrawPART_66", -1, false, 3, 11, {RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0}, -1, -1, -1, 0, 0, &kCurvedRightArrowOps, kArrowHArrowWAscendProps},  // curved right arrow
    {487, 67, "DrawPART_67", 66, false, 3, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX}, {0, 0, 0}, -1, -1, -1, 0, 0, &kCurvedDownArrowOps, kArrowHArrowWAscendProps},  // curved down arrow
    {488, 68, "DrawPART_68", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kLeftRightArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with arrows left and right
    {489, 69, "DrawPART_69", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kUpDownArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with arrows up and down
    {490, 70, "DrawPART_70", -1, false, 4, 11, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX, RescaleAxis::kY}, {0, 0, 0, 0}, -1, -1, -1, 0, 0, &kFourWayArrowCalloutOps, kRoundWRoundHRoundW1RoundH1Props},  // callout with four arrows
    {491, 71, "DrawPART_71", -1, false, 3, 10, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX}, {0, 0, 0}, -1, -1, -1, 0, 0, &kBentUpArrowOps, kRoundWRoundHRoundW1Props},  // bent-up arrow
    {492, 72, "DrawPART_72", 71, false, 3, 10, {RescaleAxis::kX, RescaleAxis::kY, RescaleAxis::kX}, {0, 0, 0}, -1, -1, -1, 0, 0, &kTwoHeadedBentArrowOps, kRoundWRoundHRoundW1Props},  // two-headed bent arrow
    {520, 100, "DrawPART_100", -1, false, 3, 9, {RescaleAxis::kNone, RescaleAxis::kX, RescaleAxis::kY}, {5, 0, 0}, -1, -1, 0, 2, 90, &kStarOps, kPointCountsRoundWRoundHProps},  // star
    {521, 101, "DrawPART_101", -1, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kScrollOps, kRoundWProps},  // scroll
    {522, 102, "DrawPART_102", -1, false, 1, 9, {RescaleAxis::kOwn}, {0}, -1, -1, -1, 0, 0, &kScrollTopOps, kRoundHProps},  // scroll, second orientation
    {523, 103, "DrawPART_103", -1, false, 2, 10, {RescaleAxis::kX, RescaleAxis::kY}, {0, 0}, -1, -1, -1, 0, 0, &kWaveOps, kRoundWRoundHProps},  // wave
    {570, 150, "DrawPART_150", -1, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kBowTieOps, {}},  // bow-tie
    {571, 151, "DrawPART_151", -1, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kDiamondOps, {}},  // diamond with a horizontal diagonal
    {572, 152, "DrawPART_152", 151, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kEllipseDiametersOps, {}},  // ellipse with its two diameters
    {573, 153, "DrawPART_153", 151, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kEllipseDiagonalsOps, {}},  // ellipse with two diagonals
    {574, 154, "DrawPART_154", 150, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kHorizontalCylinderOps, {}},  // horizontal cylinder
    {575, 155, "DrawPART_155", 150, false, 0, 8, {}, {}, -1, -1, -1, 0, 0, &kVerticalCylinderOps, {}},  // vertical cylinder
    {576, 156, "DrawPART_156", -1, false, 3, 9, {RescaleAxis::kOwn, RescaleAxis::kOwn, RescaleAxis::kNone}, {0, 0, 1}, -1, 2, -1, 0, 0, &kRectBalloonOps, kDXDYBeginProps},  // rectangular balloon
    {577, 157, "DrawPART_157", 156, false, 3, 9, {RescaleAxis::kOwn, RescaleAxis::kOwn, RescaleAxis::kNone}, {0, 0, 1}, -1, 2, -1, 0, 0, &kRoundBalloonOps, kDXDYBeginProps},  // rounded-rectangle balloon
    {578, 158, "DrawPART_158", 156, false, 3, 9, {RescaleAxis::kOwn, RescaleAxis::kOwn, RescaleAxis::kNone}, {0, 0, 1}, -1, 2, -1, 0, 0, &kOvalBalloonOps, kDXDYBeginProps},  // oval balloon
    {579, 159, "DrawPART_159", -1, false, 3, 9, {RescaleAxis::kOwn, RescaleAxis::kOwn, RescaleAxis::kNone}, {0, 0, 1}, -1, 2, -1, 0, 0, &kCloudBalloonOps, kDXDYBeginProps},  // cloud balloon
};
// clang-format on

}  // namespace

// The span refers to the static array without copying it, so it stays valid for the whole run.
// Positions are not codes or kind numbers: the numbering has gaps, for example from 437 to 470, so
// use FindPartKind to look up a code.
std::span<const PartKIND> PartClassTable() { return kPartKinds; }

// Returns a pointer into the static table, which the caller must not free, or nullptr for a code
// that has no entry. Callers have to test for null before using the result.
const PartKIND* FindPartKind(uint16_t code) {
  // The binary search relies on the table being in ascending order of code, so a new entry must go
  // in at its sorted place; one appended out of order could be missed or hide others. The
  // comparator takes the entry first and the code second, as lower_bound requires.
  auto it = std::lower_bound(std::begin(kPartKinds), std::end(kPartKinds), code,
                             [](const PartKIND& k, uint16_t c) { return k.code < c; });
  // lower_bound gives the first entry not below the code, which need not be a match: 438 lands on
  // 470 and yields nullptr, while 470 finds its own entry. A code above 579 gives the end
  // position, so that test must come before the dereference.
  return it != std::end(kPartKinds) && it->code == code ? &*it : nullptr;
}
