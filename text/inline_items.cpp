/*
 * Measures and draws the items of a line that are not characters, decoding them straight from the
 * paragraph's 16-bit units. Layout first asks for a glyph record or an anchored box; drawing later
 * decodes the same token again, so a measurer and its drawer must keep the same geometry. Decoded
 * structs last for one call, while two locked handle tables hold the inline objects and formula
 * texts, and registered hooks paint the pictures. Formula tokens carry state: measuring writes
 * extents into them that later calls read, so layout has to come before drawing. A token too short
 * for its kind is given no room.
 */
#include "text/inline_items.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "graphics/core/devicecontext.h"
#include "graphics/core/fixed.h"
#include "graphics/gdi/rowops.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/vectorfont.h"
#include "text/charset_driver.h"
#include "text/formula.h"
#include "text/token_stream.h"
#include "text/typesetting.h"

namespace {

// Unit offsets inside the field tokens.
constexpr size_t kFieldKindUnit = 1;
constexpr size_t kFieldAnchorUnit = 2;
// Three values of two units fill units 2 to 7 and the separator is unit 8, so the text begins at
// 9.
constexpr size_t kFittedValuesUnit = 2, kFittedTextUnit = 9;
constexpr size_t kFormulaCacheUnit = 3, kFormulaSeparatorUnit = 9;
// Nine values of two units fill units 3 to 20 and the separator is unit 21, so the name begins at
// 22.
constexpr size_t kPictureValuesUnit = 3, kPictureNameUnit = 22;
constexpr int kPictureValues = 9;
// Units of a token 18 after the code.
constexpr size_t kObjectKindUnit = 2, kObjectAnchorUnit = 3, kObjectBaselineUnit = 4, kObjectHandleUnit = 6;
constexpr size_t kObjectTokenUnits = 10;  // [18][n = 6][6 units][n][18]
constexpr size_t kMultiByteName = 300;
// Devices that keep no placeholder for a missing picture: bit 6 of the flag word's high byte.
constexpr uint16_t kDevNoPicturePlaceholder = 0x4000;

// The order test comes before the subtraction, because a limit below the token would turn into a
// huge size_t and pass.
bool Has(const uint16_t* token, const uint16_t* limit, size_t units) {
  return token && limit > token && size_t(limit - token) >= units;
}

// Reads two units without a bounds check, so callers must have tested the length with Has first.
int32_t Value(const uint16_t* token, size_t unit) {
  int32_t v = 0;
  DecodeTokenValues(&v, token + unit, 1);
  return v;
}

int32_t ClampZero(int32_t v) { return std::max(0, v); }
// Sums of stored values, which may be anything, kept inside 32 bits.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

// The extents a glyph record keeps: above less the baseline offset, below plus it less the
// nominal size, both at least 0.
void Finish(InlineGLYPH* out, uint8_t cls, int32_t advance, int32_t above, int32_t below, const InlineMETRICS& m) {
  out->charClass = cls;
  out->advance = advance;
  // With baselineOffset 10, nominalSize 100, above 30 and below 100, the record keeps 30 - 10 = 20
  // above and 10 + 100 - 100 = 10 below. An item that fits inside the nominal size therefore adds
  // nothing to the line.
  out->above = ClampZero(Clamp32(int64_t(above) - m.baselineOffset));
  out->below = ClampZero(Clamp32(int64_t(m.baselineOffset) + below - m.nominalSize));
}

// The anchored offset and placement from an anchor code and the item's factor.
void Place(AnchoredMEASURE* out, int32_t anchor, int32_t factor, const InlineMETRICS& m) {
  // Anchor 0x6002 gives placement 2 with an offset, and 4099 gives placement 3 without one. Codes
  // below 4096 would give a negative placement, so callers reject them beforehand. A negative
  // factor counts as offset 0.
  if (anchor >= kAnchorOffsetFirst) {
    out->offset = MulFix14(m.nominalSize, ClampZero(factor));
    out->placement = anchor - kAnchorOffsetFirst;
    out->flag = 0;
  } else {
    out->offset = 0;
    out->placement = anchor - kAnchorFirst;
    out->flag = 1;
  }
}

// --- fitted text ---
struct FITTED {
  int32_t w, h;           // the field's character box
  int32_t fieldHeight;
  // Sum of the character advances at size w by h, before any squeezing into a vertical column.
  int32_t length;         // L
  const uint16_t* text;
  const uint16_t* textEnd;
  // 2.14 scale of the character box; 0 keeps the box as it is and also permits squeezing in
  // vertical text.
  int32_t sizeFactor;
};

// Shared by measuring and drawing so that both see the same box and length. Needs at least
// kFittedTextUnit units; a token that ends right there has an empty text and length 0.
FITTED FittedMetrics(const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m) {
  FITTED f{};
  f.w = m.vertical ? m.charHeight : m.charWidth;
  f.h = m.vertical ? m.charWidth : m.charHeight;
  f.sizeFactor = Value(token, kFittedValuesUnit);
  const int32_t aspect = Value(token, kFittedValuesUnit + 2);
  if (f.sizeFactor) {
    f.w = MulFix14(f.w, f.sizeFactor);
    f.h = MulFix14(f.h, f.sizeFactor);
  }
  // The width comes from the height already scaled: height 40 with size factor 0x2000 becomes 20,
  // and aspect 0x6000 (1.5) then makes the width 30.
  if (aspect) f.w = MulFix14(f.h, aspect);
  f.fieldHeight = f.h;
  f.text = token + kFittedTextUnit;
  f.textEnd = f.text;
  while (f.textEnd < limit && *f.textEnd >= kFirstCharacterUnit) ++f.textEnd;
  TextATTRIBUTES a;
  // Degenerate factors can bring a side to 0 or below, so the advances are taken at a size of at
  // least 1.
  a.charWidth = std::max(1, f.w);
  a.charHeight = std::max(1, f.h);
  int64_t length = 0;
  for (const uint16_t* p = f.text; p < f.textEnd; ++p) length += GetCharAdvance(*p, &a);
  // The sum runs in 64 bits and is capped at a quarter of the 32-bit range, which leaves headroom
  // for the arithmetic done with L afterwards.
  f.length = int32_t(std::min<int64_t>(length, INT32_MAX / 4));
  return f;
}

void MeasureFitted(const uint16_t* token, const uint16_t* limit, InlineGLYPH* out, const InlineMETRICS& m) {
  const FITTED f = FittedMetrics(token, limit, m);
  const int32_t H = m.cellHeight, L = f.length;
  // In horizontal text the field stands on the bottom of the cell and grows upwards: field height
  // 150 in a cell of 100 passes 50 above and 100 below.
  if (!m.vertical) return Finish(out, kClassInlineItem, L, f.fieldHeight - H, H, m);
  // In vertical text the field runs across the column, so its height is the advance and its length
  // sticks out evenly on both sides. Only a text longer than the cell with no size factor goes on
  // to the squeeze: field height 40, H 100 and L 200 give an advance of 20.
  if (H >= L || f.sizeFactor) return Finish(out, kClassInlineItem, f.fieldHeight, (L - H) / 2, H + (L - H) / 2, m);
  // Squeezed into the column.
  Finish(out, kClassInlineItem, MulDiv64(f.fieldHeight, H, std::max(1, L)), 0, H, m);
}

void DrawFitted(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m, int32_t x,
                int32_t y, int32_t turnOffset, uint32_t colour) {
  FITTED f = FittedMetrics(token, limit, m);
  const int32_t H = m.cellHeight;
  int32_t px, py;
  if (!m.vertical) {
    px = x;
    // Aligns the bottom of the field with the bottom of the character box: charHeight 100 and
    // field height 150 start the text 50 higher than ordinary characters.
    py = Clamp32(int64_t(y) + m.baselineOffset + m.charHeight - f.fieldHeight);
  } else {
    // The same condition under which MeasureFitted squeezes; if the two differed, the text would
    // not fit the advance reserved for it. The length becomes H because the centring below uses
    // it.
    if (f.sizeFactor == 0 && f.length > H) {
      f.w = MulDiv64(f.w, H, f.length);
      f.h = MulDiv64(f.h, H, f.length);
      f.length = H;
    }
    // Centres the text on the column, whose middle lies half a charHeight before y. With y 500,
    // charHeight 100, length 60 and no baseline offset it starts at 420 and ends at 480, around
    // 450.
    px = Clamp32(int64_t(y) - m.baselineOffset - (int64_t(m.charHeight) + f.length) / 2);
    py = Clamp32(int64_t(x) + turnOffset);
  }
  SetCharSize(dc, std::max(1, f.w), std::max(1, f.h));
  SetTextColors(dc, colour, 0xFFFFFF, 0, 0xFFFFFF);
  // Read after SetCharSize, so that the advances below belong to the size just set.
  TextATTRIBUTES a = TextAttributesOf(dc);
  for (const uint16_t* p = f.text; p < f.textEnd; ++p) {
    dc->DrawChar(px, py, *p);
    px = Clamp32(int64_t(px) + GetCharAdvance(*p, &a));
  }
}

// --- picture boxes ---
struct PICTURE_BOX {
  // B[0] is the picture kind, B[1] the 2.14 baseline factor, B[2] and B[3] width and height, B[4]
  // to B[7] the left, top, right and bottom margins, and B[8] the scale handed to the brightness
  // table.
  int32_t B[kPictureValues];
  // Points into the token and has no terminating zero: it ends at the first unit below 32 or at
  // the limit, and is valid only as long as the units are.
  const uint16_t* name;
};

PICTURE_BOX PictureBoxOf(const uint16_t* token) {
  PICTURE_BOX b{};
  DecodeTokenValues(b.B, token + kPictureValuesUnit, kPictureValues);
  b.name = token + kPictureNameUnit;
  return b;
}

void MeasurePicture(const uint16_t* token, InlineGLYPH* out, const InlineMETRICS& m) {
  const PICTURE_BOX p = PictureBoxOf(token);
  const int32_t* B = p.B;
  int64_t advance, r, q, s;
  if (!m.vertical) {
    advance = int64_t(B[2]) + B[4] + B[6];
    r = B[3], q = B[5], s = B[7];
  } else {
    advance = int64_t(B[3]) + B[5] + B[7];
    // For vertical text the picture's width lies across the line, with the right margin on the
    // above side and the left margin on the below side.
    r = B[2], q = B[6], s = B[4];
  }
  // The factor picks a point at the same share of the nominal size and of the picture, and the two
  // points are made to meet. With nominal size 100, picture height 300, factor 0x2000 and no
  // margins, b is 50 and c is 150, so the picture reaches 100 above and, once Finish takes off the
  // nominal size, 100 below.
  const int64_t b = MulFix14(m.nominalSize, B[1]), c = MulFix14(int32_t(r), B[1]);
  Finish(out, kClassInlineItem, Clamp32(advance), Clamp32(c + q - b), Clamp32(b + r + s - c), m);
}

void DrawPictureAt(DeviceCONTEXT* dc, const PICTURE_BOX& p, const uint16_t* limit, int32_t left, int32_t top,
                   bool mask) {
  // Width and height are not exchanged for vertical text: the picture stays upright and only its
  // position is turned.
  const RECT rect{left, top, Clamp32(int64_t(left) + p.B[2]), Clamp32(int64_t(top) + p.B[3])};
  DrawInlinePicture(dc, rect, p.B[0], p.B[8], p.name, limit, mask);
}

// --- the handle tables ---
struct OBJECT_TABLE {
  // Guards the map and the counter, not the objects themselves. Lookups hand out raw pointers that
  // outlive the lock, so an object must not be released while it is being measured or drawn.
  std::mutex lock;
  uint32_t next = 1;
  std::unordered_map<uint32_t, std::unique_ptr<TxtInlineOBJ>> objects;
};
OBJECT_TABLE& Objects() {
  static OBJECT_TABLE table;
  return table;
}

// Entries are added and erased by TechObjINFO records, which own their texts; the tokens do not
// keep a text alive.
struct TEXT_TABLE {
  std::mutex lock;
  uint32_t next = 1;
  std::unordered_map<uint32_t, std::u16string> texts;
};
TEXT_TABLE& Texts() {
  static TEXT_TABLE table;
  return table;
}

// Empty until the media side registers. A missing hook counts as a picture that could not be
// drawn.
InlinePictureHOOKS g_pictureHooks;

// Each token 18 of [from, to) in turn.
template <typename FN>
void ForEachObjectToken(uint16_t* from, const uint16_t* to, FN fn) {
  for (uint16_t* p = from; p && p < to;) {
    // The callback receives this end as its limit, so its length checks stay within one token. A
    // null end stops the walk, and tokens after that point are not visited.
    uint16_t* next = const_cast<uint16_t*>(TextTokenEnd(p, to));
    if (!next) break;
    if (*p == kTokenInlineObject) fn(p, next);
    p = next;
  }
}

// A result other than null also proves that the token is a complete token 18, so callers may read
// its kind and factor without another length check.
const TxtInlineOBJ* ObjectOfToken(const uint16_t* token, const uint16_t* limit) {
  const uint32_t h = InlineObjectHandle(token, limit);
  return h ? InlineObjectOf(h) : nullptr;
}

int32_t BaselineFactor(const uint16_t* token) { return Value(token, kObjectBaselineUnit); }

}  // namespace

