/*
 * Converts a text effect's outline, shadow and second width from logical units to device sizes and
 * stores them in the device context. Any active transform is applied first, then the device
 * scaling. The results are computed at the time of the call, so a later change of transform does
 * not update them.
 */
#include "graphics/gdi/texteffect.h"

#include <algorithm>
#include <cmath>

#include "graphics/core/devicecontext.h"

void SetTextEffect(DeviceCONTEXT* dc, uint32_t style, int outlineWidth, int shadowX, int shadowY, int secondWidth) {
  if (!dc) return;
  dc->textEffectStyle = style;
  POINT p[2] = {{0, 0}, {shadowX, shadowY}};
  // A warp transform takes precedence over the world transform; the two are not combined here.
  const bool warped = dc->warpStack && dc->warpStack->hasTransform;
  const bool transformed = warped || dc->transformKind != kTransformNone;
  double outX = outlineWidth, outY = outlineWidth, secX = secondWidth, secY = secondWidth;
  if (transformed) {
    const WorldMATRIX& m = warped ? dc->warpStack->accumulated : dc->worldTransform;
    TransformPoints(p, m, 2);
    // The larger entry is used so that a quarter turn keeps its scale: with a = 0 and c = 2 a
    // width of 3 becomes 6.
    const double xs = std::max(std::fabs(double(m.a)), std::fabs(double(m.c)));
    const double ys = std::max(std::fabs(double(m.b)), std::fabs(double(m.d)));
    outX = double(outlineWidth) * xs;
    secX = double(secondWidth) * xs;
    outY = double(outlineWidth) * ys;
    secY = double(secondWidth) * ys;
  }
  // The origin is converted along with the shadow point, and their difference below cancels any
  // translation.
  dc->LogicalToDevice24(p, 2);
  // A width that scales to nothing still draws one pixel.
  auto scaled = [&](double size, bool xAxis, int width) {
    // Converting a double outside the int range is undefined, so the size is limited first.
    const double clamped = std::clamp(size, -2147483647.0, 2147483647.0);
    const int device = xAxis ? dc->ScaleX(int(clamped)) : dc->ScaleY(int(clamped));
    return device == 0 && width != 0 ? 1 : device;
  };
  // Slots hold x and y pairs: outline, shadow, second width. The shadow has no one-pixel minimum
  // and keeps its sign.
  dc->effectSizes[0] = scaled(outX, true, outlineWidth);
  dc->effectSizes[1] = scaled(outY, false, outlineWidth);
  dc->effectSizes[2] = p[1].x - p[0].x;
  dc->effectSizes[3] = p[1].y - p[0].y;
  dc->effectSizes[4] = scaled(secX, true, secondWidth);
  dc->effectSizes[5] = scaled(secY, false, secondWidth);
  dc->textStateFlags |= 6;
}
