// The camera, the projection and the vertex pick: pure functions of the store and the view.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "view_fixture.h"

namespace relivox::test {
namespace {

TEST(Projection, CentreVertexLandsOnScreenCentrePlusOffset) {
  ViewFixture f;
  struct Case {
    int ox, oy;
  };
  for (Case c : {Case{0, 0}, Case{17, -23}, Case{-320, 240}}) {
    f.s.ScreenOffsetX = static_cast<int16_t>(c.ox);
    f.s.ScreenOffsetY = static_cast<int16_t>(c.oy);
    const ScreenPoint pt = f.Vertex(50, 50);
    EXPECT_EQ(pt.x, 300 + c.ox);
    EXPECT_EQ(pt.y, 200 + c.oy);
  }
}

TEST(Projection, MatrixAtTheStartView) {
  ViewFixture f;
  // Elevation 45 radians, not degrees: the eye stands about 58.3 degrees above the model.
  const double k = std::cos(0.5) / std::sin(0.5);
  EXPECT_NEAR(k, 1.8305, 1e-4);
  const auto& m = f.v.ViewMatrix;
  EXPECT_DOUBLE_EQ(m[0], 0.22 * std::cos(45.0));
  EXPECT_DOUBLE_EQ(m[1], 0.0);
  EXPECT_DOUBLE_EQ(m[2], 0.22 * std::sin(45.0));
  EXPECT_DOUBLE_EQ(m[4], k * 0.22);
  EXPECT_DOUBLE_EQ(m[7], k * 0.22 * std::cos(45.0));
  // A higher point is higher on the screen.
  EXPECT_LT(ScreenPosition(f.v, {0, 0, 10}, 0, 0)->y, 200);
}

TEST(Projection, PointsAtOrBehindTheEyeOrTooFarOffDoNotProject) {
  ViewFixture f;
  SetView(f.v, 0.0, M_PI / 2, 10.0);  // looking straight down from height 10 / 0.22
  ComputeViewMatrix(f.v);
  const double eyeHeight = 10.0 / 0.22;
  EXPECT_TRUE(ProjectPoint(f.v, {0, 0, eyeHeight - 1}));
  EXPECT_FALSE(ProjectPoint(f.v, {0, 0, eyeHeight}));
  EXPECT_FALSE(ProjectPoint(f.v, {0, 0, eyeHeight + 50}));
  EXPECT_FALSE(ScreenPosition(f.v, {0, 0, eyeHeight}, 0, 0));
  // Just below the eye the depth is tiny and the coordinate no longer fits 16 bits.
  EXPECT_FALSE(ScreenPosition(f.v, {1, 1, eyeHeight - 1e-9}, 0, 0));
  EXPECT_FALSE(ScreenPosition(f.v, {NAN, 0, 0}, 0, 0));
}

// The flag form of the projection gives what ScreenPosition and the window test give, for
// points anywhere around the eye, and at the very edges of the 16-bit range, where an offset
// would bring a rounded-off coordinate back into the window.
TEST(Projection, TheWindowFormAgreesWithScreenPosition) {
  auto expectSame = [](const ViewState& v, const ModelPoint& pt, int ox, int oy) {
    const auto at = ScreenPosition(v, pt, ox, oy);
    const bool drawable = at && InDrawingWindow(at->x, at->y);
    const WindowPoint w = ProjectIntoWindow(v, pt, ox, oy);
    ASSERT_EQ(w.drawable, drawable) << pt.x << "," << pt.y << "," << pt.z << " offset " << ox << "," << oy;
    if (drawable) {
      ASSERT_EQ(w.x, at->x);
      ASSERT_EQ(w.y, at->y);
    }
  };
  uint32_t seed = 77;
  auto uniform = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (seed >> 8) / double(1 << 24);
  };
  for (int view = 0; view < 200; ++view) {
    ViewState v;
    SetView(v, uniform(-3.2, 3.2), uniform(-1.6, 1.6), uniform(1, 60));
    ComputeViewMatrix(v);
    for (int k = 0; k < 1000; ++k)
      expectSame(v, {uniform(-60, 60), uniform(-60, 60), std::round(uniform(-128, 127))},
                 static_cast<int>(uniform(-400, 400)), static_cast<int>(uniform(-300, 300)));
  }

