#include "text/text_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/core/pathtypes.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/texteffect.h"
#include "text/annotation.h"
#include "shapes/drawobj.h"
#include "text/colour_record.h"
#include "text/formula.h"
#include "text/inline_items.h"
#include "text/line_break.h"
#include "text/split_group.h"
#include "text/text_layout.h"
#include "text/text_marks.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace {

// Colour records give Windows colours; the engine draws in its own 0x02RRGGBB form.
uint32_t TextColour(const ColorRECORD& r, bool mask) { return EngineColour(ColorRecordToRGB(r), mask); }
// Widths of damaged items may be anything: a pen position stays inside 32 bits.
int32_t AddX(int32_t a, int64_t b) { return int32_t(std::clamp<int64_t>(a + b, INT32_MIN / 2, INT32_MAX / 2)); }

constexpr uint32_t kPlainEffectStyle = 1;
constexpr uint16_t kUnitSpace = 32, kUnitIdeographicSpace = 0x3000;
// A span closes where the underline bit itself or a colour, size pair or style changed.
constexpr uint32_t kSpanBreakingChanges = 0xB0000000;
constexpr uint32_t kUnderlineMask = 0xFFFF;
constexpr uint32_t kEmphasisMask = 0x7FFF0000;  // kinds 16-30 (bit 31 marks hot text)
constexpr uint32_t kJustifyGapColour = 0xE0E0E0;
constexpr int32_t kTurnedMarkAngle = 2700000;  // a quarter turn back, 1/10000 degree
constexpr uint8_t kHighestDistributionLevel = 13;
constexpr int kVerticalMapShift = 16;
constexpr uint16_t kLineMarksAfter = 0x400;  // line flags bit 10: the line has emphasis marks

// The paragraph a record names, or null.
const ParaGRAPH* ParagraphOf(const StringINFO& text, const TextLINE& r) {
  return FindParagraphNode(text, r.section, r.paragraph);
}

// The unit offset where a line or item record ends: the next record's start, or the paragraph's end.
int32_t LineEndOffset(const TextLINE* block, int32_t count, int32_t i, const ParaGRAPH& p) {
  if (i + 1 < count && (block[i + 1].IsText() || block[i + 1].Type() == kLineRecordFloating))
    return block[i + 1].startOffset;
  return p.textLength;
}

// The x where a line's glyphs start and the justification of its gaps.
struct LinePLACE {
  int32_t x = 0;
  LineJUSTIFY justify;
};

LinePLACE PlaceLine(const TextLINE& r) {
  LinePLACE place;
  place.x = r.left;
  switch (r.alignment & 0x0F) {
    case kAlignCentre: place.x += r.slack >> 1; break;
    case kAlignRight: place.x += r.slack; break;
    case kAlignJustify: place.justify = LineJUSTIFY(r.alignment, r.slack, r.levelTotal); break;
    default: break;
  }
  return place;
}

// The world transform of a line: the one the frame was drawn with, and whether a slanted format
// has changed it.
struct LineTRANSFORM {
  WorldMATRIX saved;
  bool changed = false;
  int32_t middle = 0;  // page y (horizontal) or x (vertical) of the cells' middle
  void Restore(DeviceCONTEXT* dc) {
    if (!changed) return;
    dc->SetWorldTransform(saved);
    changed = false;
  }
};

// A slanted format shears the line's characters by tan(slant) along the reading direction about
// the middle of their cells; an upright one gives the line its own transform back.
void ApplySlant(DeviceCONTEXT* dc, const TypesetSTATUS& s, bool vertical, LineTRANSFORM* line) {
  const int32_t slant = s.current.format.SlantAngle;
  if (slant == 0) {
    line->Restore(dc);
    return;
  }
  constexpr double kMaxSlantTangent = 4;  // beyond 76 degrees the glyphs would be lines
  const double t = std::clamp(std::tan(double(slant) / 10000.0 * 3.14159265358979323846 / 180.0), -kMaxSlantTangent,
                              kMaxSlantTangent);
  const float m = float(line->middle);
  // Horizontal: x + t·(middle − y), leaning right for a positive slant; vertical text mirrored.
  const WorldMATRIX shear = vertical ? WorldMATRIX{1, float(t), 0, 1, 0, float(-t) * m}
                                     : WorldMATRIX{1, 0, float(-t), 1, float(t) * m, 0};
  dc->SetWorldTransform(line->saved);
  dc->ModifyWorldTransform(shear, 2, nullptr);
  line->changed = true;
}

