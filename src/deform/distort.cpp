// The region distortion drag. The grid walk, the mask test, the height range and the
// redraws are here once; what a method does to one cell is in distortions.cpp.
#include "deform/distort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "view/area.h"
#include "view/preview.h"

namespace relivox {

namespace {

constexpr int kSecondPhaseWaitMs = 80;

// Numbers the distinct values among terms[0..last] (bit for bit) into classOf, continuing
// the numbering of the values already in seen.
void NumberTerms(const std::array<double, kGridSide>& terms, int last, std::vector<uint64_t>& seen,
                 std::array<int, kGridSide>& classOf) {
  for (int k = 0; k <= last; ++k) {
    const auto bits = std::bit_cast<uint64_t>(terms[k]);
    size_t c = 0;
    while (c < seen.size() && seen[c] != bits) ++c;
    if (c == seen.size()) seen.push_back(bits);
    classOf[k] = static_cast<int>(c);
  }
}

// Applies step to every selected cell in use, its row and column terms computed once per
// row and once per column; widen also folds every cell in use into HeightMax, HeightMin.
void Recompute(Store& s, const DistortionStep* step, const DistortionInput& in, bool widen) {
  // The resolutions are never 0; the guard keeps the divisions by them finite regardless.
  if (in.rx < 1 || in.ry < 1) return;
  const int lastRow = LastRowInUse(s), lastColumn = LastColumnInUse(s);
  std::array<double, kGridSide> rowTerms{}, columnTerms{};
  if (step && step->rowTerm)
    for (int i = 0; i <= lastRow; ++i) rowTerms[i] = step->rowTerm(i, in);
  if (step && step->columnTerm)
    for (int j = 0; j <= lastColumn; ++j) columnTerms[j] = step->columnTerm(j, in);

  // The ring term depends on the cell only through the sum of its row and column terms:
  // the terms are numbered by value, rows and columns together, and each unordered pair of
  // values (the sum is the same either way round) computes it once, at its first selected cell.
  std::array<int, kGridSide> rowClass{}, columnClass{};
  std::vector<long long> rings;
  std::vector<uint8_t> known;
  size_t classes = 0;
  if (step && step->ringTerm) {
    std::vector<uint64_t> seen;
    NumberTerms(rowTerms, lastRow, seen, rowClass);
    NumberTerms(columnTerms, lastColumn, seen, columnClass);
    classes = seen.size();
    rings.resize(classes * classes);
    known.resize(rings.size());
  }
  auto ring = [&](int i, int j) -> long long {
    if (rings.empty()) return 0;
    const auto [lo, hi] = std::minmax(rowClass[i], columnClass[j]);
    const size_t k = static_cast<size_t>(lo) * classes + static_cast<size_t>(hi);
    if (!known[k]) {
      rings[k] = step->ringTerm(rowTerms[i] + columnTerms[j], in);
      known[k] = 1;
    }
    return rings[k];
  };

  for (int i = 0; i <= lastRow; ++i) {
    for (int j = 0; j <= lastColumn; ++j) {
      const int cell = CellIndex(i, j);
      if (step && s.MaskGrid[cell] == 1)
        s.ModelGrid[cell] = step->cell(s, i, j, in, rowTerms[i], columnTerms[j], ring(i, j));
      if (!widen) continue;
      if (s.ModelGrid[cell] > s.HeightMax) s.HeightMax = s.ModelGrid[cell];
      if (s.ModelGrid[cell] < s.HeightMin) s.HeightMin = s.ModelGrid[cell];
    }
  }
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