  // A plain camera: depth 1, u = x, v = y, so sx = (x + 1.5) x 200 and sy = (1 - y) x 200.
  ViewState flat;
  flat.ViewDistance = 1;
  flat.ViewMatrix = {0, 0, 0, 1, 0, 0, 1, 0};
  const double xAtTop = 32767.5 / 200 - 1.5, xAtBottom = -32768.5 / 200 - 1.5;
  const double yAtTop = 1 - 32767.5 / 200, yAtBottom = 1 + 32768.5 / 200;
  for (int k = -3000; k <= 3000; ++k) {
    const double d = k * 1e-14;
    expectSame(flat, {xAtTop + d, -0.25, 0}, -32300, 0);  // 467 on the screen if it counted
    expectSame(flat, {xAtBottom + d, -0.25, 0}, 32900, 0);
    expectSame(flat, {-1, yAtTop + d, 0}, 0, -32600);
    expectSame(flat, {-1, yAtBottom + d, 0}, 0, 32900);
    expectSame(flat, {0.0025 + d, -0.25, 0}, 0, 0);  // around 300.5: ties go to even
  }
}

// The row form, four or two points at a time, gives what ProjectIntoWindow gives point by point:
// rows of every length up to the grid's (odd ones end with a single point), random views,
// and coordinates that straddle the ends of the 16-bit range and the eye.
TEST(Projection, TheRowFormAgreesWithThePointForm) {
  uint32_t seed = 4242;
  auto uniform = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (seed >> 8) / double(1 << 24);
  };
  std::array<double, 101> xs{};
  std::array<int8_t, 101> heights{};
  std::array<WindowPoint, 101> got{};
  auto expectRow = [&](const ViewState& v, double y, int count, int ox, int oy) {
    ProjectRowIntoWindow(v, xs.data(), y, heights.data(), count, ox, oy, got.data());
    for (int k = 0; k < count; ++k) {
      const WindowPoint w = ProjectIntoWindow(v, {xs[k], y, static_cast<double>(heights[k])}, ox, oy);
      ASSERT_EQ(got[k].drawable, w.drawable) << "point " << k << " of " << count << " at " << xs[k] << "," << y;
      if (w.drawable) {
        ASSERT_EQ(got[k].x, w.x);
        ASSERT_EQ(got[k].y, w.y);
      }
    }
  };
  for (int row = 0; row < 2000; ++row) {
    ViewState v;
    SetView(v, uniform(-3.2, 3.2), uniform(-1.6, 1.6), uniform(1, 60));
    ComputeViewMatrix(v);
    for (int k = 0; k < 101; ++k) {
      xs[k] = uniform(-60, 60);
      heights[k] = static_cast<int8_t>(uniform(-128, 127));
    }
    expectRow(v, uniform(-60, 60), row % 102, static_cast<int>(uniform(-400, 400)), static_cast<int>(uniform(-300, 300)));
  }
  // The plain camera of the test above, swept across the top of the range in steps of ulps.
  ViewState flat;
  flat.ViewDistance = 1;
  flat.ViewMatrix = {0, 0, 0, 1, 0, 0, 1, 0};
  heights.fill(0);
  for (int start = -3000; start <= 3000; start += 101) {
    for (int k = 0; k < 101; ++k) xs[k] = 32767.5 / 200 - 1.5 + (start + k) * 1e-14;
    expectRow(flat, -0.25, 101, -32300, 0);
  }
}

TEST(Projection, HeightColours) {
  Store s = MakeStore();  // ColorSets 0.7
  struct Case {
    int z, raw, clamped;
  };
  for (Case c : {Case{-50, -8, 0}, Case{90, 10, 10}, Case{0, 0, 0}, Case{127, 8, 8}}) {
    EXPECT_EQ(HeightColor(s, c.z), c.raw) << c.z;
    EXPECT_EQ(ClampedHeightColor(s, c.z), c.clamped) << c.z;
  }
  s.ColorSets = 1.0;
  EXPECT_EQ(HeightColor(s, 90), 15);
  EXPECT_EQ(ClampedHeightColor(s, 90), 15);
  s.ColorSets = 3.0;
  EXPECT_EQ(HeightColor(s, 60), 39);  // unclamped
  EXPECT_EQ(ClampedHeightColor(s, 60), 15);
}

