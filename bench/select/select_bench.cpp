// Costs of the selection and paste tools at the full resolution of 100 x 100: the colour
// pick, one step of the paste's strength phase with its redraw, and each mask button.
#include <benchmark/benchmark.h>

#include "select/mask.h"
#include "select/paste.h"
#include "select/wand.h"
#include "support/scene.h"

namespace relivox {
namespace {

// The rolling model, blocks of 10 x 10 cells every other one selected, the model in the
// buffer and committed.
struct Scene : bench::Scene {
  Scene() {
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j) At(s.MaskGrid, i, j) = (i / 10 + j / 10) % 2 == 0;
    s.BufferGrid = s.ModelGrid;
    CommitBase(s);
  }
};

void BM_SelectByColor(benchmark::State& state) {
  Scene sc;
  sc.s.SelectionMode = "XOR";  // every call changes the mask
  for (auto _ : state) {
    SelectByColor(sc.s, 50, 40);
    benchmark::DoNotOptimize(sc.s.MaskGrid.data());
  }
}
BENCHMARK(BM_SelectByColor)->Unit(benchmark::kMicrosecond);

// What one pointer move in phase 2 costs: the recompute, clearing the model area and the
// "partial" wireframe. The strength alternates so that every step changes the model.
void BM_PastePhaseTwoStep(benchmark::State& state) {
  Scene sc;
  const char* method = state.range(0) == 0 ? "Normal" : "Sinus";
  sc.s.PasteMethod = method;
  int k = 96;
  for (auto _ : state) {
    PasteRecompute(sc.s, 352, 216, k);
    ClearModelArea(sc.p);
    DrawModel(sc.p, sc.s, sc.v, DrawMode::Partial);
    k = k == 96 ? 180 : 96;
  }
  state.SetLabel(method);
}
BENCHMARK(BM_PastePhaseTwoStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PasteRecompute(benchmark::State& state) {
  Scene sc;
  int k = 96;
  for (auto _ : state) {
    PasteRecompute(sc.s, 352, 216, k);
    k = k == 96 ? 180 : 96;
    benchmark::DoNotOptimize(sc.s.ModelGrid.data());
  }
}
BENCHMARK(BM_PasteRecompute)->Unit(benchmark::kMicrosecond);

constexpr const char* kButtonNames[] = {"Invert Mask", "Expand Mask", "Reduce Mask", "Reset selected", "Invert Selected"};

// The operation of each mask button on the store alone.
void BM_MaskButtonOperation(benchmark::State& state) {
  Scene sc;
  void (*const ops[])(Store&) = {InvertMask, ExpandMask, ReduceMask, ResetSelected, InvertSelected};
  const auto op = ops[state.range(0)];
  const Store start = sc.s;
  for (auto _ : state) {
    op(sc.s);
    benchmark::DoNotOptimize(sc.s.MaskGrid.data());
    state.PauseTiming();
    sc.s = start;  // expand and reduce would otherwise reach a fixed point
    state.ResumeTiming();
  }
  state.SetLabel(kButtonNames[state.range(0)]);
}
BENCHMARK(BM_MaskButtonOperation)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The whole button press: lamp (its wait is virtual here), operation and redraw; the two
// height buttons redraw the full wireframe.
void BM_MaskButtonAction(benchmark::State& state) {
  Scene sc;
  const auto button = static_cast<MaskButton>(state.range(0));
  for (auto _ : state) MaskButtonAction(sc.p, sc.s, sc.v, button);
  state.SetLabel(kButtonNames[state.range(0)]);
}
BENCHMARK(BM_MaskButtonAction)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
