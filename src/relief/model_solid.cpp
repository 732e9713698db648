#include "relief/model_solid.h"

#include <algorithm>

#include "relief/mesher.h"
#include "relief/solid.h"

namespace relivox {

Solid BuildAdaptiveSolid(const HeightGrid& grid, int resolutionX, int resolutionY, const SolidSize& size,
                         double maxError) {
  // Grid row i runs along x and column j against y, as in BuildSolid: heightfield column i,
  // row j, with the heights scaled the same way.
  const int resX = SolidCells(resolutionX), resY = SolidCells(resolutionY);
  const SolidHeightScale height = HeightScaleOf(grid, resX, resY, size);
  Heightfield field;
  field.columns = resX + 1;
  field.rows = resY + 1;
  field.pitch = size.size / std::max(resX, resY);
  field.heights.resize(static_cast<size_t>(field.columns) * field.rows);
  for (int i = 0; i <= resX; ++i)
    for (int j = 0; j <= resY; ++j) field.At(i, j) = height(At(grid, i, j));
  // The whole grid (at most 100 cells a side) is one tile: it is meshed on one thread, and
  // seams across it would cost time and points.
  MesherSettings settings;
  settings.tileCells = std::max(resX, resY);
  return BuildReliefSolid(field, AdaptiveSurface(field, maxError, nullptr, settings));
}

}  // namespace relivox
