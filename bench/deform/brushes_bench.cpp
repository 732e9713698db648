// One recompute of a brush stroke at the default footprint (R = 14) with the marker erase and
// redraw around it, for each brush.
#include <benchmark/benchmark.h>

#include "deform/brushes.h"
#include "support/scene.h"

namespace relivox {
namespace {

void BM_BrushRecomputeWithMarkers(benchmark::State& state) {
  bench::Scene sc;
  bench::CutMaskHole(sc.s);
  CommitBase(sc.s);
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
