// The camera: the three view parameters, the matrix built from them, and the projection of
// a model point to the screen. All of it is pure arithmetic on the ViewState.
#include <cmath>

#include "view/area.h"
#include "view/view.h"

namespace relivox {

void SetView(ViewState& v, double azimuth, double elevation, double distance) {
  v.ViewAzimuth = azimuth;
  v.ViewElevation = elevation;
  v.ViewDistance = distance;
  v.ViewScale = 0.22;
  v.ViewAngle = 1.0;
}

void ComputeViewMatrix(ViewState& v) {
  const double a = v.ViewAzimuth, b = v.ViewElevation, d = v.ViewScale;
  const double k = std::cos(v.ViewAngle / 2) / std::sin(v.ViewAngle / 2);
  v.ViewMatrix = {
      d * std::cos(a) * std::cos(b),           // d1: depth row
      d * std::sin(a) * std::cos(b),           // d2
      d * std::sin(b),                         // d3
      -k * d * std::sin(a),                    // h1: screen-x row, no z term
      k * d * std::cos(a),                     // h2
      -k * d * std::cos(a) * std::sin(b),      // w1: screen-y row
      -k * d * std::sin(a) * std::sin(b),      // w2
      k * d * std::cos(b),                     // w3
  };
}

std::optional<std::array<double, 2>> ProjectPoint(const ViewState& v, const ModelPoint& pt) {
  const auto& m = v.ViewMatrix;
  const double depth = v.ViewDistance - (pt.x * m[0] + pt.y * m[1] + pt.z * m[2]);
  // At or behind the eye there is no picture of the point; NaN fails this test too.
  if (!(depth > 0.0)) return std::nullopt;
  const double f = 1.0 / depth;
  return std::array<double, 2>{(pt.x * m[3] + pt.y * m[4]) * f, (pt.x * m[5] + pt.y * m[6] + pt.z * m[7]) * f};
}

namespace {

// True when the value rounds to a 16-bit signed integer (false for NaN and infinities).
bool RoundsToInt16(double value) { return value > -32768.5 && value < 32767.5; }

}  // namespace

std::optional<ScreenPoint> ScreenPosition(const ViewState& v, const ModelPoint& point, int ox, int oy) {
  const auto uv = ProjectPoint(v, point);
  if (!uv) return std::nullopt;
  const double sx = ((*uv)[0] + 1.5) * 200;
  const double sy = ((*uv)[1] - 1.0) * (-200);
  if (!RoundsToInt16(sx) || !RoundsToInt16(sy)) return std::nullopt;
  return ScreenPoint{static_cast<int>(Round(sx)) + ox, static_cast<int>(Round(sy)) + oy};
}

ModelPoint VertexPoint(const Store& s, int i, int j) {
  return {j - LastColumnInUse(s) / 2.0, i - LastRowInUse(s) / 2.0, static_cast<double>(At(s.ModelGrid, i, j))};
}

int HeightColor(const Store& s, int z) {
  return static_cast<int>(Round(std::sin(z / kDegreesPerRadian) * 15 * s.ColorSets));
}

int ClampedHeightColor(const Store& s, int z) {
  const int c = HeightColor(s, z);
  if (c < 0) return 0;
  if (c > 14) return 15;
  return c;
}

}  // namespace relivox
