// The three ways the wand selects, and where it is used: over the model area and over the
// bitmap preview. Each selection clears the old one first in "Normal" mode and then applies
// the mode rule once to every cell it covers.
#include "select/wand.h"

#include <algorithm>
#include <array>

#include "select/mask.h"
#include "ui/mouse.h"
#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

// The sense slider's bar and the pointer range over it.
constexpr int kSenseBarLeft = 6, kSenseBarTop = 100, kSenseBarRight = 95, kSenseBarBottom = 108;
constexpr int kSenseSliderMinX = 7, kSenseSliderMaxX = 94;

}  // namespace

void SelectByColor(Store& s, int ci, int cj) {
  if (ci < 0 || ci >= kGridSide || cj < 0 || cj >= kGridSide) return;
  PrepareSelection(s);
  // Heights are bytes, so their colour values are worked out once per call, not per cell.
  std::array<int, 256> colorOf{};
  for (int z = -128; z <= 127; ++z) colorOf[static_cast<uint8_t>(z)] = HeightColor(s, z);
  auto color = [&](int8_t z) { return colorOf[static_cast<uint8_t>(z)]; };

  const int c0 = color(At(s.ModelGrid, ci, cj));
  const double t = s.SelectionSense * 0.0444444444444444;
  const ModeRule rule = ModeRuleOf(s.SelectionMode);
  const int lastRow = LastRowInUse(s), lastColumn = LastColumnInUse(s);
  for (int i = 0; i <= lastRow; ++i) {
    for (int j = 0; j <= lastColumn; ++j) {
      const int c = color(At(s.ModelGrid, i, j));
      if (c - t < c0 && c + t > c0) ApplyModeRule(rule, At(s.MaskGrid, i, j));
    }
  }
}

void SelectByVertex(Store& s, int ci, int cj) {
  PrepareSelection(s);
  const long long rX = Round(s.SelectionSense * s.ResolutionX / 2 / 180);
  const long long rY = Round(s.SelectionSense * s.ResolutionY / 2 / 180);
  // Rows and columns both run from centre - rX to centre + rY. The square is not clipped to
  // the area in use, only to the grid: cells beyond row or column 100 are skipped.
  const int i0 = static_cast<int>(std::max<long long>(ci - rX, 0));
  const int i1 = static_cast<int>(std::min<long long>(ci + rY, kGridSide - 1));
  const int j0 = static_cast<int>(std::max<long long>(cj - rX, 0));
  const int j1 = static_cast<int>(std::min<long long>(cj + rY, kGridSide - 1));
  const ModeRule rule = ModeRuleOf(s.SelectionMode);
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j) ApplyModeRule(rule, At(s.MaskGrid, i, j));
}

void SelectByBox(Platform& p, Store& s, UiState& ui) {
  // Nothing reads the mask during the drag, so it is prepared only after it: a window closed
  // in the middle of the drag leaves the old selection as it was.
  const std::optional<PreviewBand> band = DragBitmapPreviewBand(p, s, ui);
  if (!band) return;
  PrepareSelection(s);
  if (band->x1 == band->x2 || band->y1 == band->y2) return;
  for (int x = band->x1; x <= band->x2; ++x)
    for (int y = band->y1; y <= band->y2; ++y) ApplyModeToCell(s, x - kBitmapPreviewX, y - kBitmapPreviewY);
}

void WandOverModel(Platform& p, Store& s, ViewState& v, const MouseState& m) {
  SetCursorShape(p, "wand");
  HighlightPick(p, s, v, m);
  if (m.MouseButtons != 1 || s.SelectionType == "Box") return;
  // The vertex of the last successful pick, kept while no vertex is near the pointer.
  if (s.SelectionType == "Color") SelectByColor(s, v.PickI, v.PickJ);
  else if (s.SelectionType == "Vertex") SelectByVertex(s, v.PickI, v.PickJ);
  else return;
  DrawPreview(p, s, kMaskPreviewX, kMaskPreviewY, "mask");
}

void WandOnPreview(Platform& p, Store& s, UiState& ui) {
  const int ci = ui.mouse.MouseX - kBitmapPreviewX, cj = ui.mouse.MouseY - kBitmapPreviewY;
  if (s.SelectionType == "Color") SelectByColor(s, ci, cj);
  else if (s.SelectionType == "Vertex") SelectByVertex(s, ci, cj);
  else if (s.SelectionType == "Box") SelectByBox(p, s, ui);
  else return;
  DrawPreview(p, s, kMaskPreviewX, kMaskPreviewY, "mask");
}

void SenseSliderAction(Platform& p, Store& s, int x) {
  x = std::clamp(x, kSenseSliderMinX, kSenseSliderMaxX);
  HidePointer(p);
  SetFillColor(p, 12);
  Bar(p, kSenseBarLeft, kSenseBarTop, x, kSenseBarBottom);
  SetFillColor(p, 15);
  Bar(p, x, kSenseBarTop, kSenseBarRight, kSenseBarBottom);
  s.SelectionSense = (x - 6) * 1.5384615384615385;  // (x - 6) * 20 / 13
  ShowPointer(p);
}

}  // namespace relivox
