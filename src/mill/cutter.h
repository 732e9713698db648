// The milling cutters as small value types: a ball nose, a flat end mill and a V-bit, each
// described by its profile, the height of its cutting surface above its tip at a distance from
// its axis, and by where along a sloping line or plane it first touches.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace relivox {

enum class CutterShape { Ball, Flat, Vee };

struct Cutter {
  CutterShape shape = CutterShape::Ball;
  double diameter = 3.0;  // mm
  double angle = 90.0;    // degrees, the V-bit's included angle

  double Radius() const { return diameter / 2; }
  double rise = 1.0;       // the V-bit's rise per mm out from its axis, cot(angle / 2)

  double Rise() const { return rise; }
};

Cutter MakeCutter(CutterShape shape, double diameter, double angle = 90);

// "ball:D", "flat:D" or "vee:D:ANGLE" (mm, degrees); nothing for anything else or a size out of
// range (diameter 0.01..100 mm, angle 1..179 degrees).
std::optional<Cutter> ParseCutter(const std::string& text);
std::string CutterName(const Cutter& cutter);  // as ParseCutter reads it

// The height of the cutting surface above the tip at distance d (0..radius) from the axis.
inline double Profile(const Cutter& c, double d) {
  const double r = c.Radius();
  switch (c.shape) {
    case CutterShape::Ball: return r - std::sqrt(std::max(0.0, r * r - d * d));
    case CutterShape::Flat: return 0;
    case CutterShape::Vee: return d * c.Rise();
  }
  return 0;
}

// The one contact function. Along a line that rises `slope` mm per mm and passes `across` mm
// from the axis (within the radius), the offset along the line from the axis's foot at which
// the cutter touches it first: where height minus profile is largest within the cutter's
// reach. For a plane, across is 0 and slope its steepest rise.
inline double ContactOffset(const Cutter& c, double across, double slope) {
  // Height minus profile along the line is concave; its top is where the slope of the line
  // meets the slope of the profile's section, or the rim when the profile is never as steep.
  const double r = c.Radius();
  const double reach = std::sqrt(std::max(0.0, r * r - across * across));
  switch (c.shape) {
    case CutterShape::Ball: return reach * slope / std::sqrt(1 + slope * slope);
    case CutterShape::Flat: return slope > 0 ? reach : slope < 0 ? -reach : 0;
    case CutterShape::Vee: {
      const double ratio = slope / c.rise;
      if (std::abs(ratio) >= 1) return slope > 0 ? reach : -reach;
      return std::clamp(across * ratio / std::sqrt(1 - ratio * ratio), -reach, reach);
    }
  }
  return 0;
}

}  // namespace relivox
