// Arcs and cylinders closed into solids: the relief face from the mesher, its smooth back
// face in strips no wider than the mesher's tiles, walls along the border, and for a
// cylinder a floor (with a hole) at its bottom.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "relief/mesher.h"
#include "shape/shape.h"

namespace relivox {

namespace {

constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();
constexpr double kPi = std::numbers::pi;

using Point = std::array<double, 3>;

Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The floor's pieces are built in place, so each is turned to face `outward` (for the
// skirt and the hole wall a direction in the horizontal plane, taken from its centre).
struct Faces {
  Solid& solid;
  uint32_t Add(const Point& p) {
    solid.vertices.push_back({float(p[0]), float(p[1]), float(p[2])});
    return uint32_t(solid.vertices.size() - 1);
  }
  Point At(uint32_t i) const { return {solid.vertices[i][0], solid.vertices[i][1], solid.vertices[i][2]}; }
  void Facing(uint32_t a, uint32_t b, uint32_t c, const Point& outward) {
    const Point n = Cross(Sub(At(b), At(a)), Sub(At(c), At(a)));
    if (Dot(n, outward) < 0) std::swap(b, c);
    solid.triangles.push_back({a, b, c});
  }
  // Radially out from the axis (or in, when `in`) at the triangle's centre.
  void Radial(uint32_t a, uint32_t b, uint32_t c, bool in) {
    const Point pa = At(a), pb = At(b), pc = At(c);
    const double s = in ? -1 : 1;
    Facing(a, b, c, {s * (pa[0] + pb[0] + pc[0]), s * (pa[1] + pb[1] + pc[1]), 0});
  }
};

// Angles about the axis of a ring whose points run counter-clockwise, unwrapped so that they
// rise from the first; one more entry closes the ring at the first plus a full turn.
std::vector<double> RingAngles(const Faces& faces, const std::vector<uint32_t>& ring) {
  std::vector<double> angles;
  for (uint32_t v : ring) {
    const Point p = faces.At(v);
    double a = std::atan2(p[1], p[0]);
    while (!angles.empty() && a < angles.back()) a += 2 * kPi;
    angles.push_back(a);
  }
  angles.push_back(angles.front() + 2 * kPi);
  return angles;
}

// Closes the flat band between two rings about the axis (the outer one star-shaped, the inner
// one convex around it), stepping along whichever ring's next point comes first in angle.
void Zip(Faces& faces, const std::vector<uint32_t>& outer, const std::vector<uint32_t>& inner, const Point& facing) {
  const std::vector<double> a = RingAngles(faces, outer), b = RingAngles(faces, inner);
  // The inner ring's angles taken into the turn that the outer ring starts in.
  std::vector<double> bb = b;
  double shift = 0;
  while (bb.front() + shift - a.front() > kPi) shift -= 2 * kPi;
  while (bb.front() + shift - a.front() < -kPi) shift += 2 * kPi;
  for (double& v : bb) v += shift;
  const size_t na = outer.size(), nb = inner.size();
  size_t i = 0, j = 0;
  while (i < na || j < nb) {
    if (j == nb || (i < na && a[i + 1] <= bb[j + 1])) {
      faces.Facing(outer[i], outer[(i + 1) % na], inner[j % nb], facing);
      ++i;
    } else {
      faces.Facing(outer[i % na], inner[j], inner[(j + 1) % nb], facing);
      ++j;
    }
  }
}

// A circle of `diameter` at height z, with as many sides as keep its edges' sag within
// maxError, starting at angle `from`.
std::vector<uint32_t> Circle(Faces& faces, double diameter, double z, double from, double maxError) {
  const double r = diameter / 2;
  const double bound = std::max(maxError, 1e-4);
  const int sides = std::clamp(int(std::ceil(kPi / std::acos(std::max(-1.0, 1 - bound / r)))), 12, 4096);
  std::vector<uint32_t> ring;
  for (int k = 0; k < sides; ++k) {
    const double a = from + 2 * kPi * (k + 0.5) / sides;
    ring.push_back(faces.Add({r * std::cos(a), r * std::sin(a), z}));
  }
  return ring;
}

// The floor under a cylinder that stands `thickness` above the bed: the outer face carried
// down to the bed, a flat bottom, a flat top inside the inner face, and the hole's wall.
void AddFloor(Solid& solid, const std::vector<uint32_t>& outer, const std::vector<uint32_t>& inner,
              const FloorSettings& floor) {
  Faces faces{solid};
  const size_t n = outer.size();
  std::vector<uint32_t> ground(n);
  for (size_t k = 0; k < n; ++k) {
    Point p = faces.At(outer[k]);
    p[2] = 0;
    ground[k] = faces.Add(p);
  }
  for (size_t k = 0; k < n; ++k) {
    const size_t next = (k + 1) % n;
    faces.Radial(outer[k], ground[k], ground[next], false);
    faces.Radial(outer[k], ground[next], outer[next], false);
  }
  const double z = faces.At(inner[0])[2];
  const Point start = faces.At(outer[0]);
  const double from = std::atan2(start[1], start[0]);
  if (floor.hole > 0) {
    const std::vector<uint32_t> top = Circle(faces, floor.hole, z, from, floor.maxError);
    const std::vector<uint32_t> bottom = Circle(faces, floor.hole, 0, from, floor.maxError);
    for (size_t k = 0; k < top.size(); ++k) {
      const size_t next = (k + 1) % top.size();
      faces.Radial(top[k], bottom[k], bottom[next], true);
      faces.Radial(top[k], bottom[next], top[next], true);
    }
    Zip(faces, inner, top, {0, 0, 1});
    Zip(faces, ground, bottom, {0, 0, -1});
    return;
  }
  const uint32_t high = faces.Add({0, 0, z}), low = faces.Add({0, 0, 0});
  for (size_t k = 0; k < n; ++k) {
    faces.Facing(high, inner[k], inner[(k + 1) % n], {0, 0, 1});
    faces.Facing(low, ground[k], ground[(k + 1) % n], {0, 0, -1});
  }
}

}  // namespace

std::array<double, 3> MapPoint(const ShapeMap& map, double u, double v, double h) {
  if (map.kind == ShapeKind::Flat) return map.upright ? Point{u, -h, v} : Point{u, v, h};
  const double rho = map.inside ? map.radius - h : map.radius + h;
  // A cylinder's seam is at the back, an arc's middle at the front (-y).
  const double turn = map.kind == ShapeKind::Cylinder ? kPi : map.width / map.radius / 2;
  const double theta = u * RadiansPerMm(map) - turn;
  const double x = rho * std::sin(theta), y = -rho * std::cos(theta), z = v + map.lift;
  if (map.kind == ShapeKind::Arc && !map.upright) return {x, z, -y};  // lying as a flat plate does
  return {x, y, z};
}

double RadiansPerMm(const ShapeMap& map) {
  return map.kind == ShapeKind::Cylinder ? 2 * kPi / map.width : 1 / map.radius;
}

int ColumnsWithinSag(const ShapeMap& map, double pitch, double outer, double sag) {
  if (map.kind == ShapeKind::Flat || !(sag > 0)) return 64;
  // A point of a flat triangle is the mean of its corners, weighted by its barycentric
  // coordinates; at angular offsets t_i from the point, the corners' radial parts fall short
  // by rho_i (1 - cos t_i) <= rho t_i^2 / 2, and the weighted mean of t_i^2 about their mean
  // is at most span^2 / 4. So a triangle whose corners span `span` radians stays within
  // rho span^2 / 8 of the surface: a span of sqrt(8 sag / rho) keeps that within sag.
  const double span = std::sqrt(8 * sag / outer);
  return std::clamp(int(std::floor(span / (RadiansPerMm(map) * pitch))), 1, 4096);
}

Solid BuildCurvedSolid(const Heightfield& f, SurfaceMesh surface, const ShapeMap& map, int cutColumns,
                       const FloorSettings& floor) {
  Solid solid;
  if (f.columns < 3 || f.rows < 2 || surface.triangles.empty()) return solid;
  const bool closed = map.kind == ShapeKind::Cylinder;
  const int columns = f.columns, rows = f.rows;
  auto cell = [&](int c, int r) { return size_t(r) * columns + size_t(closed && c == columns - 1 ? 0 : c); };
  std::vector<uint32_t> slot(size_t(columns) * rows, kUnused), back(slot.size(), kUnused);
  for (const auto& t : surface.triangles)
    for (uint32_t v : t) slot[cell(int(v % columns), int(v / columns))] = 0;

  // Vertices in (u, v, h) first, mapped once the faces are made.
  std::vector<Point> local;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      uint32_t& s = slot[size_t(r) * columns + c];
      if (s == kUnused) continue;
      s = uint32_t(local.size());
      local.push_back({c * f.pitch, (rows - 1 - r) * f.pitch, f.At(c, r)});
    }
  solid.triangles = std::move(surface.triangles);
  for (auto& t : solid.triangles)
    for (uint32_t& v : t) v = slot[cell(int(v % columns), int(v / columns))];
  solid.surfaceTriangles = solid.triangles.size();

