// The cost of one recompute of a region distortion over 101 x 101 selected cells, alone and
// with the clear and the "partial" redraw that follow it on every pointer move of a drag.
#include <benchmark/benchmark.h>

#include <string>

#include "deform/distort.h"
#include "support/scene.h"

namespace relivox {
namespace {

// The rolling model committed as the base the distortions read, every cell selected.
struct Scene : bench::Scene {
  explicit Scene(std::string_view method) {
    CommitBase(s);
    s.DistortionMethod = std::string(method);
  }
};

// Two pointer positions off the centre, alternated so that every recompute has work to do.
constexpr int kPointers[2][2] = {{400, 100}, {250, 330}};

void BM_Recompute(benchmark::State& state, std::string_view method) {
  Scene sc(method);
  int k = 0;
  for (auto _ : state) {
    RecomputeDistortion(sc.s, MakeDistortionInput(sc.s, kPointers[k][0], kPointers[k][1]));
    benchmark::DoNotOptimize(sc.s.ModelGrid.data());
    k ^= 1;
  }
}

void BM_RecomputeAndRedraw(benchmark::State& state, std::string_view method) {
  Scene sc(method);
  int k = 0;
  for (auto _ : state) {
    RecomputeDistortion(sc.s, MakeDistortionInput(sc.s, kPointers[k][0], kPointers[k][1]));
    ClearModelArea(sc.p);
    DrawModel(sc.p, sc.s, sc.v, DrawMode::Partial);
    k ^= 1;
  }
}

const int kRegistered = [] {
  for (const DistortionMethodRow& row : DistortionMethods()) {
    const std::string name(row.method);
    benchmark::RegisterBenchmark(("Recompute/" + name).c_str(), BM_Recompute, row.method)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RecomputeAndRedraw/" + name).c_str(), BM_RecomputeAndRedraw, row.method)
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}();

}  // namespace
}  // namespace relivox
