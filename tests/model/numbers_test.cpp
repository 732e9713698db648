/*
 * Checks StoreByte, Round, Trunc and the Real type against worked values and, for Round, also
 * against std::nearbyint over a repeatable set of doubles. The tests share no state.
 */
#include "model/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace relivox {
namespace {

TEST(Numbers, StoreByteKeepsTheLowEightBits) {
  struct Case {
    long long in;
    int out;
  };
  for (Case c : {Case{130, -126}, {-129, 127}, {200, -56}, {256, 0}, {-128, -128}, {127, 127}, {2, 2}})
    EXPECT_EQ(StoreByte(c.in), c.out) << c.in;
}

TEST(Numbers, RoundGoesToEvenAndTruncCutsTowardsZero) {
  struct Case {
    double in;
    long long round, trunc;
  };
  // 0.49999999999999994 is the largest double below one half. Adding 0.5 to it gives 1.0, so
  // rounding by floor(x + 0.5) would return 1 here.
  for (Case c : {Case{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {12.5, 12, 12}, {63.5, 64, 63},
                 {0.49999999999999994, 0, 0}, {-0.7, -1, 0}, {126.9976, 127, 126}})
    {
      EXPECT_EQ(Round(c.in), c.round) << c.in;
      EXPECT_EQ(Trunc(c.in), c.trunc) << c.in;
    }
}

// Against the library's own ties-to-even rounding: every quarter step around zero, values
// at the edges of the quick path (2^51) and beyond, and doubles of every magnitude.
TEST(Numbers, RoundAgreesWithTiesToEvenEverywhere) {
  std::vector<double> values;
  for (int q = -4000; q <= 4000; ++q) values.push_back(q * 0.25);
  for (double edge : {2251799813685248.0, 4503599627370496.0})
    for (double d : {-1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5}) {
      values.push_back(edge + d);
      values.push_back(-edge + d);
    }
  // The fixed seed repeats the same doubles on each run. It must not be zero, since the xorshift
  // steps below map zero to itself.
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int n = 0; n < 100000; ++n) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    // The top 53 bits convert to double exactly. The exponent runs from -95 to 4, so magnitudes
    // stay below 2^57 and fit a long long.
    const double v = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 100) - 95);
    values.push_back(n % 2 ? v : -v);
  }
  for (double v : values) ASSERT_EQ(Round(v), static_cast<long long>(std::nearbyint(v))) << v;
}

TEST(Numbers, RealSettingsHoldFortySignificantBits) {
  // Between 2 and 4, 40 significant bits give steps of 2^-38, about 3.6e-12; the nearest step to
  // 3.2 lies 7.3e-13 above it.
  Real step = 320.0 / 100;
  EXPECT_DOUBLE_EQ(step, 3.2000000000007276);
  EXPECT_EQ(static_cast<double>(step), 3.2000000000007276);
  EXPECT_GT(100 * step, 320.0);  // the right-edge vertex of a converted picture lies beyond 320
  Real scale = 6.0;
  scale = scale - 0.9;
  EXPECT_EQ(static_cast<double>(scale), 5.099999999998545);
  // Rounding errors add up over the assignments: 5.1 was stored about 1.5e-12 low, 4.2 ends about
  // 2.9e-12 low.
  scale = scale - 0.9;
  EXPECT_NEAR(scale, 4.1999999999971, 1e-13);
  EXPECT_EQ(static_cast<double>(Real(200.0 / 100)), 2.0);
  EXPECT_EQ(static_cast<double>(Real(0.0)), 0.0);
  EXPECT_EQ(static_cast<double>(Real(1e-300)), 0.0);  // below the smallest exponent
  EXPECT_EQ(static_cast<double>(Real((45 - 6) * 0.02564102564102564)), 1.0);
}

}  // namespace
}  // namespace relivox
