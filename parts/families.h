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

// Closed figures (kinds 0 to 5, 10 to 12, 14, 16, 17).
extern const PartOPS kRingOps, kSunOps, kCrescentOps, kArcBandOps, kBarredCircleOps, kHeartOps, kCrossOps,
    kConcaveRectOps, kCubeOps, kOctagonOps, kFaceOps, kCapOps;

// The 3-D pie slice (kind 13) and band (15).
extern const PartOPS kPieSliceOps, kPieBandOps;

// Star (kind 100), scrolls (101, 102) and wave (103).
extern const PartOPS kStarOps, kScrollOps, kScrollTopOps, kWaveOps;