// Writes 2 * n units; value i lands at units 2i and 2i + 1.
void EncodeTokenValues(uint16_t* units, const int32_t* values, size_t n) {
  for (size_t i = 0; i < n; ++i) EncodeGroupValue(values[i], units + 2 * i);
}

void DecodeTokenValues(int32_t* values, const uint16_t* units, size_t n) {
  for (size_t i = 0; i < n; ++i) values[i] = DecodeGroupValue(units + 2 * i);
}

InlineMETRICS InlineMetricsOf(const TypesetSTATUS& state, bool layoutRunning) {
  InlineMETRICS m;
  m.charWidth = state.widthSize;
  m.charHeight = state.size;
  m.baselineOffset = state.raise;
  m.nominalSize = state.current.format.FontSize;
  m.cellHeight = state.size;
  // Only the lowest bit of the layout flags selects vertical text.
  m.vertical = state.layoutFlags & 1;
  m.layoutRunning = layoutRunning;
  return m;
}

// --- TxtInlineGMF ---
bool TxtInlineGMF::Read(const uint8_t* bytes, size_t n) {
  // Too few bytes leave the fields as they were.
  if (!bytes || n < kStoredBytes) return false;
  // Eleven 32-bit values make up the 44 stored bytes. Write uses the same order, so a change here
  // must be made there too.
  int32_t v[11];
  std::memcpy(v, bytes, sizeof v);
  word = v[0], width = v[1], height = v[2];
  left = v[3], top = v[4], right = v[5], bottom = v[6];
  bounds = {v[7], v[8], v[9], v[10]};
  return true;
}

