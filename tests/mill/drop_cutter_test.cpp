// The cutter's contact function and the drop-cutter against a search over the relief's
// triangles, sampled finely.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "mill/drop_cutter.h"

namespace relivox {
namespace {

TEST(ParseCutter, ReadsTheThreeShapesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    CutterShape shape;
    double diameter, angle;
  };
  constexpr Case kCases[] = {
      {"ball:3", true, CutterShape::Ball, 3, 90},     {"flat:6.35", true, CutterShape::Flat, 6.35, 90},
      {"vee:6:60", true, CutterShape::Vee, 6, 60},    {"vee:6", false, {}, 0, 0},
      {"ball:0", false, {}, 0, 0},                    {"ball:-3", false, {}, 0, 0},
      {"ball:nan", false, {}, 0, 0},                  {"ball:3mm", false, {}, 0, 0},
      {"vee:6:180", false, {}, 0, 0},                 {"bull:3", false, {}, 0, 0},
      {"ball", false, {}, 0, 0},                      {"flat:101", false, {}, 0, 0},
  };
  for (const Case& c : kCases) {
    auto cutter = ParseCutter(c.text);
    ASSERT_EQ(cutter.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(cutter->shape, c.shape);
    EXPECT_DOUBLE_EQ(cutter->diameter, c.diameter);
    if (c.shape == CutterShape::Vee) {
      EXPECT_DOUBLE_EQ(cutter->angle, c.angle);
    }
    EXPECT_EQ(CutterName(*cutter), c.text);
  }
}

const Cutter kCutters[] = {MakeCutter(CutterShape::Ball, 3), MakeCutter(CutterShape::Flat, 3),
                           MakeCutter(CutterShape::Vee, 3, 60), MakeCutter(CutterShape::Vee, 3, 150)};

TEST(ContactOffset, IsWhereHeightLessProfileIsHighestAlongTheLine) {
  for (const Cutter& c : kCutters)
    for (double across : {0.0, 0.4, 1.2, 1.49})
      for (double slope : {-4.0, -0.6, 0.0, 0.25, 1.0, 3.0}) {
        const double r = c.Radius(), reach = std::sqrt(r * r - across * across);
        auto lift = [&](double s) { return slope * s - Profile(c, std::min(r, std::hypot(across, s))); };
        double best = -INFINITY;
        for (int k = 0; k <= 20000; ++k) best = std::max(best, lift(-reach + 2 * reach * k / 20000));
        EXPECT_NEAR(lift(ContactOffset(c, across, slope)), best, 1e-6)
            << CutterName(c) << " across " << across << " slope " << slope;
      }
}

TEST(DropCutter, TouchesButNeverEntersARoughRelief) {
  // A random relief with steep cells, and the highest of height less profile over a fine
  // sampling of its triangles under the cutter: the drop-cutter is never below that, and above
  // it by no more than the sampling misses.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> height(-3, 0), place(1, 5);
  Heightfield field{13, 13, 0.5, {}};
  for (int k = 0; k < 13 * 13; ++k) field.heights.push_back(float(height(random)));
  const MillSurface s = MakeMillSurface(field, 0, 0);
  constexpr int kFine = 32;  // samples per cell side
  for (const Cutter& c : kCutters)
    for (int trial = 0; trial < 40; ++trial) {
      const double x = place(random), y = place(random), r = c.Radius();
      double searched = -INFINITY;
      for (int j = 0; j <= 12 * kFine; ++j)
        for (int i = 0; i <= 12 * kFine; ++i) {
          const double qx = i * 0.5 / kFine, qy = j * 0.5 / kFine, d = std::hypot(qx - x, qy - y);
          if (d > r) continue;
          const int ci = std::min(11, i / kFine), cj = std::min(11, j / kFine);
          const double fx = qx / 0.5 - ci, fy = qy / 0.5 - cj;
          const double z = fx >= fy ? s.Z(ci, cj) + fx * (s.Z(ci + 1, cj) - s.Z(ci, cj)) +
                                          fy * (s.Z(ci + 1, cj + 1) - s.Z(ci + 1, cj))
                                    : s.Z(ci, cj) + fy * (s.Z(ci, cj + 1) - s.Z(ci, cj)) +
                                          fx * (s.Z(ci + 1, cj + 1) - s.Z(ci, cj + 1));
          searched = std::max(searched, z - Profile(c, d));
        }
      const double dropped = DropCutter(s, c, x, y);
      EXPECT_GE(dropped, searched - 1e-9) << CutterName(c) << " at " << x << ", " << y;
      // A sample lies within half a sample step's diagonal (0.011 mm) of the contact, on cells
      // that rise up to 8.5 mm per mm.
      EXPECT_LE(dropped, searched + 0.1) << CutterName(c) << " at " << x << ", " << y;
    }
}

}  // namespace
}  // namespace relivox
