// Reading a 320 x 200 photo-like picture and turning it into heights at 100 x 100, without
// the display-mode switches around them. The aim is 2 ms or less for both together.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/convert.h"
#include "import/pcx.h"
#include "ui/screen.h"

namespace relivox {
namespace {

// Smooth gradients with a little noise, the way a scanned photograph run-length encodes:
// short runs mixed with literals.
std::vector<uint8_t> PhotoPixels() {
  // One byte per pixel, row by row: 320 x 200 = 64000.
  std::vector<uint8_t> pixels(64000);
  uint32_t noise = 2024;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The unsigned arithmetic wraps modulo 2^32 and the seed is fixed, so every run encodes the
      // same picture. The draws below use the high bits because the low bits of such a generator
      // repeat after short periods.
      noise = noise * 1664525u + 1013904223u;
      // Stays within 0..191. At x = 319, y = 199 the sum is 191 + 99 = 290, which wraps to 98.
      const int smooth = (x * 3 / 5 + y / 2) % 192;
      // About one pixel in eight draws a jitter of 0..4, which breaks up the runs and can lift a
      // value as far as 195, into the range the encoder must escape.
      const int jitter = ((noise >> 24) % 8 == 0) ? static_cast<int>((noise >> 16) % 5) : 0;
      pixels[y * 320 + x] = static_cast<uint8_t>(smooth + jitter);
    }
  }
  return pixels;
}

std::vector<uint8_t> EncodePcx(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> file(128, 0);
  file[1] = 5;
  for (size_t k = 0; k < pixels.size();) {
    size_t run = 1;
    while (k + run < pixels.size() && run < 63 && pixels[k + run] == pixels[k]) ++run;
    // A byte of 192 or more is a count, its low six bits holding the run, hence the limit of 63.
    // Three 5s become 195, 5; a lone 7 is stored as it is; a lone 194 needs a count of one, 193,
    // 194, or it would be read as a count itself.
    if (run > 1 || pixels[k] >= 192) file.push_back(static_cast<uint8_t>(192 + run));
    file.push_back(pixels[k]);
    k += run;
  }
  // The value 12 announces the 256-colour palette that ends the file, here a grey ramp of 768
  // bytes.
  file.push_back(12);
  for (int e = 0; e < 256; ++e) file.insert(file.end(), 3, static_cast<uint8_t>(e));
  return file;
}

std::string WritePhoto() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("relivox-bench-" + std::to_string(::getpid()) + ".pcx")).string();
  // Written again on each call, since ReadAndConvert removes the file when it ends.
  std::vector<uint8_t> file = EncodePcx(PhotoPixels());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
  return path;
}

void ReadAndConvert(benchmark::State& state, bool read, bool convert) {
  const std::string path = WritePhoto();
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  s.PictureStepX = 320.0 / 100;
  s.PictureStepY = 200.0 / 100;
  s.CorrectionMethod = "Sinus";
  ScreenState screen;
  // Fills the picture store before timing starts, so the run that only converts has pixels to
  // sample.
  ReadPcx(p, s, screen, path);
  for (auto _ : state) {
    if (read) ReadPcx(p, s, screen, path);
    if (convert) SampleHeights(s, p.display.pictureStore);
    benchmark::DoNotOptimize(s.ModelGrid.data());
  }
  state.SetLabel(std::to_string(std::filesystem::file_size(path)) + " byte file");
  std::filesystem::remove(path);
}

void BM_ReadPcxAndConvert(benchmark::State& state) { ReadAndConvert(state, true, true); }
void BM_ReadPcx(benchmark::State& state) { ReadAndConvert(state, true, false); }
void BM_ConvertCells(benchmark::State& state) { ReadAndConvert(state, false, true); }

BENCHMARK(BM_ReadPcxAndConvert)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadPcx)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ConvertCells)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace relivox
