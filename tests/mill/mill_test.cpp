// Milling checked from the outside: the G-code is read back by another program's reader, and the
// cut that its moves make is swept here, on a grid finer than the relief's, by code that shares
// nothing with the drop-cutter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "mill/mill.h"
#include "support/test_support.h"

namespace relivox {
namespace {

constexpr double kGouge = 0.001;  // mm a cut may pass below the relief
constexpr double kPitch = 0.25, kWidth = 12;
constexpr double kDepth = 3, kTop = 0.5;

struct Move {
  bool rapid;
  double x, y, z;
};
struct ReadBack {
  std::vector<std::vector<Move>> tools;  // the moves of each tool, in order
  std::vector<std::string> words;        // the machine words, M3, M0, T1, ...
};

// The file through yagv's reader (tests/mill/read_gcode.py).
ReadBack ReadWithOtherReader(const std::string& gcode, const std::string& name) {
  const std::string dir = test::MakeTempDir("mill-" + name);
  test::WriteText(dir + "/part.nc", gcode);
  test::RunResult run = test::RunCommand("python3 " RELIVOX_SOURCE_DIR "/tests/mill/read_gcode.py " + dir + "/part.nc");
  EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 400);
  ReadBack back;
  back.tools.emplace_back();
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "G0" || word == "G1") {
      Move m{word == "G0", 0, 0, 0};
      words >> m.x >> m.y >> m.z;
      back.tools.back().push_back(m);
    } else {
      back.words.push_back(word);
      if ((word == "M0" || word[0] == 'T') && !back.tools.back().empty()) back.tools.emplace_back();
    }
  }
  return back;
}

double ProfileOf(const Cutter& c, double d) {
  const double r = c.diameter / 2;
  if (c.shape == CutterShape::Ball) return r - std::sqrt(std::max(0.0, r * r - d * d));
  if (c.shape == CutterShape::Vee) return d / std::tan(c.angle * M_PI / 360);
  return 0;
}

// The relief's Z on its two triangles a cell, split from (i, j) to (i + 1, j + 1).
struct Relief {
  int columns, rows;
  std::vector<double> z;  // by j up from the bottom edge
  double At(double x, double y) const {
    const int i = std::clamp(int(x / kPitch), 0, columns - 2), j = std::clamp(int(y / kPitch), 0, rows - 2);
    const double fx = x / kPitch - i, fy = y / kPitch - j;
    auto Z = [&](int di, int dj) { return z[size_t(j + dj) * columns + i + di]; };
    if (fx >= fy) return Z(0, 0) + fx * (Z(1, 0) - Z(0, 0)) + fy * (Z(1, 1) - Z(1, 0));
    return Z(0, 0) + fy * (Z(0, 1) - Z(0, 0)) + fx * (Z(1, 1) - Z(0, 1));
  }
};

Relief ReliefOf(const BrightnessGrid& grid) {
  Relief r{grid.columns, grid.rows, {}};
  for (int j = 0; j < grid.rows; ++j)
    for (int i = 0; i < grid.columns; ++i)
      r.z.push_back(kDepth * (grid.values[size_t(grid.rows - 1 - j) * grid.columns + i] - 1) - kTop);
  return r;
}

// The lowest point of the cutter over the straight move a-b, straight above (qx, qy); +inf when
// it never passes over it. Tip height plus profile is convex along the move.
double LowestOver(const Cutter& c, const Move& a, const Move& b, double qx, double qy) {
  const double r = c.diameter / 2;
  const double dx = b.x - a.x, dy = b.y - a.y, wx = a.x - qx, wy = a.y - qy;
  const double aa = dx * dx + dy * dy, bb = wx * dx + wy * dy, cc = wx * wx + wy * wy - r * r;
  double t0 = 0, t1 = 1;
  if (aa == 0) {
    if (cc > 0) return INFINITY;
  } else {
    const double disc = bb * bb - aa * cc;
    if (disc < 0) return INFINITY;
    t0 = std::max(0.0, (-bb - std::sqrt(disc)) / aa);
    t1 = std::min(1.0, (-bb + std::sqrt(disc)) / aa);
    if (t0 > t1) return INFINITY;
  }
  auto f = [&](double t) {
    const double x = wx + t * dx, y = wy + t * dy;
    return a.z + t * (b.z - a.z) + ProfileOf(c, std::min(r, std::sqrt(x * x + y * y)));
  };
  double lo = t0, hi = t1, best = std::min(f(t0), f(t1));
  for (int k = 0; k < 60; ++k) {
    const double m1 = lo + (hi - lo) * 0.382, m2 = hi - (hi - lo) * 0.382;
    if (f(m1) < f(m2)) hi = m2;
    else lo = m1;
  }
  return std::min(best, f((lo + hi) / 2));
}

