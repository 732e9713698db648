#include "relief/solid.h"

#include <algorithm>
#include <limits>

namespace relivox {

Solid BuildReliefSolid(const Heightfield& field, const SurfaceMesh& surface) {
  Solid solid;
  const int w = field.columns, h = field.rows;
  if (w < 2 || h < 2 || surface.triangles.empty()) return solid;
  constexpr uint32_t kUnused = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> index(size_t(w) * h, kUnused);
  for (const auto& t : surface.triangles)
    for (uint32_t v : t) index[v] = 0;
  auto vertexAt = [&](int c, int r) -> std::array<float, 3> {
    return {float(c * field.pitch), float((h - 1 - r) * field.pitch), field.At(c, r)};
  };
  size_t used = 0;
  for (uint32_t v : index) used += v == 0;
  solid.vertices.reserve(used + 2 * size_t(w + h) + 1);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      uint32_t& k = index[size_t(r) * w + c];
      if (k == kUnused) continue;
      k = uint32_t(solid.vertices.size());
      solid.vertices.push_back(vertexAt(c, r));
    }

  // The border, walked counter-clockwise seen from above: along the bottom row (y = 0) to
  // the right, up the last column, back along row 0, down column 0; vertices the surface
  // does not use are passed by.
  std::vector<uint32_t> border;
  auto visit = [&](int c, int r) {
    const uint32_t k = index[size_t(r) * w + c];
    if (k != kUnused) border.push_back(k);
  };
  for (int c = 0; c < w - 1; ++c) visit(c, h - 1);
  for (int r = h - 1; r > 0; --r) visit(w - 1, r);
  for (int c = w - 1; c > 0; --c) visit(c, 0);
  for (int r = 0; r < h - 1; ++r) visit(0, r);

  const size_t walls = 2 * border.size(), base = border.size();
  solid.triangles.reserve(surface.triangles.size() + walls + base);
  for (const auto& t : surface.triangles) solid.triangles.push_back({index[t[0]], index[t[1]], index[t[2]]});
  solid.surfaceTriangles = solid.triangles.size();
  index = {};

  const uint32_t firstBase = uint32_t(solid.vertices.size());
  for (uint32_t v : border) solid.vertices.push_back({solid.vertices[v][0], solid.vertices[v][1], 0.0f});
  const uint32_t centre = uint32_t(solid.vertices.size());
  solid.vertices.push_back({float((w - 1) * field.pitch / 2), float((h - 1) * field.pitch / 2), 0.0f});
  const uint32_t n = uint32_t(border.size());
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t a = border[k], b = border[(k + 1) % n];
    const uint32_t baseA = firstBase + k, baseB = firstBase + (k + 1) % n;
    // Walking the border counter-clockwise, outside is on the right.
    solid.triangles.push_back({a, baseA, baseB});
    solid.triangles.push_back({a, baseB, b});
    solid.triangles.push_back({centre, baseB, baseA});  // faces down
  }
  return solid;
}

std::array<double, 3> SolidExtent(const Solid& solid) {
  if (solid.vertices.empty()) return {0, 0, 0};
  std::array<float, 3> lo = solid.vertices[0], hi = solid.vertices[0];
  for (const auto& v : solid.vertices)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
  return {double(hi[0]) - lo[0], double(hi[1]) - lo[1], double(hi[2]) - lo[2]};
}

}  // namespace relivox
