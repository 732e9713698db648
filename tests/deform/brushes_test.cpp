// The free brushes: each step at the footprint's edges and the grid's, the one-cell
// footprint, the markers on the off-screen surface, and strokes through the main loop.
#include "deform/brushes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/dispatch.h"
#include "app/modeller.h"
#include "support/scripted_backend.h"
#include "view/view_fixture.h"

namespace relivox {
namespace {

// Heights from -100 to 99 that differ from cell to cell.
int8_t Varied(int i, int j) { return static_cast<int8_t>((i * 7 + j * 13) % 200 - 100); }

// A store whose BaseGrid is varied, whose ModelGrid is 99 everywhere (so a step that
// recomputes from BaseGrid shows), and where nothing is selected: the brushes ignore that.
struct BrushFixture {
  Store s = MakeStore();
  BrushFixture() {
    for (int i = 0; i < kGridSide; ++i)
      for (int j = 0; j < kGridSide; ++j) At(s.BaseGrid, i, j) = Varied(i, j);
    s.ModelGrid.fill(99);
    s.MaskGrid.fill(0);
  }
  void Apply(const char* method, const BrushFrame& f) { ApplyBrush(s, FindBrush(method), f); }
  int Model(int i, int j) const { return At(s.ModelGrid, i, j); }
  int Base(int i, int j) const { return At(s.BaseGrid, i, j); }
};

BrushFrame Frame(int pickI, int pickJ, int radius, int mouseX, int mouseY) {
  BrushFrame f;
  f.pickI = pickI;
  f.pickJ = pickJ;
  f.radius = radius;
  f.mouseX = mouseX;
  f.mouseY = mouseY;
  return f;
}

int Limited(long long v) { return static_cast<int>(std::clamp<long long>(v, -127, 127)); }
double HalfSine(int offset, int radius) { return std::sin(offset * 180.0 / (2 * radius) / 57.295); }

TEST(Brushes, EachMethodNamesOneBrushAndOnlyTheTwoBumpBrushesMove) {
  for (const char* method : {"Linear_f", "Sinus_f", "Increase", "Liquid_f"}) {
    ASSERT_NE(FindBrush(method), nullptr) << method;
    EXPECT_FALSE(FindBrush(method)->moves) << method;
  }
  for (const char* method : {"Brush+_f", "Brush-_f"}) {
    ASSERT_NE(FindBrush(method), nullptr) << method;
    EXPECT_TRUE(FindBrush(method)->moves) << method;
  }
  EXPECT_EQ(FindBrush("Sinus"), nullptr);
}

TEST(Brushes, AtMidScreenHeightTheRecomputingBrushesGiveBackTheHeightsOfTheGrab) {
  for (const char* method : {"Linear_f", "Sinus_f", "Increase"}) {
    BrushFixture b;
    b.Apply(method, Frame(50, 50, 14, 100, 240));
    for (int i = 36; i <= 64; ++i)
      for (int j = 36; j <= 64; ++j) ASSERT_EQ(b.Model(i, j), b.Base(i, j)) << method << " " << i << "," << j;
    EXPECT_EQ(b.Model(35, 50), 99) << "outside the footprint";
  }
}

TEST(Brushes, TheDefaultFootprintIs29CellsSquareAndIgnoresTheSelection) {
  BrushFixture b;
  b.s.BaseGrid.fill(0);
  b.Apply("Increase", Frame(50, 50, 14, 320, 200));  // 40 * 0.625 = 25
  int changed = 0;
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      const bool inside = i >= 36 && i <= 64 && j >= 36 && j <= 64;
      changed += inside;
      ASSERT_EQ(b.Model(i, j), inside ? 25 : 99) << i << "," << j;
    }
  EXPECT_EQ(changed, 29 * 29);
}

TEST(Brushes, IncreaseStopsAtTheLimitsInsteadOfWrapping) {
  const struct {
    int y, base, expected;
  } cases[] = {
      {0, 100, 127},     // 100 + 150 = 250
      {450, -100, -127},  // -100 - 131
      {0, -100, 50},
      {479, 127, -22},  // 127 + Round(-149.375)
  };
  for (const auto& c : cases) {
    BrushFixture b;
    At(b.s.BaseGrid, 50, 50) = static_cast<int8_t>(c.base);
    b.Apply("Increase", Frame(50, 50, 14, 320, c.y));
    EXPECT_EQ(b.Model(50, 50), c.expected) << c.y << " " << c.base;
  }
}

// Over the grid's corners the positions beyond an edge all act on the edge cell, and the
// one visited last (rows outer, both ascending) decides.
TEST(Brushes, OffTheGridThePositionVisitedLastWinsTheEdgeCell) {
  constexpr int kTop = 0, kNearMiddle = 200;  // pointer heights for strengths 150 and 25
  const struct {
    int pickI, pickJ, y, i, j;
    int lastI, lastJ;  // the position visited last among those acting on (i, j)
  } cases[] = {
      {5, 5, kTop, 0, 0, 0, 0},
      {5, 5, kTop, 0, 7, 0, 7},
      {5, 5, kTop, 12, 0, 12, 0},
      {95, 95, kNearMiddle, 100, 100, 109, 109},
      {95, 95, kNearMiddle, 100, 90, 109, 90},
  };
  for (const auto& c : cases) {
    BrushFixture b;
    b.s.BaseGrid.fill(0);
    b.Apply("Linear_f", Frame(c.pickI, c.pickJ, 14, 320, c.y));
    const double t = (240 - c.y) * 0.625 * std::abs(c.pickI - c.lastI) * std::abs(c.pickJ - c.lastJ) * (3.0 / 196);
    EXPECT_EQ(b.Model(c.i, c.j), Limited(Round(t))) << c.i << "," << c.j;
  }
}

// Liquid moves sources sideways: the row shift follows the pointer's x, the column shift its y.
TEST(Brushes, LiquidAtMidScreenHeightFlattensColumnZeroAndLeavesRowZero) {
  auto rowShift = [](int dx, int v) { return Round(dx * (14 / 320.0) * std::sin((180.0 / 28) * v / 57.295)); };
  constexpr std::optional<int> kSource;  // the base height at (i + row shift, j)
  const struct {
    int pickI, pickJ, x, i, j;
    std::optional<int> expected;
    int v;  // the column offset that sets the row shift of the position acting last on (i, j)
  } cases[] = {
      {5, 5, 320, 0, 0, 99, 0},  // row 0 without a row shift: its source row is 0, so unchanged
      {5, 5, 320, 0, 7, 99, 0},
      {5, 5, 320, 7, 0, 0, 0},  // column 0: its source column is 0
      {5, 5, 320, 7, 7, kSource, 16},
      {5, 5, 0, 0, 7, kSource, 16},  // shifted: row 0 takes the height of a lower row
      {93, 5, 0, 80, 0, 0, 9},       // column 0 of a row whose source rows are in range
      {93, 5, 0, 99, 0, 99, 9},      // every source row is beyond the last: unchanged
  };
  for (const auto& c : cases) {
    BrushFixture b;
    b.Apply("Liquid_f", Frame(c.pickI, c.pickJ, 14, c.x, 240));
    const int expected = c.expected ? *c.expected : b.Base(c.i + static_cast<int>(rowShift(320 - c.x, c.v)), c.j);
    EXPECT_EQ(b.Model(c.i, c.j), expected) << c.pickI << " " << c.x << " " << c.i << "," << c.j;
  }
}

TEST(BrushPlus, AddsAStrokeOfBumpsWhereverThePointerIsButOnTheGrabPoint) {
  BrushFixture b;
  b.s.ModelGrid.fill(0);
  BrushFrame onGrab = Frame(50, 50, 14, 300, 200);
  onGrab.onGrabPoint = true;
  b.Apply("Brush+_f", onGrab);
  EXPECT_TRUE(std::all_of(b.s.ModelGrid.begin(), b.s.ModelGrid.end(), [](int8_t h) { return h == 0; }));

  // Three passes a little off the grab point: the bump adds up in place.
  BrushFrame near = Frame(50, 50, 14, 301, 200);
  for (int pass = 0; pass < 3; ++pass) b.Apply("Brush+_f", near);
  EXPECT_EQ(b.Model(50, 50), 12);
  EXPECT_EQ(b.Model(43, 50), 3 * Round(4 * HalfSine(7, 14) * HalfSine(14, 14)));
  EXPECT_EQ(b.Model(36, 50), 0) << "the footprint's first row carries no bump";

  // Carried 43 rows down with the pointer: the bump lands there, not at the grab.
  BrushFixture moved;
  moved.s.ModelGrid.fill(0);
  BrushFrame far = Frame(50, 50, 14, 620, 200);
  far.di = 43;
  moved.Apply("Brush+_f", far);
  EXPECT_EQ(moved.Model(93, 50), 4);
  EXPECT_EQ(moved.Model(50, 50), 0);

  // Carried past the last column: the cells of the footprint whose bump would fall off are flattened.
  BrushFixture off;
  BrushFrame down = Frame(50, 50, 14, 300, 479);
  down.dj = 50;
  off.Apply("Brush+_f", down);
  EXPECT_EQ(off.Model(50, 51), 0);
  EXPECT_EQ(off.Model(50, 49), 99) << "its bump lands in column 99, still in the grid";
  EXPECT_EQ(off.Model(50, 99), 103);
}

TEST(BrushMinus, NeverTakesACellBelowMinus127) {
  const struct {
    int height;
    bool onGrab;
    int expected;
  } cases[] = {
      {-126, false, -127},  // 4 off would give -130
      {-128, false, -127},
      {-126, true, -127},  // the floor is tested before the grab point
      {10, true, 10},
      {10, false, 6},
  };
  for (const auto& c : cases) {
    BrushFixture b;
    b.s.ModelGrid.fill(static_cast<int8_t>(c.height));
    BrushFrame f = Frame(50, 50, 14, 301, 200);
    f.onGrabPoint = c.onGrab;
    b.Apply("Brush-_f", f);
    EXPECT_EQ(b.Model(50, 50), c.expected) << c.height << " " << c.onGrab;
  }
}

// A one-cell footprint (R = 0) has no width to shape: its cell, the grabbed vertex, takes the
// brush's full strength, and nothing else changes.
TEST(Brushes, AOneCellFootprintTakesTheFullStrengthOnTheGrabbedVertex) {
  const struct {
    const char* method;
    int expected;  // at (50, 50), from a model and base of 10 with the pointer at y = 200
  } cases[] = {
      {"Linear_f", 35}, {"Sinus_f", 35}, {"Increase", 35}, {"Liquid_f", 10}, {"Brush+_f", 14}, {"Brush-_f", 6},
  };
  for (const auto& c : cases) {
    BrushFixture b;
    b.s.BaseGrid.fill(10);
    b.s.ModelGrid.fill(10);
    b.Apply(c.method, Frame(50, 50, 0, 300, 200));
    int changed = 0;
    for (int k = 0; k < kGridCells; ++k) changed += b.s.ModelGrid[k] != 10;
    EXPECT_EQ(b.Model(50, 50), c.expected) << c.method;
    EXPECT_EQ(changed, c.expected != 10 ? 1 : 0) << c.method;
  }
}

// A footprint larger than the slider can make reaches past the last row and column: the bump
// lands only on cells of the grid, and a column past 100 does not run into the next row.
TEST(BrushPlus, DestinationsBeyondTheGridAreSkipped) {
  BrushFixture b;
  b.s.ModelGrid.fill(0);
  const HeightGrid buffer = b.s.BufferGrid, mask = b.s.MaskGrid;
  b.Apply("Brush+_f", Frame(55, 55, 55, 301, 200));
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      const int u = std::clamp(i, 1, 100), v = std::clamp(j, 1, 100);
      ASSERT_EQ(b.Model(i, j), Round(4 * HalfSine(u, 55) * HalfSine(v, 55))) << i << "," << j;
    }
  EXPECT_EQ(b.s.BufferGrid, buffer);
  EXPECT_EQ(b.s.MaskGrid, mask);
}