  auto used = [&](int c, int r) { return slot[cell(c, r)] != kUnused; };
  auto backOf = [&](int c, int r) {
    uint32_t& b = back[cell(c, r)];
    if (b == kUnused) {
      b = uint32_t(local.size());
      local.push_back({c * f.pitch, (rows - 1 - r) * f.pitch, 0.0});
    }
    return b;
  };
  // Walls between a border walked counter-clockwise in (u, v) and its copy on the back face.
  auto walls = [&](const std::vector<GridPoint>& loop) {
    const size_t n = loop.size();
    for (size_t k = 0; k < n; ++k) {
      const GridPoint p = loop[k], q = loop[(k + 1) % n];
      const uint32_t a = slot[cell(p.column, p.row)], b = slot[cell(q.column, q.row)];
      const uint32_t pa = backOf(p.column, p.row), pb = backOf(q.column, q.row);
      solid.triangles.push_back({pa, pb, b});
      solid.triangles.push_back({pa, b, a});
    }
  };
  std::vector<GridPoint> bottom;  // a cylinder's bottom edge, left to right
  if (closed) {
    std::vector<GridPoint> top;
    for (int c = 0; c < columns - 1; ++c)
      if (used(c, rows - 1)) bottom.push_back({c, rows - 1});
    for (int c = columns - 1; c > 0; --c)
      if (used(c, 0)) top.push_back({c == columns - 1 ? 0 : c, 0});
    walls(top);
    if (!(floor.thickness > 0)) walls(bottom);
  } else {
    std::vector<GridPoint> loop;
    auto visit = [&](int c, int r) {
      if (used(c, r)) loop.push_back({c, r});
    };
    for (int r = 0; r < rows - 1; ++r) visit(0, r);
    for (int c = 0; c < columns - 1; ++c) visit(c, rows - 1);
    for (int r = rows - 1; r > 0; --r) visit(columns - 1, r);
    for (int c = columns - 1; c > 0; --c) visit(c, 0);
    walls(loop);
  }

