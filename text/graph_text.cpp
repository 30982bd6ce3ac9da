// GraphTEXT: a line of text drawn as a graphic in eighths of a pixel, its box kept in step
// with its text, turned and slanted with the object, with outline and shadow effects.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dctexthooker.h"
#include "graphics/gdi/texteffect.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/windc.h"
#include "shapes/drawobj.h"
#include "shapes/geometry.h"
#include "text/colour_record.h"
#include "text/formats.h"
#include "text/line_break.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"

namespace {

constexpr int32_t kUnitFactor = 0x4000;  // 1.0 in 2.14
constexpr size_t kColourRecordBytes = sizeof(ColorRECORD);
constexpr size_t kFactorsAt = 4 + 4 * kColourRecordBytes;  // outline, shadow x, shadow y, second width
constexpr uint32_t kGraphicOptionWord = 0x40F ^ kClassOptionFlip;  // the default paragraph's classes
constexpr uint32_t kPlainStyle = 1;
constexpr uint32_t kOutputEngineGlyphs = 1;  // output flags bit 0

int32_t MulFix14(int64_t a, int64_t b) { return int32_t((a * b) >> 14); }

RECT Normalized(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

int32_t ReadI32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
// A layer's colour record; a reference to a colour style of the document stands for that
// style's colour (a reference to another reference is not followed: it draws as stored).
ColorRECORD ReadColour(const std::vector<uint8_t>& b, size_t at, const SorrelDocINFO& doc) {
  ColorRECORD c;
  std::memcpy(&c, b.data() + at, sizeof c);
  if (ColorForm(c) == kColorFormStyle && !IsColorNone(c)) {
    const ColorRECORD* style = doc.FindColorStyle(int32_t(ColorStyleId(c)));
    if (style && ColorForm(*style) != kColorFormStyle) c = *style;
  }
  return c;
}

// The effect values of the block as fractions of the height; with `fit` the box shrinks so
// that the effects stay inside it.
EffectMETRICS TextEffectMetrics(int32_t width, int32_t height, bool fit, const std::vector<uint8_t>& block) {
  EffectMETRICS m;
  m.width = width, m.height = height;
  const uint32_t word = block.size() >= 4 ? uint32_t(ReadI32(block, 0)) : 0;
  if (block.size() < GraphTEXT::kLongEffectBytes || word < 2) return m;
  const int32_t f[4] = {ReadI32(block, kFactorsAt), ReadI32(block, kFactorsAt + 4), ReadI32(block, kFactorsAt + 8),
                        ReadI32(block, kFactorsAt + 12)};
  m.outline = MulFix14(height, f[0]);
  m.shadowX = MulFix14(height, f[1]);
  m.shadowY = MulFix14(height, f[2]);
  m.second = MulFix14(height, f[3]);
  if (f[0] && !m.outline) m.outline = 1;
  if (f[3] && !m.second) m.second = 1;
  if (!fit) return m;
  const RECT e = EffectExtent(word, m.outline, m.shadowX, m.shadowY, m.second);
  const int32_t W = std::max<int32_t>(e.right + width - e.left, 1), H = std::max<int32_t>(e.bottom + height - e.top, 1);
  m.baselineX = e.left < 0 ? MulDiv64(-e.left, width, W) : 0;
  m.baselineY = e.top < 0 ? MulDiv64(-e.top, height, H) : 0;
  m.outline = std::min(MulDiv64(m.outline, width, W), MulDiv64(m.outline, height, H));
  m.second = std::min(MulDiv64(m.second, width, W), MulDiv64(m.second, height, H));
  m.shadowX = MulDiv64(m.shadowX, width, W);
  m.shadowY = MulDiv64(m.shadowY, height, H);
  m.width = MulDiv64(width, width, W);
  m.height = MulDiv64(height, height, H);
  return m;
}

// Character size, baseline offset and the layer colours; answers the effect word (1 without a block).
uint32_t SetEffectColors(DeviceCONTEXT* dc, const EffectMETRICS& m, const std::vector<uint8_t>& block, bool mask,
                         const SorrelDocINFO& doc) {
  SetCharSize(dc, std::max(m.width, 1), std::max(m.height, 1));
  SetTextSpacing(dc, 0, 0, m.baselineX, m.baselineY);
  // colour records give Windows colours; the engine draws in 0x02RRGGBB
  auto rgb = [&](size_t at) { return EngineColour(ColorRecordToRGB(ReadColour(block, at, doc)), mask); };
  const uint32_t word = block.size() >= 4 ? uint32_t(ReadI32(block, 0)) : 1;
  if (block.size() >= GraphTEXT::kLongEffectBytes && word >= 2) {
    SetTextColors(dc, rgb(4), rgb(4 + kColourRecordBytes), rgb(4 + 2 * kColourRecordBytes), rgb(4 + 3 * kColourRecordBytes));
    return word;
  }
  const uint32_t text = block.size() >= GraphTEXT::kShortEffectBytes ? rgb(4) : 0;
  SetTextColors(dc, text, EngineColour(0xFFFFFF, mask), 0, EngineColour(0xFFFFFF, mask));
  return block.empty() ? 1 : word;
}

// The engine draws one effect style a pass: a layer byte's kind.
uint32_t PassStyle(uint32_t layer) {
  const uint32_t kind = layer & 0x1F;
  return kind >= 1 && kind < uint32_t(kTextEffectRows) ? kind : kPlainStyle;
}

}  // namespace

int32_t GraphTEXT::MeasureText(int32_t* positions, const uint16_t* units, int32_t count, int32_t scale, int32_t size,
                               const int32_t factors[3], bool kerning) const {
  const int32_t w = int32_t((int64_t(size) * scale) >> 14);
  // spacing values by kind: 0-2 the factors of the width, 4 as 2, 5 the width
  const int32_t values[6] = {MulFix14(w, factors[0]), MulFix14(w, factors[1]), MulFix14(w, factors[2]), 0,
                             MulFix14(w, factors[2]), w};
  TextATTRIBUTES a;
  const bool vertical = (LayoutByte & 1) != 0;
  a.charWidth = std::max(vertical ? size : w, 1);
  a.charHeight = std::max(vertical ? w : size, 1);
  a.fontId = FirstFont;
  a.fontStyle = SecondFont;
  // the flag bytes as drawing hands them to the context (layout, language, style)
  a.style = LayoutByte;
  a.layout = LanguageByte;
  a.variant = StyleByte;
  int32_t pen = 0, advance = 0;
  uint8_t previous = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t u = units[i];
    const uint8_t cls = CharClassOf(u, kGraphicOptionWord);
    if (i > 0) {
      if (kerning) pen += GetKerningPair(units[i - 1], u, &a);
      const int kind = PairSpacingKind(previous, cls);
      if (kind != kNoSpacingKind && kind >= 0 && kind < 6) pen += values[kind];
      if (LanguageByte >= 4) pen += w * LanguageAdjustment(LanguageByte, previous, cls) / 16;
    }
    if (positions) positions[i] = pen;
    advance = GetCharAdvance(u, &a);
    pen += advance;
    previous = cls;
  }
  // a full stop at the end gives up (or takes back) its blank half as at a line's end
  if (count > 0) pen += PunctuationSqueeze(previous, advance, LanguageByte, true);
  return pen;
}