// Hands the state's character format to the device: size (exchanged for upright characters in
// vertical text), fonts, layout flags, colours and effect.
void ApplyCharFormat(DeviceCONTEXT* dc, const TypesetSTATUS& s, bool mask, bool vertical,
                     LineTRANSFORM* line = nullptr) {
  if (line) ApplySlant(dc, s, vertical, line);
  const int32_t w = std::max(s.widthSize, 1), h = std::max(s.size, 1);
  // Upright text; setting it again would drop the glyph cache for nothing.
  const int32_t* tm = dc->textMatrix;
  if (dc->transformKind != kTransformNone || tm[0] != 0x10000 || tm[1] != 0 || tm[2] != 0) SetTextAngle(dc, 0, 0, 0);
  SelectFont(dc, s.cjkFont, s.westernFont);
  // The character box (exchanged for upright characters in vertical text), shrunk to keep the
  // effects inside it when the format fits them (attribute bit 1).
  const TextEFFECT& e = s.current.format.TextEffect;
  const bool fit = (s.current.attributes & kAttributeFitEffects) != 0;
  const EffectMETRICS m = vertical ? TextEffectMetrics(h, w, fit, e) : TextEffectMetrics(w, h, fit, e);
  const uint32_t word = SetEffectColors(dc, m, e, mask);
  const uint32_t row = word & 0xFF;
  const uint32_t style = row < uint32_t(kTextEffectRows) && row ? row : kPlainEffectStyle;
  SetTextEffect(dc, style, m.outline, m.shadowX, m.shadowY, m.second);
}

// A glyph placed by the run drawer, kept for the underline and mark passes.
struct PlacedGLYPH {
  int32_t x, advance, top, width, height;
  uint32_t attributes, changes, colour;
  uint16_t unit;
};
// Reused from line to line: the passes allocate nothing per glyph once it has grown.
std::vector<PlacedGLYPH>& PlacedGlyphs() {
  static std::vector<PlacedGLYPH> glyphs;
  return glyphs;
}

// Lines and marks of vertical text are drawn in layout units under the quarter turn that maps
// them to the page; horizontal text just moves by the area's corner.
class PassTRANSFORM {
 public:
  PassTRANSFORM(DeviceCONTEXT* dc, const TextAREA& area) : dc_(dc), area_(area) {
    if (area.vertical) {
      const WorldMATRIX turn{0, 1, -1, 0, float(area.left + area.width), float(area.top)};
      dc_->ModifyWorldTransform(turn, 2, &saved_);
    }
  }
  ~PassTRANSFORM() {
    if (area_.vertical) dc_->SetWorldTransform(saved_);
  }
  int32_t X(int32_t x) const { return area_.vertical ? x : area_.left + x; }
  int32_t Y(int32_t y) const { return area_.vertical ? y : area_.top + y; }
  PassTRANSFORM(const PassTRANSFORM&) = delete;
  PassTRANSFORM& operator=(const PassTRANSFORM&) = delete;

 private:
  DeviceCONTEXT* dc_;
  TextAREA area_;
  WorldMATRIX saved_;
};

void UnderlinePass(DeviceCONTEXT* dc, const std::vector<PlacedGLYPH>& glyphs, int bit, const PassTRANSFORM& t,
                   bool vertical, bool mask) {
  UnderlineSPAN span;
  const uint32_t closing = (1u << bit) | kSpanBreakingChanges;
  for (const PlacedGLYPH& g : glyphs) {
    if (span.Open() && (g.changes & closing)) {
      DrawUnderline(dc, span, mask);
      span.left = UnderlineSPAN::kNone;
    }
    if (!(g.attributes & (1u << bit))) continue;
    if (!span.Open()) {
      span.left = t.X(g.x);
      span.top = t.Y(g.top);
      span.height = g.height;
      span.offset = UnderlineOffset(bit, vertical);
      span.bit = bit;
      span.colour = g.colour;
    }
    span.right = t.X(g.x + g.advance);
  }
  DrawUnderline(dc, span, mask);
}

void MarkPass(DeviceCONTEXT* dc, const std::vector<PlacedGLYPH>& glyphs, const PassTRANSFORM& t, bool vertical,
              bool mask) {
  for (const PlacedGLYPH& g : glyphs) {
    const uint32_t marks = g.attributes & kEmphasisMask;
    if (!marks || g.unit <= kUnitSpace || g.unit == kUnitIdeographicSpace) continue;
    for (int kind = kEmphasisFirst; kind <= kEmphasisLast; ++kind)
      if (marks & (1u << kind))
        DrawEmphasisMark(dc, mask ? 0 : g.colour, t.X(g.x + g.advance / 2), t.Y(g.top + g.height / 2), g.width,
                         g.height, kind, vertical);
  }
}

