// Line drawing. Every line is the one Bresenham walk: error dx + dy, the tests e2 >= dy and
// e2 <= dx, from the first end to the second, both ends drawn. A line with both ends on the
// screen takes a faster form that sets the very same pixels; the others walk step by step
// and skip the pixels off the screen.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/platform.h"

namespace relivox {

namespace {

bool OnScreen(int64_t x, int64_t y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// The walk from (0, 0) to (dx, dy): visit(x, y) for each pixel in order. Lines with an end
// off the screen walk in 64 bits, so that far-off ends cannot overflow the error terms.
template <typename Int, typename Visit>
constexpr void Walk(Int dx, Int dy, Visit visit) {
  const Int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? dy : -dy;
  const Int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
  Int x = 0, y = 0, err = ax + ay;
  for (;;) {
    visit(x, y);
    if (x == dx && y == dy) break;
    const Int e2 = 2 * err;
    if (e2 >= ay) {
      err += ay;
      x += sx;
    }
    if (e2 <= ax) {
      err += ax;
      y += sy;
    }
  }
}

// Short lines, which are nearly all of a wireframe's, come from a table of their pixel
// patterns built by the walk itself: the screen offsets of the pixels from the first end,
// padded with the last one (storing a pixel twice changes nothing), so that drawing one is a
// fixed number of stores without a decision to mispredict.
constexpr int kShortReach = 7;  // |dx| and |dy| up to this
constexpr int kShortSide = 2 * kShortReach + 1;
using ShortPattern = std::array<int16_t, kShortReach + 1>;

constexpr std::array<ShortPattern, kShortSide * kShortSide> kShortLines = [] {
  std::array<ShortPattern, kShortSide * kShortSide> table{};
  for (int dy = -kShortReach; dy <= kShortReach; ++dy) {
    for (int dx = -kShortReach; dx <= kShortReach; ++dx) {
      ShortPattern& pattern = table[(dy + kShortReach) * kShortSide + dx + kShortReach];
      size_t n = 0;
      Walk(dx, dy, [&](int x, int y) { pattern[n++] = static_cast<int16_t>(y * kScreenWidth + x); });
      for (; n < pattern.size(); ++n) pattern[n] = pattern[n - 1];
    }
  }
  return table;
}();

// ceil(2^40 / n) for every major extent n of a line on the screen.
constexpr std::array<uint64_t, kScreenWidth> kReciprocals = [] {
  std::array<uint64_t, kScreenWidth> table{};
  for (uint64_t n = 1; n < table.size(); ++n) table[n] = ((uint64_t{1} << 40) + n - 1) / n;
  return table;
}();

}  // namespace

void Line(Platform& p, int x1, int y1, int x2, int y2) {
  auto c = static_cast<uint8_t>(p.display.color);
  uint8_t* px = p.display.pixels.data();
  if (OnScreen(x1, y1) && OnScreen(x2, y2)) {
    const int dx = x2 - x1, dy = y2 - y1;
    uint8_t* at = px + y1 * kScreenWidth + x1;
    if (std::abs(dx) <= kShortReach && std::abs(dy) <= kShortReach) {
      // The offsets are read before the first store, so that no read waits on a store.
      const ShortPattern pattern = kShortLines[(dy + kShortReach) * kShortSide + dx + kShortReach];
#pragma GCC unroll 8
      for (const int16_t offset : pattern) at[offset] = c;
      return;
    }
    // Longer lines: the walk steps along the major axis (the longer one, n pixels) every
    // time, and after k steps it has stepped the minor axis (m pixels) floor(k m / n + 1/2)
    // times. Each pixel's place comes from k through q = m ceil(2^40 / n): k q / 2^40 is
    // k m / n plus less than n^2 / 2^40, which stays under the 1 / (2n) between the halves
    // for every n on the screen, so the floor is exact and no step waits on the previous
    // step's decision.
    const int ax = std::abs(dx), ay = std::abs(dy);
    const bool xMajor = ax >= ay;
    const int n = xMajor ? ax : ay, m = xMajor ? ay : ax;
    const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? kScreenWidth : -kScreenWidth;
    const ptrdiff_t majorStep = xMajor ? stepX : stepY, minorStep = xMajor ? stepY : stepX;
    const uint64_t q = static_cast<uint64_t>(m) * kReciprocals[n];
    uint64_t minor = uint64_t{1} << 39;
    for (int k = 0; k <= n; ++k) {
      at[static_cast<ptrdiff_t>(minor >> 40) * minorStep] = c;
      at += majorStep;
      minor += q;
    }
    return;
  }
  Walk<int64_t>(int64_t{x2} - x1, int64_t{y2} - y1, [&](int64_t x, int64_t y) {
    if (OnScreen(x1 + x, y1 + y)) px[(y1 + y) * kScreenWidth + x1 + x] = c;
  });
}

}  // namespace relivox
