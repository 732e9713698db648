// The six free brushes, the footprint walk they share, their markers and the stroke.
#include "deform/brushes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

// Limits a value to lo..hi; hi wins should a range ever be empty.
int Limit(int value, int lo, int hi) { return std::min(std::max(value, lo), hi); }

// The brushes clamp instead of wrapping: a raised cell stops at 127, a lowered one at -127.
int8_t LimitedStore(long long value) { return static_cast<int8_t>(std::clamp<long long>(value, -127, 127)); }

bool OnGrid(long long i, long long j) { return i >= 0 && i < kGridSide && j >= 0 && j < kGridSide; }

// Where footprint position (i, j) acts: the target cell c, clamped into the area in use, and
// the local offsets u, v, counted from the footprint's first row and column and limited to
// 1..RX and 1..RY. The one position of a one-cell footprint is its own centre (offsets 0),
// so that the moving brushes act on the grabbed vertex itself.
struct Position {
  int ci, cj, u, v;
};
Position Locate(const BrushFrame& f, int i, int j) {
  const int ci = Limit(i, 0, f.rx), cj = Limit(j, 0, f.ry);
  if (f.radius == 0) return {ci, cj, 0, 0};
  return {ci, cj, Limit(i - (f.pickI - f.radius), 1, f.rx), Limit(j - (f.pickJ - f.radius), 1, f.ry)};
}

// The pointer's height as a brush strength: up to 150 at the top of the screen, 0 in the
// middle, about -150 at the bottom.
double Strength(const BrushFrame& f) { return (240 - f.mouseY) * 0.625; }

BrushWrite Write(int i, int j, int value) { return {CellIndex(i, j), static_cast<int8_t>(value)}; }
BrushWrite RaiseBase(const HeightGrid& base, const Position& c, long long t) {
  return {CellIndex(c.ci, c.cj), LimitedStore(base[CellIndex(c.ci, c.cj)] + t)};
}

// Zero along the footprint's centre row and column, growing to three times the strength in
// its corners. A one-cell footprint takes the plain strength.
std::optional<BrushWrite> LinearFree(const BrushFrame& f, const BrushWave&, const HeightGrid& base, const HeightGrid&,
                                     int i, int j) {
  const Position c = Locate(f, i, j);
  const double t = f.radius == 0 ? Strength(f)
                                 : Strength(f) * std::abs(f.pickI - i) * std::abs(f.pickJ - j) *
                                       (3.0 / (f.radius * f.radius));
  return RaiseBase(base, c, Round(t));
}

// A smooth dome, largest in the middle of the footprint.
std::optional<BrushWrite> SinusFree(const BrushFrame& f, const BrushWave& wave, const HeightGrid& base, const HeightGrid&,
                                    int i, int j) {
  const Position c = Locate(f, i, j);
  return RaiseBase(base, c, Round(Strength(f) * wave.half[c.u] * wave.half[c.v]));
}

// The whole footprint raised or lowered evenly.
std::optional<BrushWrite> IncreaseFree(const BrushFrame& f, const BrushWave&, const HeightGrid& base, const HeightGrid&,
                                       int i, int j) {
  return RaiseBase(base, Locate(f, i, j), Round(Strength(f)));
}

// Pushes the footprint sideways: each cell takes the height of a source cell shifted by the
// pointer's distance from the screen centre. A source column below 1 flattens the cell; a
// source row out of range leaves it.
std::optional<BrushWrite> LiquidFree(const BrushFrame& f, const BrushWave& wave, const HeightGrid& base, const HeightGrid&,
                                     int i, int j) {
  const Position c = Locate(f, i, j);
  const int dx = 320 - f.mouseX, dy = 240 - f.mouseY;
  const long long ni = c.ci + Round(dx * (f.radius / 320.0) * wave.liquid[c.v]);
  if (ni > f.rx || ni < 1) return std::nullopt;
  const long long nj = Round(c.cj + dy * (f.radius / 240.0) * wave.liquid[c.u]);
  if (nj > f.ry || nj < 1) return Write(c.ci, c.cj, 0);
  return Write(c.ci, c.cj, base[CellIndex(static_cast<int>(ni), static_cast<int>(nj))]);
}

