// The Z correction: its four curves, the bend, the two-phase drag and the method menu.
#include "deform/correction.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/curve_terms.h"
#include "ui/method_list.h"
#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

// Squared distance of cell (i, j) from the middle of the area in use (real halves).
double CentreDistance2(int i, int j, int rx, int ry) { return FromMiddle2(i, rx) + FromMiddle2(j, ry); }

// The height scaled by (240 - y) / 240: unchanged at the top of the screen, flat in the
// middle, mirrored at the bottom.
long long LinearCurve(int b, double c, double, double) { return Round(b * c * 0.2); }

// The scaled height over a dish 37.5 deep at the corners of a 100 x 100 grid; the terms are
// the two halves of the squared distance from the middle (CentreDistance2).
long long SphericalCurve(int b, double c, double row, double column) {
  return Round(b * c * 0.2 - static_cast<double>(Round(0.0075 * (row + column))));
}

// Half a sine wave over heights 0..127 (180 / 127 degrees per height step): the lowest and
// the highest heights flatten, the middle ones keep most of their scaled value.
// The sine of every height, from a table that the same call builds once.
double HalfWaveOfHeight(int b) {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int h = -128; h <= 127; ++h) {
      const int b = RunTimeValue(h);  // the library's sine, not the compiler's
      t[h + 128] = std::sin(b * 1.4173228346456692 / kDegreesPerRadian);
    }
    return t;
  }();
  return b >= -128 && b <= 127 ? table[b + 128] : std::sin(b * 1.4173228346456692 / kDegreesPerRadian);
}
long long QuadraticCurve(int b, double c, double, double) {
  return Round(b * c * 0.2 * HalfWaveOfHeight(b) * 127 * c / 256);
}

// The scaled height shaped by a cosine dome, twice as high in the middle, 0 on the border.
long long SinusCurve(int b, double c, double row, double column) { return Round(b * c * 0.2 * 2 * row * column); }

// Every selected cell in use takes corrected(b, i, j) of its height b, and HeightMax /
// HeightMin are widened by every cell in use.
template <typename Corrected>
void WalkSelected(Store& s, Corrected corrected) {
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  int8_t high = s.HeightMax, low = s.HeightMin;
  for (int i = 0; i <= rx; ++i) {
    const int8_t* mask = s.MaskGrid.data() + CellIndex(i, 0);
    const int8_t* base = s.BaseGrid.data() + CellIndex(i, 0);
    int8_t* model = s.ModelGrid.data() + CellIndex(i, 0);
    for (int j = 0; j <= ry; ++j) {
      if (mask[j] == 1) model[j] = corrected(base[j], i, j);
      high = std::max(high, model[j]);
      low = std::min(low, model[j]);
    }
  }
  s.HeightMax = high;
  s.HeightMin = low;
}

// The curve Height at strength c, its terms computed once per row and once per column.
// Compiled once per curve, with the curve inlined.
template <CorrectionCurve Height, CorrectionTerm Term>
[[gnu::flatten]] void CorrectCells(Store& s, double c) {
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  std::array<double, kGridSide> rowTerms{}, columnTerms{};
  for (int i = 0; i <= rx; ++i) rowTerms[i] = Term(i, rx);
  for (int j = 0; j <= ry; ++j) columnTerms[j] = Term(j, ry);
  WalkSelected(s, [&](int b, int i, int j) { return StoreByte(Height(b, c, rowTerms[i], columnTerms[j])); });
}

// A curve without terms gives a height from the height alone: its 256 results are worked
// out first, and each cell looks its own up.
template <CorrectionCurve Height>
[[gnu::flatten]] void CorrectHeights(Store& s, double c) {
  std::array<int8_t, 256> corrected{};
  for (int b = -128; b <= 127; ++b) corrected[b + 128] = StoreByte(Height(b, c, 0.0, 0.0));
  WalkSelected(s, [&](int b, int, int) { return corrected[b + 128]; });
}

constexpr Correction kCorrections[] = {
    {"Linear", LinearCurve, nullptr, CorrectHeights<LinearCurve>},
    {"Spherical", SphericalCurve, FromMiddle2, CorrectCells<SphericalCurve, FromMiddle2>},
    {"Quadratic", QuadraticCurve, nullptr, CorrectHeights<QuadraticCurve>},
    {"Sinus", SinusCurve, DomeTerm, CorrectCells<SinusCurve, DomeTerm>},
};

// The menu lists the curves by their names.
constexpr auto kMenuRows = [] {
  std::array<MethodRow, std::size(kCorrections)> rows{};
  for (size_t k = 0; k < rows.size(); ++k) rows[k] = MethodRow{kCorrections[k].method, true, false};
  return rows;
}();
constexpr int kMenuOriginX = -120, kMenuOriginY = -235;  // the card lies at (55, 14)