// --- Markers on the off-screen surface --------------------------------------------------------

// The view tests' screen, store and start view, drawing in the markers' colour.
struct Screen : test::ViewFixture {
  Screen() { SetColor(p, 14); }
};

TEST(BrushMarkers, CoverThreeCellsBeyondTheFootprintAndFollowTheMovingSquare) {
  const struct {
    const char* method;
    int pickI, pickJ;
    double di, dj;
    int rows[2], columns[2];  // the cells drawn besides cell 0 when a range starts below 0
    bool withCellZero;
  } cases[] = {
      {"Sinus_f", 50, 50, 7.0, 7.0, {33, 67}, {33, 67}, false},  // 35 x 35; a static brush is not shifted
      {"Brush+_f", 50, 50, 10.4, -3.6, {43, 77}, {29, 63}, false},
      {"Sinus_f", 2, 2, 0, 0, {0, 19}, {0, 19}, false},
      // The edge tests look at the unshifted positions: those at or before 0 draw cell 0.
      {"Brush-_f", 2, 2, 5, 5, {6, 24}, {6, 24}, true},
  };
  for (const auto& c : cases) {
    Screen markers, reference;
    BrushFrame f = Frame(c.pickI, c.pickJ, 14, 0, 0);
    f.di = c.di;
    f.dj = c.dj;
    DrawBrushMarkers(markers.p, markers.s, markers.v, FindBrush(c.method), f);
    auto inRange = [&](int k, const int (&r)[2]) { return (k >= r[0] && k <= r[1]) || (c.withCellZero && k == 0); };
    for (int m = 0; m < kGridSide; ++m)
      for (int n = 0; n < kGridSide; ++n)
        if (inRange(m, c.rows) && inRange(n, c.columns)) DrawCell(reference.p, reference.s, reference.v, m, n);
    EXPECT_TRUE(markers.p.display.pixels == reference.p.display.pixels) << c.method << " at " << c.pickI;
  }
}

