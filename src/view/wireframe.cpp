// The wireframe in the model area: edges, cells, the whole model in its "full" and
// "partial" forms, the paste preview, and clearing the area.
#include <algorithm>
#include <array>
#include <cstdint>

#include "view/area.h"
#include "view/view.h"

namespace relivox {

namespace {

bool InWindow(const ScreenPoint& pt) { return InDrawingWindow(pt.x, pt.y); }

// Grid cells whose vertices may be read: the whole 101 x 101 grid.
bool OnGrid(int i, int j) { return i >= 0 && i < kGridSide && j >= 0 && j < kGridSide; }

// The one loop of the wireframe pictures: cells 1 .. resolution - 2 start an edge, so
// vertices up to resolution - 1 are projected, each once, a row ahead of the cells that use
// it; drawCell(cell, i, j, row, next) draws one cell, with row[j] vertex (i, j) and next[j]
// vertex (i + 1, j), packed.
template <typename DrawCellFn>
void ForWireframeCells(const Store& s, const ViewState& v, DrawCellFn drawCell) {
  const int lastCellRow = LastRowInUse(s) - 2, lastCellColumn = LastColumnInUse(s) - 2;
  if (lastCellRow < 1 || lastCellColumn < 1) return;
  // VertexPoint's coordinates, the halves taken once.
  const double halfRows = LastRowInUse(s) / 2.0, halfColumns = LastColumnInUse(s) / 2.0;
  // The row form goes four points at a time: the columns up to a multiple of four (never past
  // the grid's last) are projected, the ones beyond the last vertex in use unused.
  const int projected = std::min((lastCellColumn + 1 + 3) / 4 * 4, kGridSide - 1);
  std::array<double, kGridSide> xs{};
  for (int j = 1; j <= projected; ++j) xs[j - 1] = j - halfColumns;
  const ColumnTerms columns = MakeColumnTerms(v, xs.data(), projected);
  std::array<int32_t, kGridSide> rows[2];
  auto project = [&](int i, std::array<int32_t, kGridSide>& out) {
    ProjectRowPacked(v, columns, i - halfRows, s.ModelGrid.data() + CellIndex(i, 1), s.ScreenOffsetX,
                     s.ScreenOffsetY, out.data() + 1);
  };
  project(1, rows[1]);
  for (int i = 1; i <= lastCellRow; ++i) {
    const int32_t* row = rows[i & 1].data();
    project(i + 1, rows[(i + 1) & 1]);
    const int32_t* next = rows[(i + 1) & 1].data();
    for (int j = 1; j <= lastCellColumn; ++j) drawCell(CellIndex(i, j), i, j, row, next);
  }
}

// An edge between two packed vertices, drawn when both are drawable (they are then inside the
// drawing window, so on the screen).
inline void DrawPackedEdge(uint8_t* frame, int32_t a, int32_t b, uint8_t colour) {
  if ((a | b) >= 0) LineBetween(frame, a, b, colour);
}

// ClampedHeightColor for each height, worked out the first time a drawing meets it.
class HeightColours {
 public:
  explicit HeightColours(const Store& s) : s_(s) { colour_.fill(-1); }
  uint8_t Of(int8_t height) {
    int8_t& c = colour_[static_cast<uint8_t>(height)];
    if (c < 0) c = static_cast<int8_t>(ClampedHeightColor(s_, height));
    return static_cast<uint8_t>(c);
  }

 private:
  const Store& s_;
  std::array<int8_t, 256> colour_;
};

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
  uint8_t* frame = p.display.pixels.data();
  const bool colorize = s.ColorizeModel == kOn;
  HeightColours heightColours(s);
  uint8_t colour = 15;
  // The lambdas take copies and read every vertex before the first store: a pixel store may
  // alias anything, and would make the compiler read them again.
  if (mode == DrawMode::Full) {
    ForWireframeCells(s, v, [&, frame, colorize](int cell, int, int j, const int32_t* row, const int32_t* next) {
      const int32_t here = row[j], down = next[j], across = row[j + 1];
      const uint8_t c = colorize ? heightColours.Of(s.ModelGrid[cell]) : s.MaskGrid[cell] == 1 ? 8 : 15;
      if ((here | down | across) >= 0) {
        // Both edges drawn: their common first end is stored once.
        uint8_t* at = frame + FrameOffset(here);
        at[0] = c;
        LineAfter(at, here, down, c);
        LineAfter(at, here, across, c);
      } else {
        DrawPackedEdge(frame, here, down, c);
        DrawPackedEdge(frame, here, across, c);
      }
      colour = c;
    });
  } else {
    ForWireframeCells(s, v, [&, frame, colorize](int cell, int, int j, const int32_t* row, const int32_t* next) {
      const int32_t here = row[j], diagonal = next[j + 1];
      if (colorize) colour = heightColours.Of(s.ModelGrid[cell]);
      DrawPackedEdge(frame, here, diagonal, colour);
    });
  }
  SetColor(p, colour);  // the last cell's, as drawing the cells one by one leaves it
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
  uint8_t* frame = p.display.pixels.data();
  HeightColours heightColours(s);
  int colour = -1;
  ForWireframeCells(s, v, [&](int cell, int i, int j, const int32_t* row, const int32_t* next) {
    colour = 15;
    if (s.MaskGrid[cell] == 1) {
      colour = 4;
      // The buffer is read through the flat index, so an offset column runs into the
      // neighbouring row; beyond the grid the buffer counts as empty.
      const long long flat = static_cast<long long>(i - a) * kGridSide + (j - b);
      if (flat >= 0 && flat < kGridCells && s.BufferGrid[flat] != 0) colour = heightColours.Of(s.BufferGrid[flat]);
    }
    DrawPackedEdge(frame, row[j], next[j + 1], static_cast<uint8_t>(colour));
  });
  if (colour >= 0) SetColor(p, colour);
  ShowPointer(p);
}

}  // namespace relivox
