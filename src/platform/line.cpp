// Line drawing. A line with both ends on the screen is drawn by LineBetween; the others are
// clipped to the screen once and walked over what is left.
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

namespace {

// Floor and ceiling of a / b for b > 0.
__int128 FloorDiv(__int128 a, __int128 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
__int128 CeilDiv(__int128 a, __int128 b) { return -FloorDiv(-a, b); }

// A line with an end off the screen, clipped once. The walk's pixel k, k = 0 .. n along the
// major axis (n pixels long, the minor one m), lies k steps along the major axis and
// floor((2 k m + n) / 2n) along the minor one; both grow with k, so the steps on the screen
// are one range, worked out from the four edges. Only those are walked, the minor count
// carried by its remainder, with no test per pixel. The products can pass 64 bits for ends
// far off, so the range is found in 128.
void ClippedLine(uint8_t* frame, int64_t x1, int64_t y1, int64_t dx, int64_t dy, uint8_t colour) {
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const bool xMajor = ax >= ay;
  const int64_t n = xMajor ? ax : ay, m = xMajor ? ay : ax;
  const int64_t major0 = xMajor ? x1 : y1, minor0 = xMajor ? y1 : x1;
  const int64_t majorSize = xMajor ? kScreenWidth : kScreenHeight, minorSize = xMajor ? kScreenHeight : kScreenWidth;
  const int64_t majorSign = (xMajor ? dx : dy) > 0 ? 1 : -1, minorSign = (xMajor ? dy : dx) > 0 ? 1 : -1;
  // The steps whose major coordinate is on the screen, and the minor counts that are.
  int64_t kLo = std::max<int64_t>(0, majorSign > 0 ? -major0 : major0 - (majorSize - 1));
  int64_t kHi = std::min<int64_t>(n, majorSign > 0 ? majorSize - 1 - major0 : major0);
  const int64_t qLo = minorSign > 0 ? -minor0 : minor0 - (minorSize - 1);
  const int64_t qHi = minorSign > 0 ? minorSize - 1 - minor0 : minor0;
  if (m == 0) {
    if (qLo > 0 || qHi < 0) return;
  } else {
    const __int128 twoN = __int128{2} * n, twoM = __int128{2} * m;
    kLo = static_cast<int64_t>(std::max<__int128>(kLo, CeilDiv(twoN * qLo - n, twoM)));
    kHi = static_cast<int64_t>(std::min<__int128>(kHi, FloorDiv(twoN * (__int128{qHi} + 1) - n - 1, twoM)));
  }
  if (kLo > kHi) return;
  // The minor count at the first step on the screen and what is left of it, then step by step.
  const int64_t twoN = 2 * n, twoM = 2 * m;
  const __int128 start = __int128{twoM} * kLo + n;
  int64_t q = static_cast<int64_t>(start / twoN), left = static_cast<int64_t>(start % twoN);
  const int64_t majorStep = xMajor ? majorSign : majorSign * kScreenWidth;
  const int64_t minorStep = xMajor ? minorSign * kScreenWidth : minorSign;
  const int64_t major = major0 + majorSign * kLo, minor = minor0 + minorSign * q;
  uint8_t* at = frame + (xMajor ? minor * kScreenWidth + major : major * kScreenWidth + minor);
  for (int64_t k = kLo;; ++k) {
    *at = colour;
    if (k == kHi) break;
    at += majorStep;
    left += twoM;
    if (left >= twoN) {
      left -= twoN;
      at += minorStep;
    }
  }
}

}  // namespace

void Line(Platform& p, int x1, int y1, int x2, int y2) {
  const auto c = static_cast<uint8_t>(p.display.color);
  uint8_t* px = p.display.pixels.data();
  if (OnScreen(x1, y1) && OnScreen(x2, y2))
    LineBetween(px, PackPoint(x1, y1), PackPoint(x2, y2), c);
  else
    ClippedLine(px, x1, y1, int64_t{x2} - x1, int64_t{y2} - y1, c);
}

}  // namespace relivox