// The page box of a line: its text extent and cell widened by the ink its extent codes record
// beyond them (italics, marks, annotations), turned for vertical text and through the world
// transform, meets the culling bounds.
bool RunVisible(const DeviceCONTEXT* dc, const TextLINE& r, const TextAREA& area, const RECT& bounds) {
  // The codes read back in the step layout wrote them in, a 32nd of the line's width: read in a
  // 32nd of its height, a wide line's ink beyond its box would be culled short of where it reaches.
  const int32_t unit = int32_t((int64_t(r.right) - r.left + 31) >> 5);
  const LineEXTENT e = LineRecordOrigin(r);
  const int64_t left = e.left - ScaleByCode(r.extents[0], unit), top = r.top - ScaleByCode(r.extents[1], unit);
  const int64_t right = e.right + ScaleByCode(r.extents[2], unit), bottom = r.bottom + ScaleByCode(r.extents[3], unit);
  double xs[4], ys[4];
  const int64_t cx[4] = {left, right, right, left}, cy[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    double px, py;
    if (area.vertical) {
      px = double(area.left) + area.width - double(cy[i]);
      py = double(area.top) + double(cx[i]);
    } else {
      px = double(area.left) + double(cx[i]);
      py = double(area.top) + double(cy[i]);
    }
    if (dc && dc->transformKind != kTransformNone) {
      const WorldMATRIX& m = dc->worldTransform;
      const double tx = m.a * px + m.c * py + m.e, ty = m.b * px + m.d * py + m.f;
      px = tx, py = ty;
    }
    xs[i] = px, ys[i] = py;
  }
  const double l = *std::min_element(xs, xs + 4), rt = *std::max_element(xs, xs + 4);
  const double t = *std::min_element(ys, ys + 4), bt = *std::max_element(ys, ys + 4);
  return rt >= bounds.left && l <= bounds.right && bt >= bounds.top && t <= bounds.bottom;
}

// The cell's top-left on the page: upright characters of vertical text stand in the turned cell.
POINT CellCorner(const TextAREA& area, int32_t x, int32_t top, int32_t height) {
  return area.vertical ? area.Page(x, top + height) : area.Page(x, top);
}

// A combined group's characters side by side in its cell, spaced as measuring spaced them (pair
// spacing of the group's values and, when the format asks, kerning).
void DrawCombinedGroup(DeviceCONTEXT* dc, const TextAREA& area, const ParaGRAPH& p, const RunGLYPH& g,
                       const TypesetSTATUS& state, int32_t x, int32_t top, int verticalMap) {
  const uint16_t* text = p.Text();
  if (g.start < 0 || g.end > p.textLength || g.end - g.start < 3) return;
  const ParaFORMAT& f = state.current.format;
  SpacingVALUES values = CombinedGroupSpacing(state);
  const TextATTRIBUTES a = TextAttributesOfState(state);
  const uint32_t options = ClassOptionWord(f.LayoutFlags);
  if (g.spread > 0) {
    // a wider annotation widened the group: the pairs of the tight kinds share its excess
    int32_t units = 0;
    for (const uint16_t* u = text + g.start + 1; u < text + g.end - 1 && *u >= kUnitSpace; ++u) ++units;
    const int32_t share = g.spread / std::max(units, 1);
    for (size_t k : {size_t(0), size_t(2), size_t(4)}) values[k] = AddX(values[k], share);
  }
  const bool kerning = (f.EffectFlags & 1) != 0;
  constexpr size_t kSpaceFactor = 3;  // the space's value: a 2.14 factor of its advance
  int32_t pen = x;
  uint16_t prev = 0;
  uint8_t prevClass = 0;
  for (const uint16_t* u = text + g.start + 1; u < text + g.end - 1 && *u >= kUnitSpace; ++u) {
    const uint8_t cls = CharClassOf(*u, options);
    if (prev) {
      pen = AddX(pen, ClassPairSpacing(values, prevClass, cls, state.spacingTable, a.charWidth));
      if (kerning && prev > kUnitSpace && *u > kUnitSpace) pen = AddX(pen, GetKerningPair(prev, *u, &a));
    }
    const POINT c = CellCorner(area, pen, top, state.size);
    dc->DrawChar(c.x, c.y, verticalMap ? uint16_t(VerticalFormOf(*u, verticalMap)) : *u);
    int32_t advance = GetCharAdvance(*u, &a);
    if (*u == kUnitSpace) advance = int32_t((int64_t(advance) * values[kSpaceFactor]) >> 14);
    pen = AddX(pen, advance);
    prev = *u;
    prevClass = cls;
  }
}

struct LeaderPLACE {
  const TextAREA* area;
  int32_t height;
};
LeaderCELL PlaceLeader(const void* user, int32_t x, int32_t y) {
  const auto* p = static_cast<const LeaderPLACE*>(user);
  const POINT c = CellCorner(*p->area, x, y, p->height);
  return LeaderCELL{c.x, c.y};
}

