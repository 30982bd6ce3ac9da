// The built-in HPGL/2 driver: the plotter language's pen movement (PU, PD, PA, PR), pens (SP,
// PW, NP), circles and arcs (CI, AA, AR), rectangles and wedges (EA, ER, RA, RR, EW, WG),
// polygon mode (PM, EP, FP), labels (LB with DT, SI, DI ignored for the direction), user units
// (IP, SC) and the instructions that set state without drawing. Coordinates are plotter units,
// 1016 to the inch, y up, or user units that SC maps onto the scaling points P1 and P2; PCL
// escape sequences around the plot are skipped.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/vector/vectorpicture.h"
#include "media/vector/vectorreaders.h"

namespace {

constexpr int32_t kPlotterUnitsPerInch = 1016;
constexpr double kPlotterUnitsPerMm = 40;
constexpr size_t kMaxFileBytes = size_t(64) << 20;
constexpr size_t kMaxInstructions = size_t(1) << 22;
// The scaling points before IP sets them: the corners of an A4 sheet's plot area, landscape.
constexpr double kDefaultP2X = 10870, kDefaultP2Y = 7600;

// The default pen colours of pens 0-7 (0 is white: no ink).
uint32_t PenColour(int pen) {
  static constexpr uint32_t kPens[8] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
  return kPens[std::clamp(pen, 0, 7)];
}

// Mnemonics a plot may start with (after PCL escapes and white space).
bool IsOpeningMnemonic(char a, char b) {
  static const char* kOpening[] = {"IN", "BP", "DF", "PS", "SP", "PU", "PD", "PA", "PR", "IP", "SC", "RO", "PW",
                                   "NP", "WU", "LT", "CO", "PG", "SI", "DT", "CI", "EA", "PM", "FT", "SD"};
  for (const char* m : kOpening)
    if (m[0] == a && m[1] == b) return true;
  return false;
}

struct HPGL {
  VectorPICTURE picture;
  double x = 0, y = 0;
  bool penDown = false, absolute = true;
  int pen = 1;
  double penWidthMm = 0.35;
  char labelEnd = 3;  // ETX
  double charHeight = 0.375 * 10 * kPlotterUnitsPerMm;  // 0.375 cm
  bool polygonMode = false;
  std::vector<VectorFIGURE> polygon;  // the figures of polygon mode
  VectorFIGURE line;                  // the pen-down run being drawn
  bool full = false;
  // Scaling points, in plotter units; user units are plotter = origin + user * factor.
  double p1x = 0, p1y = 0, p2x = kDefaultP2X, p2y = kDefaultP2Y;
  std::vector<double> scale;  // the last SC's numbers; empty: no user units
  bool scaled = false;
  double originX = 0, originY = 0, factorX = 1, factorY = 1;

  double AX(double u) const { return scaled ? originX + u * factorX : u; }
  double AY(double u) const { return scaled ? originY + u * factorY : u; }
  double RX(double d) const { return scaled ? d * factorX : d; }
  double RY(double d) const { return scaled ? d * factorY : d; }
  void Rescale();

