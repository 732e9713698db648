// The solid is built as one indexed mesh, so that neighbouring faces share their corners
// exactly. The walls run down from the surface's border to the base's border, which has
// the same steps; the base is a fan around its centre, so that none of its triangles has
// three corners on one side.
#include "export/solid.h"

#include <algorithm>
#include <cmath>

namespace relivox {

std::string SolidSizeProblem(const SolidSize& s) {
  if (!std::isfinite(s.size) || s.size <= 0) return "the size must be above 0 mm";
  if (!std::isfinite(s.depth) || s.depth < 0) return "the depth must be 0 mm or more";
  if (!std::isfinite(s.base) || s.base <= 0) return "the base must be above 0 mm";
  return "";
}

SolidHeightScale HeightScaleOf(const HeightGrid& grid, int cellsX, int cellsY, const SolidSize& size) {
  int lo = 127, hi = -128;
  for (int i = 0; i <= cellsX; ++i)
    for (int j = 0; j <= cellsY; ++j) {
      lo = std::min<int>(lo, At(grid, i, j));
      hi = std::max<int>(hi, At(grid, i, j));
    }
  return {lo, size.base, hi > lo ? size.depth / (hi - lo) : 0.0};
}

Solid BuildSolid(const HeightGrid& grid, int resolutionX, int resolutionY, const SolidSize& size) {
  Solid solid;
  const int resX = SolidCells(resolutionX), resY = SolidCells(resolutionY);
  const int columns = resY + 1, rows = resX + 1;
  const SolidHeightScale height = HeightScaleOf(grid, resX, resY, size);
  const double step = size.size / std::max(resX, resY);
  auto x = [&](int i) { return static_cast<float>(i * step); };
  auto y = [&](int j) { return static_cast<float>((resY - j) * step); };

  // Surface vertices first, vertex (i, j) at i * columns + j; then the base border in the
  // same order as the surface border; then the base centre.
  solid.vertices.reserve(static_cast<size_t>(rows) * columns + 2 * (resX + resY) + 1);
  for (int i = 0; i <= resX; ++i)
    for (int j = 0; j <= resY; ++j)
      solid.vertices.push_back({x(i), y(j), height(At(grid, i, j))});
  auto top = [&](int i, int j) { return static_cast<uint32_t>(i * columns + j); };

  solid.triangles.reserve(SolidFaceCount(resX, resY));
  // Seen from above, x to the right and y up: (i, j), (i + 1, j), (i + 1, j + 1) runs
  // clockwise because y falls as j grows, so each triangle is written the other way round.
  for (int i = 0; i < resX; ++i)
    for (int j = 0; j < resY; ++j) {
      solid.triangles.push_back({top(i, j), top(i + 1, j + 1), top(i + 1, j)});
      solid.triangles.push_back({top(i, j), top(i, j + 1), top(i + 1, j + 1)});
    }
  solid.surfaceTriangles = solid.triangles.size();

  // The border, walked counter-clockwise seen from above: along j = resY (y = 0) with i
  // rising, up i = resX, back along j = 0, down i = 0.
  std::vector<uint32_t> border;
  for (int i = 0; i < resX; ++i) border.push_back(top(i, resY));
  for (int j = resY; j > 0; --j) border.push_back(top(resX, j));
  for (int i = resX; i > 0; --i) border.push_back(top(i, 0));
  for (int j = 0; j < resY; ++j) border.push_back(top(0, j));
  const uint32_t firstBase = static_cast<uint32_t>(solid.vertices.size());
  for (uint32_t v : border) solid.vertices.push_back({solid.vertices[v][0], solid.vertices[v][1], 0.0f});
  const uint32_t centre = static_cast<uint32_t>(solid.vertices.size());
  solid.vertices.push_back({static_cast<float>(resX * step / 2), static_cast<float>(resY * step / 2), 0.0f});

  const uint32_t n = static_cast<uint32_t>(border.size());
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t a = border[k], b = border[(k + 1) % n];
    const uint32_t baseA = firstBase + k, baseB = firstBase + (k + 1) % n;
    // The wall faces outwards: walking the border counter-clockwise, outside is on the right.
    solid.triangles.push_back({a, baseA, baseB});
    solid.triangles.push_back({a, baseB, b});
    // The base faces down: clockwise seen from above.
    solid.triangles.push_back({centre, baseB, baseA});
  }
  return solid;
}

}  // namespace relivox