void DrawParagraphBullet(TextDrawCTX& ctx, const TextAREA& area, int32_t x, int32_t top, const TypesetSTATUS& s) {
  const uint16_t bullet = s.paragraphFormat.BulletChar;
  if (s.widthSize <= ctx.greekingSize) {
    TextATTRIBUTES a = TextAttributesOfState(s);
    const int32_t advance = GetCharAdvance(bullet, &a);
    const POINT c = CellCorner(area, x, top, s.size);
    if (area.vertical) RectRunBatch::AddRect(ctx, c.x, c.y, s.size, advance, std::max(s.widthSize / 8, 1));
    else RectRunBatch::AddRect(ctx, c.x, c.y, advance, s.size, std::max(s.widthSize / 8, 1));
    return;
  }
  const POINT c = CellCorner(area, x, top, s.size);
  ctx.dc->DrawChar(c.x, c.y, bullet);
}

// The inline items stand in their character cell: horizontal text hands the cell's top-left,
// vertical text the column position, the turned cell top and the turn offset.
void DrawLineItem(TextDrawCTX& ctx, const RunGLYPH& g, const ParaGRAPH& p, TypesetSTATUS& state, const TextAREA& area,
                  int32_t x, int32_t cellTop, LineTRANSFORM* line) {
  DeviceCONTEXT* dc = ctx.dc;
  line->Restore(dc);  // items are drawn upright
  const uint16_t* token = p.Text() + g.start;
  const uint16_t* limit = p.Text() + g.end;
  const InlineMETRICS m = InlineMetricsOf(state, false);
  int32_t px, py, turn;
  if (area.vertical) {
    px = x;
    py = area.left + area.width - cellTop;
    turn = area.top;
  } else {
    px = area.left + x;
    py = area.top + cellTop;
    turn = 0;
  }
  if (g.unit == kGroupField) {
    const uint32_t colour = TextColour(state.current.format.TextEffect.colours[0], ctx.mask);
    DrawInlineField(dc, token, limit, m, &state, px, py, turn, colour, ctx.mask);
  } else {
    DrawInlineGraphic(dc, token, limit, m, px, py, turn);
  }
  ApplyCharFormat(dc, state, ctx.mask, area.vertical, line);  // an item sets sizes and fonts of its own
}

