// The filament fit on a 12-megapixel photograph at the default pitch (100 mm, 500 x 375
// vertices) with 4 and with 8 filaments, the goal being under 3 s on all cores; and what
// reading the photograph's colour costs beside its brightness. The photograph is the sample
// coffee.jpg scaled up to 4000 x 3000 with a little sensor noise, made once in memory.
#include <benchmark/benchmark.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "colour/filaments.h"
#include "colour/paint.h"
#include "platform/files.h"
#include "relief/picture.h"

namespace relivox {
namespace {

std::vector<uint8_t> DecodeRgb(const std::vector<uint8_t>& file, int& w, int& h) {
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  w = int(c.output_width);
  h = int(c.output_height);
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row[1] = {rgb.data() + size_t(c.output_scanline) * w * 3};
    jpeg_read_scanlines(&c, row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return rgb;
}

const std::vector<uint8_t>& Photo12Mp() {
  static const std::vector<uint8_t> file = [] {
    int sw = 0, sh = 0;
    const std::vector<uint8_t> small = DecodeRgb(*ReadWholeFile(RELIVOX_TEST_DATA "/import/coffee.jpg"), sw, sh);
    constexpr int kW = 4000, kH = 3000;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kW;
    c.image_height = kH;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(kW) * 3);
    uint32_t noise = 12345;
    while (c.next_scanline < c.image_height) {
      const int y = std::min(sh - 1, int(c.next_scanline * uint64_t(sh) / kH));
      for (int x = 0; x < kW; ++x)
        for (int k = 0; k < 3; ++k) {
          noise = noise * 1664525u + 1013904223u;
          const double v = small[(size_t(y) * sw + size_t(x) * sw / kW) * 3 + k] + double(noise >> 29) - 3.5;
          row[size_t(x) * 3 + k] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
  }();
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
