// The per-cell steps of the region distortions, one cell at a time: strengths at the key
// pointer heights, wrapping and capping, the exact centres, and the XY sources with the
// flat index that runs into the neighbouring row and wraps around the layer.
#include "deform/distortions.h"

#include <gtest/gtest.h>

#include "deform/distortion_menu.h"

namespace relivox {
namespace {

// A base layer where nearly every cell holds its own value, so a copied height names its source.
Store PatternStore(int rx = 100, int ry = 100) {
  Store s = MakeStore();
  s.ResolutionX = static_cast<uint8_t>(rx);
  s.ResolutionY = static_cast<uint8_t>(ry);
  for (int k = 0; k < kGridCells; ++k) s.BaseGrid[k] = StoreByte(k * 37 + k / 101);
  s.ModelGrid = s.BaseGrid;
  return s;
}

int StepAt(const Store& s, const char* method, int i, int j, int x, int y) {
  const DistortionStep* step = FindDistortionStep(method);
  EXPECT_NE(step, nullptr) << method;
  return step ? PlainStep(*step, s, i, j, MakeDistortionInput(s, x, y)) : int8_t{0};
}

TEST(DistortionSteps, DirectMethodsAtTheirEdgeCases) {
  struct Case {
    const char* method;
    int base;  // BaseGrid at the cell
    int i, j, x, y;
    int expected;
    const char* why;
  } cases[] = {
      {"Linear", 100, 10, 10, 77, 0, 100, "factor 1 at the top"},
      {"Linear", -77, 10, 10, 500, 0, -77, "x plays no part"},
      {"Linear", 100, 10, 10, 320, 120, 50, "factor 1/2 at y = 120"},
      {"Linear", 100, 10, 10, 320, 240, 0, "flat at the middle"},
      {"Inc-Z", 100, 10, 10, 320, 0, -56, "200 wraps"},
      {"Inc-Z", -100, 10, 10, 320, 479, 56, "-199.6 rounds to -200, stored as 56"},
      {"Inverse", 0, 3, 3, 320, 0, -128, "128 wraps"},
      {"Sphere", 10, 0, 0, 320, 240, -28, "corner dip 37.5 rounds to even, 38"},
      {"Sinus", 20, 50, 50, 320, 0, 60, "the dome is 1 in the centre, times 2"},
      {"Sinus", 20, 0, 50, 320, 0, 20, "and 0 on the border"},
      {"Subtract", 9, 40, 40, 0, 0, 0, "no offset at (0, 0)"},
      {"Spheroid", 30, 50, 50, 320, 240, 30, "the dip's centre is the grid's at (320, 240)"},
      {"Spheroid", 30, 60, 50, 320, 240, 29, "10 cells off: 0.75 rounds to 1"},
      {"Dopler", 33, 50, 50, 17, 400, 33, "the exact centre is left alone"},
      {"Dopler", 20, 49, 50, 300, 240, -29, "its four neighbours drop by 49"},
      {"Dopler", 20, 51, 50, 9, 240, -29, ""},
      {"Dopler", 20, 50, 49, 600, 240, -29, ""},
      {"Dopler", 20, 50, 51, 320, 240, -29, ""},
      {"Dopler", 127, 0, 0, 320, 240, 127, "127 - 50 + 71 is capped at 127"},
      {"Flyer", 127, 0, 0, 320, 240, 127, "no cone at the centre"},
      {"Flyer", 50, 0, 0, 640, 240, 127, "50 + 100 is capped at 127"},
      {"Flyer", -100, 0, 0, 640, 240, 0, ""},
      {"Ripple", -5, 37, 81, 0, 0, -5, "both waves vanish at (0, 0)"},
  };
  for (const Case& c : cases) {
    Store s = PatternStore();
    At(s.BaseGrid, c.i, c.j) = StoreByte(c.base);
    EXPECT_EQ(StepAt(s, c.method, c.i, c.j, c.x, c.y), c.expected) << c.method << " " << c.why;
  }
}

// Every cell of the grid, for steps whose result does not depend on the cell's own value.
void ExpectEveryCell(const Store& s, const char* method, int x, int y, auto expected) {
  for (int i = 0; i <= s.ResolutionX; ++i)
    for (int j = 0; j <= s.ResolutionY; ++j)
      ASSERT_EQ(StepAt(s, method, i, j, x, y), expected(i, j)) << method << " at " << i << "," << j;
}

// Only a cell at exactly half of both resolutions is the exact centre, which the ring
// methods leave alone; the cells around it change. With the pointer at half height Dopler's
// wave vanishes and Hyper-D's too (at the bottom), so the other cells move by their rounded
// distance alone.
TEST(DistortionSteps, TheRingMethodsKeepOnlyTheExactCentreAtEveryResolution) {
  const int resolutions[][2] = {{100, 100}, {99, 100}, {100, 99}, {99, 99}, {2, 2}, {1, 1}, {2, 1}, {64, 37}};
  for (auto [rx, ry] : resolutions) {
    const Store s = PatternStore(rx, ry);
    for (int i = std::max(0, (rx - 1) / 2); i <= (rx + 1) / 2; ++i)
      for (int j = std::max(0, (ry - 1) / 2); j <= (ry + 1) / 2; ++j) {
        const bool exactCentre = rx % 2 == 0 && ry % 2 == 0 && i == rx / 2 && j == ry / 2;
        const int base = At(s.BaseGrid, i, j);
        EXPECT_EQ(StepAt(s, "Dopler", i, j, 320, 240) == base, exactCentre) << rx << "x" << ry << " at " << i << "," << j;
        EXPECT_EQ(StepAt(s, "Hyper-D", i, j, 320, 480) == base, exactCentre) << rx << "x" << ry << " at " << i << "," << j;
      }
  }
}

TEST(DistortionSteps, FiveXyMethodsAndRippleReproduceTheBaseWhereTheyStart) {
  for (const char* method : {"Liquid", "Elastic", "Push", "Waves", "Mondrian"})
    for (auto [rx, ry] : {std::pair{100, 100}, std::pair{63, 41}}) {
      Store s = PatternStore(rx, ry);
      ExpectEveryCell(s, method, 320, 240, [&](int i, int j) { return At(s.BaseGrid, i, j); });
    }
  Store s = PatternStore();
  ExpectEveryCell(s, "Ripple", 0, 0, [&](int i, int j) { return At(s.BaseGrid, i, j); });
}

TEST(DistortionSteps, TilerAtTheCentreCopiesTheCentreCellAndKeepsTheExtremes) {
  struct Case {
    int rx, ry, centre;
    int ci, cj;  // the centre cell, RX / 2 and RY / 2 rounded to even
  } cases[] = {{100, 100, -128, 50, 50}, {99, 77, 127, 50, 38}, {1, 3, -128, 0, 2}};
  for (const Case& c : cases) {
    Store s = PatternStore(c.rx, c.ry);
    At(s.BaseGrid, c.ci, c.cj) = StoreByte(c.centre);
    ExpectEveryCell(s, "Tiler", 320, 240, [&](int, int) { return c.centre; });
  }
}

TEST(DistortionSteps, XySourcesRunIntoTheNextRowAndWrapAroundTheLayer) {
  Store s = PatternStore();
  auto base = [&](int i, int j) { return At(s.BaseGrid, i, j); };
  struct Case {
    const char* method;
    int i, j, x, y;
    int expected;
    const char* why;
  } cases[] = {
      // The angle is 90 degrees, so column 60 reads column 120: flat 101 i + 120.
      {"Elastic", 10, 60, 320, 120, base(11, 19), "column 2j runs into row i + 1"},
      {"Elastic", 100, 60, 320, 120, base(0, 19), "past the last cell: wraps to the first row"},
      // At the centre "Vortex" reads (i - 50, j - 50): flat -4080 wraps to 6121.
      {"Vortex", 10, 10, 320, 240, base(60, 61), "below the first cell"},
      // Row 100 - 50 + 100 = 150, column -25: flat 15125 wraps to 4924.
      {"Vortex", 100, 25, 0, 240, base(48, 76), "past the last cell"},
      {"D-Stort", 77, 33, 320, 240, base(0, 0), "every cell reads (0, 0) at the centre"},
      {"CenterD", 50, 50, 640, 480, base(100, 100), "the middle reaches the far corner"},
      {"Hyper-D", 50, 50, 77, 0, base(50, 50), "the exact centre is left alone"},
      // r = 50: o = Round(0 * sin(...) + 50) = 50 at y = 480, so (0, 50) reads (0, 50).
      {"Hyper-D", 0, 50, 400, 480, base(0, 50), "no amplitude at the bottom"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StepAt(s, c.method, c.i, c.j, c.x, c.y), c.expected) << c.method << " " << c.why;

  // "Subtract" at (640, 480) subtracts the cell 100 rows and 100 columns back: for (0, 0)
  // that is flat -10200, which wraps to cell (0, 1).
  EXPECT_EQ(StepAt(s, "Subtract", 0, 0, 640, 480), StoreByte(base(0, 0) - base(0, 1)));
}

TEST(DistortionSteps, HeightsAtTheByteEndsSurviveAnXyCopy) {
  Store s = PatternStore();
  At(s.BaseGrid, 40, 40) = -128;  // "Vortex" at the centre copies (90, 90) from here
  At(s.BaseGrid, 0, 0) = 127;     // and "D-Stort" every cell from here
  EXPECT_EQ(StepAt(s, "Vortex", 90, 90, 320, 240), -128);
  EXPECT_EQ(StepAt(s, "D-Stort", 12, 34, 320, 240), 127);
}

TEST(DistortionSteps, SecondPhasesAroundTheReleasePoint) {
  Store s = PatternStore();
  At(s.BaseGrid, 50, 50) = 10;
  At(s.BaseGrid, 0, 50) = 10;
  DistortionInput in = MakeDistortionInput(s, 0, 480);
  in.releaseX = 320;
  in.releaseY = 240;
  // At y = 480 the dip turns into a bowl: 50 cells from the centre rises by 50.
  EXPECT_EQ(PlainStep(SpheroidDepthStep(), s, 50, 50, in), 10);
  EXPECT_EQ(PlainStep(SpheroidDepthStep(), s, 0, 50, in), 60);
  // No amplitude at y = 240, whatever the frequencies.
  in = MakeDistortionInput(s, 123, 240);
  in.releaseX = 400;
  in.releaseY = 99;
  EXPECT_EQ(PlainStep(RippleAmplitudeStep(), s, 17, 29, in), At(s.BaseGrid, 17, 29));
}

TEST(DistortionSteps, TheMenuOffersEveryRegionMethodInTheTableOrder) {
  std::span<const DistortionMenuRow> menu = DistortionMenuRows();
  std::span<const DistortionMethodRow> methods = DistortionMethods();
  ASSERT_EQ(menu.size(), 7 + methods.size());
  for (size_t k = 0; k < methods.size(); ++k) EXPECT_EQ(menu[7 + k].method, methods[k].method) << k;
  for (const char* notAMethod : {"Linear_f", "Brush+_f", "", "sinus", "Sinus "})
    EXPECT_EQ(FindDistortionStep(notAMethod), nullptr) << notAMethod;
}

}  // namespace
}  // namespace relivox