// The row and column of the moving square's position for offsets (u, v).
long long SquareRow(const BrushFrame& f, int u) { return Round(f.pickI + f.di + (u - f.radius)); }
long long SquareColumn(const BrushFrame& f, int v) { return Round(f.pickJ + f.dj + (v - f.radius)); }
int BumpHeight(const BrushWave& wave, const Position& c) {
  return static_cast<int>(Round(4 * wave.half[c.u] * wave.half[c.v]));
}

// Adds a bump of up to 4 to the square displaced with the pointer; nothing while the
// pointer rests where the stroke grabbed. A destination beyond the grid is skipped.
std::optional<BrushWrite> BrushPlusFree(const BrushFrame& f, const BrushWave& wave, const HeightGrid&,
                                        const HeightGrid& model, int i, int j) {
  const Position c = Locate(f, i, j);
  const long long ti = SquareRow(f, c.u);
  if (ti < 1 || ti > f.rx) return std::nullopt;
  const long long tj = SquareColumn(f, c.v);
  if (tj < 1 || tj > f.ry) return Write(c.ci, c.cj, 0);
  if (f.onGrabPoint) return std::nullopt;
  const int w = BumpHeight(wave, c);
  const long long di = Round(f.pickI + f.di + (i - f.pickI)), dj = Round(f.pickJ + f.dj + (j - f.pickJ));
  if (!OnGrid(di, dj)) return std::nullopt;
  const int d = CellIndex(static_cast<int>(di), static_cast<int>(dj));
  return BrushWrite{d, LimitedStore(model[d] + w)};
}

// Takes a bump of up to 4 off the displaced square, never below -127.
std::optional<BrushWrite> BrushMinusFree(const BrushFrame& f, const BrushWave& wave, const HeightGrid&,
                                         const HeightGrid& model, int i, int j) {
  const Position c = Locate(f, i, j);
  const long long ti = SquareRow(f, c.u), tj = SquareColumn(f, c.v);
  if (ti < 1 || ti > f.rx || tj < 1 || tj > f.ry || !OnGrid(ti, tj)) return std::nullopt;
  const int w = BumpHeight(wave, c);
  const int d = CellIndex(static_cast<int>(ti), static_cast<int>(tj));
  if (model[d] - w < -127) return BrushWrite{d, -127};
  if (f.onGrabPoint) return std::nullopt;
  return BrushWrite{d, LimitedStore(model[d] - w)};
}

// Every footprint position in order (rows outer), write(i, j) applied at each at once so
// that later positions see it, and HeightMax / HeightMin widened by the position's flat index,
// which a column off the grid carries into the neighbouring row.
template <typename Write>
void WalkFootprint(Store& s, const BrushFrame& f, Write write) {
  int8_t high = s.HeightMax, low = s.HeightMin;
  for (int i = f.pickI - f.radius; i <= f.pickI + f.radius; ++i) {
    for (int j = f.pickJ - f.radius; j <= f.pickJ + f.radius; ++j) {
      write(i, j);
      const long long flat = static_cast<long long>(kGridSide) * i + j;
      if (flat >= 0 && flat < kGridCells) {
        high = std::max(high, s.ModelGrid[flat]);
        low = std::min(low, s.ModelGrid[flat]);
      }
    }
  }
  s.HeightMax = high;
  s.HeightMin = low;
}

// One recompute with the brush Step, compiled once per brush with the brush inlined.
template <BrushStep Step>
[[gnu::flatten]] void ApplyStep(Store& s, const BrushFrame& f) {
  const BrushWave wave = MakeBrushWave(f.radius);
  WalkFootprint(s, f, [&](int i, int j) {
    if (const auto w = Step(f, wave, s.BaseGrid, s.ModelGrid, i, j)) s.ModelGrid[w->cell] = w->value;
  });
}

