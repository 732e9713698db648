/*
 * Checks shape options before any geometry is built. One function tells whether they ask for more
 * than a plain flat plate; the other returns the first conflict or out-of-range value as a
 * message, or an empty string when it finds none. Both read only their arguments and keep no
 * state. The order of the checks matters, as later ones compute with values that earlier ones have
 * bounded.
 */
#include "shape/shape.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace relivox {

namespace {

// An absent option passes, and both ends of the range are allowed; NaN and infinity are refused.
std::string OutOfRange(const char* name, const std::optional<double>& v, double lo, double hi) {
  if (!v || (std::isfinite(*v) && *v >= lo && *v <= hi)) return "";
  char line[160];
  std::snprintf(line, sizeof line, "%s must be a number from %g to %g mm", name, lo, hi);
  return line;
}

}  // namespace

// Options count by presence, not value: a rim of 0 or a side given as Outside already makes this
// false. `widthGiven` is not looked at, since a width alone keeps the plate plain.
bool IsPlainFlat(const ShapeSettings& s) {
  return s.kind == ShapeKind::Flat && !s.side && !s.angle && !s.diameter && !s.rim && !s.floor && !s.floorHole &&
         !s.upright && !s.height && !s.fit && !s.mirror && s.outline == OutlineShape::Rect && !s.hole;
}

std::string ShapeProblem(const ShapeSettings& s, double width, double border) {
  const bool flat = s.kind == ShapeKind::Flat, arc = s.kind == ShapeKind::Arc,
             cylinder = s.kind == ShapeKind::Cylinder;
  if (flat && s.side) return "--relief-side needs --shape arc or cylinder";
  if (flat && s.angle) return "--angle needs --shape arc";
  if (flat && s.diameter) return "--diameter needs --shape arc or cylinder";
  if (cylinder && s.angle) return "--angle is for --shape arc; a cylinder goes all the way round";
  if (cylinder && s.upright) return "--upright is for flat plates and arcs; a cylinder always stands on its end";
  if (!cylinder && s.rim) return "--rim needs --shape cylinder";
  if (!cylinder && s.floor) return "--floor needs --shape cylinder";
  if (s.floorHole && !s.floor) return "--floor-hole needs --floor";
  if (cylinder && s.outline != OutlineShape::Rect) return "--outline is for flat plates and arcs";
  if (cylinder && s.hole) return "--hole is for flat plates and arcs; a lamp shade has --floor-hole";
  if (s.hole && !(std::isfinite(*s.hole) && *s.hole >= 1 && *s.hole <= 100))
    return "--hole must be a number from 1 to 100 mm";
  // The comparison is negated so that a NaN border is refused too. The advice rounds up to whole
  // mm: a 4.5 mm hole needs 6.5, so it suggests 7.
  if (s.hole && !(border >= *s.hole + 2))
    return "--hole needs a --border at least 2 mm wider than the hole (--border " + std::to_string(int(std::ceil(*s.hole + 2))) + " or more)";
  if (arc && s.angle && s.diameter) return "give --angle or --diameter, not both";
  // An arc may combine its diameter with --fit, because there it sets the bend and not the
  // picture's width.
  if (s.fit && (s.height || s.widthGiven || (cylinder && s.diameter)))
    return "--fit sets both sides; leave out --width, --height and a cylinder's --diameter";
  if (s.height && s.widthGiven) return "give --width or --height, not both";
  if (cylinder && s.diameter && (s.height || s.widthGiven))
    return "a cylinder's --diameter sets its width; leave out --width and --height";
  if (s.angle && !(std::isfinite(*s.angle) && *s.angle >= 10 && *s.angle <= 350))
    return "--angle must be a number from 10 to 350 degrees";
  for (std::string p : {OutOfRange("--diameter", s.diameter, 5, 2000), OutOfRange("--rim", s.rim, 0, 100),
                        OutOfRange("--floor", s.floor, 0.2, 50), OutOfRange("--floor-hole", s.floorHole, 1, 2000),
                        OutOfRange("--height", s.height, 1, 2000)})
    if (!p.empty()) return p;
  if (s.fit)
    for (double side : *s.fit)
      if (!(std::isfinite(side) && side >= 1 && side <= 2000)) return "--fit takes two sides of 1 to 2000 mm, WxH";
  // The diameter is at least 5 by now, so the division holds. Arc length over radius gives
  // radians: width 100, border 5 and diameter 100 make 110 / 50 = 2.2, about 126 degrees.
  if (arc && s.diameter && !s.height && !s.fit) {
    const double degrees = (width + 2 * border) / (*s.diameter / 2) * 180 / std::numbers::pi;
    if (degrees > 350) return "the arc would turn more than 350 degrees; choose a larger --diameter or a smaller --width";
  }
  // Without a diameter the width is taken as the circumference: 314 mm gives about 99.9 across, so
  // a hole up to about 97.9 passes.
  if (cylinder && s.floorHole && !s.height && !s.fit) {
    const double diameter = s.diameter ? *s.diameter : width / std::numbers::pi;
    if (*s.floorHole > diameter - 2) return "--floor-hole must be at least 2 mm narrower than the cylinder";
  }
  return "";
}

}  // namespace relivox
