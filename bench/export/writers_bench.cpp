// The two writers at 100 x 100, from the store to the file on disk, against the floor of
// writing the same number of bytes in one block.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "export/asc.h"
#include "export/dxf.h"
#include "platform/files.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

// Runs in a directory of its own under the system's temporary directory.
struct BenchDir {
  BenchDir() : back(fs::current_path()), dir(fs::temp_directory_path() / "relivox-export-bench") {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~BenchDir() {
    fs::current_path(back);
    fs::remove_all(dir);
  }
  fs::path back, dir;
};

Store BenchStore() {
  Store s = MakeStore();
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) At(s.BaseGrid, i, j) = StoreByte(i * 7 - j * 3 + 5);
  return s;
}

void BM_WriteAsc(benchmark::State& state) {
  BenchDir dir;
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  Store s = BenchStore();
  for (auto _ : state) benchmark::DoNotOptimize(WriteAsc(p, s));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size("relivox.ASC")));
}
BENCHMARK(BM_WriteAsc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteDxf(benchmark::State& state) {
  BenchDir dir;
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  Store s = BenchStore();
  for (auto _ : state) benchmark::DoNotOptimize(WriteDxf(p, s));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size("relivox.DXF")));
}
BENCHMARK(BM_WriteDxf)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same number of bytes, already built, written the same safe way.
void BM_FloorBlockWrite(benchmark::State& state) {
  BenchDir dir;
  Store s = BenchStore();
  const std::string bytes(state.range(0) == 0 ? AscText(s).size() : DxfText(s).size(), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(ReplaceFile("floor.bin", bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(state.range(0) == 0 ? "ASC size" : "DXF size");
}
BENCHMARK(BM_FloorBlockWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A lower floor still: one plain write of the bytes, without the flush to disk and rename.
void BM_FloorPlainWrite(benchmark::State& state) {
  BenchDir dir;
  Store s = BenchStore();
  const std::string bytes(state.range(0) == 0 ? AscText(s).size() : DxfText(s).size(), 'x');
  for (auto _ : state) {
    std::FILE* f = std::fopen("plain.bin", "wb");
    benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(state.range(0) == 0 ? "ASC size" : "DXF size");
}
BENCHMARK(BM_FloorPlainWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The building of the text alone, without the file.
void BM_BuildText(benchmark::State& state) {
  Store s = BenchStore();
  for (auto _ : state) {
    std::string text = state.range(0) == 0 ? AscText(s) : DxfText(s);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel(state.range(0) == 0 ? "ASC" : "DXF");
}
BENCHMARK(BM_BuildText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace relivox
