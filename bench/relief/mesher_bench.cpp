// The adaptive mesher on heightfields of photographs: a 512 x 512 one and a 2048 x 2048 one
// at 0.1 % of the relief's height, a 3000 x 2000 one at 0.5 %, and the moon (512 x 512) at
// 0.1 % and 1 %. The photographs are the sample pictures' sources (Debian's python3-skimage),
// grey by Rec. 601 luma and scaled up by a cubic filter where they are smaller; heights run
// from 1 mm (black) to 4 mm (white).
// Counters: triangles of the closed solid (surface, walls, base) and the error reached.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "relief/solid.h"
#include "relief/mesher.h"

namespace relivox {
namespace {

struct Grey {
  int width = 0, height = 0;
  std::vector<float> values;  // 0 black .. 1 white
};

Grey ReadPhoto(const std::string& name) {
  Grey g;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(RELIVOX_PHOTO_DIR) + "/" + name;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return g;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return g;
  g.width = static_cast<int>(image.width);
  g.height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    g.values.push_back(static_cast<float>((0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2]) / 255.0));
  return g;
}

// Catmull-Rom weights of the four source samples around a position.
void CubicWeights(double t, double w[4]) {
  w[0] = ((-0.5 * t + 1.0) * t - 0.5) * t;
  w[1] = (1.5 * t - 2.5) * t * t + 1.0;
  w[2] = ((-1.5 * t + 2.0) * t + 0.5) * t;
  w[3] = (0.5 * t - 0.5) * t * t;
}

Heightfield Relief(const Grey& g, int columns, int rows) {
  Heightfield f;
  f.columns = columns;
  f.rows = rows;
  f.pitch = 0.1;
  f.heights.resize(static_cast<size_t>(columns) * rows);
  auto at = [&](int x, int y) {
    return g.values[static_cast<size_t>(std::clamp(y, 0, g.height - 1)) * g.width + std::clamp(x, 0, g.width - 1)];
  };
  for (int r = 0; r < rows; ++r) {
    const double sy = (r + 0.5) * g.height / rows - 0.5;
    const int y0 = static_cast<int>(std::floor(sy));
    double wy[4];
    CubicWeights(sy - y0, wy);
    for (int c = 0; c < columns; ++c) {
      const double sx = (c + 0.5) * g.width / columns - 0.5;
      const int x0 = static_cast<int>(std::floor(sx));
      double wx[4];
      CubicWeights(sx - x0, wx);
      double v = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) v += wy[j] * wx[i] * at(x0 - 1 + i, y0 - 1 + j);
      f.At(c, r) = static_cast<float>(1.0 + 3.0 * std::clamp(v, 0.0, 1.0));
    }
  }
  return f;
}

struct Photo {
  const char* file;
  int columns, rows;
  double share;  // the bound as a share of the relief's height (3 mm)
};
constexpr Photo kPhotos[] = {
    {"camera.png", 512, 512, 0.001},
    {"astronaut.png", 2048, 2048, 0.001},
    {"coffee.png", 3000, 2000, 0.005},
    {"moon.png", 512, 512, 0.001},  // at its own size, as the comparison with greedy insertion has it
    {"moon.png", 512, 512, 0.01},
};

const Heightfield& Field(int index) {
  static std::map<int, Heightfield> made;
  auto it = made.find(index);
  if (it == made.end()) {
    const Photo& p = kPhotos[index];
    it = made.emplace(index, Relief(ReadPhoto(p.file), p.columns, p.rows)).first;
  }
  return it->second;
}

// args: photo, threads (0: all), tile side in cells, pruning (0: plain greedy insertion, 1: as
// it runs, 2: its first round only)
void BM_AdaptiveSolid(benchmark::State& state) {
  const Heightfield& f = Field(static_cast<int>(state.range(0)));
  if (f.heights.empty()) {
    state.SkipWithError("the sample photographs are not in the build tree");
    return;
  }
  const double bound = kPhotos[state.range(0)].share * 3.0;
  MesherSettings settings{static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), state.range(3) != 0};
  settings.turnEdges = state.range(3) != 2;
  size_t triangles = 0;
  MesherReport report;
  for (auto _ : state) {
    const Solid solid = BuildReliefSolid(f, AdaptiveSurface(f, bound, &report, settings));
    triangles = solid.triangles.size();
    benchmark::DoNotOptimize(solid.triangles.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["error_mm"] = report.maxError;
  state.counters["bound_mm"] = bound;
}

// The mesher as it runs (all threads, tiles of 64 cells) and on one thread, with the
// pruning's first round alone and with both; then the plain greedy insertion into one
// Delaunay triangulation of the whole grid, for comparison.
BENCHMARK(BM_AdaptiveSolid)
    ->ArgNames({"photo", "threads", "tile", "prune"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}, {64}, {1, 2}})
    ->ArgsProduct({{0, 1, 2}, {1}, {4096}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A grid the size of the modeller's (101 x 101, one tile, one thread) with its heights in 256
// levels, at half a level: most points stay, as in `convert` of a photograph.
void BM_SmallGrid(benchmark::State& state) {
  Heightfield f = Relief(ReadPhoto("coffee.png"), 101, 101);
  if (f.heights.empty()) {
    state.SkipWithError("the sample photographs are not in the build tree");
    return;
  }
  const double level = 3.0 / 255;
  for (float& h : f.heights) h = static_cast<float>(std::round(h / level) * level);
  const MesherSettings settings{1, 100};
  size_t triangles = 0;
  for (auto _ : state) {
    const Solid solid = BuildReliefSolid(f, AdaptiveSurface(f, level / 2, nullptr, settings));
    triangles = solid.triangles.size();
    benchmark::DoNotOptimize(solid.triangles.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_SmallGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace relivox
