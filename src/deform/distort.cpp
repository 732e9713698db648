// The region distortion drag. The grid walk, the mask test, the height range and the
// redraws are here once; what a method does to one cell is in distortions.cpp.
#include "deform/distort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "deform/distortion_walk.h"
#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

constexpr int kSecondPhaseWaitMs = 80;

// A name that is no method changes no cell, but the range still covers every cell in use.
void WidenOnly(Store& s, int lastRow, int lastColumn) {
  for (int i = 0; i <= lastRow; ++i)
    for (int j = 0; j <= lastColumn; ++j) {
      s.HeightMax = std::max(s.HeightMax, At(s.ModelGrid, i, j));
      s.HeightMin = std::min(s.HeightMin, At(s.ModelGrid, i, j));
    }
}

// Numbers the distinct values among terms[0..last] (bit for bit) into classOf, continuing
// the numbering of the values already in seen; returns one index of each value's class.
std::vector<int> NumberTerms(const std::array<double, kGridSide>& terms, int last, std::vector<uint64_t>& seen,
                             std::array<int, kGridSide>& classOf) {
  std::vector<int> firsts;
  std::vector<uint8_t> taken;
  for (int k = 0; k <= last; ++k) {
    const auto bits = std::bit_cast<uint64_t>(terms[k]);
    size_t c = 0;
    while (c < seen.size() && seen[c] != bits) ++c;
    if (c == seen.size()) seen.push_back(bits);
    if (taken.size() <= c) taken.resize(c + 1);
    if (!taken[c]) taken[c] = 1, firsts.push_back(k);
    classOf[k] = static_cast<int>(c);
  }
  return firsts;
}

// The ring term depends on the cell only through the sum of its row and column terms: the
// terms are numbered by value, rows and columns together, and each unordered pair of values
// that meets in a cell (the sum is the same either way round) computes it once, into both
// places of the table.
void TabulateRings(const DistortionStep& step, const DistortionInput& in, DistortionTerms& t) {
  std::array<int, kGridSide> rowClass{}, columnClass{};
  std::vector<uint64_t> seen;
  const std::vector<int> rows = NumberTerms(t.row, t.lastRow, seen, rowClass);
  const std::vector<int> columns = NumberTerms(t.column, t.lastColumn, seen, columnClass);
  const size_t classes = seen.size();
  t.rings.assign(classes * classes, 0);
  std::vector<uint8_t> known(t.rings.size());
  for (int i : rows) {
    for (int j : columns) {
      const size_t r = static_cast<size_t>(rowClass[i]), c = static_cast<size_t>(columnClass[j]);
      if (known[r * classes + c]) continue;
      const long long ring = step.ringTerm(t.row[i] + t.column[j], in);
      t.rings[r * classes + c] = t.rings[c * classes + r] = ring;
      known[r * classes + c] = known[c * classes + r] = 1;
    }
  }
  for (int i = 0; i <= t.lastRow; ++i) t.ringRow[i] = rowClass[i] * static_cast<int>(classes);
  t.ringColumn = columnClass;
}

// Applies step to every selected cell in use, its row and column terms computed once per
// row and once per column; widen also folds every cell in use into HeightMax, HeightMin.
void Recompute(Store& s, const DistortionStep* step, const DistortionInput& in, bool widen) {
  // The resolutions are never 0; the guard keeps the divisions by them finite regardless.
  if (in.rx < 1 || in.ry < 1) return;
  DistortionTerms t;
  t.lastRow = LastRowInUse(s);
  t.lastColumn = LastColumnInUse(s);
  if (!step) {
    if (widen) WidenOnly(s, t.lastRow, t.lastColumn);
    return;
  }
  if (step->rowTerm)
    for (int i = 0; i <= t.lastRow; ++i) t.row[i] = step->rowTerm(i, in);
  if (step->columnTerm)
    for (int j = 0; j <= t.lastColumn; ++j) t.column[j] = step->columnTerm(j, in);
  if (step->ringTerm) TabulateRings(*step, in, t);
  step->walk(s, in, t, widen);
}

bool Moved(const Store& s, const MouseState& m) { return m.MouseX != s.LastMouseX || m.MouseY != s.LastMouseY; }

void RedrawPartial(Platform& p, Store& s, const ViewState& v, const MouseState& m) {
  ClearModelArea(p);
  DrawModel(p, s, v, DrawMode::Partial);
  s.LastMouseX = m.MouseX;
  s.LastMouseY = m.MouseY;
}

// After the release the pointer's height sets the second parameter around the release
// point, until the next left click anywhere on the screen.
void SecondPhase(Platform& p, Store& s, const ViewState& v, MouseState& m, const DistortionStep& step, int parkY) {
  const int releaseX = m.MouseX, releaseY = m.MouseY;
  DrawModel(p, s, v, DrawMode::Full);
  Delay(p, kSecondPhaseWaitMs);
  SetPointerPosition(p, 0, parkY);
  do {
    PollMouse(p, m);
    if (!Moved(s, m)) continue;
    DistortionInput in = MakeDistortionInput(s, m.MouseX, m.MouseY);
    in.releaseX = releaseX;
    in.releaseY = releaseY;
    RecomputeSecondPhase(s, step, in);
    RedrawPartial(p, s, v, m);
  } while (m.MouseButtons != 1 && !p.closeRequested);
  DrawModel(p, s, v, DrawMode::Full);
}

}  // namespace

void RecomputeDistortion(Store& s, const DistortionInput& in) {
  Recompute(s, FindDistortionStep(s.DistortionMethod), in, true);
}

void RecomputeSecondPhase(Store& s, const DistortionStep& step, const DistortionInput& in) {
  Recompute(s, &step, in, false);
}

void RegionDistortionDrag(Platform& p, Store& s, const ViewState& v, MouseState& m) {
  s.CursorName = "chiusa";
  SetCursorShape(p, "chiusa");
  // "Ripple" starts where both of its waves vanish; the others at the centre, where their
  // strength is 0.
  if (s.DistortionMethod == "Ripple")
    SetPointerPosition(p, 0, 0);
  else
    SetPointerPosition(p, 320, 240);
  s.HeightMax = 0;
  s.HeightMin = 0;
  SnapshotUndo(s);
  CommitBase(s);

  do {
    PollMouse(p, m);
    if (!Moved(s, m)) continue;
    RecomputeDistortion(s, MakeDistortionInput(s, m.MouseX, m.MouseY));
    RedrawPartial(p, s, v, m);
    // The raw driver state: the drag lasts while any button, or both, are held.
  } while (p.mouse.buttons != 0 && !p.closeRequested);

  if (s.DistortionMethod == "Spheroid") SecondPhase(p, s, v, m, SpheroidDepthStep(), 480);
  if (s.DistortionMethod == "Ripple") SecondPhase(p, s, v, m, RippleAmplitudeStep(), 240);

  // A window closed before the drag (or its second phase) ended leaves the model as it was
  // before the drag.
  if (p.closeRequested) RestoreUndo(s);
  CommitBase(s);
  ShowPointer(p);
  DrawModel(p, s, v, DrawMode::Full);
  DrawPreview(p, s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
}

void RegionDistortionPass(Platform& p, Store& s, const ViewState& v, MouseState& m) {
  if (m.MouseButtons == 1) RegionDistortionDrag(p, s, v, m);
}

}  // namespace relivox
