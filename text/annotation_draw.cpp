// The annotation pass of a drawn line: pinyin and table codes centred over their characters,
// bopomofo above or beside them, annotation texts above and below.
#include <algorithm>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/gdi/texteffect.h"
#include "graphics/gdi/textstate.h"
#include "shapes/drawobj.h"
#include "text/annotation.h"
#include "text/colour_record.h"
#include "text/phonetic_code.h"
#include "text/text_layout.h"
#include "text/token_stream.h"

namespace {

constexpr int kModeCopy = 3;
constexpr uint32_t kPlainEffectStyle = 1;
constexpr int32_t kOneAndHalf = 0x6000;  // 2.14
constexpr int32_t kPlaceholderSize = 6;  // annotations this small are drawn as grey bars
constexpr uint32_t kPlaceholderColour = 0xD8D8D8;
constexpr uint16_t kKindAutoAnnotation = 23;

int32_t MulFix14(int64_t a, int64_t b) { return int32_t((a * b) >> 14); }

// The tone units are the annotation font's own codes; Unicode writes them with spacing marks.
uint16_t DrawnToneUnit(uint16_t u) {
  switch (u) {
    case kBopomofoToneNeutral: return 0x02D9;
    case kBopomofoToneFirst: return 0;  // the first tone goes unmarked
    case 0x3102: return 0x02CA;
    case 0x3103: return 0x02C7;
    case 0x3104: return 0x02CB;
    default: return u;
  }
}

// A line can only carry annotations when the format annotates automatically or its units hold
// an annotation token or a change of the automatic kind.
bool LineMayHaveAnnotations(const TypesetSTATUS& s, const ParaGRAPH& p, int32_t from, int32_t to) {
  if (s.current.format.AutoAnnotation) return true;
  const uint16_t* t = p.Text();
  from = std::clamp(from, 0, p.textLength);
  to = std::clamp(to, from, p.textLength);
  for (int32_t i = from; i < to; ++i) {
    const uint16_t u = t[i];
    if (u == kTokenPhonetic || u == kGroupAnnotation) return true;
    if (u == kTokenByte && i + 1 < to && (t[i + 1] & 0xFF) == kKindAutoAnnotation) return true;
  }
  return false;
}

// The font, size and colour of annotation units, and where a cell of the line's layout stands
// on the page: moved by the area's corner, or turned for vertical text (upright units in turned
// cells, as the line's characters stand).
struct AnnotationPEN {
  DeviceCONTEXT* dc;
  const TypesetSTATUS& state;
  bool mask;
  bool vertical = false;
  int32_t originX = 0, originY = 0;