int32_t GraphTEXT::MeasureText(int32_t* positions) const {
  const int32_t count = std::min<int32_t>(UnitCount, int32_t(text.size()) - 1);
  if (count <= 0) return 0;
  return MeasureText(positions, text.data(), count, WidthScale, std::max(Size, 0), Spacing, (Flags & kFlagKerning) != 0);
}

bool GraphTEXT::BuildTransform(WorldMATRIX* out) {
  if (Angle == 0 && LeanAng == 0) return false;
  // The same turn as the object's frame (RotatePoints): its linear part read off two unit
  // vectors, the translation keeping the box's centre in place.
  constexpr int32_t kProbe = 1 << 16;
  POINT v[2] = {{kProbe, 0}, {0, kProbe}};
  RotatePoints(0, 0, Angle, LeanAng, v, 2);
  WorldMATRIX m;
  m.a = float(double(v[0].x) / kProbe), m.b = float(double(v[0].y) / kProbe);
  m.c = float(double(v[1].x) / kProbe), m.d = float(double(v[1].y) / kProbe);
  const POINT c = FrameCenter();
  m.e = float(c.x - (double(m.a) * c.x + double(m.c) * c.y));
  m.f = float(c.y - (double(m.b) * c.x + double(m.d) * c.y));
  *out = m;
  return true;
}

