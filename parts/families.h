#pragma once
// The families' functions, one source each; the class table (class_table.cpp) binds them to kinds.

#include "parts/drawpart.h"

// Brackets and braces with line ends (kinds 6 to 9).
extern const PartOPS kLeftBracketOps, kRightBracketOps, kLeftBraceOps, kRightBraceOps;

// Block arrows (kinds 50 to 61, 71, 72).
extern const PartOPS kUpDownArrowOps, kLeftRightArrowOps, kUpArrowOps, kDownArrowOps, kLeftArrowOps,
    kRightArrowOps, kFourHeadedArrowOps, kRoundedBentArrowOps, kPentagonArrowOps, kChevronOps,
    kNotchedRightArrowOps, kStripedRightArrowOps, kBentUpArrowOps, kTwoHeadedBentArrowOps;

// Arrow callouts (kinds 62 to 65, 68 to 70) and curved arrows (66, 67).
extern const PartOPS kRightArrowCalloutOps, kLeftArrowCalloutOps, kUpArrowCalloutOps, kDownArrowCalloutOps,
    kLeftRightArrowCalloutOps, kUpDownArrowCalloutOps, kFourWayArrowCalloutOps, kCurvedRightArrowOps,
    kCurvedDownArrowOps;

// Symbols (kinds 150 to 155) and balloon callouts (156 to 159).
extern const PartOPS kBowTieOps, kDiamondOps, kEllipseDiametersOps, kEllipseDiagonalsOps, kHorizontalCylinderOps,
    kVerticalCylinderOps, kRectBalloonOps, kRoundBalloonOps, kOvalBalloonOps, kCloudBalloonOps;
