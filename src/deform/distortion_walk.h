// The grid walk of a distortion recompute, compiled once for each method's cell step so that
// the step is inlined into the loop: the mask test, the write and the widening of the height
// range are the same for every method; the terms come in worked out by the recompute.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "deform/distortions.h"
#include "model/store.h"

namespace relivox {

// What the walk reads besides the layers: the cells in use, the row and column terms, and
// the ring terms of every row and column pair as a table, rings[ringRow[i] + ringColumn[j]]
// (empty: the ring term is 0).
struct DistortionTerms {
  int lastRow = 0, lastColumn = 0;
  std::array<double, kGridSide> row{}, column{};
  std::array<int, kGridSide> ringRow{}, ringColumn{};
  std::vector<long long> rings;
};

// Every selected cell in use gets Cell's value; widen also folds every cell in use into
// HeightMax and HeightMin.
template <DistortionCell Cell>
[[gnu::flatten]] void WalkDistortion(Store& s, const DistortionInput& in, const DistortionTerms& t, bool widen) {
  const bool ringed = !t.rings.empty();
  int8_t high = s.HeightMax, low = s.HeightMin;
  for (int i = 0; i <= t.lastRow; ++i) {
    const double row = t.row[i];
    const long long* rings = ringed ? t.rings.data() + t.ringRow[i] : nullptr;
    int8_t* model = s.ModelGrid.data() + CellIndex(i, 0);
    const int8_t* mask = s.MaskGrid.data() + CellIndex(i, 0);
    for (int j = 0; j <= t.lastColumn; ++j) {
      if (mask[j] == 1) model[j] = Cell(s, i, j, in, row, t.column[j], ringed ? rings[t.ringColumn[j]] : 0);
      high = std::max(high, model[j]);
      low = std::min(low, model[j]);
    }
  }
  if (!widen) return;
  s.HeightMax = high;
  s.HeightMin = low;
}

}  // namespace relivox