void GraphTEXT::Draw(DeviceCONTEXT* context, int maskPass, int option) {
  (void)option;
  if (!context || UnitCount <= 0 || text.empty()) return;
  const bool vertical = (LayoutByte & 1) != 0;
  // Glyphs go over what is below them: a GDI device's background mode is transparent for the
  // draw, and its text hook gathers the characters into one batch.
  WinDC* gdi = dynamic_cast<WinDC*>(context);
  const int previousBkMode = gdi ? SetBkMode(gdi->hdc(), TRANSPARENT) : 0;
  DcTextHOOKER* const hook = context->textHooker;
  if (hook) hook->BeginTextBatch();
  WorldMATRIX previous, turn;
  const bool turned = BuildTransform(&turn);
  if (turned) context->ModifyWorldTransform(turn, 2, &previous);
  SetTextAngle(context, 0, 0, 0);
  SelectFont(context, FirstFont, SecondFont);
  SetTextFlags(context, LayoutByte, LanguageByte, StyleByte);
  // Draws in eighths of a pixel: the mapping is scaled for the call.
  const int32_t ex = context->windowExtentX, ey = context->windowExtentY;
  context->windowExtentX = int32_t(int64_t(ex) * 8);
  context->windowExtentY = int32_t(int64_t(ey) * 8);
  const int32_t height = std::max(Size, 1), width = std::max(CharWidth(), 1);
  const EffectMETRICS m = TextEffectMetrics(vertical ? height : width, vertical ? width : height, (Flags & kFlagFitEffects) != 0, effect);
  uint32_t word = SetEffectColors(context, m, effect, maskPass != 0, PlayerDocInfo());
  // The pen positions come from the engine's scratch arena (a position and an advance a unit
  // asked); a text longer than the arena can give measures into a block of its own.
  const size_t count = size_t(std::max(UnitCount, 0));
  uint32_t granted = uint32_t(std::min<size_t>(count * 8, UINT32_MAX));
  void* scratch = count ? AllocWorkBuffer(&granted) : nullptr;
  std::vector<int32_t> own;
  int32_t* positions = static_cast<int32_t*>(scratch);
  if (!positions || granted < count * sizeof(int32_t)) {
    own.assign(count, 0);
    positions = own.data();
  }
  std::fill_n(positions, count, 0);
  MeasureText(positions);
  const RECT box = Normalized(GetRect());
  const bool layerPasses = (Flags & kFlagLayerPasses) != 0;
  // Output bit 0: the engine's own glyph path only (the device's fonts cannot smooth or match
  // the outline of large glyphs), with the edges of large bitmap glyphs smoothed.
  const bool engineOnly = (OutputFlags & kOutputEngineGlyphs) != 0;
  SetEdgeSmoothing(engineOnly);
  if (engineOnly) context->textHooker = nullptr;
  do {
    SetTextEffect(context, PassStyle(layerPasses ? word & 0xFF : word), m.outline, m.shadowX, m.shadowY, m.second);
    for (int32_t i = 0; i < UnitCount; ++i) {
      const uint16_t u = text[size_t(i)];
      if (vertical) context->DrawChar(box.left, box.top + positions[i], u);
      else context->DrawChar(box.left + positions[i], box.top, u);
    }
    word >>= 8;
  } while (layerPasses && word);
  if (engineOnly) {
    context->textHooker = hook;
    SetEdgeSmoothing(false);
  }
  if (scratch) ReleaseWorkBuffer(scratch);
  context->windowExtentX = ex;
  context->windowExtentY = ey;
  SetTextSpacing(context, 0, 0, 0, 0);
  if (turned) context->SetWorldTransform(previous);
  if (gdi && previousBkMode) SetBkMode(gdi->hdc(), previousBkMode);
  if (hook) hook->EndTextBatch();
}

