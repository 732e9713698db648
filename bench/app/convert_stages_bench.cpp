// The stages of `relivox convert photo.jpg -o x.stl` one by one, so that a whole-process
// figure can be taken apart: reading and decoding the photograph, the conversion into
// heights, the solid, its STL bytes, and writing the file into place.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/batch.h"
#include "export/solid.h"
#include "export/stl.h"
#include "import/picture_file.h"
#include "platform/files.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

const std::string kPhoto = std::string(RELIVOX_TEST_DATA) + "/import/coffee.jpg";

void BM_StageDecodeJpeg(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadPictureFile(kPhoto));
}
BENCHMARK(BM_StageDecodeJpeg)->Unit(benchmark::kMicrosecond);

void BM_StageConvert(benchmark::State& state) {
  const PhotoResult photo = LoadPictureFile(kPhoto);
  for (auto _ : state) {
    Store s = MakeStore();
    ConvertIntoStore(s, photo.picture, ConvertSettings{});
    benchmark::DoNotOptimize(s.BaseGrid);
  }
}
BENCHMARK(BM_StageConvert)->Unit(benchmark::kMicrosecond);

Store ConvertedPhoto() {
  Store s = MakeStore();
  ConvertIntoStore(s, LoadPictureFile(kPhoto).picture, ConvertSettings{});
  return s;
}

void BM_StageBuildSolid(benchmark::State& state) {
  const Store s = ConvertedPhoto();
  for (auto _ : state) benchmark::DoNotOptimize(BuildSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, SolidSize{}));
}
BENCHMARK(BM_StageBuildSolid)->Unit(benchmark::kMicrosecond);

void BM_StageStlBytes(benchmark::State& state) {
  const Store s = ConvertedPhoto();
  const Solid solid = BuildSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, SolidSize{});
  for (auto _ : state) benchmark::DoNotOptimize(StlBytes(solid));
}
BENCHMARK(BM_StageStlBytes)->Unit(benchmark::kMicrosecond);

// One output file written through a temporary file and renamed into place, synced as a
// command-line output is: the data before the rename, the folder after it.
void BM_StageReplaceFile(benchmark::State& state) {
  const Store s = ConvertedPhoto();
  const std::string bytes = StlBytes(BuildSolid(s.BaseGrid, s.ResolutionX, s.ResolutionY, SolidSize{}));
  const fs::path dir = fs::temp_directory_path() / ("relivox-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "x.stl").string();
  for (auto _ : state)
    if (!ReplaceFile(out, bytes)) state.SkipWithError("cannot write");
  fs::remove_all(dir);
}
BENCHMARK(BM_StageReplaceFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace relivox