// --- Strokes through the main loop --------------------------------------------------------------

// The test platform's input, which can also keep a copy of the screen at a given mouse read.
class CapturingBackend final : public test::ScriptForwardingBackend {
 public:
  int captureAtRead = -1;
  IndexedImage captured;

  DeviceMouse ReadMouse(Platform& p) override {
    if (script.reads + 1 == captureAtRead) captured = CaptureDisplay(p, false);
    return script.ReadMouse(p);
  }
};

// The modeller with the distort tool and a brush chosen, on a varied model, in the usual view.
struct StrokeFixture {
  Platform p = MakeHeadlessPlatform();
  CapturingBackend& backend = test::UseBackend<CapturingBackend>(p);
  test::ScriptedBackend& input = backend.script;
  Modeller m{p};
  HeightGrid before{};

  explicit StrokeFixture(std::string_view method) {
    SetDisplayMode(p, kGraphicsMode);
    SetView(m.view, 0.0, 45.0, m.store.Zoom);
    ComputeViewMatrix(m.view);
    m.store.ToolMode = "distort";
    m.store.DistortionTiming = "Real_Time";
    m.store.DistortionMethod = std::string(method);
    for (int i = 0; i < kGridSide; ++i)
      for (int j = 0; j < kGridSide; ++j) At(m.store.ModelGrid, i, j) = static_cast<int8_t>(Varied(i, j) / 4);
    before = m.store.ModelGrid;
    DrawModel(p, m.store, m.view, DrawMode::Full);
  }
  // Where vertex (i, j) shows on the screen.
  ScreenPoint Vertex(int i, int j) const {
    return *ScreenPosition(m.view, VertexPoint(m.store, i, j), m.store.ScreenOffsetX, m.store.ScreenOffsetY);
  }
  void Pass() { MainLoopPass(m); }
  int Yellow(const IndexedImage& img) const { return static_cast<int>(std::count(img.pixels.begin(), img.pixels.end(), 14)); }
};

