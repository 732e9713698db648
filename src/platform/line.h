// Lines whose two ends are already known to lie on the screen, drawn straight into the frame
// with no test per pixel: the very pixels of Line, for the loops that draw many lines and have
// tested their ends once (the wireframe). Every form here is the one Bresenham walk: error
// dx + dy, the tests e2 >= dy and e2 <= dx, from the first end to the second, both ends drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace relivox {

namespace line_walk {

// The walk from (0, 0) to (dx, dy): visit(x, y) for each pixel in order.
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
// patterns built by the walk itself: the frame offsets of the pixels from the first end,
// padded with the last one (storing a pixel twice changes nothing), so that drawing one is a
// fixed number of stores without a decision to mispredict.
inline constexpr int kShortReach = 7;  // |dx| and |dy| up to this
inline constexpr int kShortSide = 2 * kShortReach + 1;
using ShortPattern = std::array<int16_t, kShortReach + 1>;

inline constexpr std::array<ShortPattern, kShortSide * kShortSide> kShortLines = [] {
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

}  // namespace line_walk

// The lines longer than the table: at is the first end's pixel in the frame, (dx, dy) the
// step to the second end, which is on the screen too.
void LongLineOnScreen(uint8_t* at, int dx, int dy, uint8_t colour);

// The line from (x1, y1) to (x2, y2) in the frame of 640 x 480 pixels; both ends must lie on
// the screen.
inline void LineOnScreen(uint8_t* frame, int x1, int y1, int x2, int y2, uint8_t colour) {
  using namespace line_walk;
  const int dx = x2 - x1, dy = y2 - y1;
  uint8_t* at = frame + y1 * kScreenWidth + x1;
  if (static_cast<unsigned>(dx + kShortReach) < kShortSide && static_cast<unsigned>(dy + kShortReach) < kShortSide) {
    const int16_t* pattern = kShortLines[(dy + kShortReach) * kShortSide + dx + kShortReach].data();
#pragma GCC unroll 8
    for (size_t k = 0; k < ShortPattern{}.size(); ++k) at[pattern[k]] = colour;
    return;
  }
  LongLineOnScreen(at, dx, dy, colour);
}

}  // namespace relivox
