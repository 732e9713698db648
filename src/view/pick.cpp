// The vertex under the pointer and the red highlight square around it.
#include "view/area.h"
#include "view/view.h"

#include <algorithm>

namespace relivox {

std::optional<GridVertex> FindVertexNear(const Store& s, const ViewState& v, int mouseX, int mouseY) {
  // Column 0 and the last row and column are not candidates; ties go to the first in scan order.
  for (int i = 0; i <= LastRowInUse(s) - 1; ++i) {
    for (int j = 1; j <= LastColumnInUse(s) - 1; ++j) {
      const auto pt = ScreenPosition(v, VertexPoint(s, i, j), s.ScreenOffsetX, s.ScreenOffsetY);
      if (pt && mouseX - 4 < pt->x && pt->x < mouseX + 4 && mouseY - 4 < pt->y && pt->y < mouseY + 4)
        return GridVertex{i, j};
    }
  }
  return std::nullopt;
}

bool PickVertex(const Store& s, ViewState& v, int mouseX, int mouseY) {
  const auto found = FindVertexNear(s, v, mouseX, mouseY);
  if (!found) return false;
  v.PickI = static_cast<int16_t>(found->i);
  v.PickJ = static_cast<int16_t>(found->j);
  return true;
}

namespace {

// Draws the cells of the square centre +- radius, each row and column clamped into the cells
// that have both edges inside the area in use. Clamping only repeats edge rows and columns
// back to back, and redrawing a row at once changes no pixel, so the clamped range is walked
// once. With a resolution below 2 there is no such cell.
template <typename SetCellColor>
void DrawSquare(Platform& p, const Store& s, const ViewState& v, int ci, int cj, int radius, SetCellColor setColor) {
  const int lastRow = LastRowInUse(s) - 2, lastColumn = LastColumnInUse(s) - 2;
  if (lastRow < 0 || lastColumn < 0 || radius < 0) return;
  const int i0 = std::clamp(ci - radius, 0, lastRow), i1 = std::clamp(ci + radius, 0, lastRow);
  const int j0 = std::clamp(cj - radius, 0, lastColumn), j1 = std::clamp(cj + radius, 0, lastColumn);
  for (int i = i0; i <= i1; ++i) {
    for (int j = j0; j <= j1; ++j) {
      setColor(i, j);
      DrawCell(p, s, v, i, j);
    }
  }
}

}  // namespace

void HighlightPick(Platform& p, const Store& s, ViewState& v, const MouseState& m) {
  v.BrushRadius = static_cast<int16_t>(Round(s.SelectionSense * s.ResolutionX / 2 / 180));
  if (!PickVertex(s, v, m.MouseX, m.MouseY)) return;
  if (m.MouseX == v.PickMouseX && m.MouseY == v.PickMouseY) return;
  HidePointer(p);
  // The old square gets back the colours the full picture gives its cells.
  DrawSquare(p, s, v, v.HighlightI, v.HighlightJ, v.HighlightRadius, [&](int i, int j) {
    const int cell = CellIndex(i, j);
    if (s.ColorizeModel == kOn)
      SetColor(p, ClampedHeightColor(s, s.ModelGrid[cell]));
    else
      SetColor(p, s.MaskGrid[cell] == 1 ? 8 : 15);
  });
  SetColor(p, 12);
  DrawSquare(p, s, v, v.PickI, v.PickJ, v.BrushRadius, [](int, int) {});
  v.HighlightI = v.PickI;
  v.HighlightJ = v.PickJ;
  v.HighlightRadius = v.BrushRadius;
  v.PickMouseX = m.MouseX;
  v.PickMouseY = m.MouseY;
  ShowPointer(p);
}

}  // namespace relivox