constexpr Brush kBrushes[] = {
    {"Linear_f", false, LinearFree, ApplyStep<LinearFree>},
    {"Sinus_f", false, SinusFree, ApplyStep<SinusFree>},
    {"Increase", false, IncreaseFree, ApplyStep<IncreaseFree>},
    {"Liquid_f", false, LiquidFree, ApplyStep<LiquidFree>},
    {"Brush+_f", true, BrushPlusFree, ApplyStep<BrushPlusFree>},
    {"Brush-_f", true, BrushMinusFree, ApplyStep<BrushMinusFree>},
};

}  // namespace

std::span<const Brush> Brushes() { return kBrushes; }

BrushWave MakeBrushWave(int radius) {
  BrushWave wave;
  for (int k = 0; k < kGridSide; ++k) {
    // A footprint of one cell has no width to spread the wave over: it takes the peak.
    wave.half[k] = radius == 0 ? 1.0 : std::sin((k * 180) / (2.0 * radius) / kDegreesPerRadian);
    wave.liquid[k] = radius == 0 ? 1.0 : std::sin((180.0 / (2 * radius)) * k / kDegreesPerRadian);
  }
  return wave;
}

const Brush* FindBrush(std::string_view method) {
  for (const Brush& b : kBrushes)
    if (b.method == method) return &b;
  return nullptr;
}

BrushFrame MakeBrushFrame(const Store& s, const ViewState& v, int mouseX, int mouseY, int anchorX, int anchorY) {
  BrushFrame f;
  f.pickI = v.PickI;
  f.pickJ = v.PickJ;
  f.radius = std::max<int>(v.BrushRadius, 0);
  f.rx = LastRowInUse(s);
  f.ry = LastColumnInUse(s);
  f.mouseX = mouseX;
  f.mouseY = mouseY;
  f.onGrabPoint = mouseX == v.PickMouseX && mouseY == v.PickMouseY;
  // The square travels RX - R rows across the screen's width and RY - R columns down its height.
  f.di = (mouseX - anchorX) * ((f.rx - f.radius) / 640.0);
  f.dj = (mouseY - anchorY) * ((f.ry - f.radius) / 480.0);
  return f;
}

void ApplyBrush(Store& s, const Brush* brush, const BrushFrame& f) {
  if (brush) brush->walk(s, f);
  else WalkFootprint(s, f, [](int, int) {});
}

namespace {

// The rows (or columns) the markers draw cells of: the footprint widened by three, shifted
// for the moving brushes, with the positions at or beyond an edge drawing the edge cell.
// The edge tests look at the unshifted position, not at the shifted one. Cells off the grid
// are not drawn, and a cell drawn twice changes no pixel, so each is kept once.
std::array<bool, kGridSide> MarkerLines(int centre, int reach, int shift, int last) {
  std::array<bool, kGridSide> drawn{};
  for (int a = centre - reach; a <= centre + reach; ++a) {
    int m = a + shift;
    if (a <= 0) m = 0;
    if (a >= last) m = last - 1;
    if (m >= 0 && m < kGridSide) drawn[m] = true;
  }
  return drawn;
}

}  // namespace

