#include "mill/drop_cutter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace relivox {

namespace {

struct Point3 {
  double x, y, z;
};

// The tip's height where the cutter at (px, py) touches the segment a-b first; -inf when the
// segment is out of reach.
double EdgeContact(const Cutter& c, const Point3& a, const Point3& b, double px, double py) {
  const double ex = b.x - a.x, ey = b.y - a.y, length = std::sqrt(ex * ex + ey * ey);
  const double ux = ex / length, uy = ey / length;
  const double s0 = (px - a.x) * ux + (py - a.y) * uy;
  const double across = std::abs((px - a.x) * uy - (py - a.y) * ux);
  const double r = c.Radius();
  if (across >= r) return -std::numeric_limits<double>::infinity();
  const double reach = std::sqrt(r * r - across * across);
  const double lo = std::max(0.0, s0 - reach), hi = std::min(length, s0 + reach);
  if (lo > hi) return -std::numeric_limits<double>::infinity();
  const double slope = (b.z - a.z) / length;
  const double s = std::clamp(s0 + ContactOffset(c, across, slope), lo, hi);
  const double along = s - s0;
  return a.z + slope * s - Profile(c, std::min(r, std::sqrt(across * across + along * along)));
}

// The same for the inside of the triangle a, b, c (counter-clockwise or not).
double FacetContact(const Cutter& cutter, const Point3& a, const Point3& b, const Point3& c, double px,
                    double py) {
  const double e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
  const double e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
  const double det = e1x * e2y - e2x * e1y;
  // The plane z = a.z + gx (x - a.x) + gy (y - a.y).
  const double gx = (e1z * e2y - e2z * e1y) / det, gy = (e1x * e2z - e2x * e1z) / det;
  const double g = std::sqrt(gx * gx + gy * gy);
  const double offset = ContactOffset(cutter, 0, g);
  const double qx = g > 0 ? px + offset * gx / g : px, qy = g > 0 ? py + offset * gy / g : py;
  // Barycentric coordinates of q.
  const double dx = qx - a.x, dy = qy - a.y;
  const double u = (dx * e2y - e2x * dy) / det, v = (e1x * dy - dx * e1y) / det;
  if (u < 0 || v < 0 || u + v > 1) return -std::numeric_limits<double>::infinity();
  return a.z + gx * dx + gy * dy - Profile(cutter, std::abs(offset));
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
  const Point3 a{i * p, j * p, s.Z(i, j)};
  const double dx = a.x - x, dy = a.y - y, d2 = dx * dx + dy * dy;
  if (d2 <= r * r) best = std::max(best, a.z - Profile(c, std::sqrt(d2)));
  if (right) best = std::max(best, EdgeContact(c, a, {a.x + p, a.y, s.Z(i + 1, j)}, x, y));
  if (up) best = std::max(best, EdgeContact(c, a, {a.x, a.y + p, s.Z(i, j + 1)}, x, y));
  if (right && up) {
    const Point3 b{a.x + p, a.y, s.Z(i + 1, j)}, d{a.x, a.y + p, s.Z(i, j + 1)}, e{a.x + p, a.y + p, s.Z(i + 1, j + 1)};
    best = std::max({best, EdgeContact(c, a, e, x, y), FacetContact(c, a, b, e, x, y), FacetContact(c, a, e, d, x, y)});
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
