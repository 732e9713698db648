// The print path's heightfield: a grid of heights in millimetres above the bottom of the
// solid, with the distance between neighbouring vertices. Row 0 is the picture's top edge,
// which the solid puts at its far side (largest y).
#pragma once

#include <cstddef>
#include <vector>

namespace relivox {

struct Heightfield {
  int columns = 0;             // vertices along x
  int rows = 0;                // vertices along y
  double pitch = 1.0;          // mm between neighbouring vertices
  std::vector<float> heights;  // row-major, rows * columns, in mm above the bottom

  float At(int column, int row) const { return heights[static_cast<size_t>(row) * columns + column]; }
  float& At(int column, int row) { return heights[static_cast<size_t>(row) * columns + column]; }
};

}  // namespace relivox
