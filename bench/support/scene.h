// The scene most drawing and tool benchmarks run on: a headless screen in graphics mode, a
// fresh store holding a rolling 101 x 101 model, and the start view computed. What a
// benchmark needs beyond that (a mask, a committed base) it sets up itself.
#pragma once

#include <cmath>

#include "model/store.h"
#include "platform/platform.h"
#include "view/view.h"

namespace relivox::bench {

struct Scene {
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ViewState v;
  // Heights of amplitude `amplitude` rolling along both axes.
  explicit Scene(int amplitude = 40) {
    SetDisplayMode(p, kGraphicsMode);
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j)
        At(s.ModelGrid, i, j) = StoreByte(std::lround(amplitude * std::sin(i / 9.0) * std::cos(j / 13.0)));
    SetView(v, 0.0, 45.0, s.Zoom);
    ComputeViewMatrix(v);
  }
};

// Leaves rows 20 to 60, columns 30 to 80 unselected: the drawing and the tools meet both kinds
// of cell.
inline void CutMaskHole(Store& s) {
  for (int i = 20; i <= 60; ++i)
    for (int j = 30; j <= 80; ++j) At(s.MaskGrid, i, j) = 0;
}

}  // namespace relivox::bench
