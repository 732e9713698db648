// What the batch's memory estimate costs each picture before its decode: the header read of
// a JPEG photograph through its markers (aim: 1 % of its decode or less).
#include <benchmark/benchmark.h>

#include "import/decode_cost.h"
#include "import/picture_file.h"

namespace relivox {
namespace {

const char* const kPhoto = RELIVOX_TEST_DATA "/import/coffee.jpg";

void BM_PictureFileMemory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PictureFileMemory(kPhoto));
}
BENCHMARK(BM_PictureFileMemory)->Unit(benchmark::kMicrosecond);

// The decode it is weighed against.
void BM_LoadPictureFile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadPictureFile(kPhoto).ok);
}
BENCHMARK(BM_LoadPictureFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
