#pragma once
// Composition of a text frame: the glyph walk over a paragraph's units (shared by line
// building, drawing and the hit test), line building with held breaks, paragraph and section
// layout into the frame's line-pool block, visual lines and scrolling.
//
// Layout units are pixels of the frame (font size 16 is 16 pixels); records are relative to
// the top-left corner of the frame's text area, so a frame that moves keeps its lines.

#include <cstdint>

#include "graphics/gdi/vectorfont.h"
#include "text/formats.h"
#include "text/line_break.h"
#include "text/line_pool.h"
#include "text/split_group.h"
#include "text/typesetting.h"

class ShapeTxtFRAME;

// The glyph-related attributes a typesetting state measures and draws with.
TextATTRIBUTES TextAttributesOfState(const TypesetSTATUS& state);

// A combined group ([4] characters [5]) is set as one item: its characters side by side with the
// format's spacing of kinds 0-4 at the width size (the space factor kept as a factor), as
// SpacingValues gives them to MeasureTextUnits.
SpacingVALUES CombinedGroupSpacing(const TypesetSTATUS& state);
// Measures the combined group whose token 4 is at p as one item: its advance is the width of its
// characters; an annotation read before it sets its overhangs and extents (and may widen it); its
// class is 12 when it carries annotation texts, else its first character's. Answers the position
// after the closing 5, or nullptr when p does not start a closed group with a character in it.
const uint16_t* MeasureAnnotatedGroup(MeasuredITEM* item, const AnnotationSTATE& annotation,
                                      const TypesetSTATUS& state, const uint16_t* p, const uint16_t* end);

// One item of a line as the walk meets it.
// The glyph design grid puts the base line 205 of 1024 units above the cell bottom: the part of a
// character size above the base line.
inline int32_t AscentOf(int32_t size) { return int32_t(int64_t(size) * (1024 - 205) / 1024); }

struct RunGLYPH {
  uint16_t unit = 0;        // the character, or the control unit of a line-ending or fill token
  uint8_t cls = 0;          // class byte
  int32_t advance = 0;
  int32_t spacing = 0;      // pair spacing and kerning before it (0 for a line's first glyph)
  int32_t start = 0, end = 0;  // unit offsets in the paragraph text
  int32_t ascent = 0, descent = 0;
  bool afterSpace = false;  // the glyph before it was a space (a justification gap)
  bool endsLine = false;    // units 24-27
  SpacingRECORD pair{};     // the spacing record with the glyph before it (zero for a line's first); a fill counts 1 in [11]
  bool floating = false;    // an anchored item: a record of its own, never part of a text line
  SplitGROUP group;         // a split group's text (class 25), cut where the walk starts or ends inside it
  // Ink an annotation takes beyond the glyph's cell: its overhangs left and right, and how far it
  // reaches above the cell's top and below its bottom.
  int32_t leftOverhang = 0, rightOverhang = 0, inkAbove = 0, inkBelow = 0;
  // A combined group under a wider annotation: the excess its characters are spread by (each
  // pair of them a share of it divided by the group's unit count).
  int32_t spread = 0;
};

// Walks the glyphs of a paragraph from a unit offset, applying the format tokens it passes to
// the state it is given.
class RunWALKER {
 public:
  RunWALKER(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t end, bool firstLine);
  // The next glyph; false at the end.
  bool Next(RunGLYPH* glyph);
  int32_t Offset() const { return int32_t(p_ - text_); }
  // The walk starts inside a split group (a line after one that broke inside it): the rest of the
  // group is its first item.
  void StartInsideGroup();

 private:
  void Space(RunGLYPH* glyph, const MeasuredITEM& item, bool kern);
  const uint16_t* text_;
  const uint16_t* p_;
  const uint16_t* end_;
  TypesetSTATUS& state_;
  bool firstLine_;
  bool any_ = false;
  uint8_t prevClass_ = 0;
  uint16_t prevUnit_ = 0;
  MeasuredITEM prevItem_;
  AnnotationSTATE annotation_;  // read ahead of the next character
  SplitGROUP startGroup_;
  bool startsInGroup_ = false;
};

