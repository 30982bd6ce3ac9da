/*
 * Ties the fill records to the script property system and creates instances of them. Each table
 * pairs stored names with the members behind them, and the CV_DEFINE_PROPERTIES lines attach the
 * tables to their classes. GetColorCount and GetStop read the optional stop array and cope with
 * its absence.
 */
#include "shapes/fillstruct.h"

namespace {

constexpr PropertyDESC kGraphFillCellProps[] = {
    PropInt<&GraphFillCELL::Flag>("Flag"),    PropInt<&GraphFillCELL::RowOffset>("RowOffset"),
    PropInt<&GraphFillCELL::ColOffset>("ColOffset"), PropInt<&GraphFillCELL::OX>("OX"),
    PropInt<&GraphFillCELL::OY>("OY"),        PropInt<&GraphFillCELL::W>("W"),
    PropInt<&GraphFillCELL::H>("H"),
};

constexpr PropertyDESC kCustomColorProps[] = {
    PropInt<&CustomColorStruct::Pos>("Pos"),
    PropInt<&CustomColorStruct::Color>("Color"),
};

constexpr PropertyDESC kFillProps[] = {
    PropInt<&FillSTRUCT::Type>("Type"),
    PropInt<&FillSTRUCT::WriteMode>("WriteMode"),
    PropInt<&FillSTRUCT::PatternNo>("PatternNo"),
    PropObject<&FillSTRUCT::Cell>("Cell", kClassGraphFillCELL),
    PropInt<&FillSTRUCT::ImageType>("ImageType"),
    PropString<&FillSTRUCT::Name>("Name"),
    PropScriptArray<&FillSTRUCT::CustomColor>("CustomColor", kClassCustomColorStruct),
    PropInt<&FillSTRUCT::Angle>("Angle"),
    PropInt<&FillSTRUCT::OX>("OX"),
    PropInt<&FillSTRUCT::OY>("OY"),
};

}  // namespace

CV_DEFINE_PROPERTIES(GraphFillCELL, ScriptBASE, kGraphFillCellProps)
CV_DEFINE_PROPERTIES(CustomColorStruct, ScriptBASE, kCustomColorProps)
CV_DEFINE_PROPERTIES(FillSTRUCT, ScriptBASE, kFillProps)

FillSTRUCT::FillSTRUCT() { Cell.reset(new GraphFillCELL); }

int FillSTRUCT::GetColorCount() const { return CustomColor ? CustomColor->GetSize() : 0; }

// The element class is compared before the static_cast, because the cast is only valid for an
// array of CustomColorStruct. A missing array also gives null, and the index is handed to GetAt as
// it came.
const CustomColorStruct* FillSTRUCT::GetStop(int index) const {
  if (!CustomColor || CustomColor->elementClass != kClassCustomColorStruct) return nullptr;
  return static_cast<const CustomColorStruct*>(CustomColor->GetAt(index));
}

ScriptBASE* NewGraphFillCELL() { return new GraphFillCELL; }
ScriptBASE* NewCustomColorStruct() { return new CustomColorStruct; }
ScriptBASE* NewFillSTRUCT() { return new FillSTRUCT; }

// Built on the first call and shared by all callers, so a change made through the reference is
// seen by each of them.
FillSTRUCT& DefaultFill() {
  static FillSTRUCT fill;
  return fill;
}
