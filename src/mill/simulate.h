// The cut as the moves leave it: the stock's height at every vertex of the relief after the
// cutter has swept along each feed move, for the picture of the result and for the area that the
// cutter could not reach.
#pragma once

#include <vector>

#include "mill/cutter.h"
#include "mill/drop_cutter.h"
#include "mill/toolpath.h"

namespace relivox {

// Z at each vertex (indexed as surface.z) after the moves, from stock at `stockTop`. The cutter is
// placed at least every quarter of the pitch along each move.
std::vector<float> SimulateCut(const MillSurface& surface, const Cutter& cutter, const std::vector<MillMove>& moves,
                               double stockTop, int threads);

// The scallop a ball or V-bit leaves between raster lines `stepover` apart on a flat floor.
double NominalScallop(const Cutter& cutter, double stepover);

// mm^2 of the relief where the cut stays more than `above` over it.
double AreaLeft(const MillSurface& surface, const std::vector<float>& cut, double above);

}  // namespace relivox
