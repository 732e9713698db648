// Wireframe drawing costs at the full resolution of 100 x 100 with a rolling model.
#include <benchmark/benchmark.h>

#include "support/scene.h"

namespace relivox {
namespace {

// The rolling model with a block of unselected cells, so that both colours are drawn.
struct Scene : bench::Scene {
  Scene() { bench::CutMaskHole(s); }
};

void BM_DrawModelFull(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) DrawModel(sc.p, sc.s, sc.v, DrawMode::Full);
}
BENCHMARK(BM_DrawModelFull)->Unit(benchmark::kMicrosecond);

void BM_DrawModelPartial(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) DrawModel(sc.p, sc.s, sc.v, DrawMode::Partial);
}
BENCHMARK(BM_DrawModelPartial)->Unit(benchmark::kMicrosecond);

// Alternates between two vertices so that every call erases the old square and draws a new.
void BM_HighlightPick(benchmark::State& state) {
  Scene sc;
  DrawModel(sc.p, sc.s, sc.v, DrawMode::Full);
  MouseState at[2];
  const int targets[2][2] = {{45, 50}, {55, 52}};
  for (int k = 0; k < 2; ++k) {
    const auto pt = ScreenPosition(sc.v, VertexPoint(sc.s, targets[k][0], targets[k][1]), 0, 0);
    at[k].MouseX = static_cast<int16_t>(pt->x);
    at[k].MouseY = static_cast<int16_t>(pt->y);
  }
  int k = 0;
  for (auto _ : state) {
    HighlightPick(sc.p, sc.s, sc.v, at[k]);
    k ^= 1;
  }
}
BENCHMARK(BM_HighlightPick)->Unit(benchmark::kMicrosecond);

// A pass with the wand resting over a still model: the positions are kept, so the pick only
// checks that nothing the projection reads has changed and looks near the pointer.
void BM_HighlightPickStill(benchmark::State& state) {
  Scene sc;
  DrawModel(sc.p, sc.s, sc.v, DrawMode::Full);
  const auto pt = ScreenPosition(sc.v, VertexPoint(sc.s, 45, 50), 0, 0);
  MouseState m;
  m.MouseX = static_cast<int16_t>(pt->x);
  m.MouseY = static_cast<int16_t>(pt->y);
  HighlightPick(sc.p, sc.s, sc.v, m);
  for (auto _ : state) HighlightPick(sc.p, sc.s, sc.v, m);
}
BENCHMARK(BM_HighlightPickStill)->Unit(benchmark::kMicrosecond);

// The pick's worst case: no vertex near the pointer, so every candidate is projected.
void BM_PickMiss(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) benchmark::DoNotOptimize(FindVertexNear(sc.s, sc.v, 110, 450));
}
BENCHMARK(BM_PickMiss)->Unit(benchmark::kMicrosecond);

// One redraw of a rotation drag.
void BM_RotationDragStep(benchmark::State& state) {
  Scene sc;
  int step = 0;
  for (auto _ : state) {
    const int mx = 300 + step % 40, my = 230 + step % 25;
    ClearModelArea(sc.p);
    SetView(sc.v, (320 - mx) / kDegreesPerRadian + 0.0, (240 - my) / kDegreesPerRadian + 45.0, sc.s.Zoom);
    ComputeViewMatrix(sc.v);
    DrawModel(sc.p, sc.s, sc.v, DrawMode::Partial);
    ++step;
  }
}
BENCHMARK(BM_RotationDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
