// Flat source addressing: tools that move the relief sideways read BaseGrid at a computed
// (row, column) through the flat index 101 * row + column, so a column outside 0..100
// continues into the neighbouring row. An index outside the layer wraps around it (modulo
// 10201), so patterns that reach past an edge continue periodically instead of smearing
// the edge cells.
#pragma once

#include "model/store.h"

namespace relivox {

constexpr int WrapFlatIndex(long long s) {
  if (s >= 0 && s < kGridCells) return static_cast<int>(s);  // nearly always: no division
  long long r = s % kGridCells;
  return static_cast<int>(r < 0 ? r + kGridCells : r);
}

inline int BaseAt(const Store& s, long long row, long long column) {
  return s.BaseGrid[WrapFlatIndex(kGridSide * row + column)];
}

}  // namespace relivox