// The method field on the panel: a white box and the name in it.
constexpr int kFieldLeft = 6, kFieldTop = 13, kFieldRight = 96, kFieldBottom = 22, kFieldTextX = 7, kFieldTextY = 14;

template <typename Recompute>
void RecomputeWhenMoved(Platform& p, Store& s, const ViewState& v, const MouseState& m, Recompute recompute) {
  if (m.MouseX == s.LastMouseX && m.MouseY == s.LastMouseY) return;
  recompute();
  ClearModelArea(p);
  DrawModel(p, s, v, DrawMode::Partial);
  s.LastMouseX = m.MouseX;
  s.LastMouseY = m.MouseY;
}

}  // namespace

std::span<const Correction> Corrections() { return kCorrections; }

const Correction* FindCorrection(std::string_view method) {
  for (const Correction& c : kCorrections)
    if (c.method == method) return &c;
  return nullptr;
}

long long CorrectionHeight(const Correction& curve, int b, double c, int i, int j, int rx, int ry) {
  const double row = curve.term ? curve.term(i, rx) : 0.0, column = curve.term ? curve.term(j, ry) : 0.0;
  return curve.height(b, c, row, column);
}

double CorrectionStrengthAt(int mouseY) { return (240 - mouseY) / 48.0; }

long long BendHeight(int b, int mouseY, int i, int j, int rx, int ry) {
  // 1 / 12000 per unit of squared distance and pointer pixel: the corners of a 100 x 100
  // grid rise by 100 with the pointer at the top.
  return Round(b + (240 - mouseY) * 0.000083333333333333 * CentreDistance2(i, j, rx, ry));
}

void ApplyCorrection(Store& s, int mouseY) {
  s.CorrectionStrength = CorrectionStrengthAt(mouseY);
  const double c = s.CorrectionStrength;  // the curves use the strength as it is held
  if (const Correction* curve = FindCorrection(s.CorrectionMethod)) {
    curve->walk(s, c);
    return;
  }
  // Another name corrects nothing, but the range still covers every cell in use.
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  for (int i = 0; i <= rx; ++i) {
    for (int j = 0; j <= ry; ++j) {
      s.HeightMax = std::max(s.HeightMax, At(s.ModelGrid, i, j));
      s.HeightMin = std::min(s.HeightMin, At(s.ModelGrid, i, j));
    }
  }
}

void ApplyBend(Store& s, int mouseY) {
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  for (int i = 0; i <= rx; ++i) {
    for (int j = 0; j <= ry; ++j) {
      const int cell = CellIndex(i, j);
      if (s.MaskGrid[cell] == 1) s.ModelGrid[cell] = StoreByte(BendHeight(s.BaseGrid[cell], mouseY, i, j, rx, ry));
    }
  }
}

void ZCorrectionDrag(Platform& p, Store& s, ViewState& v, MouseState& m) {
  s.CursorName = "chiusa";
  SetCursorShape(p, "chiusa");
  SetPointerPosition(p, 320, 240);
  s.HeightMax = 0;
  s.HeightMin = 0;
  CommitBase(s);
  SnapshotUndo(s);
  // The correction and its bend are one operation: a window closed during either leaves the
  // model as it was before the correction. Undo holds the corrected model by then.
  const HeightGrid before = s.ModelGrid;

  while (m.MouseButtons != 0 && !p.closeRequested) {
    PollMouse(p, m);
    RecomputeWhenMoved(p, s, v, m, [&] { ApplyCorrection(s, m.MouseY); });
  }

  // Both layers now hold the corrected model: the bend works on it, and undo comes back to it.
  DrawModel(p, s, v, DrawMode::Full);
  SetPointerPosition(p, 320, 240);
  CommitBase(s);
  SnapshotUndo(s);

  // The bend lasts until the next left click, which is not waited out.
  do {
    PollMouse(p, m);
    RecomputeWhenMoved(p, s, v, m, [&] { ApplyBend(s, m.MouseY); });
  } while (m.MouseButtons != 1 && !p.closeRequested);

  if (p.closeRequested) s.ModelGrid = before;
  DrawModel(p, s, v, DrawMode::Full);
  DrawPreview(p, s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
}

void CorrectionMethodMenu(Platform& p, Store& s, UiState& ui) {
  s.CursorName = "punta";
  const auto chosen = RunMethodList(p, ui, MethodListAt(kMenuOriginX, kMenuOriginY, kMenuRows),
                                    [&](int k) { s.CorrectionMethod = std::string(kCorrections[k].method); });
  if (!chosen) return;
  HidePointer(p);
  SetFillColor(p, 15);
  Bar(p, kFieldLeft, kFieldTop, kFieldRight, kFieldBottom);
  SetColor(p, 0);
  OutTextXY(p, kFieldTextX, kFieldTextY, s.CorrectionMethod);
  ShowPointer(p);
}

}  // namespace relivox