TEST(Pick, FindsTheVertexWithinThreePixelsAndKeepsThePickOtherwise) {
  ViewFixture f;
  SetView(f.v, 0.0, 45.0, 6.0);  // near enough that neighbouring vertices lie 11 pixels apart
  ComputeViewMatrix(f.v);
  const ScreenPoint centre = f.Vertex(50, 50);
  struct Case {
    int dx, dy;
    bool found;
  };
  for (Case c : {Case{0, 0, true}, Case{3, 3, true}, Case{-3, 3, true}, Case{4, 0, false}, Case{0, -4, false}}) {
    ViewState v = f.v;
    v.PickI = 7;
    v.PickJ = 9;
    EXPECT_EQ(PickVertex(f.s, v, centre.x + c.dx, centre.y + c.dy), c.found) << c.dx << "," << c.dy;
    EXPECT_EQ(v.PickI, c.found ? 50 : 7);
    EXPECT_EQ(v.PickJ, c.found ? 50 : 9);
  }
}

TEST(Pick, ScanOrderAndCandidates) {
  ViewFixture f;
  f.s.ResolutionX = f.s.ResolutionY = 10;
  // Far away and seen from above, every vertex falls within a few pixels of the centre: the
  // first candidate in scan order wins, which is row 0, column 1.
  SetView(f.v, 0.0, M_PI / 2, 2000.0);
  ComputeViewMatrix(f.v);
  auto found = FindVertexNear(f.s, f.v, 300, 200);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->i, 0);
  EXPECT_EQ(found->j, 1);
  // Column 0 and the last row and column are never candidates.
  SetView(f.v, 0.0, 45.0, 10.0);
  ComputeViewMatrix(f.v);
  for (auto [i, j] : {std::pair{5, 0}, std::pair{10, 5}, std::pair{5, 10}}) {
    const ScreenPoint pt = f.Vertex(i, j);
    EXPECT_FALSE(FindVertexNear(f.s, f.v, pt.x, pt.y)) << i << "," << j;
  }
  f.s.ResolutionY = 1;
  EXPECT_FALSE(FindVertexNear(f.s, f.v, 300, 200));
}

// The kept positions answer exactly as a fresh projection does, pass after pass, whatever
// input of the projection changes in between, without anyone telling the cache.
TEST(Pick, KeptPositionsFollowEveryInputOfTheProjection) {
  ViewFixture f;
  f.s.ResolutionX = f.s.ResolutionY = 50;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) At(f.s.ModelGrid, i, j) = StoreByte((i * 7 + j * 3) % 90 - 45);
  PickCache cache;
  struct Change {
    const char* what;
    void (*apply)(ViewFixture&);
  };
  const Change changes[] = {
      {"start", [](ViewFixture&) {}},
      {"rotated", [](ViewFixture& g) { SetView(g.v, 0.4, 0.9, g.s.Zoom); ComputeViewMatrix(g.v); }},
      {"zoomed", [](ViewFixture& g) { g.v.ViewDistance = 18; }},
      {"moved", [](ViewFixture& g) { g.s.ScreenOffsetX = 37; g.s.ScreenOffsetY = -21; }},
      {"resolution", [](ViewFixture& g) { g.s.ResolutionX = 30; g.s.ResolutionY = 70; }},
      {"one height", [](ViewFixture& g) { At(g.s.ModelGrid, 20, 54) = -60; }},  // cell 61 * 34
      {"far away: many vertices on one spot", [](ViewFixture& g) { g.v.ViewDistance = 900; }},
      {"across the screen's edges", [](ViewFixture& g) {
         g.v.ViewDistance = 12;
         g.s.ScreenOffsetX = 330;
         g.s.ScreenOffsetY = 200;
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(f);
    // Around the vertices (every 61st cell) and at the edges of the 3-pixel window.
    int found = 0;
    for (int cell = 0; cell < kGridCells; cell += 61) {
      const auto pt = ScreenPosition(f.v, VertexPoint(f.s, cell / kGridSide, cell % kGridSide), f.s.ScreenOffsetX,
                                     f.s.ScreenOffsetY);
      if (!pt) continue;
      for (int dy : {-4, 0, 3})
        for (int dx : {-3, 0, 4}) {
          const int x = pt->x + dx, y = pt->y + dy;
          const auto want = FindVertexNear(f.s, f.v, x, y);
          const auto got = FindVertexNearCached(f.s, f.v, cache, x, y);
          ASSERT_EQ(want.has_value(), got.has_value()) << x << "," << y;
          if (!want) continue;
          ++found;
          ASSERT_EQ(want->i, got->i) << x << "," << y;
          ASSERT_EQ(want->j, got->j) << x << "," << y;
        }
    }
    EXPECT_GT(found, 40);
  }
}

}  // namespace
}  // namespace relivox::test