void TxtInlineGMF::Write(std::vector<uint8_t>& out) const {
  const int32_t v[11] = {word, width, height, left, top, right, bottom, bounds.left, bounds.top, bounds.right, bounds.bottom};
  const auto* b = reinterpret_cast<const uint8_t*>(v);
  out.insert(out.end(), b, b + sizeof v);
}

// size.x includes the margins along the line, while size.y leaves out those across it. A 400 by
// 300 picture with margins left 10, top 5, right 20, bottom 7 gives size (430, 300) and margins
// (5, 7); vertical text gives (312, 400) and (20, 10).
void TxtInlineGMF::GetExtent(POINT* size, POINT* margins, bool vertical) const {
  if (!vertical) {
    *size = {Clamp32(int64_t(width) + left + right), height};
    *margins = {top, bottom};
  } else {
    *size = {Clamp32(int64_t(height) + top + bottom), width};
    *margins = {right, left};
  }
}

void TxtInlineGMF::Draw(DeviceCONTEXT* dc, int32_t x, int32_t y, bool /*vertical*/) const {
  const double spanX = double(bounds.right) - bounds.left, spanY = double(bounds.bottom) - bounds.top;
  // An empty span would divide by zero, so it takes scale 1.
  lastScaleX = spanX != 0 ? width / spanX : 1;
  lastScaleY = spanY != 0 ? height / spanY : 1;
  // Shifts the scaled bounds onto the inside of the left margin. Bounds 100 to 300 at width 400, x
  // 50 and margin 10 give scale 2 and shift 60 - 200 = -140, so 100 maps to 60.
  lastDx = double(x) + left - bounds.left * lastScaleX;
  lastDy = double(y) + top - bounds.top * lastScaleY;
  // The transform is recorded before this test, so it can be inspected without a device.
  if (!dc) return;
  WorldMATRIX m;
  m.a = float(lastScaleX);
  m.d = float(lastScaleY);
  m.e = float(lastDx);
  m.f = float(lastDy);
  WorldMATRIX previous;
  // Kept so that the device's own transform can be put back; otherwise later drawing would inherit
  // the picture's scale and shift.
  dc->GetWorldTransform(&previous);
  dc->CombineWorldTransform(m, 1);
  // The drawing objects would be drawn here; the engine's hook for them draws nothing.
  dc->SetWorldTransform(previous);
}