TEST(FreeBrushStroke, ReshapesTheFootprintFromTheGrabAndLeavesTheCommitToTheNextTool) {
  StrokeFixture f("Sinus_f");
  f.m.store.HeightMax = 5;
  f.m.store.HeightMin = -100;  // below every height of the model
  const int hideLevel = f.p.mouse.hideLevel;
  const ScreenPoint grab = f.Vertex(40, 60);
  f.input.Hold(grab.x, grab.y, 1);        // the main loop's poll: the press
  f.input.Hold(grab.x, 120, 1, 3);        // one move up, then held still
  f.input.Hold(grab.x, 120, 0);
  f.Pass();

  const Store& s = f.m.store;
  ASSERT_EQ(f.p.mouse.shape, *FindCursorShape("tocca"));
  const int pi = f.m.view.PickI, pj = f.m.view.PickJ, r = f.m.view.BrushRadius;
  ASSERT_EQ(r, 14);
  ASSERT_TRUE(pi >= 14 && pi <= 86 && pj >= 14 && pj <= 86) << "the footprint lies inside the grid";
  int8_t highest = 5;
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      int expected = At(f.before, i, j);
      if (std::abs(i - pi) <= r && std::abs(j - pj) <= r) {
        const int u = std::max(i - (pi - r), 1), v = std::max(j - (pj - r), 1);
        expected = Limited(expected + Round(120 * 0.625 * HalfSine(u, r) * HalfSine(v, r)));
        highest = std::max<int8_t>(highest, static_cast<int8_t>(expected));
      }
      ASSERT_EQ(At(s.ModelGrid, i, j), expected) << i << "," << j;
    }
  EXPECT_EQ(s.UndoGrid, f.before);
  EXPECT_EQ(s.BaseGrid, f.before) << "no commit at the end of a stroke";
  EXPECT_EQ(s.HeightMax, highest);
  EXPECT_EQ(s.HeightMin, -100) << "a stroke widens the extremes without a reset";
  EXPECT_EQ(s.LastMouseY, 120);
  EXPECT_EQ(f.p.mouse.hideLevel, hideLevel) << "the pointer is shown again";
}

