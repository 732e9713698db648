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
// fixed number of stores without a decision to mispredict. Lines up to twice as long take a
// second table of the same kind.
template <int kReach>
struct Patterns {
  static constexpr int kSide = 2 * kReach + 1;
  using Pattern = std::array<int16_t, kReach + 1>;
  static constexpr bool Holds(int dx, int dy) {
    return static_cast<unsigned>(dx + kReach) < kSide && static_cast<unsigned>(dy + kReach) < kSide;
  }
  static constexpr const Pattern& Of(const std::array<Pattern, kSide * kSide>& table, int dx, int dy) {
    return table[(dy + kReach) * kSide + dx + kReach];
  }
  static constexpr std::array<Pattern, kSide * kSide> Build() {
    std::array<Pattern, kSide * kSide> table{};
    for (int dy = -kReach; dy <= kReach; ++dy) {
      for (int dx = -kReach; dx <= kReach; ++dx) {
        Pattern& pattern = table[(dy + kReach) * kSide + dx + kReach];
        size_t n = 0;
        Walk(dx, dy, [&](int x, int y) { pattern[n++] = static_cast<int16_t>(y * kScreenWidth + x); });
        for (; n < pattern.size(); ++n) pattern[n] = pattern[n - 1];
      }
    }
    return table;
  }
};
using ShortLines = Patterns<7>;    // |dx| and |dy| up to 7
using MediumLines = Patterns<15>;  // up to 15
inline constexpr auto kShortLines = ShortLines::Build();

// Every pixel of a pattern stored, the offsets read straight from the table.
template <typename Pattern>
inline void DrawPattern(uint8_t* at, const Pattern& pattern, uint8_t colour) {
#pragma GCC unroll 16
  for (size_t k = 0; k < pattern.size(); ++k) at[pattern[k]] = colour;
}

}  // namespace line_walk

// The lines longer than the short table: at is the first end's pixel in the frame, (dx, dy)
// the step to the second end, which is on the screen too.
void LongerLineOnScreen(uint8_t* at, int dx, int dy, uint8_t colour);

// The line from (x1, y1) to (x2, y2) in the frame of 640 x 480 pixels; both ends must lie on
// the screen.
inline void LineOnScreen(uint8_t* frame, int x1, int y1, int x2, int y2, uint8_t colour) {
  using namespace line_walk;
  const int dx = x2 - x1, dy = y2 - y1;
  uint8_t* at = frame + y1 * kScreenWidth + x1;
  if (ShortLines::Holds(dx, dy))
    DrawPattern(at, ShortLines::Of(kShortLines, dx, dy), colour);
  else
    LongerLineOnScreen(at, dx, dy, colour);
}

}  // namespace relivox
