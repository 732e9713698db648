// Line drawing against the walk it must reproduce: every line whose ends differ by at most 640
// in each direction, from two starting points, compared pixel for pixel with the step-by-step
// routine the faster forms replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

// Ends far off the screen, on every side: the line is clipped once, by arithmetic that must
// land on the same first and last pixels as the walk. Random lines up to 40000 pixels long,
// most crossing the screen, compared pixel for pixel with the walk.
TEST(LineWalk, FarOffEndsAsTheWalk) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetColor(p, 11);
  uint32_t seed = 99;
  auto uniform = [&seed](int lo, int hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + static_cast<int>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  std::vector<int> drawn;
  for (int line = 0; line < 400; ++line) {
    // Through a point on or near the screen, to ends up to 20000 away on either side.
    const int cx = uniform(-50, 690), cy = uniform(-50, 530);
    // Every other line at a slope of 1/2, 3/4 or 1, where the walk meets its ties.
    const int ex = uniform(-20000, 20000);
    const int ey = line % 2 ? uniform(-20000, 20000) : ex / 4 * (line % 8 / 2 + 1) * (line % 3 ? 1 : -1);
    const int x1 = cx - ex, y1 = cy - ey, x2 = cx + ex / (line % 3 + 1), y2 = cy + ey / (line % 3 + 1);
    std::fill(p.display.pixels.begin(), p.display.pixels.end(), 0);
    Line(p, x1, y1, x2, y2);
    drawn.clear();
    ReferenceLine(x1, y1, x2, y2, drawn);
    std::vector<uint8_t> expected(p.display.pixels.size(), 0);
    for (int k : drawn) expected[k] = 11;
    ASSERT_TRUE(p.display.pixels == expected) << "(" << x1 << "," << y1 << ") to (" << x2 << "," << y2 << ")";
  }
}

// Ends at the ends of the int range, where the clipping's products pass 64 bits.
TEST(LineWalk, EndsAtTheEndsOfTheIntRange) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  struct Case {
    int x1, y1, x2, y2;
    int pixels;  // on the screen
    int x, y;    // one of them
  };
  const Case cases[] = {
      {kMin, 10, kMax, 10, 640, 639, 10},      // a row
      {300, kMax, 300, kMin, 480, 300, 0},     // a column
      {kMin, kMin, kMax, kMax, 480, 479, 479},  // the diagonal, one pixel a row
      {kMax, kMin, kMin, kMax, 0, 0, 0},       // the other diagonal passes far off
      {kMin, kMin, kMin + 1, kMin, 0, 0, 0},   // wholly off
  };
  for (const Case& c : cases) {
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    SetColor(p, 6);
    Line(p, c.x1, c.y1, c.x2, c.y2);
    const auto set = std::count(p.display.pixels.begin(), p.display.pixels.end(), 6);
    EXPECT_EQ(set, c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    if (c.pixels > 0) {
      EXPECT_EQ(GetPixel(p, c.x, c.y), 6);
    }
  }
}

}  // namespace
}  // namespace relivox