void DrawRun(TextDrawCTX& ctx, const TextLINE& r, TypesetSTATUS& state, const ParaGRAPH& p, int32_t endOffset,
             const TextAREA& area) {
  DeviceCONTEXT* dc = ctx.dc;
  const bool vertical = area.vertical;
  const bool firstLine = (r.flags & kLineFirstKindMask) == kLineFirstOfParagraph;
  // Annotations go first, from the state at the line's start: the pass leaves the device's
  // character format changed, and the glyphs set it again.
  if (vertical) DrawRunAnnotation(dc, r, state, p, endOffset, area.left + area.width, area.top, ctx.mask, true);
  else DrawRunAnnotation(dc, r, state, p, endOffset, area.left, area.top, ctx.mask);
  LinePLACE place = PlaceLine(r);
  std::vector<PlacedGLYPH>& placed = PlacedGlyphs();
  placed.clear();
  uint32_t underlineBits = 0;
  bool anyMarks = (r.flags & kLineMarksAfter) != 0;
  RectRunBatch::Begin(ctx);
  if (firstLine && state.paragraphFormat.BulletChar > kUnitSpace) {
    ApplyCharFormat(dc, state, ctx.mask, vertical);
    const int32_t bulletX = r.left - state.firstLineStart + state.paragraphFormat.LeftIndent;
    DrawParagraphBullet(ctx, area, bulletX, r.baseline - AscentOf(state.size), state);
  }
  RunWALKER walker(p, state, r.startOffset, endOffset, firstLine);
  if (r.flags & kLineStartsInGroup) walker.StartInsideGroup();
  int32_t x = place.x;
  uint32_t changes = TakeTextChangeWord();
  state.metricsChanged = 0;
  LineTRANSFORM line;
  dc->GetWorldTransform(&line.saved);
  {
    const int32_t middle = r.baseline - AscentOf(state.size) + state.size / 2;
    line.middle = vertical ? area.left + area.width - middle : area.top + middle;
  }
  ApplyCharFormat(dc, state, ctx.mask, vertical, &line);
  const int verticalMap = vertical ? int((state.current.format.LayoutFlags >> kVerticalMapShift) & 7) : 0;
  int32_t lastSize = state.size, lastWidth = state.widthSize;
  bool first = true;
  int32_t lastTop = r.baseline - AscentOf(state.size);
  // Text too small to read is a grey run over its cell.
  auto greyCell = [&](int32_t top, int32_t advance) {
    const POINT c = CellCorner(area, x, top, state.size);
    const int32_t tolerance = std::max(state.widthSize / 8, 1);
    if (vertical) RectRunBatch::AddRect(ctx, c.x, c.y, state.size, advance, tolerance);
    else RectRunBatch::AddRect(ctx, c.x, c.y, advance, state.size, tolerance);
  };
  RunGLYPH g;
  while (walker.Next(&g)) {
    if (g.endsLine) break;
    changes |= TakeTextChangeWord();
    // Any format token the walk applied (fonts, slant, effect) goes to the device before the glyph.
    if (changes || state.metricsChanged || state.size != lastSize || state.widthSize != lastWidth) {
      ApplyCharFormat(dc, state, ctx.mask, vertical, &line);
      lastSize = state.size;
      lastWidth = state.widthSize;
      state.metricsChanged = 0;
    }
    if (!first) {
      x = AddX(x, g.spacing);
      const int32_t share = place.justify.Before(g.pair);
      const int level = place.justify.Level();
      if (share > 0 && (ctx.flags & kTextDrawJustifyGaps) && (level == kLevelFirstWeight || level == kLevelSecondWeight)) {
        const int32_t top = r.baseline - AscentOf(state.size);
        const POINT a = area.Page(x, top), b = area.Page(AddX(x, share), top + state.size);
        dc->FillRect(RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, 3,
                     ctx.mask ? 0 : kJustifyGapColour, 1);
      }
      x = AddX(x, share);
    }
    first = false;
    if (g.unit == kUnitFill) g.advance = place.justify.Fill();
    else if (g.unit == kUnitTab) g.advance = r.EndKind() == kLineEndTab ? std::max(r.right - x, 0) : 0;
    const int32_t top = r.baseline - (g.ascent - std::max(state.raise, 0)) - state.raise;
    const uint32_t attributes = state.current.attributes;
    if (attributes & (kUnderlineMask | kEmphasisMask)) {
      const uint32_t colour = TextColour(state.current.format.TextEffect.colours[0], false);
      placed.push_back(PlacedGLYPH{x, g.advance, top, state.widthSize, state.size, attributes, changes, colour, g.unit});
      underlineBits |= attributes & kUnderlineMask;
      anyMarks |= (attributes & kEmphasisMask) != 0;
    } else if (!placed.empty()) {
      // a glyph without the bits closes the spans before it
      placed.push_back(PlacedGLYPH{x, g.advance, top, state.widthSize, state.size, 0, changes, 0, g.unit});
    }
    changes = 0;
    lastTop = r.baseline - AscentOf(state.size);
    if (g.unit == kGroupField || g.unit == kTokenInlineObject) {
      RectRunBatch::Flush(ctx);
      DrawLineItem(ctx, g, p, state, area, x, r.baseline - AscentOf(state.size) - state.raise, &line);
    } else if (g.cls == kClassSplitGroup) {
      // a split group draws its stacked lines upright in the cell it stands in
      RectRunBatch::Flush(ctx);
      line.Restore(dc);
      const POINT c = CellCorner(area, x, r.baseline - AscentOf(state.size) - state.raise, state.size);
      DrawGroupRun(dc, g.group, state, c.x, c.y);
      ApplyCharFormat(dc, state, ctx.mask, vertical, &line);
    } else if (g.unit == kUnitFill) {
      LeaderPLACE lp{&area, state.size};
      DrawTabLeader(dc, x, top, g.advance, state.widthSize, state.size, state.current.format.FillChar,
                    state.current.format.FillStyle, PlaceLeader, &lp);
    } else if (g.unit == kUnitTab) {
      // the leader of the stop this piece runs to
      const std::vector<TabSTOP>& stops = state.paragraphFormat.tabStops;
      const size_t count = std::min<size_t>(state.paragraphFormat.TabCount, stops.size());
      if (r.piece < count) {
        const TabSTOP& stop = stops[r.piece];
        LeaderPLACE lp{&area, state.size};
        DrawTabLeader(dc, x, top, g.advance, state.widthSize, state.size, stop.fillChar, stop.fillStyle, PlaceLeader,
                      &lp);
      }
    } else if (g.unit == kGroupPhonetic) {
      if (state.widthSize <= ctx.greekingSize) {
        greyCell(top, g.advance);
      } else {
        RectRunBatch::Flush(ctx);
        DrawCombinedGroup(dc, area, p, g, state, x, top, verticalMap);
      }
    } else if (g.unit >= kUnitSpace) {
      if (state.widthSize <= ctx.greekingSize) {
        if (g.unit != kUnitSpace && g.unit != kUnitIdeographicSpace) greyCell(top, g.advance);
      } else {
        RectRunBatch::Flush(ctx);
        const POINT c = CellCorner(area, x, top, state.size);
        const uint16_t unit = verticalMap ? uint16_t(VerticalFormOf(g.unit, verticalMap)) : g.unit;
        dc->DrawChar(c.x, c.y, unit);
      }
    }
    x = AddX(x, g.advance);
  }
  RectRunBatch::Flush(ctx);
  const uint16_t end = r.EndKind();
  if (end == kLineEndHyphen) {
    const POINT c = CellCorner(area, x, lastTop, state.size);
    dc->DrawChar(c.x, c.y, '-');
  } else if ((end == kLineEndForced || end == kLineEndParagraph) && (ctx.flags & kTextDrawMarks)) {
    const uint16_t mark[2] = {end == kLineEndForced ? kLineBreakMark : kParagraphMark, 0};
    const ParaFormatBODY defaults;
    const POINT c = area.Page(x, lastTop);
    DrawEffectGlyphs(dc, c.x, c.y, std::max(state.size, 1), mark, false, defaults.CjkFont, defaults.WesternFont,
                     vertical ? kTurnedMarkAngle : 0, ctx.mask ? 0 : kParagraphMarkColour);
    ApplyCharFormat(dc, state, ctx.mask, vertical, &line);
  }
  line.Restore(dc);
  RectRunBatch::End(ctx);
  if (underlineBits || anyMarks) {
    PassTRANSFORM t(dc, area);
    for (int bit = 0; bit < kUnderlineBits; ++bit)
      if (underlineBits & (1u << bit)) UnderlinePass(dc, placed, bit, t, vertical, ctx.mask);
    if (anyMarks) MarkPass(dc, placed, t, vertical, ctx.mask);
  }
}

