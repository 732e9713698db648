// The mode rule and the mask operations. Every loop runs over the area in use, bounded by
// the grid, and every test of a mask cell compares with 1.
#include "select/mask.h"

#include "ui/mouse.h"
#include "ui/widgets.h"
#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

bool OnGrid(int i, int j) { return i >= 0 && i < kGridSide && j >= 0 && j < kGridSide; }

template <typename CellOp>
void ForAreaInUse(const Store& s, CellOp op) {
  const int lastRow = LastRowInUse(s), lastColumn = LastColumnInUse(s);
  for (int i = 0; i <= lastRow; ++i)
    for (int j = 0; j <= lastColumn; ++j) op(i, j);
}

bool Selected(const HeightGrid& grid, int i, int j) { return At(grid, i, j) == 1; }

// Reduce reads neighbours above row 0 and left of column 0: those count as selected, so the
// grid's edge alone never peels a cell, as at the last row and column, which are not visited.
bool SelectedOrOffGrid(const HeightGrid& grid, int i, int j) { return !OnGrid(i, j) || Selected(grid, i, j); }

}  // namespace

ModeRule ModeRuleOf(const std::string& mode) {
  if (mode == "Normal" || mode == "ADD") return ModeRule::Set;
  if (mode == "SUB") return ModeRule::Clear;
  if (mode == "XOR") return ModeRule::Flip;
  return ModeRule::None;
}

void ApplyModeToCell(Store& s, int i, int j) {
  if (OnGrid(i, j)) ApplyModeRule(ModeRuleOf(s.SelectionMode), At(s.MaskGrid, i, j));
}

void PrepareSelection(Store& s) {
  if (s.SelectionMode == "Normal") ClearMask(s);
}

void InvertMask(Store& s) {
  ForAreaInUse(s, [&](int i, int j) { At(s.MaskGrid, i, j) = Selected(s.MaskGrid, i, j) ? 0 : 1; });
}

void ExpandMask(Store& s) {
  CopyMaskToBase(s);
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  // The outermost ring of the area in use is never added; the conditions keep every
  // neighbour inside it.
  ForAreaInUse(s, [&](int i, int j) {
    if (!Selected(s.BaseGrid, i, j)) return;
    const bool up = i - 1 > 0, left = j - 1 > 0, down = i + 1 < rx, right = j + 1 < ry;
    if (up) At(s.MaskGrid, i - 1, j) = 1;
    if (left) At(s.MaskGrid, i, j - 1) = 1;
    if (up && left) At(s.MaskGrid, i - 1, j - 1) = 1;
    if (down) At(s.MaskGrid, i + 1, j) = 1;
    if (right) At(s.MaskGrid, i, j + 1) = 1;
    if (down && right) At(s.MaskGrid, i + 1, j + 1) = 1;
  });
}

void ReduceMask(Store& s) {
  CopyMaskToBase(s);
  const HeightGrid& copy = s.BaseGrid;
  // The last row and column are not visited and keep their state.
  for (int i = 0; i < LastRowInUse(s); ++i) {
    for (int j = 0; j < LastColumnInUse(s); ++j) {
      if (!Selected(copy, i, j)) continue;
      const bool inner = Selected(copy, i + 1, j) && Selected(copy, i, j + 1) && Selected(copy, i + 1, j + 1) &&
                         SelectedOrOffGrid(copy, i - 1, j) && SelectedOrOffGrid(copy, i, j - 1) &&
                         SelectedOrOffGrid(copy, i - 1, j - 1);
      if (!inner) At(s.MaskGrid, i, j) = 0;
    }
  }
}

void SelectAll(Store& s) {
  s.SelectionMode = "Normal";
  ForAreaInUse(s, [&](int i, int j) { At(s.MaskGrid, i, j) = 1; });
}

void ClearMask(Store& s) {
  ForAreaInUse(s, [&](int i, int j) { At(s.MaskGrid, i, j) = 0; });
  s.SelectionMode = "Normal";
}

void RotateMask(Store& s) {
  s.SelectionMode = "Normal";
  CopyMaskToBase(s);
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  // Cell (i, j) takes copy (j, rx - i) as it is, whatever value a model file stored there.
  // With unequal resolutions some of those lie outside the copied area; they come out
  // unselected.
  ForAreaInUse(s, [&](int i, int j) {
    const int row = j, column = rx - i;
    const bool copied = row <= rx && column <= ry;
    At(s.MaskGrid, i, j) = copied ? At(s.BaseGrid, row, column) : 0;
  });
}

void ResetSelected(Store& s) {
  SnapshotUndo(s);
  ForAreaInUse(s, [&](int i, int j) {
    if (Selected(s.MaskGrid, i, j)) At(s.ModelGrid, i, j) = 0;
  });
}

void InvertSelected(Store& s) {
  SnapshotUndo(s);
  ForAreaInUse(s, [&](int i, int j) {
    if (!Selected(s.MaskGrid, i, j)) return;
    const int z = At(s.ModelGrid, i, j);
    At(s.ModelGrid, i, j) = StoreByte(z - 2 * z);
  });
}

namespace {

struct MaskButtonRow {
  MaskButton button;
  int lampY;
  void (*op)(Store&);
  bool changesHeights;  // else it changes the mask
};

constexpr int kMaskLampX = 5;
constexpr MaskButtonRow kMaskButtons[] = {
    {MaskButton::InvertMask, 142, InvertMask, false},
    {MaskButton::ExpandMask, 152, ExpandMask, false},
    {MaskButton::ReduceMask, 162, ReduceMask, false},
    {MaskButton::ResetSelected, 172, ResetSelected, true},
    {MaskButton::InvertSelected, 182, InvertSelected, true},
};

}  // namespace

void MaskButtonAction(Platform& p, Store& s, const ViewState& v, MaskButton button) {
  for (const MaskButtonRow& row : kMaskButtons) {
    if (row.button != button) continue;
    ButtonLamp(p, kMaskLampX, row.lampY, "open");
    row.op(s);
    if (row.changesHeights) {
      DrawPreview(p, s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
      ClearModelArea(p);
      DrawModel(p, s, v, DrawMode::Full);
    } else {
      DrawPreview(p, s, kMaskPreviewX, kMaskPreviewY, "mask");
    }
    return;
  }
}

}  // namespace relivox