TEST(FreeBrushStroke, AWindowCloseDuringTheStrokeKeepsTheModelFromBefore) {
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "closed" : "not closed");
    StrokeFixture f("Sinus_f");
    const ScreenPoint grab = f.Vertex(40, 60);
    if (closed) f.input.closeAtRead = 3;
    f.input.Hold(grab.x, grab.y, 1);  // the main loop's poll: the press
    f.input.Hold(grab.x, 120, 1);     // the stroke reshapes the footprint
    f.input.Hold(grab.x, 200, 1, 20);
    f.Pass();
    EXPECT_EQ(f.m.store.ModelGrid == f.before, closed);
  }
}

TEST(FreeBrushStroke, RecomputesOnlyWhenThePointerMoves) {
  StrokeFixture f("Brush+_f");
  f.m.store.ModelGrid.fill(0);
  f.before = f.m.store.ModelGrid;
  const ScreenPoint grab = f.Vertex(50, 50);
  f.input.Hold(grab.x, grab.y, 1);
  // Two short wiggles away from the grab point and back, each position held for a while.
  for (int x : {grab.x + 1, grab.x + 2, grab.x + 1}) f.input.Hold(x, grab.y, 1, 5);
  f.input.Hold(grab.x + 1, grab.y, 0);
  f.Pass();
  EXPECT_EQ(At(f.m.store.ModelGrid, f.m.view.PickI, f.m.view.PickJ), 12) << "three moves, three bumps of 4";
}

TEST(FreeBrushStroke, TheMovingSquareLeavesAYellowTrailTheFixedFootprintDoesNot) {
  auto yellowAfter = [](const char* method, int moves) {
    StrokeFixture f(method);
    const ScreenPoint grab = f.Vertex(50, 50);
    f.input.Hold(grab.x, grab.y, 1);
    for (int k = 1; k <= 3; ++k) f.input.Hold(grab.x + 80 * k, grab.y, 1);
    f.input.Hold(grab.x + 240, grab.y, 0);
    f.backend.captureAtRead = 2 + moves;  // the read after that many recomputes
    f.Pass();
    return f.Yellow(f.backend.captured);
  };
  EXPECT_GT(yellowAfter("Brush+_f", 3), 1.3 * yellowAfter("Brush+_f", 1));
  EXPECT_EQ(yellowAfter("Sinus_f", 3), yellowAfter("Sinus_f", 1)) << "same heights, same square, erased each time";
}

TEST(FreeBrushStroke, AOneCellBrushFromALowSenseRunsEveryMethod) {
  for (const Brush& brush : Brushes()) {
    StrokeFixture f(brush.method);
    f.m.store.SelectionSense = 1.54;  // R = Round(1.54 * 50 / 180) = 0
    const ScreenPoint grab = f.Vertex(50, 50);
    f.input.Hold(grab.x, grab.y, 1);
    f.input.Hold(grab.x + 1, grab.y - 100, 1);
    f.input.Hold(grab.x + 1, grab.y - 100, 0);
    f.Pass();
    EXPECT_EQ(f.m.view.BrushRadius, 0);
    int changed = 0;
    for (int k = 0; k < kGridCells; ++k) changed += f.m.store.ModelGrid[k] != f.before[k];
    EXPECT_LE(changed, 1) << brush.method;
  }
}

}  // namespace
}  // namespace relivox
