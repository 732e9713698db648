#include "relief/solid.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "relief/mesher.h"

namespace relivox {

namespace {

// The grid vertices a surface uses, numbered in grid order: a bit a vertex, and for each word
// of 64 the count of those used before it, a fortieth of the memory of a number a vertex.
class UsedVertices {
 public:
  explicit UsedVertices(size_t vertices) : bits_((vertices + 63) / 64, 0), before_(bits_.size() + 1, 0) {}
  void Mark(uint32_t v) { bits_[v >> 6] |= uint64_t{1} << (v & 63); }
  bool Used(size_t v) const { return (bits_[v >> 6] >> (v & 63)) & 1; }
  // Counts the marks; after it, Slot gives each used vertex its number.
  uint32_t Count() {
    for (size_t w = 0; w < bits_.size(); ++w) before_[w + 1] = before_[w] + static_cast<uint32_t>(std::popcount(bits_[w]));
    return before_.back();
  }
  uint32_t Slot(size_t v) const {
    const uint64_t below = (uint64_t{1} << (v & 63)) - 1;
    return before_[v >> 6] + static_cast<uint32_t>(std::popcount(bits_[v >> 6] & below));
  }

 private:
  std::vector<uint64_t> bits_;
  std::vector<uint32_t> before_;
};

// A corner's number is a population count; where the processor has the instruction for it
// (chosen as the program starts), the loop uses it instead of the library's routine.
#if defined(__x86_64__) && defined(__GNUC__)
#define RELIVOX_WITH_POPCNT __attribute__((target_clones("popcnt", "default")))
#else
#define RELIVOX_WITH_POPCNT
#endif

RELIVOX_WITH_POPCNT void Renumber(std::vector<std::array<uint32_t, 3>>& triangles, const UsedVertices& used) {
  for (auto& t : triangles)
    for (uint32_t& v : t) v = used.Slot(v);
}

}  // namespace

Solid BuildReliefSolid(const Heightfield& f, SurfaceMesh surface) {
  Solid solid;
  if (f.columns < 2 || f.rows < 2 || surface.triangles.empty()) return solid;
  UsedVertices used(static_cast<size_t>(f.columns) * f.rows);
  for (const auto& t : surface.triangles)
    for (uint32_t v : t) used.Mark(v);
  solid.vertices.reserve(used.Count() + 2 * static_cast<size_t>(f.columns + f.rows));
  auto place = [&](int c, int r, float z) {
    solid.vertices.push_back({static_cast<float>(f.X(c)), static_cast<float>(f.Y(r)), z});
  };
  for (int r = 0; r < f.rows; ++r) {
    const float y = static_cast<float>(f.Y(r));
    const size_t first = static_cast<size_t>(r) * f.columns;
    for (int c = 0; c < f.columns; ++c)
      if (used.Used(first + c)) solid.vertices.push_back({static_cast<float>(f.X(c)), y, f.heights[first + c]});
  }
  solid.triangles = std::move(surface.triangles);
  Renumber(solid.triangles, used);
  solid.surfaceTriangles = solid.triangles.size();

  // The border the way TriangulateRectangleBorder takes it: down column 0, along the last
  // row, up the last column, back along row 0. Seen from above (rows run towards smaller y)
  // that is counter-clockwise.
  std::vector<GridPoint> border;
  auto visit = [&](int c, int r) {
    if (used.Used(static_cast<size_t>(r) * f.columns + c)) border.push_back({c, r});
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
    const uint32_t a = used.Slot(static_cast<size_t>(border[k].row) * f.columns + border[k].column);
    const uint32_t b = used.Slot(static_cast<size_t>(border[next].row) * f.columns + border[next].column);
    // Walking the border counter-clockwise, outside is on the right.
    solid.triangles.push_back({firstBase + k, firstBase + next, b});
    solid.triangles.push_back({firstBase + k, b, a});
  }
  // Positive turns in (column, row) are clockwise from above: the base faces down as it is.
  for (const auto& t : TriangulateRectangleBorder(border))
    solid.triangles.push_back({firstBase + t[0], firstBase + t[1], firstBase + t[2]});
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
