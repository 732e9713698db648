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
  double pitch = 1.0;          // mm between neighbouring vertices of the picture
  std::vector<float> heights;  // row-major, rows * columns, in mm above the bottom
  // When not empty: the x of every column and the y of every row in mm (a picture whose sides
  // have their own pitches, a frame of its own width); otherwise c * pitch, (rows - 1 - r) * pitch.
  std::vector<double> x{}, y{};

  float At(int column, int row) const { return heights[static_cast<size_t>(row) * columns + column]; }
  float& At(int column, int row) { return heights[static_cast<size_t>(row) * columns + column]; }
  double X(int column) const { return x.empty() ? column * pitch : x[static_cast<size_t>(column)]; }
  double Y(int row) const { return y.empty() ? (rows - 1 - row) * pitch : y[static_cast<size_t>(row)]; }
};

}  // namespace relivox
