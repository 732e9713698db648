// Pasting the buffer: a drag that places it, then a second phase in which the pointer's
// height sets the strength, with one of eight blends, live, until a click commits it.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"
#include "view/view.h"

namespace relivox {

// What one blend sees of a selected cell: the buffer value s it takes, the product p = s * k
// wrapped to 16 bits, the strength k, the committed height and the buffer cell read.
struct BlendInput {
  int s = 0;
  int16_t p = 0;
  int k = 0;
  int base = 0;
  int bi = 0, bj = 0;
};
using BlendFn = int8_t (*)(const BlendInput&);

// The blend of a PasteMethod, or nullptr for a name that is none.
BlendFn FindBlend(std::string_view pasteMethod);

// One phase-2 recompute: every selected cell of the area in use gets the blend of BaseGrid
// with the buffer shifted by the release point (px, py), at strength k.
void PasteRecompute(Store& s, int px, int py, int k);

// The whole paste gesture, from the left press over the model area to the committing click.
void PasteFromBuffer(Platform& p, Store& s, ViewState& v, UiState& ui);

}  // namespace relivox