// A clip of the frame's text rectangle around the drawing.
class FrameCLIP {
 public:
  FrameCLIP(DeviceCONTEXT* dc, const RECT& r) : dc_(dc) {
    const POINT points[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    const uint8_t types[4] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo};
    pushed_ = dc_->PushClipPath(points, types, 4, 0, nullptr) == 1;
  }
  ~FrameCLIP() {
    if (pushed_) dc_->PopClipPath();
  }
  FrameCLIP(const FrameCLIP&) = delete;
  FrameCLIP& operator=(const FrameCLIP&) = delete;

 private:
  DeviceCONTEXT* dc_;
  bool pushed_ = false;
};

// The frame's block, laid out first when it has none.
TextLINE* EnsureFrameLayout(ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int32_t* count) {
  FrameTxtINFO* info = frame.TextInfo();
  if (!info || !info->text) return nullptr;
  TextLINE* block = LinePOOL::Block(info->lineHandle, count);
  if (block) return block;
  frame.TotalLines = LayoutTextFrame(frame, doc);
  frame.StartLine = std::clamp(frame.StartLine, 0, std::max(frame.TotalLines - 1, 0));
  block = LinePOOL::Block(info->lineHandle, count);
  if (block && frame.StartLine > 0) {
    const int32_t target = frame.StartLine;
    frame.StartLine = 0;
    frame.ScrollToLine(target, true);
  }
  return block;
}

TextAREA AreaOf(ShapeTxtFRAME& frame) {
  const RECT a = TextAreaOf(frame);
  TextAREA area;
  area.left = a.left;
  area.top = a.top;
  area.width = a.right - a.left;
  area.vertical = (frame.Info.FrameFlag & FrameINFO::kVerticalText) != 0;
  return area;
}

}  // namespace

RECT EffectExtent(uint32_t word, int32_t outline, int32_t shadowX, int32_t shadowY, int32_t second) {
  // the effect kind is the largest among the first layer byte and the non-zero ones after it
  int k = int(word & 0x1F);
  for (int i = 1; i < 4; ++i)
    if (const uint8_t b = uint8_t(word >> (8 * i))) k = std::max(k, int(b & 0x1F));
  RECT e{0, 0, 0, 0};
  if (k <= 1) return e;
  e = RECT{-outline, -outline, outline, outline};
  if (k >= 5 && k < 13) {
    (shadowX < 0 ? e.left : e.right) += shadowX;
    (shadowY < 0 ? e.top : e.bottom) += shadowY;
  } else if (k >= 13) {
    e = RECT{e.left - second, e.top - second, e.right + second, e.bottom + second};
  }
  return e;
}

