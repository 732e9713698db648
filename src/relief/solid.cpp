/*
 * Closes a surface mesh into a solid by adding walls and a flat base. BuildReliefSolid first packs
 * the used grid vertices together and renumbers the triangles, then UsedBorder lists the used
 * vertices round the edge and AppendClosure builds on that list. The order of the list decides
 * which way the walls and base face, so the two must agree on it.
 */
#include "relief/solid.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "relief/mesher.h"
#include "relief/used_vertices.h"

namespace relivox {

Solid BuildReliefSolid(const Heightfield& f, SurfaceMesh surface) {
  Solid solid;
  if (f.columns < 2 || f.rows < 2 || surface.triangles.empty()) return solid;
  UsedVertices used(static_cast<size_t>(f.columns) * f.rows);
  for (const auto& t : surface.triangles)
    for (uint32_t v : t) used.Mark(v);
  solid.vertices.reserve(used.Count() + 2 * static_cast<size_t>(f.columns + f.rows));
  // Walks the grid in index order because Slot has to give the position at which a vertex is
  // pushed here.
  for (int r = 0; r < f.rows; ++r) {
    const float y = static_cast<float>(f.Y(r));
    const size_t first = static_cast<size_t>(r) * f.columns;
    for (int c = 0; c < f.columns; ++c)
      if (used.Used(first + c)) solid.vertices.push_back({static_cast<float>(f.X(c)), y, f.heights[first + c]});
  }
  solid.triangles = std::move(surface.triangles);
  for (auto& t : solid.triangles)
    for (uint32_t& v : t) v = used.Slot(v);
  // Taken before the closure is added, so the surface's triangles are the first surfaceTriangles
  // of the list.
  solid.surfaceTriangles = solid.triangles.size();

  const std::vector<GridPoint> border =
      UsedBorder(f, [&](int c, int r) { return used.Used(static_cast<size_t>(r) * f.columns + c); });
  AppendClosure(solid, f, border, [&](size_t k) {
    return used.Slot(static_cast<size_t>(border[k].row) * f.columns + border[k].column);
  });
  return solid;
}

std::vector<GridPoint> UsedBorder(const Heightfield& f, const std::function<bool(int, int)>& used) {
  std::vector<GridPoint> border;
  auto visit = [&](int c, int r) {
    if (used(c, r)) border.push_back({c, r});
  };
  // Each leg stops one short of its corner and the next leg starts there, so no corner is listed
  // twice: a 3 x 3 grid with all vertices used gives 8 points.
  for (int r = 0; r < f.rows - 1; ++r) visit(0, r);
  for (int c = 0; c < f.columns - 1; ++c) visit(c, f.rows - 1);
  for (int r = f.rows - 1; r > 0; --r) visit(f.columns - 1, r);
  for (int c = f.columns - 1; c > 0; --c) visit(c, 0);
  return border;
}

void AppendClosure(Solid& solid, const Heightfield& f, const std::vector<GridPoint>& border,
                   const std::function<uint32_t(size_t)>& top) {
  solid.triangles.reserve(solid.triangles.size() + 3 * border.size());
  // The base copy of border[k] is vertex firstBase + k, which the walls and the base below both
  // count on.
  const uint32_t firstBase = static_cast<uint32_t>(solid.vertices.size());
  for (const GridPoint& p : border)
    solid.vertices.push_back({static_cast<float>(f.X(p.column)), static_cast<float>(f.Y(p.row)), 0.0f});
  const uint32_t n = static_cast<uint32_t>(border.size());
  for (uint32_t k = 0; k < n; ++k) {
    // The remainder joins the last border vertex to the first and so closes the ring of walls.
    const uint32_t next = (k + 1) % n;
    const uint32_t a = top(k), b = top(next);
    // Walking the border counter-clockwise, outside is on the right.
    solid.triangles.push_back({firstBase + k, firstBase + next, b});
    solid.triangles.push_back({firstBase + k, b, a});
  }
  // Positive turns in (column, row) are clockwise from above: the base faces down as it is.
  for (const auto& t : TriangulateRectangleBorder(border))
    solid.triangles.push_back({firstBase + t[0], firstBase + t[1], firstBase + t[2]});
}

std::array<double, 3> SolidExtent(const Solid& solid) {
  if (solid.vertices.empty()) return {0, 0, 0};
  std::array<float, 3> lo = solid.vertices[0], hi = solid.vertices[0];
  for (const auto& v : solid.vertices)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
  return {double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]};
}

}  // namespace relivox
