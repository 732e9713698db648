// The region distortion drag on the off-screen surface, driven by scripted mouse states:
// when it recomputes, what it leaves in the layers and the height range, the second
// phases, and the hoisted row and column terms against the plain per-cell formulas.
#include "deform/distort.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/scripted_backend.h"

namespace relivox {
namespace {

struct Bench {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  Store s = MakeStore();
  ViewState v;
  MouseState m;
  Bench() {
    SetDisplayMode(p, kGraphicsMode);
    SetView(v, 0.0, 45.0, s.Zoom);
    ComputeViewMatrix(v);
    // Heights 10..50, all positive, and a block of unselected cells.
    for (int i = 0; i <= 100; ++i)
      for (int j = 0; j <= 100; ++j)
        At(s.ModelGrid, i, j) = StoreByte(30 + std::lround(20 * std::sin(i / 7.0 + j / 11.0)));
    for (int i = 20; i <= 40; ++i)
      for (int j = 60; j <= 90; ++j) At(s.MaskGrid, i, j) = 0;
  }
  // The drag as the main loop starts it: the press was polled at (x, y).
  void Drag(int x, int y) {
    m.MouseX = static_cast<int16_t>(x);
    m.MouseY = static_cast<int16_t>(y);
    m.MouseButtons = 1;
    RegionDistortionDrag(p, s, v, m);
  }
};

// What one recompute of the method's plain per-cell formula gives.
HeightGrid Expected(const Store& before, const char* method, int x, int y) {
  Store s = before;
  s.BaseGrid = before.ModelGrid;
  const DistortionInput in = MakeDistortionInput(s, x, y);
  for (int i = 0; i <= s.ResolutionX; ++i)
    for (int j = 0; j <= s.ResolutionY; ++j)
      if (At(s.MaskGrid, i, j) == 1) At(s.ModelGrid, i, j) = PlainStep(*FindDistortionStep(method), s, i, j, in);
  return s.ModelGrid;
}

// HeightMax and HeightMin as a drag leaves them: from 0, widened by every recompute's grid.
std::pair<int8_t, int8_t> RangeOf(std::initializer_list<HeightGrid> recomputes) {
  int8_t high = 0, low = 0;
  for (const HeightGrid& g : recomputes)
    for (int8_t h : g) high = std::max(high, h), low = std::min(low, h);
  return {high, low};
}

TEST(DistortionDrag, LinearAtTheCentreRecomputesOnlyWhenTheLastPointerDiffers) {
  struct Case {
    int lastX, lastY;
    bool flattened;
  } cases[] = {{320, 240, false}, {0, 0, true}, {320, 0, true}};
  for (const Case& c : cases) {
    Bench b;
    b.s.DistortionMethod = "Linear";
    b.s.LastMouseX = static_cast<int16_t>(c.lastX);
    b.s.LastMouseY = static_cast<int16_t>(c.lastY);
    const Store before = b.s;
    b.input.Hold(320, 240, 1, 3);
    b.input.Hold(320, 240, 0);
    b.Drag(300, 200);
    for (int k = 0; k < kGridCells; ++k) {
      const int8_t want = c.flattened && b.s.MaskGrid[k] == 1 ? 0 : before.ModelGrid[k];
      ASSERT_EQ(b.s.ModelGrid[k], want) << c.lastX << "," << c.lastY << " cell " << k;
    }
    EXPECT_EQ(b.s.LastMouseX, 320);
    EXPECT_EQ(b.s.LastMouseY, 240);
  }
}

TEST(DistortionDrag, CommitsTheLastRecomputeKeepsUnselectedCellsAndTakesTheUndoSnapshot) {
  Bench b;
  b.s.DistortionMethod = "Sinus";
  const Store before = b.s;
  b.input.Hold(400, 100, 1, 2);
  b.input.Hold(200, 300, 1, 2);
  b.input.Hold(250, 60, 1, 2);
  b.input.Hold(250, 60, 0);
  b.Drag(300, 200);

  EXPECT_EQ(b.s.ModelGrid, Expected(before, "Sinus", 250, 60));
  EXPECT_EQ(b.s.BaseGrid, b.s.ModelGrid);
  EXPECT_EQ(b.s.UndoGrid, before.ModelGrid);
  for (int i = 20; i <= 40; ++i)
    for (int j = 60; j <= 90; ++j) ASSERT_EQ(At(b.s.ModelGrid, i, j), At(before.ModelGrid, i, j)) << i << "," << j;
  // The range of every cell in use over all three recomputes, from 0.
  const auto [high, low] = RangeOf(
      {Expected(before, "Sinus", 400, 100), Expected(before, "Sinus", 200, 300), Expected(before, "Sinus", 250, 60)});
  EXPECT_EQ(b.s.HeightMax, high);
  EXPECT_EQ(b.s.HeightMin, low);
  EXPECT_EQ(b.s.CursorName, "chiusa");
  EXPECT_EQ(b.p.mouse.shape, *FindCursorShape("chiusa"));
}

TEST(DistortionDrag, HeightRangeStartsFromZeroAndCoversUnselectedCells) {
  // Every height of the fixture is positive, so a range without a negative ends at 0; the
  // unselected block's highest height shows that unselected cells count.
  Bench fixture;
  int8_t blockMax = 0;
  for (int k = 0; k < kGridCells; ++k)
    if (fixture.s.MaskGrid[k] == 0) blockMax = std::max(blockMax, fixture.s.ModelGrid[k]);
  struct Case {
    const char* method;
    bool emptyMask;
    int x, y;
    int8_t max, min;
  } cases[] = {
      {"Linear", false, 320, 0, 50, 0},           // unchanged: the minimum stays 0
      {"Linear", true, 320, 240, 50, 0},          // an empty mask changes nothing but sets the range
      {"No such", false, 400, 100, 50, 0},        // a name that matches no method changes nothing
      {"Inc-Z", false, 320, 479, blockMax, -90},  // selected heights drop by 99.6
  };
  for (const Case& c : cases) {
    Bench b;
    b.s.DistortionMethod = c.method;
    if (c.emptyMask) b.s.MaskGrid.fill(0);
    b.s.HeightMax = 99;
    b.s.HeightMin = -99;
    const HeightGrid before = b.s.ModelGrid;
    b.input.Hold(c.x, c.y, 1);
    b.input.Hold(c.x, c.y, 0);
    b.Drag(300, 200);
    EXPECT_EQ(b.s.HeightMax, c.max) << c.method;
    EXPECT_EQ(b.s.HeightMin, c.min) << c.method;
    EXPECT_GE(b.s.HeightMax, 0);
    EXPECT_LE(b.s.HeightMin, 0);
    if (c.emptyMask || c.method[0] == 'N') {
      EXPECT_EQ(b.s.ModelGrid, before) << c.method;
    }
    EXPECT_EQ(b.s.LastMouseX, c.x) << "the recompute and its redraw ran";
  }
}

TEST(DistortionDrag, SpheroidSecondPhaseReplacesTheFirstAroundTheReleasePoint) {
  Bench b;
  b.s.DistortionMethod = "Spheroid";
  const Store before = b.s;
  b.input.Hold(400, 100, 1, 2);
  b.input.Hold(250, 300, 1, 2);
  b.input.Hold(250, 300, 0, 2);  // released at (250, 300); the phase starts
  b.input.Hold(0, 479, 0, 2);    // parked at the bottom: a bowl
  b.input.Hold(30, 120, 0, 2);
  b.input.Hold(30, 120, 2);  // the right button does not end it
  b.input.Hold(30, 120, 1);  // the left click does
  b.Drag(300, 200);

  const std::pair<int8_t, int8_t> range{b.s.HeightMax, b.s.HeightMin};
  Store s = before;
  s.BaseGrid = before.ModelGrid;
  DistortionInput in = MakeDistortionInput(s, 30, 120);
  in.releaseX = 250;
  in.releaseY = 300;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j)
      if (At(s.MaskGrid, i, j) == 1) At(s.ModelGrid, i, j) = PlainStep(SpheroidDepthStep(), s, i, j, in);
  EXPECT_EQ(b.s.ModelGrid, s.ModelGrid);
  EXPECT_EQ(b.s.BaseGrid, b.s.ModelGrid);
  EXPECT_EQ(b.s.UndoGrid, before.ModelGrid) << "the snapshot is from before both phases";
  EXPECT_EQ(b.p.mouse.y, 120);
  // The range is that of the first phase's two recomputes only.
  EXPECT_EQ(range, RangeOf({Expected(before, "Spheroid", 400, 100), Expected(before, "Spheroid", 250, 300)}));
}

TEST(DistortionDrag, RippleStartsAtTheOriginAndItsSecondPhaseSetsTheAmplitude) {
  Bench b;
  b.s.DistortionMethod = "Ripple";
  const Store before = b.s;
  b.input.Hold(0, 0, 1, 2);  // where the drag put the pointer: no waves
  b.input.Hold(0, 0, 0);
  b.input.Hold(0, 240, 0, 2);  // parked at mid height: no amplitude either
  b.input.Hold(0, 240, 1);
  b.Drag(300, 200);
  EXPECT_EQ(b.s.ModelGrid, before.ModelGrid);
}

// A close in the middle of the drag or of its second phase ends both, and the model is the
// one from before the drag, committed as the exit writes it.
TEST(DistortionDrag, AWindowCloseInEitherPhaseKeepsTheModelFromBeforeTheDrag) {
  const struct {
    const char* method;
    int closeAtRead;
  } cases[] = {
      {"Linear", 3}, {"Spheroid", 3}, {"Spheroid", 6}, {"Ripple", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " closed at read " + std::to_string(c.closeAtRead));
    Bench b;
    b.s.DistortionMethod = c.method;
    const HeightGrid before = b.s.ModelGrid;
    b.input.closeAtRead = c.closeAtRead;
    b.input.Hold(400, 100, 1, 2);  // reads 1 and 2: the drag recomputes
    b.input.Hold(250, 300, 0, 2);  // released: the second phase starts at read 4
    b.input.Hold(30, 120, 0, 2);   // the second phase recomputes
    b.input.Hold(30, 200, 0, 1000);
    b.Drag(300, 200);
    EXPECT_EQ(b.s.ModelGrid, before);
    EXPECT_EQ(b.s.BaseGrid, before);
    EXPECT_LT(b.input.reads, c.closeAtRead + 3);
  }
}

// The drag computes row-only and column-only terms once per row and column; the plain
// form computes them in every cell. Both must agree to the bit everywhere.
TEST(DistortionDrag, HoistedTermsGiveThePlainPerCellFormulaOverTheWholeGrid) {
  const int pointers[][2] = {{0, 0}, {320, 240}, {400, 100}, {639, 479}, {123, 377}, {321, 1}};
  const int resolutions[][2] = {{100, 100}, {63, 41}, {1, 100}};
  Bench b;
  for (auto [rx, ry] : resolutions) {
    Store s = b.s;
    s.ResolutionX = static_cast<uint8_t>(rx);
    s.ResolutionY = static_cast<uint8_t>(ry);
    s.BaseGrid = s.ModelGrid;
    for (auto [x, y] : pointers) {
      const DistortionInput in = MakeDistortionInput(s, x, y);
      for (const DistortionMethodRow& method : DistortionMethods()) {
        Store got = s;
        got.DistortionMethod = std::string(method.method);
        RecomputeDistortion(got, in);
        for (int i = 0; i <= rx; ++i)
          for (int j = 0; j <= ry; ++j) {
            const int8_t plain =
                At(s.MaskGrid, i, j) == 1 ? PlainStep(method.step, s, i, j, in) : At(s.ModelGrid, i, j);
            ASSERT_EQ(At(got.ModelGrid, i, j), plain) << method.method << " at " << i << "," << j << " pointer " << x
                                                      << "," << y << " resolution " << rx << "x" << ry;
          }
      }
      DistortionInput second = in;
      second.releaseX = 617 - x;
      second.releaseY = 411 - y;
      for (const DistortionStep* step : {&SpheroidDepthStep(), &RippleAmplitudeStep()}) {
        Store got = s;
        RecomputeSecondPhase(got, *step, second);
        for (int i = 0; i <= rx; ++i)
          for (int j = 0; j <= ry; ++j)
            if (At(s.MaskGrid, i, j) == 1) {
              ASSERT_EQ(At(got.ModelGrid, i, j), PlainStep(*step, s, i, j, second)) << i << "," << j;
            }
      }
    }
  }
}

}  // namespace
}  // namespace relivox
