#include "relief/closure.h"

#include <limits>
#include <utility>

#include "relief/mesher.h"

namespace relivox {

Solid CloseSurface(const Heightfield& f, SurfaceMesh surface) {
  Solid solid;
  if (f.columns < 2 || f.rows < 2 || surface.triangles.empty()) return solid;
  constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> slot(static_cast<size_t>(f.columns) * f.rows, kUnused);
  for (const auto& t : surface.triangles)
    for (uint32_t v : t) slot[v] = 0;
  auto place = [&](int c, int r, float z) {
    solid.vertices.push_back({static_cast<float>(c * f.pitch), static_cast<float>((f.rows - 1 - r) * f.pitch), z});
  };
  for (int r = 0; r < f.rows; ++r)
    for (int c = 0; c < f.columns; ++c) {
      uint32_t& s = slot[static_cast<size_t>(r) * f.columns + c];
      if (s == kUnused) continue;
      s = static_cast<uint32_t>(solid.vertices.size());
      place(c, r, f.At(c, r));
    }
  solid.triangles = std::move(surface.triangles);
  for (auto& t : solid.triangles)
    for (uint32_t& v : t) v = slot[v];
  solid.surfaceTriangles = solid.triangles.size();

  // The border the way TriangulateRectangleBorder takes it: down column 0, along the last
  // row, up the last column, back along row 0. Seen from above (rows run towards smaller y)
  // that is counter-clockwise.
  std::vector<GridPoint> border;
  auto visit = [&](int c, int r) {
    if (slot[static_cast<size_t>(r) * f.columns + c] != kUnused) border.push_back({c, r});
  };
  for (int r = 0; r < f.rows - 1; ++r) visit(0, r);
  for (int c = 0; c < f.columns - 1; ++c) visit(c, f.rows - 1);
  for (int r = f.rows - 1; r > 0; --r) visit(f.columns - 1, r);
  for (int c = f.columns - 1; c > 0; --c) visit(c, 0);

  solid.triangles.reserve(solid.triangles.size() + 3 * border.size());
  const uint32_t firstBase = static_cast<uint32_t>(solid.vertices.size());
  for (const GridPoint& p : border) place(p.column, p.row, 0.0f);
  const uint32_t n = static_cast<uint32_t>(border.size());
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t next = (k + 1) % n;
    const uint32_t a = slot[static_cast<size_t>(border[k].row) * f.columns + border[k].column];
    const uint32_t b = slot[static_cast<size_t>(border[next].row) * f.columns + border[next].column];
    // Walking the border counter-clockwise, outside is on the right.
    solid.triangles.push_back({firstBase + k, firstBase + next, b});
    solid.triangles.push_back({firstBase + k, b, a});
  }
  // Positive turns in (column, row) are clockwise from above: the base faces down as it is.
  for (const auto& t : TriangulateRectangleBorder(border))
    solid.triangles.push_back({firstBase + t[0], firstBase + t[1], firstBase + t[2]});
  return solid;
}

}  // namespace relivox
