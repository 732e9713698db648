#include "mill/drop_cutter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace relivox {

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// The tip's height where the cutter touches an edge first: the edge runs `length` mm from
// height za to zb, its line passes `across` mm from the axis, whose foot lies `s0` mm along it
// from the za end. kNone when the edge is out of reach.
double EdgeContact(const Cutter& c, double za, double zb, double length, double s0, double across) {
  const double r = c.Radius();
  if (across >= r) return kNone;
  const double reach = std::sqrt(r * r - across * across);
  const double lo = std::max(0.0, s0 - reach), hi = std::min(length, s0 + reach);
  if (lo > hi) return kNone;
  const double slope = (zb - za) / length;
  const double s = std::clamp(s0 + ContactOffset(c, across, slope), lo, hi);
  const double along = s - s0;
  return za + slope * s - Profile(c, std::min(r, std::sqrt(across * across + along * along)));
}

// The same inside a triangle of a cell whose corner (0, 0) lies at height z0, the plane rising
// gx and gy mm per mm; (dx, dy) is the axis from that corner. `lower` is the triangle under the
// diagonal (x >= y within the cell), otherwise the one over it.
double FacetContact(const Cutter& c, double z0, double gx, double gy, double dx, double dy, double pitch, bool lower) {
  const double g = std::sqrt(gx * gx + gy * gy);
  const double offset = ContactOffset(c, 0, g);
  const double qx = g > 0 ? dx + offset * gx / g : dx, qy = g > 0 ? dy + offset * gy / g : dy;
  const double fx = qx / pitch, fy = qy / pitch;
  const bool in = lower ? (fy >= 0 && fy <= fx && fx <= 1) : (fx >= 0 && fx <= fy && fy <= 1);
  if (!in) return kNone;
  return z0 + gx * qx + gy * qy - Profile(c, std::abs(offset));
}

}  // namespace

MillSurface MakeMillSurface(const Heightfield& field, double white, double top) {
  MillSurface s;
  s.columns = field.columns;
  s.rows = field.rows;
  s.pitch = field.pitch;
  s.z.resize(size_t(s.columns) * s.rows);
  for (int j = 0; j < s.rows; ++j)
    for (int i = 0; i < s.columns; ++i)
      s.z[size_t(j) * s.columns + i] = float(field.At(i, s.rows - 1 - j) - white - top);
  s.cellTop.resize(s.z.size());
  for (int j = 0; j < s.rows; ++j)
    for (int i = 0; i < s.columns; ++i) {
      const int i1 = std::min(i + 1, s.columns - 1), j1 = std::min(j + 1, s.rows - 1);
      s.cellTop[size_t(j) * s.columns + i] = float(std::max({s.Z(i, j), s.Z(i1, j), s.Z(i, j1), s.Z(i1, j1)}));
    }
  return s;
}

namespace {

// Raises `best` to the tip's height over what cell (i, j) owns: its lower left vertex, the edges
// from there to the right, up and diagonally up, and its two triangles. The last column and row
// own only what lies on them, so that every part of the relief is tested once.
void CellContact(const MillSurface& s, const Cutter& c, int i, int j, double x, double y, double& best) {
  const double p = s.pitch, r = c.Radius();
  // Nothing the cell owns can lift the tip above its highest corner less the profile at the
  // cell's nearest point.
  const double nx = std::clamp(x, i * p, (i + 1) * p) - x, ny = std::clamp(y, j * p, (j + 1) * p) - y;
  const double near2 = nx * nx + ny * ny;
  if (near2 > r * r) return;
  if (s.cellTop[size_t(j) * s.columns + i] - Profile(c, std::sqrt(near2)) <= best) return;
  const bool right = i + 1 < s.columns, up = j + 1 < s.rows;
  const double z = s.Z(i, j), dx = x - i * p, dy = y - j * p;  // the axis from the corner
  const double d2 = dx * dx + dy * dy;
  if (d2 <= r * r) best = std::max(best, z - Profile(c, std::sqrt(d2)));
  if (right) best = std::max(best, EdgeContact(c, z, s.Z(i + 1, j), p, dx, std::abs(dy)));
  if (up) best = std::max(best, EdgeContact(c, z, s.Z(i, j + 1), p, dy, std::abs(dx)));
  if (right && up) {
    constexpr double kHalfRoot2 = 0.70710678118654752;
    const double zb = s.Z(i + 1, j), zd = s.Z(i, j + 1), ze = s.Z(i + 1, j + 1);
    best = std::max({best, EdgeContact(c, z, ze, p / kHalfRoot2, (dx + dy) * kHalfRoot2, std::abs(dx - dy) * kHalfRoot2),
                     FacetContact(c, z, (zb - z) / p, (ze - zb) / p, dx, dy, p, true),
                     FacetContact(c, z, (ze - zd) / p, (zd - z) / p, dx, dy, p, false)});
  }
}

}  // namespace

double DropCutter(const MillSurface& s, const Cutter& c, double x, double y) {
  const double r = c.Radius(), p = s.pitch;
  double best = -std::numeric_limits<double>::infinity();
  const int ci = std::clamp(int(std::floor(x / p)), 0, s.columns - 1), cj = std::clamp(int(std::floor(y / p)), 0, s.rows - 1);
  // The cell under the axis first: its height prunes most of the others.
  CellContact(s, c, ci, cj, x, y, best);
  const int i0 = std::max(0, int(std::floor((x - r) / p))), i1 = std::min(s.columns - 1, int(std::floor((x + r) / p)));
  const int j0 = std::max(0, int(std::floor((y - r) / p))), j1 = std::min(s.rows - 1, int(std::floor((y + r) / p)));
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i)
      if (i != ci || j != cj) CellContact(s, c, i, j, x, y, best);
  return best;
}

}  // namespace relivox
