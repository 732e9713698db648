// Whole-layer copies over the area in use; cells outside it keep what they held.
#include "model/store.h"

#include <algorithm>

namespace relivox {

Store MakeStore() {
  Store s;
  s.MaskGrid.fill(1);
  return s;
}

namespace {

template <typename CellOp>
void ForAreaInUse(const Store& s, CellOp op) {
  for (int i = 0; i <= s.ResolutionX && i < kGridSide; ++i)
    for (int j = 0; j <= s.ResolutionY && j < kGridSide; ++j) op(CellIndex(i, j));
}

// Row by row: the cells of a row in use are contiguous.
void CopyLayer(const Store& s, const HeightGrid& from, HeightGrid& to) {
  const int rows = std::min<int>(s.ResolutionX, kGridSide - 1), columns = std::min<int>(s.ResolutionY, kGridSide - 1);
  for (int i = 0; i <= rows; ++i) std::copy_n(from.begin() + CellIndex(i, 0), columns + 1, to.begin() + CellIndex(i, 0));
}

}  // namespace

void SnapshotUndo(Store& s) { CopyLayer(s, s.ModelGrid, s.UndoGrid); }
void RestoreUndo(Store& s) { CopyLayer(s, s.UndoGrid, s.ModelGrid); }
void CommitBase(Store& s) { CopyLayer(s, s.ModelGrid, s.BaseGrid); }
void CopyMaskToBase(Store& s) { CopyLayer(s, s.MaskGrid, s.BaseGrid); }
void ClearBuffer(Store& s) {
  ForAreaInUse(s, [&](int k) { s.BufferGrid[k] = 0; });
}

}  // namespace relivox