EffectMETRICS TextEffectMetrics(int32_t width, int32_t height, bool fit, const TextEFFECT& e) {
  EffectMETRICS m;
  m.width = width, m.height = height;
  if (e.key < 2) return m;
  auto part = [&](int32_t factor, bool atLeastOne) {
    int32_t v = MulShift64(height, factor, 14);
    if (atLeastOne && factor != 0 && v == 0) v = 1;
    return v;
  };
  m.outline = part(e.valueA, true);
  m.shadowX = part(e.valueB1, false);
  m.shadowY = part(e.valueB2, false);
  m.second = part(e.valueC, true);
  if (!fit) return m;
  const RECT x = EffectExtent(e.key, m.outline, m.shadowX, m.shadowY, m.second);
  const int32_t W = int32_t(std::clamp<int64_t>(int64_t(x.right) + width - x.left, 1, INT32_MAX));
  const int32_t H = int32_t(std::clamp<int64_t>(int64_t(x.bottom) + height - x.top, 1, INT32_MAX));
  m.baselineX = x.left < 0 ? MulDiv64(-x.left, width, W) : 0;
  m.baselineY = x.top < 0 ? MulDiv64(-x.top, height, H) : 0;
  m.outline = std::min(MulDiv64(m.outline, width, W), MulDiv64(m.outline, height, H));
  m.second = std::min(MulDiv64(m.second, width, W), MulDiv64(m.second, height, H));
  m.shadowX = MulDiv64(m.shadowX, width, W);
  m.shadowY = MulDiv64(m.shadowY, height, H);
  m.width = MulDiv64(width, width, W);
  m.height = MulDiv64(height, height, H);
  return m;
}

uint32_t SetEffectColors(DeviceCONTEXT* dc, const EffectMETRICS& m, const TextEFFECT& e, bool mask) {
  SetCharSize(dc, std::max(m.width, 1), std::max(m.height, 1));
  SetTextSpacing(dc, 0, 0, m.baselineX, m.baselineY);
  if (e.key >= 2) {
    SetTextColors(dc, TextColour(e.colours[0], mask), TextColour(e.colours[1], mask), TextColour(e.colours[2], mask),
                  TextColour(e.colours[3], mask));
    return e.key;
  }
  // one colour: the characters' own, on white layers
  const uint32_t white = EngineColour(0xFFFFFF, mask);
  SetTextColors(dc, TextColour(e.colours[0], mask), white, 0, white);
  return e.key ? e.key : 1;
}

int64_t ScaleByCode(uint8_t code, int32_t unit) {
  constexpr int64_t kUnlimited = 0x10000000;
  return code == 255 ? kUnlimited : DecodeSizeCode(code, unit);
}

LineEXTENT LineRecordOrigin(const TextLINE& r) {
  if (r.EndKind() == kLineEndTab) return LineEXTENT{r.left, r.right};
  const int32_t slack = r.slack;
  switch (r.alignment & 0x0F) {
    case kAlignCentre: return LineEXTENT{AddX(r.left, slack >> 1), AddX(r.right, -int64_t(slack >> 1))};
    case kAlignRight: return LineEXTENT{AddX(r.left, slack), r.right};
    case kAlignNatural: return LineEXTENT{r.left, AddX(r.right, -int64_t(slack))};
    default: return LineEXTENT{r.left, r.right};
  }
}

void DrawInlineObject(TextDrawCTX& ctx, const TextLINE& r, const ParaGRAPH& p, TypesetSTATUS& state, int32_t endOffset,
                      const TextAREA& area) {
  const uint16_t* t = p.Text();
  const int32_t n = p.textLength;
  const int32_t at = std::clamp(r.startOffset, 0, n);
  const uint16_t* item = t + at;
  const uint16_t* limit = t + n;
  const uint16_t* itemEnd = at < n ? TextTokenEnd(item, limit) : nullptr;
  if (!itemEnd) {
    state.ApplyTextTokens(item, t + std::clamp(endOffset, at, n));
    return;
  }
  const InlineMETRICS m = InlineMetricsOf(state, false);
  const uint32_t colour = TextColour(state.current.format.TextEffect.colours[0], ctx.mask);
  if (area.vertical && *item == kGroupField && item[1] == kFieldFormula) {
    // The formula's top is its box top plus its cached part above, turned to the page.
    int32_t above = 0;
    if (itemEnd - item > 6) DecodeTokenValues(&above, item + 5, 1);
    DrawFormulaToken(ctx.dc, state, r.left, area.left + area.width - (r.top + above), area.top, item, itemEnd, colour);
  } else if (area.vertical) {
    DrawAnchoredItem(ctx.dc, item, itemEnd, m, &state, area.left + area.width - r.bottom, area.top + r.left, area.top,
                     colour, ctx.mask);
  } else {
    DrawAnchoredItem(ctx.dc, item, itemEnd, m, &state, area.left + r.left, area.top + r.top, 0, colour, ctx.mask);
  }
  state.ApplyTextTokens(itemEnd, t + std::clamp(endOffset, int32_t(itemEnd - t), n));
}

