// Line drawing. A line with both ends on the screen is drawn by LineBetween; the others walk
// step by step and skip the pixels off the screen.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line.h"
#include "platform/platform.h"

namespace relivox {

namespace {

bool OnScreen(int64_t x, int64_t y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// ceil(2^40 / n) for every major extent n of a line on the screen.
constexpr std::array<uint64_t, kScreenWidth> kReciprocals = [] {
  std::array<uint64_t, kScreenWidth> table{};
  for (uint64_t n = 1; n < table.size(); ++n) table[n] = ((uint64_t{1} << 40) + n - 1) / n;
  return table;
}();

constexpr auto kMediumLines = line_walk::MediumLines::Build();

}  // namespace

void LongerLineOnScreen(uint8_t* at, int dx, int dy, uint8_t colour) {
  using line_walk::MediumLines;
  constexpr int kLow = MediumLines::kBias % kPackedRow;
  if (static_cast<unsigned>(dx + kLow) < 32 && static_cast<unsigned>(dy + kLow) < 32) {
    line_walk::DrawPattern(at, kMediumLines[MediumLines::Index(PackPoint(dx + kLow, dy + kLow))], colour);
    return;
  }
  // Longer still: the walk steps along the major axis (the longer one, n pixels) every time,
  // and after k steps it has stepped the minor axis (m pixels) floor(k m / n + 1/2) times.
  // Each pixel's place comes from k through q = m ceil(2^40 / n): k q / 2^40 is k m / n plus
  // less than n^2 / 2^40, which stays under the 1 / (2n) between the halves for every n on the
  // screen, so the floor is exact and no step waits on the previous step's decision.
  const int ax = std::abs(dx), ay = std::abs(dy);
  const bool xMajor = ax >= ay;
  const int n = xMajor ? ax : ay, m = xMajor ? ay : ax;
  const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? kScreenWidth : -kScreenWidth;
  const ptrdiff_t majorStep = xMajor ? stepX : stepY, minorStep = xMajor ? stepY : stepX;
  const uint64_t q = static_cast<uint64_t>(m) * kReciprocals[n];
  uint64_t minor = uint64_t{1} << 39;
  for (int k = 1; k <= n; ++k) {
    at += majorStep;
    minor += q;
    at[static_cast<ptrdiff_t>(minor >> 40) * minorStep] = colour;
  }
}

void Line(Platform& p, int x1, int y1, int x2, int y2) {
  const auto c = static_cast<uint8_t>(p.display.color);
  uint8_t* px = p.display.pixels.data();
  if (OnScreen(x1, y1) && OnScreen(x2, y2)) {
    LineBetween(px, PackPoint(x1, y1), PackPoint(x2, y2), c);
    return;
  }
  // Lines with an end off the screen walk in 64 bits, so that far-off ends cannot overflow
  // the error terms.
  line_walk::Walk<int64_t>(int64_t{x2} - x1, int64_t{y2} - y1, [&](int64_t x, int64_t y) {
    if (OnScreen(x1 + x, y1 + y)) px[(y1 + y) * kScreenWidth + x1 + x] = c;
  });
}

}  // namespace relivox
