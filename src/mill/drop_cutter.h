// The drop-cutter: how low a cutter can sit at a point without any part of it passing below the
// relief. The relief is the heightfield's vertices joined into two triangles a cell, so the
// cutter is tested against every vertex, edge and facet within its reach.
#pragma once

#include <vector>

#include "mill/cutter.h"
#include "relief/heightfield.h"

namespace relivox {

// The relief in machine coordinates: x = i * pitch, y = j * pitch (j = 0 is the picture's bottom
// edge), heights as Z below the stock's top.
struct MillSurface {
  int columns = 0, rows = 0;
  double pitch = 1.0;
  std::vector<float> z;        // row-major by j
  std::vector<float> cellTop;  // the highest corner of each cell, indexed as z (the last ones clipped)

  double Z(int i, int j) const { return z[size_t(j) * columns + i]; }
  double Width() const { return (columns - 1) * pitch; }
  double Height() const { return (rows - 1) * pitch; }
};

// The surface of a print-path heightfield with its height `white` at Z = -top.
MillSurface MakeMillSurface(const Heightfield& field, double white, double top);

// The lowest Z of the cutter's tip at (x, y); -infinity when nothing of the relief is within reach.
double DropCutter(const MillSurface& surface, const Cutter& cutter, double x, double y);

}  // namespace relivox
