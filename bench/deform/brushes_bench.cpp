// One recompute of a brush stroke at the default footprint (R = 14) with the marker erase and
// redraw around it, for each brush.
#include <benchmark/benchmark.h>

#include <cmath>

#include "deform/brushes.h"
#include "model/store.h"
#include "platform/platform.h"
#include "view/view.h"

namespace relivox {
namespace {

struct Scene {
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ViewState v;
  Scene() {
    SetDisplayMode(p, kGraphicsMode);
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j)
        At(s.ModelGrid, i, j) = StoreByte(std::lround(40 * std::sin(i / 9.0) * std::cos(j / 13.0)));
    for (int i = 20; i <= 60; ++i)
      for (int j = 30; j <= 80; ++j) At(s.MaskGrid, i, j) = 0;
    CommitBase(s);
    SetView(v, 0.0, 45.0, s.Zoom);
    ComputeViewMatrix(v);
  }
};

void BM_BrushRecomputeWithMarkers(benchmark::State& state) {
  Scene sc;
  const Brush& brush = Brushes()[static_cast<size_t>(state.range(0))];
  state.SetLabel(std::string(brush.method));
  sc.v.PickI = 50;
  sc.v.PickJ = 50;
  sc.v.BrushRadius = 14;
  // A pointer up and to the right of where the stroke began: every brush has work to do.
  const BrushFrame f = MakeBrushFrame(sc.s, sc.v, 400, 150, 300, 200);
  for (auto _ : state) {
    SetColor(sc.p, 0);
    DrawBrushMarkers(sc.p, sc.s, sc.v, &brush, f);
    ApplyBrush(sc.s, &brush, f);
    SetColor(sc.p, 14);
    DrawBrushMarkers(sc.p, sc.s, sc.v, &brush, f);
  }
}
BENCHMARK(BM_BrushRecomputeWithMarkers)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