  // The back face in strips between the mesher's tile corners, which the surface keeps on
  // both edges; within a strip only its border points, as the flat base takes them.
  std::vector<int> cuts;
  for (int c = 0; c < columns - 1; c += cutColumns) cuts.push_back(c);
  cuts.push_back(columns - 1);
  for (size_t s = 0; s + 1 < cuts.size(); ++s) {
    const int c0 = cuts[s], c1 = cuts[s + 1];
    std::vector<GridPoint> polygon;
    auto visit = [&](int c, int r, bool corner) {
      if (corner || used(c, r)) polygon.push_back({c, r});
    };
    const bool leftEdge = !closed && c0 == 0, rightEdge = !closed && c1 == columns - 1;
    if (leftEdge)
      for (int r = 0; r < rows - 1; ++r) visit(c0, r, r == 0);
    else
      polygon.push_back({c0, 0});
    for (int c = c0; c < c1; ++c) visit(c, rows - 1, c == c0);
    if (rightEdge)
      for (int r = rows - 1; r > 0; --r) visit(c1, r, r == rows - 1);
    else
      polygon.push_back({c1, rows - 1});
    for (int c = c1; c > c0; --c) visit(c, 0, c == c1);
    for (const auto& t : TriangulateRectangleBorder(polygon)) {
      const GridPoint a = polygon[t[0]], b = polygon[t[1]], c = polygon[t[2]];
      solid.triangles.push_back({backOf(a.column, a.row), backOf(b.column, b.row), backOf(c.column, c.row)});
    }
  }

  // Relief towards the axis turns the frame around: the faces are turned back outwards.
  if (map.inside)
    for (auto& t : solid.triangles) std::swap(t[1], t[2]);
  solid.vertices.reserve(local.size());
  for (const Point& p : local) {
    const Point q = MapPoint(map, p[0], p[1], p[2]);
    solid.vertices.push_back({float(q[0]), float(q[1]), float(q[2])});
  }
  if (closed && floor.thickness > 0) {
    std::vector<uint32_t> relief, smooth;
    for (const GridPoint& p : bottom) {
      relief.push_back(slot[cell(p.column, p.row)]);
      smooth.push_back(backOf(p.column, p.row));
    }
    if (map.inside)
      AddFloor(solid, smooth, relief, floor);
    else
      AddFloor(solid, relief, smooth, floor);
  }
  return solid;
}

void StandUpright(Solid& solid) {
  for (auto& v : solid.vertices) v = {v[0], -v[2], v[1]};
}

void RestOnBed(Solid& solid) {
  if (solid.vertices.empty()) return;
  float low = solid.vertices[0][2];
  for (const auto& v : solid.vertices) low = std::min(low, v[2]);
  for (auto& v : solid.vertices) v[2] -= low;
}

}  // namespace relivox