void DrawTextFrame(DeviceCONTEXT* dc, ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int maskPass) {
  TextDrawCTX ctx;
  ctx.dc = dc;
  ctx.mask = maskPass != 0;
  DrawTextFrame(ctx, frame, doc);
}

void DrawTextFrame(TextDrawCTX& ctx, ShapeTxtFRAME& frame, const SorrelDocINFO& doc) {
  DeviceCONTEXT* dc = ctx.dc;
  int32_t count = 0;
  TextLINE* block = EnsureFrameLayout(frame, doc, &count);
  if (!block) return;
  const StringINFO& text = *frame.Text();
  const TextAREA area = AreaOf(frame);
  RECT clip{};
  frame.TextRect(&clip);
  ctx.pixelRect = clip;
  ComputeTextDrawBounds(ctx);
  FrameCLIP guard(dc, clip);
  TypesetSTATUS state;
  const ParaGRAPH* paragraph = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const TextLINE& r = block[i];
    if (r.Type() == kLineRecordParagraph) {
      paragraph = ParagraphOf(text, r);
      if (paragraph) state.BeginParagraph(*paragraph, doc.paraFormats, &doc.standardStyles, area.vertical);
      continue;
    }
    if (!paragraph) continue;
    const int32_t end = LineEndOffset(block, count, i, *paragraph);
    if (r.Type() == kLineRecordFloating) {
      DrawInlineObject(ctx, r, *paragraph, state, end, area);
      continue;
    }
    if (!r.IsText()) continue;
    if (!RunVisible(dc, r, area, ctx.bounds)) {
      // out of sight: only the format state moves on
      const uint16_t* t = paragraph->Text();
      state.ApplyTextTokens(t + std::clamp(r.startOffset, 0, paragraph->textLength), t + std::clamp(end, 0, paragraph->textLength));
      continue;
    }
    DrawRun(ctx, r, state, *paragraph, end, area);
  }
}

int HitTestFrameText(ShapeTxtFRAME& frame, const SorrelDocINFO& doc, int32_t x, int32_t y, TextHIT* hit) {
  hit->hotTextId = -1;  // a hit that walks no glyph keeps no id from an earlier one
  int32_t count = 0;
  TextLINE* block = EnsureFrameLayout(frame, doc, &count);
  if (!block) return 0;
  const TextAREA area = AreaOf(frame);
  if (area.vertical) {
    // back to layout units: the column runs down the page, the lines leftwards
    const int32_t across = area.width - x;
    x = y;
    y = across;
  }
  // The line under the point first (records only), then its paragraph.
  int32_t i = 0;
  for (; i < count; ++i) {
    const TextLINE& r = block[i];
    if (r.IsText() && y >= r.top && y < r.bottom && x >= r.left && x < r.right) break;
  }
  if (i == count) return 0;
  int32_t head = i;
  while (head >= 0 && block[head].Type() != kLineRecordParagraph) --head;
  if (head < 0) return 0;
  const ParaGRAPH* paragraph = ParagraphOf(*frame.Text(), block[head]);
  if (!paragraph) return 0;
  const TextLINE& r = block[i];
  TypesetSTATUS state;
  state.BeginParagraph(*paragraph, doc.paraFormats, &doc.standardStyles, area.vertical);
  const uint16_t* t = paragraph->Text();
  state.ApplyTextTokens(t, t + std::clamp(r.startOffset, 0, paragraph->textLength));
  hit->record = i;
  hit->section = block[head].section;
  hit->paragraph = block[head].paragraph;
  hit->offset = r.startOffset;
  const int32_t end = LineEndOffset(block, count, i, *paragraph);
  LinePLACE place = PlaceLine(r);
  RunWALKER walker(*paragraph, state, r.startOffset, end, (r.flags & kLineFirstKindMask) == kLineFirstOfParagraph);
  if (r.flags & kLineStartsInGroup) walker.StartInsideGroup();
  int32_t gx = place.x;
  bool first = true;
  RunGLYPH g;
  while (walker.Next(&g)) {
    if (g.endsLine) break;
    if (!first) gx = AddX(gx, int64_t(g.spacing) + place.justify.Before(g.pair));
    first = false;
    if (g.unit == kUnitFill) g.advance = place.justify.Fill();
    if (gx > x) break;
    hit->hotTextId = state.current.hotTextId;
    hit->offset = x < gx + g.advance / 2 ? g.start : g.end;
    if (x < gx + g.advance) break;
    gx = AddX(gx, g.advance);
  }
  return 1;
}
