// The cost of presenting one frame and of the drawing primitives the tools use most.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/platform.h"

namespace relivox {
namespace {

Platform MainScreen() {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  for (int i = 0; i < 16; ++i) SetPaletteEntry(p, i, {static_cast<uint8_t>(i * 4), 20, 40});
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) PutPixel(p, x, y, (x ^ y) & 15);
  PointerShape shape;
  shape.screenMask.fill(0x00FF);
  shape.cursorMask.fill(0x7E00);
  SetMouseDriverShape(p, shape);
  SetMouseDriverPosition(p, 300, 200);
  ShowMouseCursor(p);
  return p;
}

// What a window does for each frame: the display with the pointer, then 8-bit to RGB.
void BM_PresentFrame(benchmark::State& state) {
  Platform p = MainScreen();
  std::vector<uint32_t> rgb(kScreenWidth * kScreenHeight);
  for (auto _ : state) {
    IndexedImage image = CaptureDisplay(p, true);
    ExpandToArgb(image, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_PresentFrame);

void BM_CaptureDisplay(benchmark::State& state) {
  Platform p = MainScreen();
  for (auto _ : state) benchmark::DoNotOptimize(CaptureDisplay(p, true));
}
BENCHMARK(BM_CaptureDisplay);

// A wireframe-like mix of short and long lines in every direction, some leaving the screen.
void BM_Line(benchmark::State& state) {
  Platform p = MainScreen();
  int i = 0;
  for (auto _ : state) {
    int x1 = 104 + i * 37 % 426, y1 = i * 53 % 454;
    int x2 = x1 + (i * 29 % 121) - 60, y2 = y1 + (i * 31 % 121) - 60;
    SetColor(p, i & 15);
    Line(p, x1, y1, x2, y2);
    ++i;
  }
  benchmark::DoNotOptimize(p.display.pixels.data());
}
BENCHMARK(BM_Line);

void BM_LineAcrossTheModelArea(benchmark::State& state) {
  Platform p = MainScreen();
  for (auto _ : state) Line(p, 104, 0, 530, 454);
  benchmark::DoNotOptimize(p.display.pixels.data());
}
BENCHMARK(BM_LineAcrossTheModelArea);

// Clearing the model area, the largest bar the program draws.
void BM_BarModelArea(benchmark::State& state) {
  Platform p = MainScreen();
  SetFillColor(p, 0);
  for (auto _ : state) Bar(p, 104, 0, 530, 454);
  benchmark::DoNotOptimize(p.display.pixels.data());
}
BENCHMARK(BM_BarModelArea);

void BM_BarLamp(benchmark::State& state) {
  Platform p = MainScreen();
  SetFillColor(p, 14);
  for (auto _ : state) Bar(p, 89, 362, 101, 367);
  benchmark::DoNotOptimize(p.display.pixels.data());
}
BENCHMARK(BM_BarLamp);

void BM_OutTextXYLabel(benchmark::State& state) {
  Platform p = MainScreen();
  SetColor(p, 15);
  for (auto _ : state) OutTextXY(p, 10, 440, "-Browse PCX Files-");  // 18 characters
  benchmark::DoNotOptimize(p.display.pixels.data());
}
BENCHMARK(BM_OutTextXYLabel);

}  // namespace
}  // namespace relivox
