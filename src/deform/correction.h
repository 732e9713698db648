// The Z correction: while the button is held, every selected height goes through the
// correction curve at a strength set by the pointer's height; after the release the pointer
// bends the selection into a bowl or a dome until the next click. The curve and the strength
// stay set afterwards, and the picture conversion reads them.
#pragma once

#include <span>
#include <string_view>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/mouse.h"
#include "ui/ui_state.h"
#include "view/view.h"

namespace relivox {

// A part of a curve that depends on the row alone (index i, resolution rx) or on the column
// alone (j, ry): computed once per row and once per column of a recompute.
using CorrectionTerm = double (*)(int index, int resolution);
// The height a curve stores for a selected cell of height b at strength c, before it wraps
// into a byte, from the terms of its row and its column.
using CorrectionCurve = long long (*)(int b, double c, double row, double column);

// One recompute of the first phase at strength c with the curve compiled in (correction.cpp).
using CorrectionWalk = void (*)(Store& s, double c);

struct Correction {
  std::string_view method;  // CorrectionMethod, also the row of the menu
  CorrectionCurve height;
  CorrectionTerm term = nullptr;  // the row and the column term; nullptr: both are 0
  CorrectionWalk walk = nullptr;  // the walk with `height` and `term` inlined
};

// The height of cell (i, j) of an area in use of rows 0..rx and columns 0..ry, with the terms
// computed on the spot.
long long CorrectionHeight(const Correction& curve, int b, double c, int i, int j, int rx, int ry);

// The four curves in menu order: "Linear", "Spherical", "Quadratic", "Sinus".
std::span<const Correction> Corrections();
const Correction* FindCorrection(std::string_view method);  // nullptr for any other name

// The strength of a pointer height: 5 at the top of the screen, 0 in the middle.
double CorrectionStrengthAt(int mouseY);

// The bend of the second phase: b plus a paraboloid around the centre of the area in use,
// rising towards the corners with the pointer above the screen's middle, sinking below it.
long long BendHeight(int b, int mouseY, int i, int j, int rx, int ry);

// One recompute of the first phase for the pointer at height mouseY: CorrectionStrength
// from it, the curve over the selected cells, HeightMax / HeightMin widened by every cell.
void ApplyCorrection(Store& s, int mouseY);
// One recompute of the bend over the selected cells.
void ApplyBend(Store& s, int mouseY);

// Both phases of one correction; the caller has polled the press over the model area.
void ZCorrectionDrag(Platform& p, Store& s, ViewState& v, MouseState& m);

// The correction method menu opened from its panel field, then the field shows the choice.
void CorrectionMethodMenu(Platform& p, Store& s, UiState& ui);

}  // namespace relivox
