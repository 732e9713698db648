// The row and column terms of the "Spherical" and "Sinus" curves, which the picture
// conversion and the Z correction share: each depends on one index alone, so the grid loops
// take it once per row and once per column.
#pragma once

#include <cmath>

#include "model/numbers.h"

namespace relivox {

// The squared distance of a row (or column) from the middle of the area in use (real
// halves); a cell's squared distance from the centre is its row's term plus its column's.
inline double FromMiddle2(int index, int resolution) {
  const double d = index - resolution / 2.0;
  return d * d;
}

// A cosine that is 1 in the middle of the area in use and 0 on its border.
inline double DomeTerm(int index, int resolution) {
  return std::cos((180.0 * index / resolution - 90.0) / kDegreesPerRadian);
}

}  // namespace relivox