  void Select(int32_t factor) const {
    const ParaFORMAT& f = state.current.format;
    const int32_t w = std::max(MulFix14(state.widthSize, factor), 1), h = std::max(MulFix14(state.size, factor), 1);
    if (vertical) SetCharSize(dc, h, w);
    else SetCharSize(dc, w, h);
    SelectFont(dc, f.AnnotationCjkFont ? f.AnnotationCjkFont : state.cjkFont,
               f.AnnotationWesternFont ? f.AnnotationWesternFont : state.westernFont);
    const uint32_t c = EngineColour(ColorRecordToRGB(f.TextEffect.colours[0]), mask);  // 0x02RRGGBB
    SetTextColors(dc, c, c, c, c);
    SetTextEffect(dc, kPlainEffectStyle, 0, 0, 0, 0);
  }
  bool Placeholder(int32_t factor) const { return MulFix14(state.widthSize, factor) <= kPlaceholderSize; }
  // The page rectangle of a layout box x..x+width, top..top+height.
  RECT Page(int32_t x, int32_t top, int32_t width, int32_t height) const {
    if (vertical) return RECT{originX - (top + height), originY + x, originX - top, originY + x + width};
    return RECT{originX + x, originY + top, originX + x + width, originY + top + height};
  }
  void Bar(int32_t x, int32_t top, int32_t width, int32_t height) const {
    if (width > 0 && height > 0) dc->FillRect(Page(x, top, width, height), kModeCopy, EngineColour(kPlaceholderColour, mask), 1);
  }
  // Units side by side from x (layout units of the line), spaced as they were measured; with a
  // base width, placed on the base x..x+base by the annotation alignment. Answers the width.
  int32_t Row(int32_t x, int32_t top, const uint16_t* units, int32_t count, int32_t factor, int32_t base = -1) const {
    if (count <= 0) return 0;
    std::vector<int32_t> at(size_t(count), 0);
    const int32_t width = AnnotationTextPositions(at.data(), units, count, state, factor);
    const int32_t lastAt = at[size_t(count - 1)];
    if (base >= 0) x += SpreadAnnotationText(at.data(), count, width, base, state.current.format.AnnotationAlign);
    const int32_t height = MulFix14(state.size, factor);
    if (Placeholder(factor)) {
      // the bar reaches as far as the spread letters do
      Bar(x, top, width + at[size_t(count - 1)] - lastAt, height);
      return width;
    }
    Select(factor);
    for (int32_t i = 0; i < count; ++i) {
      const RECT cell = Page(x + at[size_t(i)], top, 0, height);
      dc->DrawChar(cell.left, cell.top, units[i]);
    }
    return width;
  }
};

// One character's annotation over (or beside) its cell x..x+advance, cellTop..cellTop+size.
void DrawCharAnnotation(const AnnotationPEN& pen, const AnnotationREADING& an, int32_t x, int32_t advance, int32_t cellTop) {
  const ParaFORMAT& f = pen.state.current.format;
  const int32_t size = pen.state.size;
  const int32_t gap = MulFix14(size, f.AnnotationGap);
  if (an.code) {
    switch (an.kind) {
      case kAnnotationPinyin: {
        uint16_t units[kMaxPinyinLetters + 1];
        const int n = PhoneticToPinyin(units, an.code);
        const int32_t w = MeasureAnnotationText(units, n, pen.state, f.PinyinSize);
        pen.Row(x + (advance - w) / 2, cellTop - gap - MulFix14(size, f.PinyinSize), units, n, f.PinyinSize);
        break;
      }
      case kAnnotationBopomofoBeside:
      case kAnnotationBopomofoAbove: {
        const int32_t s = MulFix14(size, f.BopomofoSize);
        uint16_t units[4];
        int32_t pos[5];
        const int n = PhoneticToBopomofo(units, pos, an.code, false, s);
        const uint16_t tone = DrawnToneUnit(units[0]);
        if (an.kind == kAnnotationBopomofoAbove) {
          const int32_t left = x + (advance - pos[4]) / 2, top = cellTop - gap - MulFix14(size, MulFix14(f.BopomofoSize, kOneAndHalf));
          for (int i = 1; i <= n; ++i) pen.Row(left + pos[i], top, &units[i], 1, f.BopomofoSize);
          if (tone) pen.Row(left + pos[0], top - 2 * s / 3, &tone, 1, f.BopomofoSize);
        } else {
          // letters stacked down the base's right side, the tone beside the last of them
          const int32_t left = x + advance - MulFix14(size, MulFix14(f.BopomofoSize, kOneAndHalf));
          for (int i = 1; i <= n; ++i) pen.Row(left, cellTop + (i - 1) * s, &units[i], 1, f.BopomofoSize);
          if (tone) pen.Row(left + s, cellTop + std::max(n - 1, 0) * s, &tone, 1, f.BopomofoSize);
        }
        break;
      }
      case kAnnotationTableAbove:
      case kAnnotationTableBelow: {
        const int32_t w = MeasureAnnotationText(&an.code, 1, pen.state, f.TableAnnotationSize);
        const int32_t h = MulFix14(size, f.TableAnnotationSize);
        const int32_t top = an.kind == kAnnotationTableAbove ? cellTop - gap - h : cellTop + size + gap;
        pen.Row(x + (advance - w) / 2, top, &an.code, 1, f.TableAnnotationSize);
        break;
      }
      default: break;
    }
  }
  for (int which = 0; which < 2; ++which) {
    if (an.textLength[which] <= 0) continue;
    const int32_t h = MulFix14(size, f.AnnotationTextSize);
    const int32_t top = which == 0 ? cellTop - gap - h : cellTop + size + gap;
    pen.Row(x, top, an.text[which], an.textLength[which], f.AnnotationTextSize, advance);
  }
}

}  // namespace

void DrawRunAnnotation(DeviceCONTEXT* dc, const TextLINE& r, const TypesetSTATUS& lineStart, const ParaGRAPH& p,
                       int32_t endOffset, int32_t originX, int32_t originY, bool mask, bool vertical) {
  if (!dc || !LineMayHaveAnnotations(lineStart, p, r.startOffset, endOffset)) return;
  TypesetSTATUS state = lineStart;
  // The glyphs are placed as the line draws them: its alignment and its justification gaps.
  int32_t x = r.left, slack = 0, gaps = 0, given = 0;
  const bool spaceGaps = r.piece != 0;
  switch (r.alignment & 0x0F) {
    case kAlignCentre: x += r.slack >> 1; break;
    case kAlignRight: x += r.slack; break;
    case kAlignJustify:
      if (r.slack > 0) slack = r.slack, gaps = r.levelTotal;
      break;
    default: break;
  }
  const AnnotationPEN pen{dc, state, mask, vertical, originX, originY};
  RunWALKER walker(p, state, r.startOffset, endOffset, (r.flags & kLineFirstKindMask) == kLineFirstOfParagraph);
  const uint16_t* text = p.Text();
  const uint16_t* end = p.TextEnd();
  bool first = true;
  RunGLYPH g;
  while (walker.Next(&g)) {
    if (g.endsLine) break;
    if (!first) {
      x += g.spacing;
      if (gaps && (!spaceGaps || g.afterSpace)) {
        const int64_t before = int64_t(slack) * given / gaps;
        ++given;
        x += int32_t(int64_t(slack) * given / gaps - before);
      }
    }
    first = false;
    if ((g.unit >= kFirstCharacterUnit || g.unit == kGroupPhonetic) && g.start >= 0 && g.start < p.textLength) {
      const AnnotationREADING an = ReadAnnotationState(text + g.start, text, end, state, true);
      if (an.Any()) {
        const int32_t cellTop = r.baseline - AscentOf(state.size) - state.raise;
        DrawCharAnnotation(pen, an, x, g.advance, cellTop);
      }
    }
    x += g.advance;
  }
}
