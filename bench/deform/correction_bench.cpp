// One recompute of the Z correction with its clear and "partial" redraw of the whole 101 x 101
// model, for each curve.
#include <benchmark/benchmark.h>

#include <cmath>

#include "deform/correction.h"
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

void BM_CorrectionRecomputeWithRedraw(benchmark::State& state) {
  Scene sc;
  const Correction& curve = Corrections()[static_cast<size_t>(state.range(0))];
  state.SetLabel(std::string(curve.method));
  sc.s.CorrectionMethod = std::string(curve.method);
  for (auto _ : state) {
    ApplyCorrection(sc.s, 150);
    ClearModelArea(sc.p);
    DrawModel(sc.p, sc.s, sc.v, DrawMode::Partial);
  }
}
BENCHMARK(BM_CorrectionRecomputeWithRedraw)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
