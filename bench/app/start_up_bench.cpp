// Whole runs of the program as a shell starts them (posix_spawn, then wait): `--version`,
// which is all start-up, beside /bin/true, and one JPEG photograph converted to STL. Each
// iteration is a new process, so these include loading the program and its libraries.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace relivox {
namespace {

namespace fs = std::filesystem;

bool RunToEnd(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_StartTrue(benchmark::State& state) {
  for (auto _ : state)
    if (!RunToEnd({"/bin/true"})) state.SkipWithError("/bin/true failed");
}
BENCHMARK(BM_StartTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StartVersion(benchmark::State& state) {
  for (auto _ : state)
    if (!RunToEnd({RELIVOX_BINARY, "--version"})) state.SkipWithError("relivox --version failed");
}
BENCHMARK(BM_StartVersion)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StartConvertJpegToStl(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("relivox-bench-start-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string out = (dir / "x.stl").string();
  for (auto _ : state)
    if (!RunToEnd({RELIVOX_BINARY, "convert", std::string(RELIVOX_TEST_DATA) + "/import/coffee.jpg", "-o", out}))
      state.SkipWithError("relivox convert failed");
  fs::remove_all(dir);
}
BENCHMARK(BM_StartConvertJpegToStl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace relivox
