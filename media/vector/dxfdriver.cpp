// The built-in DXF driver: the ASCII drawing exchange format's entities (LINE, CIRCLE, ARC,
// ELLIPSE, POINT, LWPOLYLINE, POLYLINE with its VERTEX records, SOLID, TRACE, 3DFACE, SPLINE
// through its control points, TEXT and MTEXT, and INSERT of the BLOCKS section with scale and
// rotation) into figures in hundredths of a drawing unit, y up.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/vector/vectorpicture.h"
#include "media/vector/vectorreaders.h"

namespace {

constexpr double kUnitsPerValue = 100;  // driver units per drawing unit
constexpr int kMaxInsertDepth = 8;
constexpr size_t kMaxFileBytes = size_t(64) << 20;
// $INSUNITS: drawing units per inch by code (0, unitless, is taken as millimetres).
double ValuesPerInch(int code) {
  switch (code) {
    case 1: return 1;       // inches
    case 2: return 1.0 / 12;  // feet
    case 4: return 25.4;    // millimetres
    case 5: return 2.54;    // centimetres
    case 6: return 0.0254;  // metres
    default: return 25.4;
  }
}

// The first colours of the AutoCAD colour index; others draw black.
uint32_t AciColour(int index) {
  static constexpr uint32_t kColours[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                            0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
  return index >= 0 && index < 10 ? kColours[index] : 0;
}

struct PAIR {
  int code;
  std::string value;
};

// The group code / value lines of the file; false when the file is not ASCII DXF.
bool ReadPairs(const std::string& text, std::vector<PAIR>* out) {
  size_t at = 0;
  auto line = [&](std::string* s) {
    if (at >= text.size()) return false;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    *s = text.substr(at, end - at);
    at = end + 1;
    while (!s->empty() && (s->back() == '\r' || s->back() == ' ' || s->back() == '\t')) s->pop_back();
    size_t lead = 0;
    while (lead < s->size() && ((*s)[lead] == ' ' || (*s)[lead] == '\t')) ++lead;
    s->erase(0, lead);
    return true;
  };
  std::string code, value;
  while (line(&code) && line(&value)) {
    char* end = nullptr;
    const long c = std::strtol(code.c_str(), &end, 10);
    if (code.empty() || *end != 0 || c < 0 || c > 1071) return false;
    out->push_back({int(c), value});
  }
  return !out->empty() && out->front().code == 0 && out->front().value == "SECTION";
}

// Group values used as whole numbers (colours, flags), held within int's range.
int IntOf(double v) { return int(std::clamp(v, -1e9, 1e9)); }

double Num(const std::string& s) {
  const double v = std::strtod(s.c_str(), nullptr);
  return std::isfinite(v) ? std::clamp(v, -1e12, 1e12) : 0;
}

struct ENTITY {
  std::string type;
  std::vector<PAIR> pairs;
  std::vector<ENTITY> vertices;  // POLYLINE's VERTEX records
  double Get(int code, double fallback = 0) const {
    for (const PAIR& p : pairs)
      if (p.code == code) return Num(p.value);
    return fallback;
  }
  std::string Text(int code) const {
    for (const PAIR& p : pairs)
      if (p.code == code) return p.value;
    return {};
  }
};

struct BLOCK {
  double baseX = 0, baseY = 0;
  std::vector<ENTITY> entities;
};

// A placement of a block: scale, rotation and offset, applied after the outer placements.
struct PLACE {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;  // x' = a x + c y + e, y' = b x + d y + f
  void Map(double x, double y, double* ox, double* oy) const { *ox = a * x + c * y + e, *oy = b * x + d * y + f; }
  PLACE Then(const PLACE& outer) const {
    return {outer.a * a + outer.c * b, outer.b * a + outer.d * b, outer.a * c + outer.c * d, outer.b * c + outer.d * d,
            outer.a * e + outer.c * f + outer.e, outer.b * e + outer.d * f + outer.f};
  }
};

struct DXF {
  VectorPICTURE picture;
  std::map<std::string, BLOCK> blocks;
  double valuesPerInch = 25.4;
  bool full = false;  // a limit was reached

  POINT Point(const PLACE& place, double x, double y) const {
    double px, py;
    place.Map(x, y, &px, &py);
    return {ToDriverUnits(px, kUnitsPerValue), ToDriverUnits(py, kUnitsPerValue)};
  }
  void Add(VectorFIGURE f) {
    if (!picture.Add(std::move(f))) full = true;
  }
  void Entity(const ENTITY& e, const PLACE& place, int depth);
  void Arc(const ENTITY& e, const PLACE& place, uint32_t colour, double start, double sweep);
};

void DXF::Arc(const ENTITY& e, const PLACE& place, uint32_t colour, double start, double sweep) {
  std::vector<POINT> local;
  // Flattened in drawing units (one unit per point), then placed.
  const double cx = e.Get(10), cy = e.Get(20), r = std::fabs(e.Get(40));
  const int n = int(std::clamp(std::ceil(std::fabs(sweep) / 5), 8.0, 720.0));
  VectorFIGURE f;
  f.colour = colour;
  f.closed = std::fabs(sweep) >= 360;
  for (int i = 0; i <= n; ++i) {
    const double a = (start + sweep * i / n) * M_PI / 180;
    f.points.push_back(Point(place, cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  Add(std::move(f));
}

void DXF::Entity(const ENTITY& e, const PLACE& place, int depth) {
  if (full) return;
  const int aci = IntOf(e.Get(62, 7));
  const uint32_t colour = AciColour(std::abs(aci) == 256 || aci == 0 ? 7 : std::abs(aci));
  VectorFIGURE f;
  f.colour = colour;
  if (e.type == "LINE") {
    f.points = {Point(place, e.Get(10), e.Get(20)), Point(place, e.Get(11), e.Get(21))};
    Add(std::move(f));
  } else if (e.type == "POINT") {
    f.points = {Point(place, e.Get(10), e.Get(20))};
    Add(std::move(f));
  } else if (e.type == "CIRCLE") {
    Arc(e, place, colour, 0, 360);
  } else if (e.type == "ARC") {
    double start = e.Get(50), end = e.Get(51);
    double sweep = end - start;
    while (sweep <= 0) sweep += 360;
    Arc(e, place, colour, start, std::min(sweep, 360.0));
  } else if (e.type == "ELLIPSE") {
    const double cx = e.Get(10), cy = e.Get(20), mx = e.Get(11), my = e.Get(21), ratio = e.Get(40, 1);
    double t0 = e.Get(41, 0), t1 = e.Get(42, 2 * M_PI);
    if (t1 <= t0) t1 += 2 * M_PI;
    t1 = std::min(t1, t0 + 2 * M_PI);
    const int n = int(std::clamp(std::ceil((t1 - t0) * 36 / M_PI), 8.0, 720.0));
    for (int i = 0; i <= n; ++i) {
      const double t = t0 + (t1 - t0) * i / n;
      f.points.push_back(Point(place, cx + mx * std::cos(t) - my * ratio * std::sin(t), cy + my * std::cos(t) + mx * ratio * std::sin(t)));
    }
    Add(std::move(f));
  } else if (e.type == "LWPOLYLINE" || e.type == "SPLINE") {
    const int xCode = 10;
    for (size_t i = 0; i < e.pairs.size(); ++i)
      if (e.pairs[i].code == xCode) {
        const double x = Num(e.pairs[i].value);
        const double y = i + 1 < e.pairs.size() && e.pairs[i + 1].code == 20 ? Num(e.pairs[i + 1].value) : 0;
        f.points.push_back(Point(place, x, y));
        if (f.points.size() > kMaxVectorPoints) break;
      }
    f.closed = IntOf(e.Get(70)) & 1;
    f.width = ToDriverUnits(e.Get(43), kUnitsPerValue);
    Add(std::move(f));
  } else if (e.type == "POLYLINE") {
    for (const ENTITY& v : e.vertices) f.points.push_back(Point(place, v.Get(10), v.Get(20)));
    f.closed = IntOf(e.Get(70)) & 1;
    Add(std::move(f));
  } else if (e.type == "SOLID" || e.type == "TRACE" || e.type == "3DFACE") {
    // SOLID and TRACE give their third and fourth corners crosswise.
    const bool crossed = e.type != "3DFACE";
    f.points = {Point(place, e.Get(10), e.Get(20)), Point(place, e.Get(11), e.Get(21)),
                Point(place, crossed ? e.Get(13) : e.Get(12), crossed ? e.Get(23) : e.Get(22)),
                Point(place, crossed ? e.Get(12) : e.Get(13), crossed ? e.Get(22) : e.Get(23))};
    f.closed = true;
    f.filled = e.type != "3DFACE";
    Add(std::move(f));
  } else if (e.type == "TEXT" || e.type == "MTEXT") {
    VectorLABEL label;
    label.at = Point(place, e.Get(10), e.Get(20));
    label.height = std::abs(ToDriverUnits(e.Get(40, 1) * std::sqrt(std::fabs(place.a * place.d - place.b * place.c)), kUnitsPerValue));
    label.colour = colour;
    label.text = e.Text(1);
    if (!picture.AddLabel(std::move(label))) full = true;
  } else if (e.type == "INSERT") {
    if (depth >= kMaxInsertDepth) return;
    const auto it = blocks.find(e.Text(2));
    if (it == blocks.end()) return;
    const double sx = e.Get(41, 1), sy = e.Get(42, 1), angle = e.Get(50) * M_PI / 180;
    const double cs = std::cos(angle), sn = std::sin(angle);
    // Base point to the origin, scale, turn, move to the insertion point.
    PLACE local{sx * cs, sx * sn, -sy * sn, sy * cs, 0, 0};
    local.e = e.Get(10) - (local.a * it->second.baseX + local.c * it->second.baseY);
    local.f = e.Get(20) - (local.b * it->second.baseX + local.d * it->second.baseY);
    const PLACE combined = local.Then(place);
    for (const ENTITY& child : it->second.entities) Entity(child, combined, depth + 1);
  }
}

// Entities from pairs[at] (a 0 pair) up to a 0 pair with the end value; at is left after it.
std::vector<ENTITY> ReadEntities(const std::vector<PAIR>& pairs, size_t* at, const char* end) {
  std::vector<ENTITY> out;
  while (*at < pairs.size()) {
    const PAIR& p = pairs[*at];
    if (p.code != 0) {
      ++*at;
      continue;
    }
    if (p.value == end || p.value == "ENDSEC" || p.value == "EOF") return out;
    ENTITY e;
    e.type = p.value;
    ++*at;
    while (*at < pairs.size() && pairs[*at].code != 0) e.pairs.push_back(pairs[(*at)++]);
    if (e.type == "VERTEX" && !out.empty() && out.back().type == "POLYLINE") {
      out.back().vertices.push_back(std::move(e));
      continue;
    }
    if (e.type == "SEQEND") continue;
    out.push_back(std::move(e));
  }
  return out;
}

bool Parse(const std::string& text, DXF* dxf) {
  std::vector<PAIR> pairs;
  if (!ReadPairs(text, &pairs)) return false;
  std::vector<ENTITY> entities;
  for (size_t at = 0; at + 1 < pairs.size();) {
    if (!(pairs[at].code == 0 && pairs[at].value == "SECTION" && pairs[at + 1].code == 2)) {
      ++at;
      continue;
    }
    const std::string section = pairs[at + 1].value;
    at += 2;
    if (section == "HEADER") {
      for (; at < pairs.size() && !(pairs[at].code == 0 && pairs[at].value == "ENDSEC"); ++at)
        if (pairs[at].code == 9 && pairs[at].value == "$INSUNITS" && at + 1 < pairs.size())
          dxf->valuesPerInch = ValuesPerInch(IntOf(Num(pairs[at + 1].value)));
    } else if (section == "BLOCKS") {
      while (at < pairs.size() && !(pairs[at].code == 0 && pairs[at].value == "ENDSEC")) {
        if (pairs[at].code == 0 && pairs[at].value == "BLOCK") {
          ENTITY head;
          ++at;
          while (at < pairs.size() && pairs[at].code != 0) head.pairs.push_back(pairs[at++]);
          BLOCK block;
          block.baseX = head.Get(10);
          block.baseY = head.Get(20);
          block.entities = ReadEntities(pairs, &at, "ENDBLK");
          dxf->blocks[head.Text(2)] = std::move(block);
        }
        ++at;
      }
    } else if (section == "ENTITIES") {
      entities = ReadEntities(pairs, &at, "ENDSEC");
    }
  }
  for (const ENTITY& e : entities) dxf->Entity(e, PLACE{}, 0);
  return true;
}

int32_t DxfOpen(VectorDESC* d, int32_t, int32_t) {
  if (!d->stream) return -1;
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, d->stream)) > 0) {
    text.append(chunk, n);
    if (text.size() > kMaxFileBytes) return -1;
  }
  auto dxf = std::make_unique<DXF>();
  if (!Parse(text, dxf.get())) return kVectorNotMyFormat;
  int32_t l, t, r, b;
  if (!dxf->picture.Box(&l, &t, &r, &b)) return -2;  // no entity to draw
  d->left = l, d->top = t, d->right = r, d->bottom = b;
  d->unitsPerInch = std::max<int32_t>(1, int32_t(std::lround(kUnitsPerValue * dxf->valuesPerInch)));
  d->driverState = dxf.release();
  return 0;
}

void DxfDraw(VectorDESC* d) {
  if (d->driverState && d->drawing) static_cast<DXF*>(d->driverState)->picture.Draw(*d->drawing);
}

void DxfClose(VectorDESC* d) {
  delete static_cast<DXF*>(d->driverState);
  d->driverState = nullptr;
}

}  // namespace

VectorDESC MakeDxfDriver() {
  VectorDESC d;
  d.Open = DxfOpen;
  d.Draw = DxfDraw;
  d.Close = DxfClose;
  return d;
}

// The plotter format without a public description: every file is foreign to it.
VectorDESC MakeAdiPlotDriver() {
  VectorDESC d;
  d.Open = [](VectorDESC*, int32_t, int32_t) -> int32_t { return kVectorNotMyFormat; };
  d.Draw = [](VectorDESC*) {};
  d.Close = [](VectorDESC* self) { self->driverState = nullptr; };
  return d;
}

// Exposed for the fuzz target and the tests: the DXF reading of bytes.
bool ReadDxfPicture(const std::string& text, VectorPICTURE* out, double* valuesPerInch) {
  DXF dxf;
  if (!Parse(text, &dxf)) return false;
  *out = std::move(dxf.picture);
  if (valuesPerInch) *valuesPerInch = dxf.valuesPerInch;
  return true;
}
