// Lines whose two ends are already known to lie on the screen, drawn straight into the frame
// with no test per pixel: the very pixels of Line, for the loops that draw many lines and have
// tested their ends once (the wireframe). Every form here is the one Bresenham walk: error
// dx + dy, the tests e2 >= dy and e2 <= dx, from the first end to the second, both ends drawn.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace relivox {

// A point on the screen packed into one word as y * 1024 + x. The difference of two packed
// points, with a bias, holds dx and dy in separate bit fields whenever both are small, so
// that one mask test tells a short line and a shift or two give its pattern.
inline constexpr int kPackedRow = 1024;
constexpr int32_t PackPoint(int x, int y) { return y * kPackedRow + x; }
constexpr int PackedX(int32_t point) { return point & (kPackedRow - 1); }
constexpr int PackedY(int32_t point) { return point >> 10; }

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
// patterns built by the walk itself: the frame offsets of the pixels after the first end,
// padded with the last one (storing a pixel twice changes nothing), so that drawing one is a
// fixed number of stores without a decision to mispredict. The table holds dx and dy from
// -kLow to kSide - 1 - kLow; the packed difference plus kBias then has dx + kLow in its low
// bits and dy + kLow from bit 10, with nothing else set (a negative low field borrows from
// the high one and sets the bits between).
template <int kLow, int kSide>
struct Patterns {
  static constexpr int kLongest = kSide - 1 - kLow > kLow ? kSide - 1 - kLow : kLow;
  using Pattern = std::array<int16_t, kLongest>;
  static constexpr int32_t kBias = PackPoint(kLow, kLow);
  static constexpr int32_t kOutside = ~PackPoint(kSide - 1, kSide - 1);
  static constexpr size_t Index(int32_t biased) {
    return static_cast<size_t>((biased >> 10) * kSide + (biased & (kSide - 1)));
  }
  static constexpr std::array<Pattern, kSide * kSide> Build() {
    std::array<Pattern, kSide * kSide> table{};
    for (int dy = -kLow; dy < kSide - kLow; ++dy) {
      for (int dx = -kLow; dx < kSide - kLow; ++dx) {
        Pattern& pattern = table[Index(PackPoint(dx + kLow, dy + kLow))];
        int n = -1;  // the first end is not in the pattern
        Walk(dx, dy, [&](int x, int y) {
          if (n >= 0) pattern[n] = static_cast<int16_t>(y * kScreenWidth + x);
          ++n;
        });
        for (; n < kLongest; ++n) pattern[n] = n > 0 ? pattern[n - 1] : 0;
      }
    }
    return table;
  }
};
// The tables by the reach of their lines. Each step up costs a branch, which the lines of a
// wireframe, much alike from one cell to the next, seldom mispredict, and saves the stores
// that pad the shorter patterns.
using TinyLines = Patterns<3, 8>;    // dx and dy from -3 to 4
using ShortLines = Patterns<7, 16>;  // from -7 to 8
inline constexpr auto kTinyLines = TinyLines::Build();
inline constexpr auto kShortLines = ShortLines::Build();

// A line from its pattern: every pixel of the pattern, after the first end. The offsets are
// read as whole words before the first store and taken apart in registers, so that no read
// waits on a store and none goes through the stack.
template <typename Pattern>
inline void DrawPattern(uint8_t* at, const Pattern& table, uint8_t colour) {
  static_assert(sizeof(Pattern) % 8 == 0 && sizeof(typename Pattern::value_type) == 2);
  constexpr size_t kWords = sizeof(Pattern) / 8;
  uint64_t words[kWords];
  std::memcpy(words, table.data(), sizeof words);
#pragma GCC unroll 4
  for (size_t k = 0; k < kWords; ++k) {
    // Four offsets; in which order they come out does not matter, as they share a colour.
    const uint64_t w = words[k];
    at[static_cast<int16_t>(w)] = colour;
    at[static_cast<int16_t>(w >> 16)] = colour;
    at[static_cast<int16_t>(w >> 32)] = colour;
    at[static_cast<int16_t>(w >> 48)] = colour;
  }
}

}  // namespace line_walk

// Where a packed point on the screen is in the frame of 640 x 480 pixels.
inline ptrdiff_t FrameOffset(int32_t point) { return point - PackedY(point) * (kPackedRow - kScreenWidth); }

// LineAfter for the lines longer than the short table: at is the first end's pixel in the
// frame, (dx, dy) the step to the second end, which is on the screen too.
void LongerLineOnScreen(uint8_t* at, int dx, int dy, uint8_t colour);

// The line between two packed points on the screen but its first end, at being that end's
// pixel: for lines that start where one was just drawn.
inline void LineAfter(uint8_t* at, int32_t from, int32_t to, uint8_t colour) {
  using namespace line_walk;
  const int32_t tiny = to - from + TinyLines::kBias, short_ = to - from + ShortLines::kBias;
  if ((tiny & TinyLines::kOutside) == 0)
    DrawPattern(at, kTinyLines[TinyLines::Index(tiny)], colour);
  else if ((short_ & ShortLines::kOutside) == 0)
    DrawPattern(at, kShortLines[ShortLines::Index(short_)], colour);
  else
    LongerLineOnScreen(at, PackedX(to) - PackedX(from), PackedY(to) - PackedY(from), colour);
}

// The line between two packed points, both on the screen.
inline void LineBetween(uint8_t* frame, int32_t from, int32_t to, uint8_t colour) {
  uint8_t* at = frame + FrameOffset(from);
  at[0] = colour;
  LineAfter(at, from, to, colour);
}

}  // namespace relivox
