#include "model/numbers.h"

#include <gtest/gtest.h>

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
  for (Case c : {Case{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {12.5, 12, 12}, {63.5, 64, 63},
                 {0.49999999999999994, 0, 0}, {-0.7, -1, 0}, {126.9976, 127, 126}})
    {
      EXPECT_EQ(Round(c.in), c.round) << c.in;
      EXPECT_EQ(Trunc(c.in), c.trunc) << c.in;
    }
}

TEST(Numbers, RealSettingsHoldFortySignificantBits) {
  Real step = 320.0 / 100;
  EXPECT_DOUBLE_EQ(step, 3.2000000000007276);
  EXPECT_EQ(static_cast<double>(step), 3.2000000000007276);
  EXPECT_GT(100 * step, 320.0);  // the right-edge vertex of a converted picture lies beyond 320
  Real scale = 6.0;
  scale = scale - 0.9;
  EXPECT_EQ(static_cast<double>(scale), 5.099999999998545);
  scale = scale - 0.9;
  EXPECT_NEAR(scale, 4.1999999999971, 1e-13);
  EXPECT_EQ(static_cast<double>(Real(200.0 / 100)), 2.0);
  EXPECT_EQ(static_cast<double>(Real(0.0)), 0.0);
  EXPECT_EQ(static_cast<double>(Real(1e-300)), 0.0);  // below the smallest exponent
  EXPECT_EQ(static_cast<double>(Real((45 - 6) * 0.02564102564102564)), 1.0);
}

}  // namespace
}  // namespace relivox