// Material left at every point of a grid `fine` mm apart after the moves, from stock at Z 0.
struct Cut {
  int columns, rows;
  double step;
  std::vector<double> z;
};
Cut Sweep(const Cutter& c, const std::vector<Move>& moves, double width, double height, double fine,
          const Cut* from = nullptr) {
  Cut cut{int(std::lround(width / fine)) + 1, int(std::lround(height / fine)) + 1, fine, {}};
  cut.z = from ? from->z : std::vector<double>(size_t(cut.columns) * cut.rows, 0.0);
  const double r = c.diameter / 2;
  Move at{true, 0, 0, 0};
  for (const Move& m : moves) {
    const int i0 = std::max(0, int(std::floor((std::min(at.x, m.x) - r) / fine)));
    const int i1 = std::min(cut.columns - 1, int(std::ceil((std::max(at.x, m.x) + r) / fine)));
    const int j0 = std::max(0, int(std::floor((std::min(at.y, m.y) - r) / fine)));
    const int j1 = std::min(cut.rows - 1, int(std::ceil((std::max(at.y, m.y) + r) / fine)));
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        double& z = cut.z[size_t(j) * cut.columns + i];
        if (std::min(at.z, m.z) >= z) continue;  // no part of the cutter is lower than its tip
        z = std::min(z, LowestOver(c, at, m, i * fine, j * fine));
      }
    at = m;
  }
  return cut;
}

// The deepest cut below the relief and the most left above it (where `where` says), in mm.
std::pair<double, double> Compare(const Cut& cut, const Relief& relief,
                                  const std::function<bool(double, double)>& where = {}) {
  double below = -INFINITY, above = -INFINITY;
  for (int j = 0; j < cut.rows; ++j)
    for (int i = 0; i < cut.columns; ++i) {
      const double x = i * cut.step, y = j * cut.step, left = cut.z[size_t(j) * cut.columns + i] - relief.At(x, y);
      below = std::max(below, -left);
      if (!where || where(x, y)) above = std::max(above, left);
    }
  return {below, above};
}

BrightnessGrid Grid(const std::function<double(double, double)>& brightness) {
  BrightnessGrid g;
  g.columns = g.rows = int(kWidth / kPitch) + 1;
  g.pitch = kPitch;
  for (int row = 0; row < g.rows; ++row)
    for (int c = 0; c < g.columns; ++c) g.values.push_back(float(brightness(c * kPitch, (g.rows - 1 - row) * kPitch)));
  return g;
}

BrightnessGrid Ramp() { return Grid([](double x, double y) { return std::clamp((x + 0.5 * y - 2) / 12, 0.0, 1.0); }); }
// A dome `radius` mm across at its foot over the middle, its top at white.
BrightnessGrid Dome(double radius) {
  return Grid([=](double x, double y) {
    const double d2 = (x - 6) * (x - 6) + (y - 6) * (y - 6);
    return std::sqrt(std::max(0.0, radius * radius - d2)) / radius;
  });
}
// As deep as it is wide: a true hemisphere, vertical at its foot.
BrightnessGrid Hemisphere() { return Dome(kDepth); }
BrightnessGrid Step() { return Grid([](double x, double) { return x < 6.1 ? 0.2 : 1.0; }); }
BrightnessGrid Photograph() {
  BrightnessResult read = ReadReliefSource(RELIVOX_TEST_DATA "/import/coffee.jpg", {kWidth, kPitch, 0, 0});
  EXPECT_EQ(read.error, "");
  return read.grid;
}

MillSettings Settings(const std::string& tool) {
  MillSettings s;
  s.mapping.depth = kDepth;
  s.top = kTop;
  s.finish = *ParseCutter(tool);
  s.threads = 2;
  return s;
}

struct GougeCase {
  const char* name;
  BrightnessGrid (*grid)();
  const char* tool;
};

class NoGouge : public testing::TestWithParam<GougeCase> {};

TEST_P(NoGouge, NoPointOfTheReliefIsCutDeeperThanAMicron) {
  const GougeCase& c = GetParam();
  const BrightnessGrid grid = c.grid();
  const Relief relief = ReliefOf(grid);
  MillResult made = MillFromGrid(grid, Settings(c.tool), false);
  ASSERT_EQ(made.error, "");
  const ReadBack back = ReadWithOtherReader(made.bytes, c.name);
  ASSERT_EQ(back.tools.size(), 1u);
  const double width = (grid.columns - 1) * kPitch, height = (grid.rows - 1) * kPitch;
  const Cut cut = Sweep(*ParseCutter(c.tool), back.tools[0], width, height, kPitch / 2);
  const auto [below, above] = Compare(cut, relief);
  EXPECT_LE(below, kGouge) << c.tool;
  // It did cut down to the relief; on a smooth shape the moves are fewer than the grid's points.
  EXPECT_LT(above, kDepth + kTop);
  if (c.grid != Photograph) {
    EXPECT_LT(back.tools[0].size(), grid.values.size());
  }
}

