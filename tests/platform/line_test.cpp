// Line drawing against the walk it must reproduce: every line whose ends differ by at most 640
// in each direction, from two starting points, compared pixel for pixel with the step-by-step
// routine the faster forms replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace relivox {
namespace {

bool OnScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

// The earlier Line, step by step, recording the screen index of every pixel it sets.
void ReferenceLine(int x1, int y1, int x2, int y2, std::vector<int>& drawn) {
  int64_t dx = std::abs(int64_t{x2} - x1), dy = -std::abs(int64_t{y2} - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  for (;;) {
    if (OnScreen(x1, y1)) drawn.push_back(y1 * kScreenWidth + x1);
    if (x1 == x2 && y1 == y2) break;
    int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// Draws every line from the start point that the function gives for (dx, dy) and checks
// that it sets exactly the reference's pixels: each of them holds the colour (and is cleared
// again), and after a row of lines nothing else on the screen does.
template <typename StartFn>
void ExpectEveryLineAsTheWalk(StartFn start) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetColor(p, 9);
  std::vector<int> drawn;
  drawn.reserve(2048);
  const std::vector<uint8_t>& px = p.display.pixels;
  for (int dy = -640; dy <= 640; ++dy) {
    int missing = 0;
    for (int dx = -640; dx <= 640; ++dx) {
      const auto [x1, y1] = start(dx, dy);
      Line(p, x1, y1, x1 + dx, y1 + dy);
      drawn.clear();
      ReferenceLine(x1, y1, x1 + dx, y1 + dy, drawn);
      for (int k : drawn) {
        if (px[k] != 9 && ++missing <= 3)
          ADD_FAILURE() << "(" << x1 << "," << y1 << ") to (" << x1 + dx << "," << y1 + dy << ") misses pixel "
                        << k % kScreenWidth << "," << k / kScreenWidth;
        p.display.pixels[k] = 0;
      }
    }
    ASSERT_EQ(missing, 0) << "dy " << dy;
    const auto stray = std::find_if(px.begin(), px.end(), [](uint8_t v) { return v != 0; });
    ASSERT_EQ(stray, px.end()) << "a line with dy " << dy << " set pixel " << (stray - px.begin()) % kScreenWidth
                               << "," << (stray - px.begin()) / kScreenWidth << " off its walk";
  }
}

TEST(LineWalk, FromTheCornerItStartsIn) {
  // On the screen wherever the other end fits: the fast forms, short and long.
  ExpectEveryLineAsTheWalk([](int dx, int dy) {
    return std::pair{dx >= 0 ? 0 : kScreenWidth - 1, dy >= 0 ? 0 : kScreenHeight - 1};
  });
}

TEST(LineWalk, FromNearTheBottomLeftCorner) {
  // Most lines leave the screen here, the short ones at its edges.
  ExpectEveryLineAsTheWalk([](int, int) { return std::pair{3, kScreenHeight - 4}; });
}

}  // namespace
}  // namespace relivox
