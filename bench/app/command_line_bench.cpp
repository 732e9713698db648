// The command line's conversions end to end, files read and written: the six sample pictures
// to STL on one thread and on every core, and one JPEG photograph to STL (aim: 10 ms or less).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/batch.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

std::string BenchDir() {
  fs::path dir = fs::temp_directory_path() / ("relivox-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir.string();
}

int Run(const std::vector<Job>& jobs, int threads) {
  const ConvertSettings settings;
  const OutputSettings output;
  return RunJobs(jobs, threads,
                 [&](const Job& job) { return ConvertPictureJob(job, OutputFormat::Stl, settings, output); },
                 /*quiet=*/true);
}

void BM_ConvertSamplesToStl(benchmark::State& state) {
  const std::string out = BenchDir();
  std::vector<Job> jobs;
  for (const char* name : {"astro", "camera", "chelsea", "coffee", "coins", "gravel"}) {
    std::string picture = std::string(RELIVOX_SHARE_DIR) + "/pictures/" + name + ".pcx";
    if (!fs::exists(picture)) {
      state.SkipWithError("the sample pictures were not built");
      return;
    }
    jobs.push_back({picture, out + "/" + name + ".stl"});
  }
  for (auto _ : state)
    if (Run(jobs, static_cast<int>(state.range(0))) != 0) state.SkipWithError("convert failed");
  state.counters["pictures/s"] = benchmark::Counter(6.0 * state.iterations(), benchmark::Counter::kIsRate);
  fs::remove_all(out);
}
BENCHMARK(BM_ConvertSamplesToStl)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same work without the files: read, convert and mesh in memory, pictures spread over
// the threads. This is what the cores can share; the files above wait on the disk.
void BM_ConvertSamplesToStlInMemory(benchmark::State& state) {
  std::vector<Job> jobs;
  for (const char* name : {"astro", "camera", "chelsea", "coffee", "coins", "gravel"})
    jobs.push_back({std::string(RELIVOX_SHARE_DIR) + "/pictures/" + name + ".pcx", "x.stl"});
  const ConvertSettings settings;
  const OutputSettings output;
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::atomic<size_t> next{0};
    auto worker = [&] {
      for (size_t k; (k = next++) < jobs.size();)
        benchmark::DoNotOptimize(ConvertPictureJob(jobs[k], OutputFormat::Stl, settings, output));
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
  }
}
BENCHMARK(BM_ConvertSamplesToStlInMemory)
    ->Arg(1)
    ->Arg(6)
    ->ArgName("threads")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A 600 x 400 colour photograph of the samples' source, as a camera's JPEG.
void BM_JpegToStl(benchmark::State& state) {
  const std::string out = BenchDir();
  const std::vector<Job> jobs = {{std::string(RELIVOX_TEST_DATA) + "/import/coffee.jpg", out + "/coffee.stl"}};
  for (auto _ : state)
    if (Run(jobs, 1) != 0) state.SkipWithError("convert failed");
  fs::remove_all(out);
}
BENCHMARK(BM_JpegToStl)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace relivox
