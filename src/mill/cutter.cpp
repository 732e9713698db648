/*
 * Turns cutter descriptions such as "vee:6:60" into Cutter values and back to text, checking each
 * number's range before the V-bit's slope is worked out from its angle.
 */
#include "mill/cutter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace relivox {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::optional<double> Number(const std::string& text, double lo, double hi) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Text left after the number fails, so "3mm" is refused; NaN needs its own test because it
  // compares false with both bounds.
  if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

Cutter MakeCutter(CutterShape shape, double diameter, double angle) {
  // Dividing by 360 halves the angle while converting to radians: 90 degrees gives tan(45°) and a
  // rise of about 1.
  return {shape, diameter, angle, 1.0 / std::tan(angle * kPi / 360.0)};
}

std::optional<Cutter> ParseCutter(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string kind = text.substr(0, colon), rest = text.substr(colon + 1);
  if (kind == "ball" || kind == "flat") {
    // A second field, as in "ball:3:60", is refused here because parsing stops at its colon.
    auto d = Number(rest, 0.01, 100);
    if (!d) return std::nullopt;
    return MakeCutter(kind == "ball" ? CutterShape::Ball : CutterShape::Flat, *d);
  }
  if (kind != "vee") return std::nullopt;
  const size_t second = rest.find(':');
  if (second == std::string::npos) return std::nullopt;
  auto d = Number(rest.substr(0, second), 0.01, 100);
  auto a = Number(rest.substr(second + 1), 1, 179);
  if (!d || !a) return std::nullopt;
  return MakeCutter(CutterShape::Vee, *d, *a);
}

std::string CutterName(const Cutter& c) {
  char text[64];
  switch (c.shape) {
    case CutterShape::Ball: std::snprintf(text, sizeof text, "ball:%g", c.diameter); break;
    case CutterShape::Flat: std::snprintf(text, sizeof text, "flat:%g", c.diameter); break;
    // Only this shape writes its angle, matching the two fields ParseCutter requires.
    case CutterShape::Vee: std::snprintf(text, sizeof text, "vee:%g:%g", c.diameter, c.angle); break;
  }
  return text;
}

}  // namespace relivox
