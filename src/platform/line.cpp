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

// The pixels k = 1 .. n of a line n pixels long on its major axis: pixel k lies k major steps
// from the first end and floor(k m / n + 1/2) minor ones, that count being ((k q + 2^39) >> 40)
// with q = m ceil(2^40 / n): k q / 2^40 is k m / n plus less than n^2 / 2^40, which stays under
// the 1 / (2n) between the halves for every n on the screen, so the floor is exact. No pixel
// waits on another's decision: they go four at a time, each from its own count, and the last
// group is the four that end at pixel n (storing a pixel twice changes nothing).
template <ptrdiff_t kMajorStep, ptrdiff_t kMinorStep>
void MajorSteps(uint8_t* at, int n, uint64_t q, uint8_t colour) {
  constexpr uint64_t kHalf = uint64_t{1} << 39;
  const uint64_t q4 = 4 * q;
  uint64_t m1 = kHalf + q, m2 = m1 + q, m3 = m2 + q, m4 = m3 + q;
  // Both steps are constants, so that a pixel's address is at, its minor offset and a
  // constant displacement.
  auto four = [&] {
    at[kMajorStep + static_cast<ptrdiff_t>(m1 >> 40) * kMinorStep] = colour;
    at[2 * kMajorStep + static_cast<ptrdiff_t>(m2 >> 40) * kMinorStep] = colour;
    at[3 * kMajorStep + static_cast<ptrdiff_t>(m3 >> 40) * kMinorStep] = colour;
    at[4 * kMajorStep + static_cast<ptrdiff_t>(m4 >> 40) * kMinorStep] = colour;
  };
  for (int k = 4; k <= n; k += 4) {
    four();
    at += 4 * kMajorStep;
    m1 += q4, m2 += q4, m3 += q4, m4 += q4;
  }
  // The last group, without a branch: when n is a multiple of four it stores the last four
  // pixels again.
  const int back = 4 - (n & 3);
  at -= back * kMajorStep;
  const uint64_t backQ = back * q;
  m1 -= backQ, m2 -= backQ, m3 -= backQ, m4 -= backQ;
  four();
}

}  // namespace

void LongerLineOnScreen(uint8_t* at, int dx, int dy, uint8_t colour) {
  // The major axis is the longer one (n pixels), the minor one m pixels. A line here is
  // longer than the short table's, so n >= 4 and the last group never reaches before the
  // first end.
  constexpr ptrdiff_t kDown = kScreenWidth, kUp = -kScreenWidth;
  const int ax = std::abs(dx), ay = std::abs(dy);
  if (ax >= ay) {
    const uint64_t q = static_cast<uint64_t>(ay) * kReciprocals[ax];
    if (dx > 0)
      dy > 0 ? MajorSteps<1, kDown>(at, ax, q, colour) : MajorSteps<1, kUp>(at, ax, q, colour);
    else
      dy > 0 ? MajorSteps<-1, kDown>(at, ax, q, colour) : MajorSteps<-1, kUp>(at, ax, q, colour);
  } else {
    const uint64_t q = static_cast<uint64_t>(ax) * kReciprocals[ay];
    if (dy > 0)
      dx > 0 ? MajorSteps<kDown, 1>(at, ay, q, colour) : MajorSteps<kDown, -1>(at, ay, q, colour);
    else
      dx > 0 ? MajorSteps<kUp, 1>(at, ay, q, colour) : MajorSteps<kUp, -1>(at, ay, q, colour);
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
