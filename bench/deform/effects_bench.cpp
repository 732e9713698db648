// One run of each of the forty effects over a fully selected 101 x 101 model, progress bar
// included: the thirty-nine of the engine and the block effect at its finest (n = 1).
#include <benchmark/benchmark.h>

#include <string>

#include "deform/effects.h"
#include "support/scene.h"

namespace relivox {
namespace {

// A taller rolling model, kept so that every run can start from it.
struct Scene : bench::Scene {
  HeightGrid start = s.ModelGrid;
  Scene() : bench::Scene(60) {}
};

void BM_Effect(benchmark::State& state, std::string name) {
  Scene sc;
  for (auto _ : state) {
    sc.s.ModelGrid = sc.start;  // every run starts from the same heights
    ApplyEffect(sc.p, sc.s, name);
    benchmark::DoNotOptimize(sc.s.ModelGrid);
  }
}

void BM_Pixelate(benchmark::State& state) {
  Scene sc;
  for (auto _ : state) {
    sc.s.ModelGrid = sc.start;
    sc.s.PixelSize = 0;  // n = 1: the most blocks
    Pixelate(sc.p, sc.s);
    benchmark::DoNotOptimize(sc.s.ModelGrid);
  }
}
BENCHMARK(BM_Pixelate)->Unit(benchmark::kMicrosecond);

const int kRegistered = [] {
  for (const Effect& e : Effects())
    benchmark::RegisterBenchmark(("BM_Effect/" + std::string(e.name)).c_str(), BM_Effect, std::string(e.name))
        ->Unit(benchmark::kMicrosecond);
  return 0;
}();

}  // namespace
}  // namespace relivox
