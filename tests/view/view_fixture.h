// Shared set-up for the view tests: a platform in the 16-colour mode, a store and a view at
// their start values, pixel helpers and the comparison with a kept reference picture.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/store.h"
#include "platform/platform.h"
#include "support/scripted_backend.h"
#include "view/view.h"

namespace relivox::test {

struct ViewFixture {
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ViewState v;
  ViewFixture() {
    SetDisplayMode(p, kGraphicsMode);
    SetView(v, 0.0, 45.0, s.Zoom);
    ComputeViewMatrix(v);
  }
  int Pixel(int x, int y) const { return GetPixel(p, x, y); }
  // Pixels of the given colour (-1: any non-zero colour) in the inclusive rectangle.
  int Count(int x1, int y1, int x2, int y2, int color = -1) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) {
        const int c = Pixel(x, y);
        n += color < 0 ? c != 0 : c == color;
      }
    return n;
  }
  int CountOutsideWindow() const {
    return Count(0, 0, 639, 479) - Count(105, 1, 529, 454);
  }
  ScreenPoint Vertex(int i, int j) const {
    return *ScreenPosition(v, VertexPoint(s, i, j), s.ScreenOffsetX, s.ScreenOffsetY);
  }
};

// The model area (104, 0)-(530, 454) as an indexed picture with the usual 16-colour palette.
IndexedImage ModelAreaPicture(const Platform& p);
// Compares the model area with tests/data/view/<name>.png. On a difference (or a missing
// reference) the picture is written to <name>.actual.png in the working directory for a look.
::testing::AssertionResult MatchesReference(const Platform& p, const std::string& name);

}  // namespace relivox::test