// The line a paragraph gives from `start` in `width`: where it ends, how wide it is, how it ended.
struct LineFIT {
  int32_t end = 0;
  int32_t width = 0;
  int32_t ascent = 0, descent = 0;
  int32_t gaps = 0;         // justification gaps: after spaces, or between any two glyphs
  bool spaceGaps = false;
  uint16_t endKind = kLineEndBreak;
  // The line record's alignment byte (high nibble the distribution level), its slack (what is
  // left to share at that level when justified) and the level's total over the line.
  uint8_t alignment = kAlignNatural;
  int32_t slack = 0;
  int32_t levelTotal = 0;
  int result = kLineResultBreak;
  int32_t endSqueeze = 0;   // width a full stop's blank half added at the line end (shrinkable)
  SpacingRECORD sums{};     // the line's spacing sums, [0] its width
  // The piece's box from the line start x: where a piece after a tab stop is placed, and where it
  // ends (at the next left tab stop, or its own end for other stops, or the line's end).
  int32_t pieceLeft = 0, pieceRight = 0;
  // A floating object's record (result kLineResultFloating with the line empty): the item's box
  // size, its placement (0 middle, 1 left, 2 right, 3 its own position, offset down by
  // floatOffset) and whether its first payload unit is 1 (record flag 0x80).
  bool floatingRecord = false;
  int32_t floatWidth = 0, floatHeight = 0, floatOffset = 0;
  uint8_t placement = 0;
  bool floatFlag = false;
  // Record flags the line's content sets: 0x400 characters with attribute bits above 15 (the
  // drawing runs the mark pass for them).
  uint16_t recordFlags = 0;
  // Ink beyond the line box on the left, above its top and below its bottom (the line's
  // extent codes): annotation overhangs, and the reach of a forced break (a size) or a
  // paragraph end (half a size) below the line.
  int32_t inkLeft = 0, inkTop = 0, inkBottom = 0;
};
constexpr uint16_t kLineHighAttributes = 0x400, kLineStartsInGroup = 0x1000, kLineBreaksInGroup = 0x2000;
// `state` is at the line start and is left at the line end.
LineFIT BuildLine(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t width, bool firstLine);
// A piece of a tabbed line: its index (0 the line's first) and, for a later piece, where the piece
// before it ended, from the line start x. Piece n follows the paragraph's tab stop n - 1; a piece
// ends at a tab (unit 29) that goes to a further stop (result kLineResultTab).
struct LinePIECE {
  int index = 0;
  int32_t x = 0;
  bool insideGroup = false;  // the line starts inside a split group the line before broke in
};
LineFIT BuildLinePiece(const ParaGRAPH& paragraph, TypesetSTATUS& state, int32_t start, int32_t width, bool firstLine,
                       const LinePIECE& piece);

// Lays the frame out into its slot when it has no records; answers the visual line count.
int32_t LayoutTextFrame(ShapeTxtFRAME& frame, const SorrelDocINFO& doc);
// Lays the frame's whole text out in the pixel rectangle and gives the frame the height its text
// takes there (insets and margins included), as a frame printed with its whole text is shown.
// Answers that height; the lines are laid out afresh when the frame is next drawn.
int32_t PreviewTextFrame(ShapeTxtFRAME& frame, const RECT& rect, const SorrelDocINFO& doc);
// The frame's text area in pixels (page coordinates): the text rectangle inset by 2 and the margins.
RECT TextAreaOf(ShapeTxtFRAME& frame);
// The document defaults text frames are laid out with in the player.
const SorrelDocINFO& PlayerDocInfo();

// The box of a record: a text line's or floating item's own; a section record's area from its
// start y to its lowest line; a paragraph record's point (empty).
RECT RecordBox(const TextLINE& record);
// Moves a record down by dy (a scroll step): a text line's top, base line and bottom, a floating
// item's box, a paragraph record's place and stored bounds; a section record's start and lowest
// line, except in vertical text (whose sections keep their place across the turned area).
void ShiftRecord(TextLINE& record, int32_t dy, bool vertical);
// The union of the boxes of the frame's records (paragraph records aside), in the records'
// coordinates (relative to the text area); false, with an empty rectangle, when it has none.
bool TextFrameContentRect(ShapeTxtFRAME& frame, RECT* out);

// Visual lines of a block: the text-line records whose tops lie at or below the previous box bottom.
int32_t CountVisualLines(const TextLINE* block, int32_t count);
// The record index of visual line n (or -1).
int32_t VisualLineRecord(const TextLINE* block, int32_t count, int32_t line);
