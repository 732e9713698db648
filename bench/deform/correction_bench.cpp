// One recompute of the Z correction with its clear and "partial" redraw of the whole 101 x 101
// model, for each curve.
#include <benchmark/benchmark.h>

#include "deform/correction.h"
#include "support/scene.h"

namespace relivox {
namespace {

void BM_CorrectionRecomputeWithRedraw(benchmark::State& state) {
  bench::Scene sc;
  bench::CutMaskHole(sc.s);
  CommitBase(sc.s);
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