GougeCase Case(const char* name, BrightnessGrid (*grid)(), const char* tool) { return {name, grid, tool}; }

INSTANTIATE_TEST_SUITE_P(
    Shapes, NoGouge,
    testing::Values(Case("ramp_ball", Ramp, "ball:3"), Case("ramp_flat", Ramp, "flat:3"),
                    Case("ramp_vee", Ramp, "vee:3:60"),
                    Case("hemisphere_ball", Hemisphere, "ball:3"), Case("hemisphere_flat", Hemisphere, "flat:3"),
                    Case("hemisphere_vee", Hemisphere, "vee:3:60"),
                    Case("step_ball", Step, "ball:3"), Case("step_flat", Step, "flat:3"),
                    Case("step_vee", Step, "vee:3:90"),
                    Case("photo_ball", Photograph, "ball:3"), Case("photo_flat", Photograph, "flat:2"),
                    Case("photo_vee", Photograph, "vee:3:60"),
                    // Flanks steeper than its sides: it meets them with its rim, as a flat end does.
                    Case("photo_wide_vee", Photograph, "vee:2:120")),
    [](const testing::TestParamInfo<GougeCase>& info) { return std::string(info.param.name); });

TEST(Scallop, OnTheTopOfAHemisphereItIsNoHigherThanStepoverAndRadiusGive) {
  // A true hemisphere, as deep as its radius; near its top the ridges are no higher than on a
  // floor, r - sqrt(r^2 - (s/2)^2).
  constexpr double kRadius = 4, kStepover = 0.5, kBall = 1.5;
  const BrightnessGrid grid = Dome(kRadius);
  MillSettings s = Settings("ball:3");
  s.mapping.depth = kRadius;
  s.top = 0;
  s.stepover = kStepover;
  MillResult made = MillFromGrid(grid, s, false);
  ASSERT_EQ(made.error, "");
  Relief relief{grid.columns, grid.rows, {}};
  for (int j = 0; j < grid.rows; ++j)
    for (int i = 0; i < grid.columns; ++i)
      relief.z.push_back(kRadius * (grid.values[size_t(grid.rows - 1 - j) * grid.columns + i] - 1));
  const ReadBack back = ReadWithOtherReader(made.bytes, "scallop");
  const Cut cut = Sweep(*ParseCutter("ball:3"), back.tools[0], kWidth, kWidth, kPitch / 2);  // the ridges lie on it
  auto nearTop = [](double x, double y) { return std::hypot(x - 6, y - 6) <= 1.3; };  // within 19 degrees
  const auto [below, above] = Compare(cut, relief, nearTop);
  const double scallop = kBall - std::sqrt(kBall * kBall - kStepover * kStepover / 4);
  EXPECT_LE(below, kGouge);
  EXPECT_LE(above, scallop + s.tolerance + 0.001);
  EXPECT_GE(above, scallop / 2);  // the ridges are there: the cut is not simply deeper
}

TEST(Roughing, LeavesTheStockToLeaveAndNoMoreThanOneStepDownOverIt) {
  const BrightnessGrid grid = Dome(4);
  const Relief relief = ReliefOf(grid);
  MillSettings s = Settings("ball:3");
  s.rough = *ParseCutter("flat:4");
  s.stepDown = 1;
  s.stockToLeave = 0.5;
  MillResult made = MillFromGrid(grid, s, false);
  ASSERT_EQ(made.error, "");
  const ReadBack back = ReadWithOtherReader(made.bytes, "roughing");
  ASSERT_EQ(back.tools.size(), 2u);
  const Cut rough = Sweep(*s.rough, back.tools[0], kWidth, kWidth, kPitch / 2);
  const auto [below, above] = Compare(rough, relief);
  EXPECT_LE(below, -(s.stockToLeave - kGouge));
  // The relief's level lines are polygons, with dents between its vertices that no cutter fits
  // into: on a steep flank those keep a few hundredths of a millimetre more.
  EXPECT_LE(above, s.stepDown + s.stockToLeave + 0.05);
  // And the finish after it still stays on the relief.
  const Cut finish = Sweep(s.finish, back.tools[1], kWidth, kWidth, kPitch / 2, &rough);
  EXPECT_LE(Compare(finish, relief).first, kGouge);
}

}  // namespace
}  // namespace relivox
