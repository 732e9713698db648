// A closed solid of the relief for printing: the surface over the area in use with two
// triangles per cell, four side walls and a flat base, every face turned outwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/store.h"

namespace relivox {

struct SolidSize {
  double size = 100.0;  // the longer side, in mm
  double depth = 5.0;   // from the lowest to the highest point of the relief, in mm
  double base = 2.0;    // from the base to the lowest point of the relief, in mm
};

struct Solid {
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;  // counter-clockwise seen from outside
  size_t surfaceTriangles = 0;                     // the first ones are the relief's surface
};

// Why a size cannot make a proper solid (empty when it can): every length must be finite,
// size and base above 0 and depth at least 0.
std::string SolidSizeProblem(const SolidSize& size);

// The cells a solid covers along an axis of that resolution: those that DXF writes (the
// last row and column of the grid hold no picture), but at least the one cell there is.
constexpr int SolidCells(int resolution) { return resolution > 1 ? resolution - 1 : 1; }

// The height in mm that a solid gives each cell of rows 0..cellsX and columns 0..cellsY: the
// lowest cell at `base`, the range spanning `depth` (a flat relief stays at `base`).
struct SolidHeightScale {
  int lo = 0;
  double base = 0, perHeight = 0;
  float operator()(int height) const { return static_cast<float>(base + (height - lo) * perHeight); }
};
SolidHeightScale HeightScaleOf(const HeightGrid& grid, int cellsX, int cellsY, const SolidSize& size);

// The solid of rows 0..SolidCells(resX) and columns 0..SolidCells(resY) of the grid. Row i
// runs along x, column j against y (so that the picture's top edge is at the far side), and
// the heights are scaled so that the relief spans `depth` (a flat relief stays at `base`).
// resX, resY: 1..100; `size` must be sound (SolidSizeProblem).
Solid BuildSolid(const HeightGrid& grid, int resX, int resY, const SolidSize& size);

// The faces a solid of that resolution has: 2 per cell, 4 per edge step for the walls and
// the base fan.
constexpr size_t SolidFaceCount(int resX, int resY) {
  const size_t x = static_cast<size_t>(SolidCells(resX)), y = static_cast<size_t>(SolidCells(resY));
  return 2 * x * y + 6 * (x + y);
}

}  // namespace relivox