void GraphTEXT::Scale(int32_t ox, int32_t oy, int32_t numX, int32_t denX, int32_t numY, int32_t denY) {
  ShapeRECT::Scale(ox, oy, numX, denX, numY, denY);
  const RECT n = Normalized(GetRect());
  Left = n.left, Top = n.top, Right = n.right, Bottom = n.bottom;
  if (denY == 0 || denX == 0) return;
  const int32_t oldSize = Size;
  const int32_t newSize = MulDiv64(Size, numY, denY);
  // A box scaled flat leaves no size to divide by: the size and widths stay as they were.
  if (newSize == 0 || oldSize == 0) return;
  Size = newSize;
  WidthScale = MulDiv64(MulDiv64(oldSize, WidthScale, newSize), numX, denX);
  for (int32_t& s : Spacing) s = MulDiv64(MulDiv64(oldSize, s, newSize), numX, denX);
}

void GraphTEXT::FitBox() {
  const int32_t along = std::max(MeasureText(nullptr), 1), across = Size;
  const RECT n = Normalized(GetRect());
  Left = n.left, Top = n.top;
  if (AlongIsVertical()) Right = Left + across, Bottom = Top + along;
  else Right = Left + along, Bottom = Top + across;
}

void GraphTEXT::FitWidthScale() {
  const RECT n = Normalized(GetRect());
  const int32_t target = AlongIsVertical() ? n.bottom - n.top : n.right - n.left;
  for (int round = 0; round < 3; ++round) {
    const int32_t length = MeasureText(nullptr);
    if (length == 0) break;
    WidthScale = int32_t((int64_t(MulDiv64(WidthScale, target * 16, length)) + 8) >> 4);
  }
  FitBox();
}

void GraphTEXT::FitSpacing() {
  const RECT n = Normalized(GetRect());
  const int32_t target = (AlongIsVertical() ? n.bottom - n.top : n.right - n.left) + 1;
  const int32_t count = std::min<int32_t>(UnitCount, int32_t(text.size()) - 1);
  if (count <= 0) return;
  const int32_t length = MeasureText(nullptr);
  if (length == target) return;
  static constexpr int32_t kNone[3] = {0, 0, 0}, kWhole[3] = {kUnitFactor, kUnitFactor, kUnitFactor};
  const bool kerning = (Flags & kFlagKerning) != 0;
  const int32_t l0 = MeasureText(nullptr, text.data(), count, WidthScale, Size, kNone, kerning);
  const int32_t l1 = MeasureText(nullptr, text.data(), count, WidthScale, Size, kWhole, kerning);
  if (l1 != l0) {
    const int32_t delta = MulDiv64(target - length, kUnitFactor, l1 - l0);
    for (int32_t& s : Spacing) s += delta;
  }
  FitBox();
}

void GraphTEXT::SetGeometry(const ShapeGEOMETRY& g) {
  ShapeRECT::SetGeometry(g);
  const RECT n = Normalized(GetRect());
  Left = n.left, Top = n.top, Right = n.right, Bottom = n.bottom;
  Size = AlongIsVertical() ? n.right - n.left : n.bottom - n.top;
  FitBox();
}

