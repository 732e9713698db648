// The studio's answers for a 12-megapixel photograph over loopback, from the request to the
// last byte: the upload (read onto the preview's grid), a coarse preview while a control
// moves (the goal: within 150 ms; on a grid kept from before, or read anew when the width
// moves), and the full solid when it is let go, on a grid kept from
// before (a height control moved) or read anew (the pitch changed); and the same two for a
// colour print in four filaments, whose fit runs for every answer.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <thread>

#include "studio/server.h"
#include "support/photo_12mp.h"

namespace relivox {
namespace {

constexpr const char* kBytes = "application/octet-stream";

struct Running {
  StudioServer server;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
  Running() {
    StudioConfig config;
    config.port = 0;
    config.folder = std::filesystem::path(bench::Photo12Mp()).parent_path().string();
    config.page = RELIVOX_SHARE_DIR "/studio";
    if (!OpenStudio(server, config).empty()) std::abort();
    thread = std::thread([this] { ServeStudio(server); });
    client = std::make_unique<httplib::Client>("127.0.0.1", server.port);
    client->set_read_timeout(300, 0);
  }
  ~Running() {
    StopStudio(server);
    thread.join();
  }
  std::string Photo() const { return std::filesystem::path(bench::Photo12Mp()).filename().string(); }
  void Post(benchmark::State& state, const std::string& path, const std::string& body = "") {
    auto res = client->Post(path.c_str(), body, kBytes);
    if (!res || res->status != 200) state.SkipWithError("the request failed");
  }
};

void BM_StudioUpload12Mp(benchmark::State& state) {
  Running studio;
  const std::vector<uint8_t> bytes = *ReadWholeFile(bench::Photo12Mp());
  const std::string photo(bytes.begin(), bytes.end());
  for (auto _ : state) studio.Post(state, "/api/upload?name=photo.jpg", photo);
}
BENCHMARK(BM_StudioUpload12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StudioPreview12Mp(benchmark::State& state) {
  Running studio;
  int step = 0;
  studio.Post(state, "/api/relief?preview=1&photo=" + studio.Photo());
  for (auto _ : state)
    studio.Post(state, "/api/relief?preview=1&photo=" + studio.Photo() + "&depth=" + std::to_string(2 + (++step % 40) * 0.1));
}
BENCHMARK(BM_StudioPreview12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The width slider: each step a new coarse grid, read from the photograph again.
void BM_StudioPreviewNewWidth12Mp(benchmark::State& state) {
  Running studio;
  int step = 0;
  for (auto _ : state)
    studio.Post(state, "/api/relief?preview=1&photo=" + studio.Photo() + "&width=" + std::to_string(80 + (++step % 400) * 0.1));
}
BENCHMARK(BM_StudioPreviewNewWidth12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StudioFullSolidKeptGrid12Mp(benchmark::State& state) {
  Running studio;
  int step = 0;
  studio.Post(state, "/api/relief?photo=" + studio.Photo());
  for (auto _ : state)
    studio.Post(state, "/api/relief?photo=" + studio.Photo() + "&depth=" + std::to_string(2 + (++step % 40) * 0.1));
}
BENCHMARK(BM_StudioFullSolidKeptGrid12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StudioFullSolidNewGrid12Mp(benchmark::State& state) {
  Running studio;
  int step = 0;
  for (auto _ : state)
    studio.Post(state, "/api/relief?photo=" + studio.Photo() + "&pitch=" + std::to_string(0.2 + (++step % 1000) * 1e-5));
}
BENCHMARK(BM_StudioFullSolidNewGrid12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kFourFilaments =
    "&mode=2&filaments=black%3D%23141414%2F0.6%2Corange%3D%23E07020%2F1.5%2Ccream%3D%23F0E0B8%2F3%2Cwhite%3D%23F5F5F5%2F4.5";

void BM_StudioColourPreview12Mp(benchmark::State& state) {
  Running studio;
  int step = 0;
  studio.Post(state, "/api/relief?preview=1&photo=" + studio.Photo() + kFourFilaments);
  for (auto _ : state)
    studio.Post(state, "/api/relief?preview=1&photo=" + studio.Photo() + kFourFilaments +
                           "&depth=" + std::to_string(2 + (++step % 40) * 0.1));
}
BENCHMARK(BM_StudioColourPreview12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StudioColourFullSolidKeptGrid12Mp(benchmark::State& state) {
  Running studio;
  int step = 0;
  studio.Post(state, "/api/relief?photo=" + studio.Photo() + kFourFilaments);
  for (auto _ : state)
    studio.Post(state, "/api/relief?photo=" + studio.Photo() + kFourFilaments +
                           "&depth=" + std::to_string(2 + (++step % 40) * 0.1));
}
BENCHMARK(BM_StudioColourFullSolidKeptGrid12Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace relivox
