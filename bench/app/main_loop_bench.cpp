// Passes of the main loop with the pointer idle: they set the hint delay (50000 passes) and
// the cursor refresh (every 5000th pass).
#include <benchmark/benchmark.h>

#include "app/dispatch.h"
#include "app/modeller.h"
#include "view/view.h"

namespace relivox {
namespace {

void IdlePasses(benchmark::State& state, int x, int y, void (*tool)(Store&) = nullptr) {
  Platform p = MakeHeadlessPlatform();
  Modeller m(p);
  SetDisplayMode(p, kGraphicsMode);
  SetView(m.view, 0.0, 45.0, m.store.Zoom);
  ComputeViewMatrix(m.view);
  if (tool) tool(m.store);
  SetMouseDriverPosition(p, x, y);
  for (auto _ : state) {
    MainLoopPass(m);
    m.ui.hint.StillCount = 0;  // keep the hint from appearing, so every pass is an idle one
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_IdlePassOverTheModelArea(benchmark::State& state) { IdlePasses(state, 300, 200); }
void BM_IdlePassOverAControl(benchmark::State& state) { IdlePasses(state, 589, 427); }
// With the wand or a brush, each pass looks for the vertex under the still pointer (over a
// vertex of the default view).
void BM_StillPassWithTheWand(benchmark::State& state) {
  IdlePasses(state, 320, 213, [](Store& s) { s.ToolMode = "wand"; });
}
void BM_StillPassWithABrush(benchmark::State& state) {
  IdlePasses(state, 320, 213, [](Store& s) {
    s.ToolMode = "distort";
    s.DistortionTiming = "Real_Time";
    s.DistortionMethod = "Sinus_f";
  });
}
BENCHMARK(BM_IdlePassOverTheModelArea);
BENCHMARK(BM_IdlePassOverAControl);
BENCHMARK(BM_StillPassWithTheWand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillPassWithABrush)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