void DrawBrushMarkers(Platform& p, const Store& s, const ViewState& v, const Brush* brush, const BrushFrame& f) {
  const int reach = f.radius + 3;
  const bool moves = brush && brush->moves;
  const int shiftI = moves ? static_cast<int>(Round(f.di)) : 0, shiftJ = moves ? static_cast<int>(Round(f.dj)) : 0;
  const auto rowsDrawn = MarkerLines(f.pickI, reach, shiftI, f.rx);
  const auto columnsDrawn = MarkerLines(f.pickJ, reach, shiftJ, f.ry);

  // Each cell draws its edges to the next row and the next column, as DrawCell does; their
  // vertices are projected once instead of once per edge end, a row at a time over the
  // columns from the first to the last that an edge ends in.
  std::array<int, kGridSide> rowSlot{};
  std::vector<int> rows, drawnRows, drawnColumns;
  int firstColumn = kGridSide, lastColumn = -1;
  for (int k = 0; k < kGridSide; ++k) {
    if (rowsDrawn[k] || (k > 0 && rowsDrawn[k - 1])) {
      rowSlot[k] = static_cast<int>(rows.size());
      rows.push_back(k);
    }
    if (columnsDrawn[k] || (k > 0 && columnsDrawn[k - 1])) {
      firstColumn = std::min(firstColumn, k);
      lastColumn = k;
    }
    if (rowsDrawn[k]) drawnRows.push_back(k);
    if (columnsDrawn[k]) drawnColumns.push_back(k);
  }
  if (rows.empty() || lastColumn < 0) return;
  const int span = lastColumn - firstColumn + 1;
  // VertexPoint's coordinates, the halves taken once.
  const double halfRows = LastRowInUse(s) / 2.0, halfColumns = LastColumnInUse(s) / 2.0;
  std::array<double, kGridSide> xs{};
  for (int k = 0; k < span; ++k) xs[k] = (firstColumn + k) - halfColumns;
  // An edge is drawn only when both its ends lie inside the view's drawing window.
  std::vector<WindowPoint> vertices(rows.size() * static_cast<size_t>(span));
  for (size_t r = 0; r < rows.size(); ++r)
    ProjectRowIntoWindow(v, xs.data(), rows[r] - halfRows, s.ModelGrid.data() + CellIndex(rows[r], firstColumn), span,
                         s.ScreenOffsetX, s.ScreenOffsetY, vertices.data() + r * static_cast<size_t>(span));
  auto edge = [&](const WindowPoint& a, const WindowPoint& b) {
    if (a.drawable && b.drawable) Line(p, a.x, a.y, b.x, b.y);
  };
  // A drawn row's vertices and the next row's, each a run of the projected columns.
  auto run = [&](int i) { return vertices.data() + static_cast<size_t>(rowSlot[i]) * static_cast<size_t>(span); };
  for (const int m : drawnRows) {
    const WindowPoint* here = run(m);
    const WindowPoint* next = m + 1 < kGridSide ? run(m + 1) : nullptr;
    for (const int n : drawnColumns) {
      const int c = n - firstColumn;
      if (next) edge(here[c], next[c]);
      if (n + 1 < kGridSide) edge(here[c], here[c + 1]);
    }
  }
}

void FreeBrushStroke(Platform& p, Store& s, ViewState& v, MouseState& m) {
  const int anchorX = m.MouseX, anchorY = m.MouseY;
  HighlightPick(p, s, v, m);  // the footprint is centred on the vertex it leaves picked
  SnapshotUndo(s);
  HidePointer(p);
  CommitBase(s);
  const Brush* brush = FindBrush(s.DistortionMethod);
  while (m.MouseButtons != 0 && !p.closeRequested) {
    PollMouse(p, m);
    if (m.MouseX == s.LastMouseX && m.MouseY == s.LastMouseY) continue;
    const BrushFrame f = MakeBrushFrame(s, v, m.MouseX, m.MouseY, anchorX, anchorY);
    // Erased where the square now is: the moving brushes leave their earlier squares
    // standing as a yellow trail until the redraw at the end.
    SetColor(p, 0);
    DrawBrushMarkers(p, s, v, brush, f);
    ApplyBrush(s, brush, f);
    SetColor(p, 14);
    DrawBrushMarkers(p, s, v, brush, f);
    s.LastMouseX = m.MouseX;
    s.LastMouseY = m.MouseY;
  }
  // A window closed during the stroke leaves the model as it was before it.
  if (p.closeRequested) RestoreUndo(s);
  // No commit: BaseGrid keeps the model from before the stroke until the next tool commits.
  DrawPreview(p, s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  ShowPointer(p);
  DrawModel(p, s, v, DrawMode::Full);
}

void FreeBrushPass(Platform& p, Store& s, ViewState& v, MouseState& m) {
  s.CursorName = "tocca";
  SetCursorShape(p, "tocca");
  HighlightPick(p, s, v, m);
  if (m.MouseButtons == 1) FreeBrushStroke(p, s, v, m);
}

}  // namespace relivox
