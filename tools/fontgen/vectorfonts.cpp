#include "tools/fontgen/vectorfonts.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "graphics/gdi/fontid.h"
#include "graphics/gdi/glyphcodec.h"

namespace {

// Design grid 1024 units per em, v pointing up, the em box from 0 to 1024 with the baseline at
// a fifth of it (Latin descenders reach about that far).
constexpr int kGrid = 1024;
constexpr int kBaselineV = 205;
constexpr int kSymbolFirstCode = 0x2100;
constexpr int kSymbolEndCode = 0x3000;
constexpr uint32_t kSpcFirstCode = 0xE000;
constexpr int kEnclosedStyles = 12, kEnclosedPerStyle = 112, kEnclosedNumbers = 100;

struct DPOINT {
  int x, y;
  bool off;
};
using CONTOUR = std::vector<DPOINT>;
using OUTLINE = std::vector<CONTOUR>;

struct GLYPH {
  OUTLINE outline;
  int advance = 0;  // 1/256 em
  bool present = false;
  bool cubic = false;  // from a CFF outline: off-curve points are cubic controls
};

// Design units of a font-unit value, rounded half away from zero.
int ToDesign(double v, int upem) { return int(std::lround(v * kGrid / upem)); }

// The quadratic TrueType outline of a glyph in design units, with the on-curve midpoints that
// TrueType leaves implied written out, each contour starting on an on-curve point.
GLYPH LoadGlyph(FT_Face f, uint32_t code, double scale = 1.0, int dx = 0, int dy = kBaselineV) {
  GLYPH g;
  FT_UInt gi = FT_Get_Char_Index(f, code);
  if (gi == 0 || FT_Load_Glyph(f, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return g;
  const int upem = f->units_per_EM;
  g.present = true;
  g.advance = int(std::lround(double(f->glyph->advance.x) * 256.0 * scale / upem));
  const FT_Outline& o = f->glyph->outline;
  auto at = [&](int i, int j) {  // design point of the average of points i and j
    double x = (double(o.points[i].x) + o.points[j].x) / 2 * scale, y = (double(o.points[i].y) + o.points[j].y) / 2 * scale;
    return DPOINT{ToDesign(x, upem) + dx, ToDesign(y, upem) + dy, false};
  };
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    const int last = o.contours[c], n = last - first + 1;
    auto onCurve = [&](int i) { return (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON); };
    auto cubicControl = [&](int i) { return (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_CUBIC); };
    CONTOUR out;
    int start = -1;
    for (int i = first; i <= last; ++i)
      if (onCurve(i)) {
        start = i;
        break;
      }
    if (start < 0) out.push_back(at(last, first));  // all off-curve: begin between the last and first
    for (int k = 0; k < n; ++k) {
      const int i = first + ((start < 0 ? 0 : start - first) + k) % n;
      const int prev = first + (i - first + n - 1) % n;
      const bool off = !onCurve(i);
      if (cubicControl(i)) g.cubic = true;
      // Two quadratic controls in a row imply the on-curve point between them.
      if (off && !cubicControl(i) && !out.empty() && out.back().off) out.push_back(at(prev, i));
      DPOINT p = at(i, i);
      p.off = off;
      out.push_back(p);
    }
    // A contour that ends off-curve closes on its first point, which is on-curve.
    if (out.size() > 1) g.outline.push_back(std::move(out));
    first = last + 1;
  }
  return g;
}

bool InRange(const OUTLINE& o) {
  for (const CONTOUR& c : o)
    for (const DPOINT& p : c)
      if (p.x < kWordCoordMin || p.x > kWordCoordMax || p.y < kWordCoordMin || p.y > kWordCoordMax) return false;
  return o.size() <= 255;
}

// Word contours, encoding 3.
std::vector<uint8_t> EncodeWordContours(const OUTLINE& o) {
  std::vector<uint8_t> b;
  b.push_back(uint8_t(o.size()));
  for (const CONTOUR& c : o) {
    b.push_back(uint8_t(c.size()));
    b.push_back(uint8_t(c.size() >> 8));
    for (size_t i = 0; i < c.size(); ++i) {
      const DPOINT& p = c[i];
      int ddx = i ? p.x - c[i - 1].x : 0, ddy = i ? p.y - c[i - 1].y : 0;
      if (i && FitsRelativeStep(ddx, ddy)) {
        uint16_t w = EncodeRelativePoint(ddx, ddy, p.off);
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
      } else {
        uint32_t w = EncodeAbsolutePoint(p.x, p.y, p.off);
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
        b.push_back(uint8_t(w >> 16));
      }
    }
  }
  return b;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Appends a glyph's scrambled data and returns its offset-table entry (0 for none).
uint32_t AppendGlyph(std::vector<uint8_t>& file, const GLYPH& g, uint32_t* readSize) {
  if (!g.present || g.outline.empty() || !InRange(g.outline)) return 0;
  std::vector<uint8_t> data = EncodeWordContours(g.outline);
  if (data.size() > kMaxGlyphBytes || file.size() > kGlyphOffsetMask) return 0;
  const GlyphEncoding encoding = g.cubic ? GlyphEncoding::kWordCubic : GlyphEncoding::kWordQuadratic;
  const uint32_t entry = GlyphEntry(GlyphTypeByte(encoding, kGrid1024), uint32_t(file.size()));
  ScrambleGlyph(data.data(), data.size(), entry);
  file.insert(file.end(), data.begin(), data.end());
  *readSize = std::max(*readSize, uint32_t(data.size()));
  return entry;
}

struct FACE_OUT {
  std::string name;
  uint32_t fontId;
  uint32_t coverage;
  uint32_t firstCode;
  std::vector<GLYPH> glyphs;  // by glyph index
  std::vector<std::pair<uint16_t, int16_t>> kerning;
};

uint32_t FaceFontId(FT_Face f) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  uint8_t panose[10] = {};
  if (os2)
    for (int i = 0; i < 10; ++i) panose[i] = os2->panose[i];
  return GetFontIdFromPanose(panose);
}

FACE_OUT MakeLatinFace(FT_Face f, const std::string& name) {
  FACE_OUT face{name, FaceFontId(f), 0, 0, std::vector<GLYPH>(kLatinGlyphCount), {}};
  for (int code = 32; code < 8192; ++code) {
    if (code >= 1280 && code < 7680) continue;  // that range shares glyph indexes with the next
    GLYPH g = LoadGlyph(f, uint32_t(code));
    if (!g.present) continue;
    face.coverage |= GetCoverageBit(uint32_t(code));
    face.glyphs[size_t(LatinGlyphIndex(code))] = std::move(g);
  }
  if (FT_HAS_KERNING(f)) {
    const int upem = f->units_per_EM;
    for (uint32_t a = 32; a < 256; ++a) {
      FT_UInt ga = FT_Get_Char_Index(f, a);
      if (!ga) continue;
      for (uint32_t b = 32; b < 256; ++b) {
        FT_UInt gb = FT_Get_Char_Index(f, b);
        FT_Vector k;
        if (!gb || FT_Get_Kerning(f, ga, gb, FT_KERNING_UNSCALED, &k) != 0 || k.x == 0) continue;
        int v = int(std::lround(double(k.x) * 256.0 / upem));
        if (v != 0) face.kerning.push_back({uint16_t(a + b * 256), int16_t(v)});
      }
    }
    std::sort(face.kerning.begin(), face.kerning.end());
  }
  return face;
}

void AddRect(OUTLINE& o, int x0, int y0, int x1, int y1) {
  o.push_back({{x0, y0, false}, {x0, y1, false}, {x1, y1, false}, {x1, y0, false}});
}

// An ellipse as eight quadratic pieces, the on-curve points written out.
void AddEllipse(OUTLINE& o, int cx, int cy, int rx, int ry) {
  CONTOUR c;
  const double k = 1.0 / std::cos(M_PI / 8);
  for (int i = 0; i < 8; ++i) {
    double a = -M_PI / 4 * i;  // clockwise, like TrueType outer contours
    c.push_back({cx + int(std::lround(rx * std::cos(a))), cy + int(std::lround(ry * std::sin(a))), false});
    double m = a - M_PI / 8;
    c.push_back({cx + int(std::lround(rx * k * std::cos(m))), cy + int(std::lround(ry * k * std::sin(m))), true});
  }
  o.push_back(std::move(c));
}

void AddPolygon(OUTLINE& o, std::initializer_list<std::pair<int, int>> pts) {
  CONTOUR c;
  for (auto [x, y] : pts) c.push_back({x, y, false});
  o.push_back(std::move(c));
}

// The outlines of a short text from the font, fitted into the box (centred, aspect kept unless
// the text is too wide, which is then narrowed).
void AddText(OUTLINE& o, FT_Face f, const std::string& text, int x0, int y0, int x1, int y1) {
  FT_Load_Glyph(f, FT_Get_Char_Index(f, '0'), FT_LOAD_NO_SCALE);
  const int upem = f->units_per_EM;
  double width = 0;
  for (char ch : text) {
    FT_Load_Glyph(f, FT_Get_Char_Index(f, FT_ULong(uint8_t(ch))), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    width += double(f->glyph->advance.x);
  }
  const double capHeight = 0.73 * upem;  // digits of DejaVu Sans
  double sy = (y1 - y0) / (capHeight * kGrid / upem);
  double sx = std::min(sy, (x1 - x0) / (width * kGrid / upem));
  double pen = (x0 + x1) / 2.0 - width * sx * kGrid / upem / 2;
  for (char ch : text) {
    // Scale the glyph's points about its own origin, then place it.
    GLYPH g = LoadGlyph(f, uint8_t(ch), 1.0, 0, 0);
    for (CONTOUR& c : g.outline) {
      for (DPOINT& p : c) {
        p.x = int(std::lround(pen + p.x * sx));
        p.y = int(std::lround(y0 + p.y * sy));
      }
      o.push_back(c);
    }
    pen += g.advance / 256.0 * kGrid * sx;
  }
}

// The symbol face: the font's outlines of 0x2100..0x2FFF, and the pieces the formula renderer
// stretches drawn in their places.
FACE_OUT MakeSymbolFace(FT_Face f) {
  FACE_OUT face{"Symbols", 0xE0000000 | (kDefaultWesternFontId & 0x0FFFFFFF), 0, kSymbolFirstCode,
                std::vector<GLYPH>(kSymbolEndCode - kSymbolFirstCode), {}};
  for (int code = kSymbolFirstCode; code < kSymbolEndCode; ++code)
    face.glyphs[size_t(code - kSymbolFirstCode)] = LoadGlyph(f, uint32_t(code));
  const std::pair<int, uint32_t> borrowed[] = {{0x23F2, '('}, {0x23F3, ')'}, {0x23F4, '['}, {0x23F5, ']'},
                                               {0x23F6, '{'}, {0x23F7, '}'}, {0x21F1, '|'}, {0x21F0, 0x221A},
                                               {0x23F8, ')'}};
  for (auto [code, from] : borrowed) face.glyphs[size_t(code - kSymbolFirstCode)] = LoadGlyph(f, from);
  constexpr int kAxis = kBaselineV + 256, kRule = 20;  // the maths axis, half a rule's thickness
  GLYPH rule;
  rule.present = true;
  rule.advance = 256;
  AddRect(rule.outline, 0, kAxis - kRule, kGrid, kAxis + kRule);
  face.glyphs[0x23F1 - kSymbolFirstCode] = rule;
  GLYPH& division = face.glyphs[0x23F8 - kSymbolFirstCode];
  if (division.present) AddRect(division.outline, 0, kBaselineV + 720, division.advance * kGrid / 256, kBaselineV + 760);
  for (int code = kSymbolFirstCode; code < kSymbolEndCode; ++code)
    if (face.glyphs[size_t(code - kSymbolFirstCode)].present) face.coverage |= GetCoverageBit(uint32_t(code));
  return face;
}

// Enclosed number n of style s (0..11).
GLYPH MakeEnclosedNumber(FT_Face f, int s, int n) {
  GLYPH g;
  g.present = true;
  g.advance = 256;
  OUTLINE& o = g.outline;
  const std::string digits = std::to_string(n);
  constexpr int cx = 512, cy = kBaselineV + 256;
  switch (s) {
    case 0: AddEllipse(o, cx, cy, 460, 460); AddEllipse(o, cx, cy, 400, 400); AddText(o, f, digits, 250, cy - 220, 774, cy + 220); break;
    case 1: AddText(o, f, "(" + digits + ")", 40, cy - 330, 984, cy + 330); break;
    case 2: AddEllipse(o, cx, cy, 460, 460); AddText(o, f, digits, 250, cy - 220, 774, cy + 220); break;
    case 3: AddRect(o, 60, cy - 450, 964, cy + 450); AddRect(o, 120, cy - 390, 904, cy + 390); AddText(o, f, digits, 220, cy - 240, 804, cy + 240); break;
    case 4: AddRect(o, 60, cy - 450, 964, cy + 450); AddText(o, f, digits, 220, cy - 240, 804, cy + 240); break;
    case 5: AddText(o, f, digits + ".", 60, kBaselineV, 964, kBaselineV + 700); break;
    case 6:
      AddEllipse(o, cx, cy, 470, 470); AddEllipse(o, cx, cy, 430, 430);
      AddEllipse(o, cx, cy, 390, 390); AddEllipse(o, cx, cy, 350, 350);
      AddText(o, f, digits, 290, cy - 190, 734, cy + 190); break;
    case 7:
      AddPolygon(o, {{cx, cy + 480}, {cx + 480, cy}, {cx, cy - 480}, {cx - 480, cy}});
      AddPolygon(o, {{cx, cy + 400}, {cx + 400, cy}, {cx, cy - 400}, {cx - 400, cy}});
      AddText(o, f, digits, 320, cy - 160, 704, cy + 160); break;
    case 8:
      AddPolygon(o, {{cx, cy + 480}, {cx + 480, cy}, {cx, cy - 480}, {cx - 480, cy}});
      AddText(o, f, digits, 320, cy - 160, 704, cy + 160); break;
    case 9: AddText(o, f, digits + ")", 60, cy - 330, 964, cy + 330); break;
    case 10: AddText(o, f, "[" + digits + "]", 40, cy - 330, 984, cy + 330); break;
    default: AddEllipse(o, cx, cy, 470, 470); AddEllipse(o, cx, cy, 330, 330); AddText(o, f, digits, 310, cy - 170, 714, cy + 170); break;
  }
  return g;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && ok;
}

std::vector<uint8_t> MakeWestFont(const std::vector<FACE_OUT>& faces) {
  std::vector<uint8_t> file(kWestFontHeaderBytes + faces.size() * kFaceEntryBytes, 0);
  Put32(file, 0, kWestFontSignature);
  Put32(file, 4, uint32_t(kWestFontHeaderBytes));
  Put32(file, 8, uint32_t(faces.size()));
  for (size_t i = 0; i < faces.size(); ++i) {
    const FACE_OUT& face = faces[i];
    const size_t e = kWestFontHeaderBytes + i * kFaceEntryBytes;
    for (size_t k = 0; k < face.name.size() && k < 63; ++k) file[e + 64 + k] = uint8_t(face.name[k]);
    const size_t count = face.glyphs.size();
    const size_t table = file.size(), advances = table + 4 * count, kerning = advances + 2 * count;
    file.resize(kerning + 4 * face.kerning.size(), 0);
    uint32_t readSize = 0;
    for (size_t g = 0; g < count; ++g) {
      Put32(file, table + 4 * g, AppendGlyph(file, face.glyphs[g], &readSize));
      Put16(file, advances + 2 * g, uint32_t(std::clamp(face.glyphs[g].advance, 0, 0xFFFF)));
    }
    for (size_t k = 0; k < face.kerning.size(); ++k) {
      Put16(file, kerning + 4 * k, face.kerning[k].first);
      Put16(file, kerning + 4 * k + 2, uint16_t(face.kerning[k].second));
    }
    Put32(file, e + 140, face.fontId);
    Put32(file, e + 148, face.coverage);
    Put32(file, e + 152, face.firstCode);
    Put32(file, e + 160, uint32_t(table));
    Put32(file, e + 164, uint32_t(advances));
    Put32(file, e + 168, uint32_t(face.kerning.size()));
    Put32(file, e + 172, uint32_t(kerning));
    for (int b = 0; b < 4; ++b) file[e + 176 + size_t(b)] = kBaselineNeutral;
    Put32(file, e + 180, readSize);
  }
  return file;
}

std::vector<uint8_t> MakeSpcFont(FT_Face f) {
  const uint32_t last = kSpcFirstCode + kEnclosedStyles * kEnclosedPerStyle - 1;
  const size_t header = kVct3HeaderGap, table = header + kVct3HeaderBytes;
  const size_t count = last - kSpcFirstCode + 1;
  std::vector<uint8_t> file(table + 4 * (count + 1), 0);
  for (int i = 0; i < 4; ++i) file[size_t(i)] = kVct3Signature[i];
  Put32(file, header + 0, kSpcFirstCode);
  Put32(file, header + 4, last);
  Put32(file, header + 16, uint32_t(table));  // glyph set 1
  Put32(file, header + 40, 1u << 20);         // holds set 1 only
  uint32_t readSize = 0;
  for (int s = 0; s < kEnclosedStyles; ++s)
    for (int n = 0; n < kEnclosedNumbers; ++n)
      Put32(file, table + 4 * size_t(s * kEnclosedPerStyle + n), AppendGlyph(file, MakeEnclosedNumber(f, s, n), &readSize));
  // The entry after the last code gives the last glyph its length.
  Put32(file, table + 4 * count, uint32_t(file.size()));
  return file;
}

// --- the byte-contour test file ---
// A VCT3 file of Huffman-coded byte contours (design grid 256) for the decoder's tests: the
// glyphs of a few characters flattened to polygons (each quadratic piece by its midpoint, each
// cubic by its thirds), and a circle of 300 points whose contour goes on past 255 points.

constexpr int kByteGrid = 256, kByteGridIndex = 4, kByteBaseline = 51;

struct BIT_WRITER {
  std::vector<uint8_t> bytes;
  int used = 8;
  void Put(int symbol) {
    for (int b = kHuffmanCode.length[symbol] - 1; b >= 0; --b) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((kHuffmanCode.bits[symbol] >> b) & 1) bytes.back() |= uint8_t(0x80 >> used);
      ++used;
    }
  }
};

// The symbol for a step from one coordinate byte to the next, keeping the running sign.
int DeltaSymbol(uint8_t from, uint8_t to, bool* negative) {
  const int d = int8_t(uint8_t(to - from));
  if (d == -128) return kHuffmanDeltaLong;
  if (d == 0) return 0;
  const bool wantNegative = d < 0;
  if (wantNegative == *negative) return std::abs(d);
  *negative = wantNegative;
  return 0x80 | std::abs(d);
}

using BYTE_CONTOUR = std::vector<std::pair<uint8_t, uint8_t>>;  // (v, h)

std::vector<uint8_t> EncodeByteContours(const std::vector<BYTE_CONTOUR>& contours) {
  // Contours of more than 255 points go on in further contours of the stream.
  std::vector<BYTE_CONTOUR> pieces;
  for (const BYTE_CONTOUR& c : contours)
    for (size_t at = 0; at < c.size(); at += kByteContourGoesOn)
      pieces.emplace_back(c.begin() + long(at), c.begin() + long(std::min(c.size(), at + kByteContourGoesOn)));
  BIT_WRITER w;
  w.Put(int(pieces.size()));
  for (const BYTE_CONTOUR& c : pieces) {
    w.Put(kByteContourMarker);
    w.Put(int(c.size()));
    if (c.empty()) continue;
    w.Put(c[0].first);
    w.Put(c[0].second);
    bool negV = false, negH = false;
    for (size_t i = 1; i < c.size(); ++i) {
      w.Put(DeltaSymbol(c[i - 1].first, c[i].first, &negV));
      w.Put(DeltaSymbol(c[i - 1].second, c[i].second, &negH));
    }
  }
  return w.bytes;
}

uint8_t ByteCoord(double v) { return uint8_t(std::clamp<long>(std::lround(v), 0, 255)); }

struct FLATTEN {
  std::vector<BYTE_CONTOUR> contours;
  double scale;
  FT_Vector last;
  void Add(double x, double y) {
    contours.back().push_back({ByteCoord(y * scale + kByteBaseline), ByteCoord(x * scale)});
  }
};

std::vector<BYTE_CONTOUR> FlattenGlyph(FT_Face f, uint32_t code) {
  FLATTEN fl{{}, double(kByteGrid) / f->units_per_EM, {}};
  if (FT_Load_Char(f, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return {};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* u) {
    auto* fl = static_cast<FLATTEN*>(u);
    fl->contours.emplace_back();
    fl->Add(to->x, to->y);
    fl->last = *to;
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* u) {
    auto* fl = static_cast<FLATTEN*>(u);
    fl->Add(to->x, to->y);
    fl->last = *to;
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* fl = static_cast<FLATTEN*>(u);
    fl->Add((fl->last.x + 2.0 * c->x + to->x) / 4, (fl->last.y + 2.0 * c->y + to->y) / 4);
    fl->Add(to->x, to->y);
    fl->last = *to;
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* fl = static_cast<FLATTEN*>(u);
    for (double t : {1.0 / 3, 2.0 / 3}) {
      const double s = 1 - t;
      fl->Add(s * s * s * fl->last.x + 3 * s * s * t * c1->x + 3 * s * t * t * c2->x + t * t * t * to->x,
              s * s * s * fl->last.y + 3 * s * s * t * c1->y + 3 * s * t * t * c2->y + t * t * t * to->y);
    }
    fl->Add(to->x, to->y);
    fl->last = *to;
    return 0;
  };
  FT_Outline_Decompose(&f->glyph->outline, &funcs, &fl);
  // The closing line of each contour is implied: a last point equal to the first is dropped.
  for (BYTE_CONTOUR& c : fl.contours)
    if (c.size() > 1 && c.back() == c.front()) c.pop_back();
  return fl.contours;
}

std::vector<uint8_t> MakeByteContourFont(FT_Face f) {
  const size_t header = kVct3HeaderGap, table = header + kVct3HeaderBytes;
  const size_t count = kByteTestText.size() + 1;
  const uint32_t last = kByteTestFirstCode + uint32_t(count) - 1;
  std::vector<uint8_t> file(table + 4 * (count + 1), 0);
  for (int i = 0; i < 4; ++i) file[size_t(i)] = kVct3Signature[i];
  Put32(file, header + 0, kByteTestFirstCode);
  Put32(file, header + 4, last);
  Put32(file, header + 16, uint32_t(table));
  Put32(file, header + 40, 1u << 20);
  auto append = [&](size_t slot, const std::vector<BYTE_CONTOUR>& contours, GlyphEncoding e) {
    std::vector<uint8_t> data = EncodeByteContours(contours);
    const uint32_t entry = GlyphEntry(GlyphTypeByte(e, kByteGridIndex), uint32_t(file.size()));
    ScrambleGlyph(data.data(), data.size(), entry);
    Put32(file, table + 4 * slot, entry);
    file.insert(file.end(), data.begin(), data.end());
  };
  for (size_t i = 0; i < kByteTestText.size(); ++i)
    append(i, FlattenGlyph(f, uint8_t(kByteTestText[i])),
           kByteTestText[i] == 'O' ? GlyphEncoding::kHuffmanMirrored1 : GlyphEncoding::kHuffman);
  BYTE_CONTOUR circle;
  for (int i = 0; i < kByteTestCirclePoints; ++i) {
    const double a = 2 * M_PI * i / kByteTestCirclePoints;
    circle.push_back({ByteCoord(128 + 100 * std::sin(a)), ByteCoord(128 + 100 * std::cos(a))});
  }
  append(kByteTestText.size(), {circle}, GlyphEncoding::kHuffman);
  Put32(file, table + 4 * count, uint32_t(file.size()));
  return file;
}

// --- the CJK file ---
// "cjkss.vct": the ideographs U+4E00..U+9FA5 of a CJK face in word contours (set 1), the em
// square on the design grid with the baseline where the face's descent puts it. The ideographs
// U+4E01..U+4E2C are composed of library components instead (encoding 7, grid 256), as far as
// the library's room allows: each contour is one component, its points offsets from up to nine
// reference points that the glyph gives, so that a contour drawn alike in two glyphs is stored
// once.

constexpr uint32_t kCjkFirst = 0x4E00, kCjkLast = 0x9FA5;
constexpr uint32_t kComponentFirst = 0x4E01, kComponentLast = 0x4E2C;
constexpr int kComponentGridIndex = 4;       // 256 units: reference points are bytes
constexpr int kComponentScaleDivisor = 4;    // from the 1,024 grid
constexpr int kReferenceStep = 127;          // offsets are signed bytes
constexpr size_t kLibraryRoom = 20480;       // the most of a library the reader holds
constexpr size_t kLibraryTableMin = 256;     // offsets below 1,024 do not end the table

struct COMPONENT_LIBRARY {
  std::vector<std::vector<uint8_t>> components;
  std::map<std::vector<uint8_t>, int> index;
  size_t bytes = 0;
  size_t Size(size_t extraComponents, size_t extraBytes) const {
    return 4 * std::max(kLibraryTableMin, components.size() + extraComponents) + bytes + extraBytes;
  }
  // The offset table (unused entries 0), then the components.
  std::vector<uint8_t> Write() const {
    const size_t table = 4 * std::max(kLibraryTableMin, components.size());
    std::vector<uint8_t> out(table, 0);
    for (size_t i = 0; i < components.size(); ++i) {
      Put32(out, 4 * i, uint32_t(out.size()));
      out.insert(out.end(), components[i].begin(), components[i].end());
    }
    return out;
  }
};

// A glyph as component references, its new components added to the library; false (library
// unchanged) when a point falls outside the byte grid or the library would outgrow its room.
bool EncodeComponentGlyph(const OUTLINE& o, COMPONENT_LIBRARY* lib, std::vector<uint8_t>* data) {
  if (o.empty() || o.size() > 255) return false;
  std::vector<std::vector<uint8_t>> shapes;
  std::vector<std::vector<uint8_t>> refs;
  for (const CONTOUR& c : o) {
    int lo[2] = {INT32_MAX, INT32_MAX}, hi[2] = {INT32_MIN, INT32_MIN};
    for (const DPOINT& p : c) {
      lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
      lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
    }
    // Reference points every kReferenceStep units from the contour's low corner, held within
    // the byte grid; points beyond it reach out by their signed offsets.
    const int cols = (hi[0] - lo[0]) / kReferenceStep + 1, rows = (hi[1] - lo[1]) / kReferenceStep + 1;
    auto refAt = [&](int axis, int k) { return std::clamp(lo[axis] + k * kReferenceStep, 0, 255); };
    for (const DPOINT& p : c) {
      const int du = p.x - refAt(0, (p.x - lo[0]) / kReferenceStep), dv = p.y - refAt(1, (p.y - lo[1]) / kReferenceStep);
      if (du < -128 || du > 127 || dv < -128 || dv > 127) return false;
    }
    std::vector<uint8_t> ref;
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < cols; ++k) {
        ref.push_back(uint8_t(refAt(0, k)));
        ref.push_back(uint8_t(refAt(1, r)));
      }
    // No hint entries on either axis; one contour, closed on its first point when it ends
    // off-curve. Point classes: 0 a line end, 1 opens a spline run, 2 a spline point.
    std::vector<uint8_t> shape = {0, 0, 1, 0, 0};
    const bool close = c.back().off;
    const size_t n = c.size() + (close ? 1 : 0);
    if (n > 0xFFFF) return false;
    shape[3] = uint8_t(n);
    shape[4] = uint8_t(n >> 8);
    bool previousOff = false;
    for (size_t i = 0; i < n; ++i) {
      const DPOINT& p = c[i % c.size()];
      const bool off = i < c.size() && p.off;
      const int k = (p.x - lo[0]) / kReferenceStep, r = (p.y - lo[1]) / kReferenceStep;
      const uint8_t cls = off ? (previousOff ? 2 : 1) : (previousOff ? 2 : 0);
      shape.push_back(uint8_t(r * cols + k));
      shape.push_back(cls);
      shape.push_back(uint8_t(int8_t(p.x - ref[size_t(2 * (r * cols + k))])));
      shape.push_back(uint8_t(int8_t(p.y - ref[size_t(2 * (r * cols + k)) + 1])));
      previousOff = off;
    }
    shapes.push_back(std::move(shape));
    refs.push_back(std::move(ref));
  }
  // Room for the components not yet in the library.
  size_t newComponents = 0, newBytes = 0;
  std::map<std::vector<uint8_t>, int> pending;
  for (const auto& shape : shapes)
    if (!lib->index.count(shape) && !pending.count(shape)) {
      pending[shape] = 1;
      ++newComponents;
      newBytes += shape.size();
    }
  if (lib->Size(newComponents, newBytes) > kLibraryRoom || lib->components.size() + newComponents > 255 + 255) return false;
  data->clear();
  data->push_back(uint8_t(o.size()));
  for (size_t i = 0; i < shapes.size(); ++i) {
    auto found = lib->index.find(shapes[i]);
    int id;
    if (found != lib->index.end()) {
      id = found->second;
    } else {
      id = int(lib->components.size());
      lib->index[shapes[i]] = id;
      lib->components.push_back(shapes[i]);
      lib->bytes += shapes[i].size();
    }
    data->push_back(0);
    if (id >= 255) {
      data->push_back(255);
      data->push_back(uint8_t(id - 255));
    } else {
      data->push_back(uint8_t(id));
    }
    data->push_back(uint8_t(refs[i].size() / 2));
    data->insert(data->end(), refs[i].begin(), refs[i].end());
  }
  return true;
}

std::vector<uint8_t> MakeCjkFont(FT_Face f, int* dropped, int* composed, int* components) {
  const size_t header = kVct3HeaderGap, table = header + kVct3HeaderBytes;
  const size_t count = kCjkLast - kCjkFirst + 1;
  std::vector<uint8_t> file(table + 4 * (count + 1), 0);
  for (int i = 0; i < 4; ++i) file[size_t(i)] = kVct3Signature[i];
  Put32(file, header + 0, kCjkFirst);
  Put32(file, header + 4, kCjkLast);
  Put32(file, header + 16, uint32_t(table));
  Put32(file, header + 40, 1u << 20);
  const int baseline = -ToDesign(f->descender, f->units_per_EM);
  uint32_t readSize = 0;
  *dropped = *composed = 0;
  COMPONENT_LIBRARY lib;
  for (uint32_t code = kCjkFirst; code <= kCjkLast; ++code) {
    uint32_t entry = 0;
    if (code >= kComponentFirst && code <= kComponentLast) {
      const GLYPH small = LoadGlyph(f, code, 1.0 / kComponentScaleDivisor, 0,
                                    int(std::lround(double(baseline) / kComponentScaleDivisor)));
      std::vector<uint8_t> data;
      if (small.present && !small.cubic && EncodeComponentGlyph(small.outline, &lib, &data) &&
          data.size() <= kMaxGlyphBytes) {
        entry = GlyphEntry(GlyphTypeByte(GlyphEncoding::kComponents, kComponentGridIndex), uint32_t(file.size()));
        ScrambleGlyph(data.data(), data.size(), entry);
        file.insert(file.end(), data.begin(), data.end());
        readSize = std::max(readSize, uint32_t(data.size()));
        ++*composed;
      }
    }
    if (entry == 0) {
      const GLYPH g = LoadGlyph(f, code, 1.0, 0, baseline);
      entry = AppendGlyph(file, g, &readSize);
      if (g.present && !g.outline.empty() && entry == 0) ++*dropped;
    }
    Put32(file, table + 4 * (code - kCjkFirst), entry);
  }
  Put32(file, table + 4 * count, uint32_t(file.size()));
  const std::vector<uint8_t> library = lib.Write();
  Put32(file, header + 8, uint32_t(file.size()));
  Put32(file, header + 12, uint32_t(library.size()));
  file.insert(file.end(), library.begin(), library.end());
  *components = int(lib.components.size());
  return file;
}

}  // namespace

bool WriteVectorFonts(FT_Library ft, const std::string& outDir, const std::vector<VECTOR_SOURCE>& faces,
                      const VECTOR_SOURCE& symbols, const VECTOR_SOURCE& cjk, std::ostream& manifest) {
  std::vector<FACE_OUT> out;
  for (const VECTOR_SOURCE& src : faces) {
    FT_Face f = nullptr;
    if (FT_New_Face(ft, src.path.c_str(), 0, &f) != 0) return false;
    out.push_back(MakeLatinFace(f, src.name));
    manifest << "vface " << std::hex << out.back().fontId << std::dec << ' ' << src.path << ' '
             << out.back().kerning.size() << ' ' << src.name << '\n';
    FT_Done_Face(f);
  }
  FT_Face sym = nullptr;
  if (FT_New_Face(ft, symbols.path.c_str(), 0, &sym) != 0) return false;
  out.push_back(MakeSymbolFace(sym));
  manifest << "vface " << std::hex << out.back().fontId << std::dec << ' ' << symbols.path << " 0 Symbols\n";
  manifest << "vbaseline " << kBaselineV << ' ' << kGrid << '\n';
  bool ok = Write(outDir + "/westfont.vct", MakeWestFont(out)) && Write(outDir + "/spc.vct", MakeSpcFont(sym));
  FT_Face sans = nullptr;
  if (ok && FT_New_Face(ft, faces.front().path.c_str(), 0, &sans) == 0) {
    std::filesystem::create_directories(outDir + "/fonttest");
    ok = Write(outDir + "/fonttest/bytecontours.vct", MakeByteContourFont(sans));
    FT_Done_Face(sans);
  }
  FT_Face cjkFace = nullptr;
  if (ok && FT_New_Face(ft, cjk.path.c_str(), 0, &cjkFace) == 0) {
    int dropped = 0, composed = 0, components = 0;
    ok = Write(outDir + "/cjkss.vct", MakeCjkFont(cjkFace, &dropped, &composed, &components));
    manifest << "vcjk " << cjk.path << " dropped " << dropped << " composed " << composed << " components "
             << components << '\n';
    FT_Done_Face(cjkFace);
  } else {
    ok = false;
  }
  FT_Done_Face(sym);
  return ok;
}
