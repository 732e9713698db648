// The filament fit on a 12-megapixel photograph at the default pitch (100 mm, 500 x 375
// vertices) with 4 and with 8 filaments, the goal being under 3 s on all cores; and what
// reading the photograph's colour costs beside its brightness. The photograph is the sample
// coffee.jpg scaled up to 4000 x 3000 with a little sensor noise (bench/support/photo_12mp.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colour/filaments.h"
#include "colour/paint.h"
#include "platform/files.h"
#include "relief/picture.h"
#include "support/photo_12mp.h"

namespace relivox {
namespace {

// The benchmarks' 12-megapixel photograph, read into memory once.
const std::vector<uint8_t>& Photo12Mp() {
  static const std::vector<uint8_t> file = *ReadWholeFile(bench::Photo12Mp());
  return file;
}

GridRequest DefaultGrid(bool colour) {
  GridRequest request;
  request.colour = colour;
  return request;
}

const BrightnessGrid& Grid12Mp() {
  static const BrightnessGrid grid = DecodeReliefSource(Photo12Mp(), DefaultGrid(true), false).grid;
  return grid;
}

void BM_ReadPhotograph(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  Photo12Mp();  // made before the clock starts
  for (auto _ : state) benchmark::DoNotOptimize(DecodeReliefSource(Photo12Mp(), DefaultGrid(colour), false));
  state.SetLabel(colour ? "brightness and colour" : "brightness only");
}
BENCHMARK(BM_ReadPhotograph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char kFour[] = "black=#141414/0.6,blue=#2E5FA8/1.2,yellow=#F2D33C/3,white=#F5F5F5/4.5";
constexpr const char kEight[] =
    "black=#141414/0.6,brown=#6B4226/0.9,red=#C8302A/1.2,orange=#E07020/1.5,green=#3C8D3C/1.3,blue=#2E5FA8/1.2,"
    "yellow=#F2D33C/3,white=#F5F5F5/4.5";

// The whole fit: the order, the swaps and every vertex's layer (4 or 8 filaments).
void BM_Fit(benchmark::State& state) {
  const std::vector<Filament> filaments = ParseFilaments(state.range(0) == 4 ? kFour : kEight).filaments;
  const BrightnessGrid& grid = Grid12Mp();
  const LayerPlan layers;
  PaintFit fit;
  for (auto _ : state) benchmark::DoNotOptimize(fit = FitPaint(grid.linearRgb, filaments, layers, 12, 49));
  state.SetLabel(std::to_string(grid.columns) + " x " + std::to_string(grid.rows) + ", " +
                 std::to_string(filaments.size()) + " filaments, mean CIEDE2000 " +
                 std::to_string(fit.meanDifference).substr(0, 5));
}
BENCHMARK(BM_Fit)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace relivox
