// The top surface of a relief as triangles over heightfield vertices. A surface covers the
// whole rectangle of the grid and keeps every vertex on its border that a neighbouring
// border triangle uses, so that walls can close it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace relivox {

struct SurfaceMesh {
  // Each corner is a heightfield vertex, by its index row * columns + column.
  // Counter-clockwise seen from above (x to the right, y up, row 0 at the largest y).
  std::vector<std::array<uint32_t, 3>> triangles;
};

struct Heightfield;

// Two triangles per cell, every cell split along the same diagonal (from its corner at the
// lower column and row to the opposite one).
SurfaceMesh FullGridSurface(const Heightfield& field);

}  // namespace relivox
