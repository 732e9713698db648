// The wireframe in the model area: edges, cells, the whole model in its "full" and
// "partial" forms, the paste preview, and clearing the area.
#include "view/area.h"
#include "view/view.h"

namespace relivox {

namespace {

bool InWindow(const ScreenPoint& pt) { return InDrawingWindow(pt.x, pt.y); }

// Grid cells whose vertices may be read: the whole 101 x 101 grid.
bool OnGrid(int i, int j) { return i >= 0 && i < kGridSide && j >= 0 && j < kGridSide; }

// The screen position of each vertex a drawing needs, projected once instead of once per
// edge end; an edge is drawn when both its ends are drawable.
using ProjectedVertex = WindowPoint;
using ProjectedGrid = std::array<ProjectedVertex, kGridCells>;

void ProjectVertices(const Store& s, const ViewState& v, int lastRow, int lastColumn, ProjectedGrid& out) {
  // VertexPoint's coordinates, the halves taken once.
  const double halfRows = LastRowInUse(s) / 2.0, halfColumns = LastColumnInUse(s) / 2.0;
  const int ox = s.ScreenOffsetX, oy = s.ScreenOffsetY;
  for (int i = 1; i <= lastRow; ++i) {
    const double y = i - halfRows;
    const int8_t* heights = s.ModelGrid.data() + CellIndex(i, 0);
    ProjectedVertex* row = out.data() + CellIndex(i, 0);
    for (int j = 1; j <= lastColumn; ++j)
      row[j] = ProjectIntoWindow(v, {j - halfColumns, y, static_cast<double>(heights[j])}, ox, oy);
  }
}

void DrawProjectedEdge(Platform& p, const ProjectedVertex& a, const ProjectedVertex& b) {
  if (a.drawable && b.drawable) Line(p, a.x, a.y, b.x, b.y);
}

// The one loop of the wireframe pictures: cells 1 .. resolution - 2 start an edge, so
// vertices up to resolution - 1 are projected; drawCell(cell, i, j, grid) draws one cell.
template <typename DrawCellFn>
void ForWireframeCells(const Store& s, const ViewState& v, DrawCellFn drawCell) {
  const int lastCellRow = LastRowInUse(s) - 2, lastCellColumn = LastColumnInUse(s) - 2;
  if (lastCellRow < 1 || lastCellColumn < 1) return;
  ProjectedGrid grid;
  ProjectVertices(s, v, lastCellRow + 1, lastCellColumn + 1, grid);
  for (int i = 1; i <= lastCellRow; ++i)
    for (int j = 1; j <= lastCellColumn; ++j) drawCell(CellIndex(i, j), i, j, grid);
}

}  // namespace

void DrawEdge(Platform& p, const ViewState& v, const ModelPoint& a, const ModelPoint& b, int ox, int oy) {
  const auto pa = ScreenPosition(v, a, ox, oy);
  if (!pa || !InWindow(*pa)) return;
  const auto pb = ScreenPosition(v, b, ox, oy);
  if (!pb || !InWindow(*pb)) return;
  Line(p, pa->x, pa->y, pb->x, pb->y);
}

void DrawCell(Platform& p, const Store& s, const ViewState& v, int i, int j) {
  if (!OnGrid(i, j)) return;
  const ModelPoint here = VertexPoint(s, i, j);
  if (OnGrid(i + 1, j)) DrawEdge(p, v, here, VertexPoint(s, i + 1, j), s.ScreenOffsetX, s.ScreenOffsetY);
  if (OnGrid(i, j + 1)) DrawEdge(p, v, here, VertexPoint(s, i, j + 1), s.ScreenOffsetX, s.ScreenOffsetY);
}

void DrawModel(Platform& p, const Store& s, const ViewState& v, DrawMode mode) {
  SetColor(p, 15);
  HidePointer(p);
  const bool colorize = s.ColorizeModel == kOn;
  ForWireframeCells(s, v, [&](int cell, int i, int j, const ProjectedGrid& grid) {
    if (colorize) SetColor(p, ClampedHeightColor(s, s.ModelGrid[cell]));
    if (mode == DrawMode::Full) {
      if (!colorize) SetColor(p, s.MaskGrid[cell] == 1 ? 8 : 15);
      DrawProjectedEdge(p, grid[cell], grid[CellIndex(i + 1, j)]);
      DrawProjectedEdge(p, grid[cell], grid[CellIndex(i, j + 1)]);
    } else {
      DrawProjectedEdge(p, grid[cell], grid[CellIndex(i + 1, j + 1)]);
    }
  });
  ShowPointer(p);
}

void ClearModelArea(Platform& p) {
  HidePointer(p);
  const int fill = p.display.fillColor;
  SetFillColor(p, 0);
  Bar(p, kModelAreaLeft, kModelAreaTop, kModelAreaRight, kModelAreaBottom);
  SetFillColor(p, fill);
  ShowPointer(p);
}

void DrawPastePreview(Platform& p, const Store& s, const ViewState& v, int a, int b) {
  HidePointer(p);
  ForWireframeCells(s, v, [&](int cell, int i, int j, const ProjectedGrid& grid) {
    int color = 15;
    if (s.MaskGrid[cell] == 1) {
      color = 4;
      // The buffer is read through the flat index, so an offset column runs into the
      // neighbouring row; beyond the grid the buffer counts as empty.
      const long long flat = static_cast<long long>(i - a) * kGridSide + (j - b);
      if (flat >= 0 && flat < kGridCells && s.BufferGrid[flat] != 0) color = ClampedHeightColor(s, s.BufferGrid[flat]);
    }
    SetColor(p, color);
    DrawProjectedEdge(p, grid[cell], grid[CellIndex(i + 1, j + 1)]);
  });
  ShowPointer(p);
}

}  // namespace relivox
