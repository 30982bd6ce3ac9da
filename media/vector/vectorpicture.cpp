/*
 * Collects figures and labels in driver units within fixed limits, measures the box around them
 * and plays them back through the host's drawing services. A reader converts file coordinates with
 * ToDriverUnits, flattens curves with ArcPoints and adds the results, while points_ keeps the
 * running total that Add checks. Once reading is done, Box gives the bounds for the driver's
 * descriptor, and Draw sends the figures first and the labels over them. Box and Draw leave the
 * picture unchanged, so either can be repeated.
 */
#include "media/vector/vectorpicture.h"

#include <algorithm>
#include <cmath>

int32_t ToDriverUnits(double v, double unitsPerValue) {
  const double u = v * unitsPerValue;
  // NaN and infinity become 0, since converting them to an integer is undefined.
  if (!std::isfinite(u)) return 0;
  return int32_t(std::clamp(std::round(u), -1e9, 1e9));
}

bool VectorPICTURE::Add(VectorFIGURE figure) {
  if (figure.points.empty()) return true;
  if (figures_.size() >= kMaxVectorFigures || points_ + figure.points.size() > kMaxVectorPoints) return false;
  points_ += figure.points.size();
  figures_.push_back(std::move(figure));
  return true;
}

bool VectorPICTURE::AddLabel(VectorLABEL label) {
  if (labels_.size() >= kMaxVectorFigures || label.text.empty()) return labels_.size() < kMaxVectorFigures;
  labels_.push_back(std::move(label));
  return true;
}

bool VectorPICTURE::Box(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const {
  bool any = false;
  int32_t l = 0, t = 0, r = 0, b = 0;
  auto take = [&](POINT p) {
    if (!any) {
      l = r = p.x, b = t = p.y;
      any = true;
      return;
    }
    l = std::min<int32_t>(l, p.x), r = std::max<int32_t>(r, p.x), b = std::min<int32_t>(b, p.y), t = std::max<int32_t>(t, p.y);
  };
  for (const VectorFIGURE& f : figures_)
    for (const POINT& p : f.points) take(p);
  for (const VectorLABEL& label : labels_) {
    take(label.at);
    // The width is an estimate of 6/10 of the height for a character, the step Draw uses: 4
    // characters of height 150 reach 360 units right.
    take({label.at.x + LONG(std::min<int64_t>(int64_t(label.height) * int64_t(label.text.size()) * 6 / 10, 1e9)),
          LONG(std::min<int64_t>(int64_t(label.at.y) + label.height, 1e9))});
  }
  if (!any) return false;
  *left = l, *top = t, *right = r, *bottom = b;
  return true;
}

void VectorPICTURE::Draw(const DrawingSERVICES& host) const {
  for (const VectorFIGURE& f : figures_) {
    if (f.filled && f.points.size() >= 3) {
      std::vector<uint8_t> types(f.points.size(), 2);
      // Path point types follow Windows: 6 starts a figure, 2 draws a line to the point.
      types[0] = 6;
      host.HostFillPath(f.points.data(), types.data(), int(f.points.size()), 0, f.colour, 0);
      continue;
    }
    // Width 0 is the thinnest line the device draws, one driver unit scaled.
    host.HostSetPen(std::max(f.width, 1), f.colour);
    host.HostMoveTo(f.points[0].x, f.points[0].y);
    if (f.points.size() == 1) {
      host.HostLineTo(f.points[0].x, f.points[0].y);
      continue;
    }
    for (size_t i = 1; i < f.points.size(); ++i) host.HostLineTo(f.points[i].x, f.points[i].y);
    if (f.closed) host.HostLineTo(f.points[0].x, f.points[0].y);
  }
  for (const VectorLABEL& label : labels_) {
    host.HostSetTextSize(label.height * 6 / 10, label.height, label.colour);
    host.HostSelectFont(0, 0);
    int32_t x = label.at.x;
    for (unsigned char c : label.text) {
      host.HostDrawChar(x, label.at.y, c);
      x += label.height * 6 / 10;
    }
  }
}

void VectorPICTURE::ArcPoints(double cx, double cy, double r, double startDegrees, double sweepDegrees,
                              double unitsPerPoint, std::vector<POINT>* out) {
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !std::isfinite(startDegrees) ||
      !std::isfinite(sweepDegrees))
    return;
  sweepDegrees = std::clamp(sweepDegrees, -360.0, 360.0);
  const double radiusUnits = std::fabs(r * unitsPerPoint);
  // The segment count grows with the root of the radius: 400 units over 360 degrees give 20 * 360
  // / 30 = 240.
  const int n = int(std::clamp(std::ceil(std::sqrt(std::max(radiusUnits, 1.0)) * std::fabs(sweepDegrees) / 30), 8.0, 720.0));
  for (int i = 0; i <= n; ++i) {
    const double a = (startDegrees + sweepDegrees * i / n) * M_PI / 180;
    out->push_back({ToDriverUnits(cx + r * std::cos(a), unitsPerPoint), ToDriverUnits(cy + r * std::sin(a), unitsPerPoint)});
  }
}