RECT GraphTEXT::MoveHandle(int handle, int32_t dx, int32_t dy, int mode) {
  ShapeRECT::MoveHandle(handle, dx, dy, mode);
  const RECT n = Normalized(GetRect());
  Left = n.left, Top = n.top, Right = n.right, Bottom = n.bottom;
  const bool vertical = AlongIsVertical();
  const int32_t across = vertical ? n.right - n.left : n.bottom - n.top;
  if (handle >= 1 && handle <= 4) {
    Size = across;
    FitBox();
  } else if (handle == 5 || handle == 7) {
    if (vertical) {
      FitSpacing();
    } else {
      Size = n.bottom - n.top;
      FitWidthScale();
    }
  } else if (handle == 6 || handle == 8) {
    if (!vertical) {
      FitSpacing();
    } else {
      Size = n.right - n.left;
      FitWidthScale();
    }
  }
  return GetRect();
}

void GraphTEXT::ConstrainHandleDrag(int handle, int32_t* dx, int32_t* dy) {
  if (handle < 1 || handle > 4 || !dx || !dy) return;
  const RECT p = FrameWithHandleMoved(handle, *dx, *dy);
  const bool vertical = AlongIsVertical();
  const int32_t across = std::abs(vertical ? p.right - p.left : p.bottom - p.top);
  const int32_t proposedAlong = vertical ? p.bottom - p.top : p.right - p.left;
  const int32_t count = std::min<int32_t>(UnitCount, int32_t(text.size()) - 1);
  const int32_t length =
      count > 0 ? MeasureText(nullptr, text.data(), count, WidthScale, across, Spacing, (Flags & kFlagKerning) != 0) : 0;
  const int32_t along = proposedAlong < 0 ? -length : length;
  if (!vertical) {
    if (handle == 1 || handle == 3) *dx = (Right - along) - Left;  // the left edge moves
    else *dx = (Left + along) - Right;
  } else {
    if (handle == 1 || handle == 2) *dy = (Bottom - along) - Top;  // the top edge moves
    else *dy = (Top + along) - Bottom;
  }
}

RECT GraphTEXT::GetBoundsPixels() {
  const POINT centre = FrameCenter();
  RECT r = Normalized(GetRect());
  const bool vertical = (LayoutByte & 1) != 0;
  const int32_t w = CharWidth();
  // the last glyph may reach past its advance: half a character at both ends
  const int32_t half = (w + 1) / 2;
  if (vertical) r.top -= half, r.bottom += half;
  else r.left -= half, r.right += half;
  const int64_t word = EffectWord();
  if (word > 1 && effect.size() >= kLongEffectBytes) {
    const int32_t smallest = std::min({Spacing[0], Spacing[1], Spacing[2]});
    if (smallest < 0) {
      const int32_t reach = MulFix14(w, -int64_t(smallest));
      const int32_t first = (reach + 1) / 2, second = reach - reach / 2;
      if (vertical) r.top -= first, r.bottom += second;
      else r.left -= first, r.right += second;
    }
    if (!(Flags & kFlagFitEffects)) {
      const int32_t base = vertical ? w : Size;
      auto factor = [&](size_t i) { return MulFix14(base, ReadI32(effect, kFactorsAt + 4 * i)); };
      const RECT e = EffectExtent(uint32_t(word), factor(0), factor(1), factor(2), factor(3));
      r = RECT{r.left + e.left, r.top + e.top, r.right + e.right, r.bottom + e.bottom};
    }
  }
  r = RECT{r.left / 8, r.top / 8, (r.right + 7) / 8, (r.bottom + 7) / 8};
  if (Angle == 0 && LeanAng == 0) return r;
  const POINT c{centre.x / 8, centre.y / 8};
  POINT p[4];
  RectToPath(r.left, r.top, r.right, r.bottom, Angle, LeanAng, &c, p, nullptr);
  RECT out;
  PathBounds(&out, p, 4);
  return out;
}
