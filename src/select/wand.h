// The wand: selection by height colour, by a square around a vertex and by a box dragged on
// the bitmap preview, the wand's passes over the model and the preview, and the sense slider.
#pragma once

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"
#include "view/view.h"

namespace relivox {

// Every cell of the area in use whose colour value lies within SelectionSense / 22.5 of the
// colour of cell (ci, cj), connected to it or not.
void SelectByColor(Store& s, int ci, int cj);
// The square of half-size Round(SelectionSense * resolution / 360) around (ci, cj).
void SelectByVertex(Store& s, int ci, int cj);
// The rubber band on the bitmap preview, anchored at the pointer of the click that started it.
void SelectByBox(Platform& p, Store& s, UiState& ui);

// One main-loop pass of the wand over the model area: highlight, and select while the left
// button is down.
void WandOverModel(Platform& p, Store& s, ViewState& v, const MouseState& m);
// A pass with the left button down over the bitmap preview while the wand is the tool.
void WandOnPreview(Platform& p, Store& s, UiState& ui);

// Sets SelectionSense from the pointer's x on the sense slider and redraws its bar.
void SenseSliderAction(Platform& p, Store& s, int x);

}  // namespace relivox