  POINT P(double px, double py) const { return {ToDriverUnits(px, 1), ToDriverUnits(py, 1)}; }
  int32_t Width() const { return ToDriverUnits(penWidthMm * kPlotterUnitsPerMm, 1); }
  void Emit(VectorFIGURE f) {
    if (f.points.empty()) return;
    if (polygonMode) {
      polygon.push_back(std::move(f));
      return;
    }
    if (!picture.Add(std::move(f))) full = true;
  }
  void EndLine() {
    if (line.points.size() >= 1) Emit(std::move(line));
    line = {};
  }
  void MoveTo(double nx, double ny) {
    if (penDown) {
      if (line.points.empty()) line = {{P(x, y)}, PenColour(pen), Width(), false, false};
      line.points.push_back(P(nx, ny));
      if (line.points.size() > kMaxVectorPoints) full = true;
    } else {
      EndLine();
    }
    x = nx, y = ny;
  }
  void Figure(std::vector<POINT> points, bool closed, bool filled) {
    EndLine();
    Emit({std::move(points), PenColour(pen), Width(), closed, filled});
  }
  void Instruction(const std::string& name, const std::vector<double>& n, const std::string& text);
};

void HPGL::Rescale() {
  // SC xmin, xmax, ymin, ymax [, type [, left, bottom]]: type 0 stretches the user box onto P1
  // P2, type 1 keeps its units square and places it at left and bottom per cent of the room
  // left over; SC x, xfactor, y, yfactor, 2 gives plotter units per user unit from P1.
  scaled = false;
  const std::vector<double>& n = scale;
  if (n.size() < 4) return;
  const int type = n.size() >= 5 ? int(n[4]) : 0;
  if (type == 2) {
    if (n[1] == 0 || n[3] == 0) return;
    factorX = n[1], factorY = n[3];
    originX = p1x - n[0] * factorX, originY = p1y - n[2] * factorY;
    scaled = true;
    return;
  }
  if (n[1] == n[0] || n[3] == n[2]) return;
  factorX = (p2x - p1x) / (n[1] - n[0]);
  factorY = (p2y - p1y) / (n[3] - n[2]);
  double spareX = 0, spareY = 0;
  if (type == 1) {
    const double f = std::min(std::fabs(factorX), std::fabs(factorY));
    spareX = (std::fabs(factorX) - f) * std::fabs(n[1] - n[0]);
    spareY = (std::fabs(factorY) - f) * std::fabs(n[3] - n[2]);
    factorX = std::copysign(f, factorX), factorY = std::copysign(f, factorY);
    const double left = n.size() >= 6 ? std::clamp(n[5], 0.0, 100.0) : 50;
    const double bottom = n.size() >= 7 ? std::clamp(n[6], 0.0, 100.0) : 50;
    spareX *= left / 100 * (p2x >= p1x ? 1 : -1);
    spareY *= bottom / 100 * (p2y >= p1y ? 1 : -1);
  }
  if (!std::isfinite(factorX) || !std::isfinite(factorY) || factorX == 0 || factorY == 0) return;
  originX = p1x + spareX - n[0] * factorX;
  originY = p1y + spareY - n[2] * factorY;
  scaled = true;
}

void HPGL::Instruction(const std::string& name, const std::vector<double>& n, const std::string& text) {
  auto arg = [&](size_t i, double fallback) { return i < n.size() ? n[i] : fallback; };
  if (name == "IN" || name == "DF") {
    EndLine();
    penDown = false, absolute = true, pen = name == "IN" ? 1 : pen, penWidthMm = 0.35, labelEnd = 3;
    if (name == "IN") x = y = 0, p1x = p1y = 0, p2x = kDefaultP2X, p2y = kDefaultP2Y;
    scale.clear();
    scaled = false;
  } else if (name == "IP") {
    // Both points, or P1 alone with P2 keeping its distance; none: the defaults.
    if (n.size() >= 2) {
      const double dx = p2x - p1x, dy = p2y - p1y;
      p1x = n[0], p1y = n[1];
      if (n.size() >= 4)
        p2x = n[2], p2y = n[3];
      else
        p2x = p1x + dx, p2y = p1y + dy;
    } else {
      p1x = p1y = 0, p2x = kDefaultP2X, p2y = kDefaultP2Y;
    }
    Rescale();
  } else if (name == "SC") {
    scale = n;
    Rescale();
  } else if (name == "PU" || name == "PD" || name == "PA" || name == "PR") {
    if (name == "PU") penDown = false, EndLine();
    if (name == "PD") penDown = true;
    if (name == "PA") absolute = true;
    if (name == "PR") absolute = false;
    for (size_t i = 0; i + 1 < n.size() && !full; i += 2)
      MoveTo(absolute ? AX(n[i]) : x + RX(n[i]), absolute ? AY(n[i + 1]) : y + RY(n[i + 1]));
    // A pen put down without a move draws a dot.
    if (name == "PD" && n.empty() && line.points.empty()) line = {{P(x, y)}, PenColour(pen), Width(), false, false};
  } else if (name == "SP") {
    EndLine();
    pen = int(arg(0, 0));
  } else if (name == "PW") {
    EndLine();
    penWidthMm = std::clamp(arg(0, 0.35), 0.0, 100.0);
  } else if (name == "CI") {
    std::vector<POINT> points;
    // The radius is in user units along x.
    VectorPICTURE::ArcPoints(x, y, std::fabs(RX(arg(0, 0))), 0, 360, 1, &points);
    Figure(std::move(points), true, false);
  } else if (name == "AA" || name == "AR") {
    if (n.size() < 3) return;
    const double cx = name == "AA" ? AX(n[0]) : x + RX(n[0]), cy = name == "AA" ? AY(n[1]) : y + RY(n[1]);
    const double r = std::hypot(x - cx, y - cy), start = std::atan2(y - cy, x - cx) * 180 / M_PI;
    std::vector<POINT> points;
    VectorPICTURE::ArcPoints(cx, cy, r, start, n[2], 1, &points);
    if (points.empty()) return;
    const double end = (start + std::clamp(n[2], -360.0, 360.0)) * M_PI / 180;
    const double nx = cx + r * std::cos(end), ny = cy + r * std::sin(end);
    if (penDown) {
      if (line.points.empty()) line = {{P(x, y)}, PenColour(pen), Width(), false, false};
      line.points.insert(line.points.end(), points.begin() + 1, points.end());
    }
    x = nx, y = ny;
  } else if (name == "EA" || name == "ER" || name == "RA" || name == "RR") {
    if (n.size() < 2) return;
    const double ox = (name == "EA" || name == "RA") ? AX(n[0]) : x + RX(n[0]);
    const double oy = (name == "EA" || name == "RA") ? AY(n[1]) : y + RY(n[1]);
    Figure({P(x, y), P(ox, y), P(ox, oy), P(x, oy)}, true, name[0] == 'R');
  } else if (name == "EW" || name == "WG") {
    if (n.size() < 3) return;
    std::vector<POINT> points{P(x, y)};
    VectorPICTURE::ArcPoints(x, y, scaled ? n[0] * std::fabs(factorX) : n[0], n[1], n[2], 1, &points);
    Figure(std::move(points), true, name == "WG");
  } else if (name == "PM") {
    const int mode = int(arg(0, 0));
    if (mode == 0) {
      EndLine();
      polygonMode = true;
      polygon.clear();
    } else if (mode == 1) {
      EndLine();  // closes a sub-polygon
    } else if (mode == 2) {
      EndLine();
      polygonMode = false;
    }
  } else if (name == "EP" || name == "FP") {
    for (const VectorFIGURE& f : polygon) {
      VectorFIGURE g = f;
      g.closed = true;
      g.filled = name == "FP";
      g.colour = PenColour(pen);
      if (!picture.Add(std::move(g))) full = true;
    }
  } else if (name == "SI") {
    if (n.size() >= 2) charHeight = std::clamp(n[1], 0.0, 1000.0) * 10 * kPlotterUnitsPerMm;
  } else if (name == "LB") {
    EndLine();
    VectorLABEL label{P(x, y), ToDriverUnits(charHeight, 1), PenColour(pen), text};
    if (!picture.AddLabel(std::move(label))) full = true;
    x += charHeight * 0.6 * double(text.size());
  }
}

// Splits the plot into instructions: two letters, then numbers up to ';' or the next letter;
// LB takes text up to its terminator, DT one character.
bool Parse(const std::string& s, HPGL* h) {
  size_t at = 0, count = 0;
  auto skipSeparators = [&] {
    while (at < s.size() && (std::isspace(uint8_t(s[at])) || s[at] == ';' || s[at] == ',')) ++at;
  };
  auto skipEscape = [&] {
    // ESC and a PCL sequence: parameter characters up to a capital letter (or '@').
    while (at < s.size() && s[at] == 27) {
      ++at;
      while (at < s.size() && !(std::isupper(uint8_t(s[at])) || s[at] == '@')) ++at;
      if (at < s.size()) ++at;
    }
  };
  skipSeparators();
  skipEscape();
  skipSeparators();
  if (at + 1 >= s.size() || !IsOpeningMnemonic(s[at], s[at + 1])) return false;
  while (at + 1 < s.size() && !h->full && count++ < kMaxInstructions) {
    skipSeparators();
    skipEscape();
    skipSeparators();
    if (at + 1 >= s.size()) break;
    if (!std::isalpha(uint8_t(s[at])) || !std::isalpha(uint8_t(s[at + 1]))) {
      ++at;
      continue;
    }
    const std::string name{char(std::toupper(uint8_t(s[at]))), char(std::toupper(uint8_t(s[at + 1])))};
    at += 2;
    std::string text;
    std::vector<double> numbers;
    if (name == "LB") {
      while (at < s.size() && s[at] != h->labelEnd) text += s[at++];
      ++at;
    } else if (name == "DT") {
      if (at < s.size() && s[at] != ';') h->labelEnd = s[at++];
    } else {
      while (at < s.size()) {
        while (at < s.size() && (s[at] == ' ' || s[at] == ',' || s[at] == '\t' || s[at] == '\r' || s[at] == '\n')) ++at;
        if (at >= s.size() || !(std::isdigit(uint8_t(s[at])) || s[at] == '-' || s[at] == '+' || s[at] == '.')) break;
        char* end = nullptr;
        const double v = std::strtod(s.c_str() + at, &end);
        if (end == s.c_str() + at) {
          ++at;
          break;
        }
        numbers.push_back(std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0);
        at = size_t(end - s.c_str());
        if (numbers.size() > kMaxVectorPoints) break;
      }
    }
    h->Instruction(name, numbers, text);
  }
  h->EndLine();
  return true;
}

int32_t HpglOpen(VectorDESC* d, int32_t, int32_t) {
  if (!d->stream) return -1;
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, d->stream)) > 0) {
    text.append(chunk, n);
    if (text.size() > kMaxFileBytes) return -1;
  }
  auto h = std::make_unique<HPGL>();
  if (!Parse(text, h.get())) return kVectorNotMyFormat;
  int32_t l, t, r, b;
  if (!h->picture.Box(&l, &t, &r, &b)) return -2;
  d->left = l, d->top = t, d->right = r, d->bottom = b;
  d->unitsPerInch = kPlotterUnitsPerInch;
  d->driverState = h.release();
  return 0;
}

void HpglDraw(VectorDESC* d) {
  if (d->driverState && d->drawing) static_cast<HPGL*>(d->driverState)->picture.Draw(*d->drawing);
}

void HpglClose(VectorDESC* d) {
  delete static_cast<HPGL*>(d->driverState);
  d->driverState = nullptr;
}

}  // namespace

VectorDESC MakeHpgl2Driver() {
  VectorDESC d;
  d.Open = HpglOpen;
  d.Draw = HpglDraw;
  d.Close = HpglClose;
  return d;
}

bool ReadHpglPicture(const std::string& text, VectorPICTURE* out) {
  HPGL h;
  if (!Parse(text, &h)) return false;
  *out = std::move(h.picture);
  return true;
}