std::unique_ptr<TxtInlineOBJ> TxtInlineGMF::Clone() const { return std::make_unique<TxtInlineGMF>(*this); }

// Takes ownership and returns the handle to store in a token. A null object gives 0, the handle
// that means no object.
uint32_t AdoptInlineObject(std::unique_ptr<TxtInlineOBJ> object) {
  if (!object) return 0;
  OBJECT_TABLE& t = Objects();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t h = t.next;
  // Handles are stored as token values: keep them inside the encodable positive range.
  while (h == 0 || h > uint32_t(kGroupValueMax) || t.objects.count(h)) h = h >= uint32_t(kGroupValueMax) ? 1 : h + 1;
  // May step past kGroupValueMax; the search in the next call wraps it to 1 and passes over
  // handles still in use.
  t.next = h + 1;
  t.objects.emplace(h, std::move(object));
  return h;
}

// The pointer stays valid until its handle is released, as the map owns the object through a
// pointer and growing the map does not move it.
TxtInlineOBJ* InlineObjectOf(uint32_t handle) {
  OBJECT_TABLE& t = Objects();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

void ReleaseInlineObject(uint32_t handle) {
  OBJECT_TABLE& t = Objects();
  // Declared before the guard, so it is destroyed after the unlock: the object's destructor runs
  // outside the lock and could use the table without deadlock.
  std::unique_ptr<TxtInlineOBJ> gone;
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(handle);
  if (it == t.objects.end()) return;
  gone = std::move(it->second);
  t.objects.erase(it);
}

size_t LiveInlineObjects() {
  OBJECT_TABLE& t = Objects();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.objects.size();
}

uint32_t InlineObjectHandle(const uint16_t* token, const uint16_t* limit) {
  // A counted token with fewer than 6 inner units has no handle slot. Negative stored values are
  // answered as 0 as well.
  if (!Has(token, limit, kObjectTokenUnits) || token[0] != kTokenInlineObject || token[1] < 6) return 0;
  const int32_t v = Value(token, kObjectHandleUnit);
  return v > 0 ? uint32_t(v) : 0;
}

void SetInlineObjectHandle(uint16_t* token, const uint16_t* limit, uint32_t handle) {
  if (!Has(token, limit, kObjectTokenUnits) || token[0] != kTokenInlineObject || token[1] < 6) return;
  const int32_t v = int32_t(handle);
  // Overwrites two units in place, so the token keeps its length and a walk over the units can go
  // on.
  EncodeTokenValues(token + kObjectHandleUnit, &v, 1);
}

// The caller provides room for 10 units. The count 6 covers kind, anchor, factor and handle, and
// is repeated before the closing code.
size_t PutInlineObjectToken(uint16_t* out, uint16_t kind, uint16_t anchor, int32_t baselineFactor, uint32_t handle) {
  out[0] = kTokenInlineObject;
  out[1] = 6;
  out[kObjectKindUnit] = kind;
  out[kObjectAnchorUnit] = anchor;
  EncodeTokenValues(out + kObjectBaselineUnit, &baselineFactor, 1);
  const int32_t h = int32_t(handle);
  EncodeTokenValues(out + kObjectHandleUnit, &h, 1);
  out[8] = 6;
  out[9] = kTokenInlineObject;
  return kObjectTokenUnits;
}

void CloneInlineObjects(uint16_t* from, const uint16_t* to) {
  ForEachObjectToken(from, to, [](uint16_t* p, const uint16_t* end) {
    const TxtInlineOBJ* o = ObjectOfToken(p, end);
    // Copied units still name the source's object. Without a handle of its own, freeing either
    // paragraph would take the object away from both. The source's object is not released here,
    // and a handle without an object becomes 0.
    SetInlineObjectHandle(p, end, o ? AdoptInlineObject(o->Clone()) : 0);
  });
}

void FreeInlineObjects(uint16_t* from, const uint16_t* to) {
  ForEachObjectToken(from, to, [](uint16_t* p, const uint16_t* end) {
    if (const uint32_t h = InlineObjectHandle(p, end)) ReleaseInlineObject(h);
    // Clearing the handle makes a second pass over the same units harmless.
    SetInlineObjectHandle(p, end, 0);
  });
}

void ReadInlineObjects(uint16_t* from, const uint16_t* to, InlineObjectSOURCE read, void* user) {
  ForEachObjectToken(from, to, [&](uint16_t* p, const uint16_t* end) {
    // Tokens of other kinds keep their handle and consume no record, which keeps the source in
    // step with the kind 0 tokens.
    if (!Has(p, end, kObjectTokenUnits) || p[1] < 6 || p[kObjectKindUnit] != 0) return;
    std::vector<uint8_t> bytes;
    auto object = std::make_unique<TxtInlineGMF>();
    uint32_t h = 0;
    // A missing source, a failed read or fewer than 44 bytes all leave handle 0. The handle
    // previously in the token is overwritten, not released.
    if (read && read(user, bytes) && object->Read(bytes.data(), bytes.size())) h = AdoptInlineObject(std::move(object));
    SetInlineObjectHandle(p, end, h);
  });
}

// --- pictures ---
void SetInlinePictureHooks(const InlinePictureHOOKS& hooks) { g_pictureHooks = hooks; }

int DrawInlinePicture(DeviceCONTEXT* dc, const RECT& rect, int kind, int32_t scale, const uint16_t* name,
                      const uint16_t* limit, bool mask) {
  if (!dc) return 0;
  std::vector<uint16_t> units;
  for (const uint16_t* p = name; p && p < limit && *p >= kFirstCharacterUnit; ++p) units.push_back(*p);
  units.push_back(0);
  char text[kMultiByteName];
  TextUnitsToMultiByte(text, units.data(), sizeof text);
  const std::string file(text);
  int drawn = 0;
  // Must be tested first: kInlinePictureNone is 0x10005 and would otherwise fall into the vector
  // range that starts at 0x10000. It counts as drawn, so no placeholder appears.
  if (kind == kInlinePictureNone) {
    drawn = 1;
  } else if (kind >= kInlinePictureVectorFirst) {
    drawn = g_pictureHooks.vector ? g_pictureHooks.vector(dc, rect, kind, file) : 0;
  } else if (kind == kInlinePictureWmf || kind == kInlinePictureEmf) {
    drawn = g_pictureHooks.metafile ? g_pictureHooks.metafile(dc, rect, kind, file, mask) : 0;
  } else if (mask) {
    // In a mask pass the other kinds are not decoded; a filled rectangle stands for the picture.
    dc->DrawRectangle(rect.left, rect.top, rect.right, rect.bottom, nullptr, 0, 0, kModeCopy, 0, 1, kModeCopy, 0);
    drawn = 1;
  } else if (g_pictureHooks.raster) {
    SetBrightnessTable(scale);
    drawn = g_pictureHooks.raster(dc, rect, kind, file);
    // The brightness table is shared state, so it goes back to 0x4000 (1.0 in 2.14) before
    // anything else is drawn.
    SetBrightnessTable(0x4000);
  }
  // The placeholder does not count as success: the caller still gets 0.
  if (!drawn && !(dc->flags & kDevNoPicturePlaceholder))
    dc->DrawRectangle(rect.left, rect.top, rect.right, rect.bottom, nullptr, 1, 0, kModeCopy, kPicturePlaceholderColour, 1,
                      kModeCopy, kPicturePlaceholderColour);
  return drawn;
}

// --- fields ---
void MeasureInlineField(uint16_t* token, const uint16_t* limit, InlineGLYPH* out, const InlineMETRICS& m,
                        const TypesetSTATUS* state) {
  *out = InlineGLYPH{};
  if (!Has(token, limit, 3) || token[0] != kGroupField) return;
  switch (token[kFieldKindUnit]) {
    case kFieldFittedText:
      if (Has(token, limit, kFittedTextUnit)) MeasureFitted(token, limit, out, m);
      return;
    case kFieldFormula: {
      if (!Has(token, limit, kFormulaSeparatorUnit + 1)) return;
      int32_t cache[3];
      // While layout runs the formula is measured and its extents are cached as above, width,
      // below; other calls trust the cache.
      if (m.layoutRunning && state) {
        cache[1] = MeasureFormula(*state, token, limit, &cache[0], &cache[2]);
        // Finish expects the lower extent to include the character height, so it is added before
        // caching, and cached values must not get it again.
        cache[2] += m.charHeight;
        EncodeTokenValues(token + kFormulaCacheUnit, cache, 3);
      } else {
        DecodeTokenValues(cache, token + kFormulaCacheUnit, 3);
      }
      Finish(out, kClassFormulaGlyph, cache[1], cache[0], cache[2], m);
      return;
    }
    case kFieldPictureBox:
      if (Has(token, limit, kPictureNameUnit)) MeasurePicture(token, out, m);
      return;
    default: return;  // an unknown kind takes no room
  }
}

void DrawInlineField(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m,
                     const TypesetSTATUS* state, int32_t x, int32_t y, int32_t turnOffset, uint32_t colour, bool mask) {
  if (!dc || !Has(token, limit, 3) || token[0] != kGroupField) return;
  switch (token[kFieldKindUnit]) {
    case kFieldFittedText:
      if (Has(token, limit, kFittedTextUnit)) DrawFitted(dc, token, limit, m, x, y, turnOffset, mask ? 0 : colour);
      return;
    case kFieldFormula:
      if (state) DrawFormulaToken(dc, *state, x, y, turnOffset, token, limit, mask ? 0 : colour);
      return;
    case kFieldPictureBox: {
      if (!Has(token, limit, kPictureNameUnit)) return;
      const PICTURE_BOX p = PictureBoxOf(token);
      const int32_t* B = p.B;
      // Repeats the alignment of MeasurePicture. With nominal size 100, a side of 300 and factor
      // 0x2000, the horizontal top is y + 50 - 150 = y - 100, and the vertical right edge is y +
      // 100; both match the 100 measured above.
      if (!m.vertical)
        DrawPictureAt(dc, p, limit, Clamp32(int64_t(x) + B[4]),
                      Clamp32(int64_t(y) + MulFix14(m.nominalSize, B[1]) - MulFix14(B[3], B[1])), mask);
      else
        DrawPictureAt(dc, p, limit, Clamp32(int64_t(y) + MulFix14(B[2], B[1]) - MulFix14(m.nominalSize, B[1]) - B[2]),
                      Clamp32(int64_t(x) + turnOffset + B[5]), mask);
      return;
    }
    default: return;
  }
}

int MeasureFormulaToken(uint16_t* token, const uint16_t* limit, AnchoredMEASURE* out, const InlineMETRICS& m,
                        const TypesetSTATUS* state) {
  if (!IsInlineObjectToken(token, limit) || token[0] != kGroupField) return 0;
  *out = AnchoredMEASURE{};
  const int32_t anchor = token[kFieldAnchorUnit];
  if (token[kFieldKindUnit] == kFieldFormula && Has(token, limit, kFormulaSeparatorUnit + 1)) {
    int32_t above = 0, below = 0;
    // For an anchored formula the first stored value is its placement factor, not the extent
    // above, so this path never overwrites it.
    const int32_t first = Value(token, kFormulaCacheUnit);
    out->width = state ? MeasureFormula(*state, token, limit, &above, &below) : Value(token, kFormulaCacheUnit + 2);
    out->height = Clamp32(int64_t(m.charHeight) + ClampZero(above) + ClampZero(below));
    Place(out, anchor, first, m);
    // DrawAnchoredItem adds this stored extent to the box's top to find the formula's own
    // position, so measuring must come first.
    EncodeTokenValues(token + kFormulaCacheUnit + 2, &above, 1);
    return 1;
  }
  if (token[kFieldKindUnit] == kFieldPictureBox && Has(token, limit, kPictureNameUnit)) {
    const PICTURE_BOX p = PictureBoxOf(token);
    const int32_t* B = p.B;
    out->width = Clamp32(int64_t(B[2]) + B[4] + B[6]);
    out->height = Clamp32(int64_t(B[3]) + B[5] + B[7]);
    // The box is built upright, margins included, and then turned for vertical text.
    if (m.vertical) std::swap(out->width, out->height);
    Place(out, anchor, B[1], m);
    return 1;
  }
  return 0;
}

void MeasureInlineObject(const uint16_t* token, const uint16_t* limit, InlineGLYPH* out, const InlineMETRICS& m) {
  *out = InlineGLYPH{};
  const TxtInlineOBJ* o = ObjectOfToken(token, limit);
  if (!o || token[kObjectKindUnit] != 0) return;
  POINT size, margins;
  o->GetExtent(&size, &margins, m.vertical);
  const int32_t factor = BaselineFactor(token);
  // The same alignment by shares as in MeasurePicture, with margins.x on the above side and
  // margins.y on the below side.
  const int32_t a = MulFix14(m.nominalSize, factor), b = MulFix14(size.y, factor);
  out->charClass = kClassInlineItem;
  out->advance = size.x;
  out->above = ClampZero(Clamp32(int64_t(b) + margins.x - a - m.baselineOffset));
  out->below = ClampZero(Clamp32(int64_t(a) + margins.y + m.baselineOffset + size.y - b - m.nominalSize));
}

void DrawInlineGraphic(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m,
                       int32_t x, int32_t y, int32_t turnOffset) {
  const TxtInlineOBJ* o = ObjectOfToken(token, limit);
  if (!o || token[kObjectKindUnit] != 0) return;
  POINT size, margins;
  o->GetExtent(&size, &margins, m.vertical);
  const int32_t factor = BaselineFactor(token);
  const int32_t a = MulFix14(m.nominalSize, factor), b = MulFix14(size.y, factor);
  // Passes the outer edge of the box, since the object's Draw adds its own margin: nominal size
  // 100, height 300, factor 0x2000 and top margin 5 give y - 105, and the picture starts at y -
  // 100.
  if (!m.vertical) o->Draw(dc, x, Clamp32(int64_t(y) + a - b - margins.x), false);
  else o->Draw(dc, Clamp32(int64_t(y) + b - a - size.y - margins.y), Clamp32(int64_t(x) + turnOffset), true);
}

int MeasureInlineGraphic(const uint16_t* token, const uint16_t* limit, AnchoredMEASURE* out, const InlineMETRICS& m) {
  if (!Has(token, limit, kObjectTokenUnits) || token[0] != kTokenInlineObject || token[kObjectAnchorUnit] < kAnchorFirst)
    return 0;
  *out = AnchoredMEASURE{};
  const TxtInlineOBJ* o = ObjectOfToken(token, limit);
  POINT size{0, 0}, margins{0, 0};
  // A token without an object still answers 1, with an empty box, so its anchor is kept.
  if (o) o->GetExtent(&size, &margins, m.vertical);
  out->width = size.x;
  // Only the margins across the line are added, because size.x already contains the others.
  out->height = Clamp32(int64_t(size.y) + margins.x + margins.y);
  Place(out, token[kObjectAnchorUnit], BaselineFactor(token), m);
  return 1;
}

bool IsInlineObjectToken(const uint16_t* token, const uint16_t* limit) {
  if (!Has(token, limit, 4)) return false;
  // Fitted text (6720, 0x1A40) has bit 0x200 set, while formula (0x1C20) and picture box (0x4C30)
  // do not. Without the bit test, part of a fitted text's first value could pass for an anchor
  // code.
  if (token[0] == kGroupField)
    return !(token[kFieldKindUnit] & kFieldNoAnchorBit) && token[kFieldAnchorUnit] >= kAnchorFirst;
  if (token[0] == kTokenInlineObject) return token[1] >= 6 && token[kObjectAnchorUnit] >= kAnchorFirst;
  return false;
}

void DrawAnchoredItem(DeviceCONTEXT* dc, const uint16_t* token, const uint16_t* limit, const InlineMETRICS& m,
                      const TypesetSTATUS* state, int32_t left, int32_t top, int32_t turnOffset, uint32_t colour,
                      bool mask) {
  if (!dc || !IsInlineObjectToken(token, limit)) return;
  if (token[0] == kTokenInlineObject) {
    if (const TxtInlineOBJ* o = ObjectOfToken(token, limit)) o->Draw(dc, left, top, m.vertical);
    return;
  }
  if (token[kFieldKindUnit] == kFieldFormula) {
    if (state && Has(token, limit, kFormulaSeparatorUnit + 1))
      DrawFormulaToken(dc, *state, left, Clamp32(int64_t(top) + Value(token, kFormulaCacheUnit + 2)), turnOffset, token, limit,
                       mask ? 0 : colour);
    return;
  }
  if (token[kFieldKindUnit] == kFieldPictureBox && Has(token, limit, kPictureNameUnit)) {
    const PICTURE_BOX p = PictureBoxOf(token);
    // The baseline factor plays no part here: the given corner is that of the whole box, so only
    // the left and top margins are added.
    DrawPictureAt(dc, p, limit, Clamp32(int64_t(left) + p.B[4]), Clamp32(int64_t(top) + p.B[5]), mask);
  }
}

// --- the formula field writer ---
TechObjINFO::TechObjINFO(std::u16string text) {
  TEXT_TABLE& t = Texts();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t h = t.next;
  while (h == 0 || h > uint32_t(kGroupValueMax) || t.texts.count(h)) h = h >= uint32_t(kGroupValueMax) ? 1 : h + 1;
  t.next = h + 1;
  t.texts.emplace(h, std::move(text));
  // Kept within the encodable range because MakeFormulaToken stores it as a token value.
  textHandle = h;
}

TechObjINFO::~TechObjINFO() {
  // A default-built record has no table entry to erase.
  if (!textHandle) return;
  TEXT_TABLE& t = Texts();
  std::lock_guard<std::mutex> guard(t.lock);
  t.texts.erase(textHandle);
}

// The pointer stays valid while the owning record lives; adding other texts does not move it.
const std::u16string* TechObjText(uint32_t handle) {
  TEXT_TABLE& t = Texts();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.texts.find(handle);
  return it == t.texts.end() ? nullptr : &it->second;
}

// Appends to `out` and counts only what it added: a text of 3 units gives 14. An unknown handle
// writes an empty formula of 11 units.
size_t MakeFormulaToken(std::vector<uint16_t>& out, const TechObjINFO& record) {
  const std::u16string* text = TechObjText(record.textHandle);
  const size_t start = out.size();
  out.push_back(kGroupField);
  out.push_back(kFieldFormula);
  // This is the anchor unit; the default 32 lies below 4096, so such a formula stays in the line.
  out.push_back(record.value);
  // These values occupy the cache slots, so an in-line measurement during layout replaces them,
  // the text handle included.
  const int32_t values[3] = {record.first, int32_t(record.textHandle), record.third};
  uint16_t encoded[6];
  EncodeTokenValues(encoded, values, 3);
  out.insert(out.end(), encoded, encoded + 6);
  out.push_back(kGroupSeparator);
  if (text)
    for (char16_t c : *text) {
      if (c < kFirstCharacterUnit) break;
      out.push_back(uint16_t(c));
    }
  out.push_back(kGroupEnd);
  return out.size() - start;
}
