// The wand's three selections, its passes over the model and the sense slider.
#include "select/wand.h"

#include <gtest/gtest.h>

#include "support/scripted_backend.h"

namespace relivox {
namespace {

// Counts cells equal to 1 over the whole grid, including those outside the area in use. MakeStore
// starts the mask at all 1s, so an untouched store gives kGridCells.
int CountSelected(const Store& s) {
  int n = 0;
  for (int8_t v : s.MaskGrid) n += v == 1;
  return n;
}

// The selected cells are exactly rows i0..i1 and columns j0..j1.
::testing::AssertionResult SelectedExactly(const Store& s, int i0, int i1, int j0, int j1) {
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      // Both ends are inclusive. With i0 > i1 no cell is ever inside, so the same check then
      // demands an empty mask.
      const bool inside = i >= i0 && i <= i1 && j >= j0 && j <= j1;
      if ((At(s.MaskGrid, i, j) == 1) != inside)
        return ::testing::AssertionFailure() << "cell " << i << "," << j << " is " << int(At(s.MaskGrid, i, j));
    }
  return ::testing::AssertionSuccess();
}

TEST(ColorSelection, HeightColoursAtTheDefaultColourSets) {
  const Store s = MakeStore();
  const struct {
    // Colours carry the sign of the height and do not rise steadily: -1 to 1 share colour 0, 80 to
    // 100 give 10, yet 127 falls back to 8.
    int z, color;
  } cases[] = {{-128, -8}, {-50, -8}, {-1, 0}, {0, 0}, {1, 0}, {50, 8}, {127, 8}, {80, 10}, {90, 10}, {100, 10}};
  for (const auto& c : cases) EXPECT_EQ(HeightColor(s, c.z), c.color) << c.z;
}

TEST(ColorSelection, MatchesColourValuesOverTheWholeAreaWithoutConnectivity) {
  const struct {
    const char* name;
    double sense;
    // The picked height's signed colour is the centre of the match. At the default sense, height
    // -50 has colour -8, and 8 lies far outside -8 ± 2.22, so height 50 stays unselected.
    int pickHeight;
    std::vector<int> taken, left;  // heights that are and are not selected
  } cases[] = {
      // t = 0.07: only colour 10, which 80, 90 and 100 share.
      {"sense 1.54 at height 80", (7 - 6) * 1.5384615384615385, 80, {80, 90, 100}, {50, 127, 0, 60}},
      // t = 2.22: colours 6..10 (heights 35 up to 127).
      {"default sense at height 50", 50, 50, {35, 50, 80, 127}, {30, 0, -50}},
      {"negative heights", 50, -50, {-128, -50, -35}, {-30, 0, 50}},
  };
  for (const auto& c : cases) {
    Store s = MakeStore();
    s.SelectionSense = c.sense;
    // Two hills far apart, a flat plain between, and a strip of the other heights.
    for (int i = 10; i <= 14; ++i)
      for (int j = 10; j <= 14; ++j) At(s.ModelGrid, i, j) = At(s.ModelGrid, i + 70, j + 70) = static_cast<int8_t>(c.pickHeight);
    // Taken heights go first, so a column index below taken.size() means the cell must be
    // selected. The strip lies in row 50, clear of both hills.
    std::vector<int> strip = c.taken;
    strip.insert(strip.end(), c.left.begin(), c.left.end());
    for (size_t k = 0; k < strip.size(); ++k) At(s.ModelGrid, 50, int(k)) = static_cast<int8_t>(strip[k]);
    // (12, 12) is the middle of the first hill and (82, 82) that of the second. Only a match by
    // colour, not by neighbours, can reach across the plain.
    SelectByColor(s, 12, 12);
    EXPECT_EQ(At(s.MaskGrid, 82, 82), 1) << c.name << ": the other hill";
    for (size_t k = 0; k < strip.size(); ++k)
      EXPECT_EQ(At(s.MaskGrid, 50, int(k)), k < c.taken.size() ? 1 : 0) << c.name << ": height " << strip[k];
    // The plain has height 0, which shares colour 0 with height 1, so picking either would rightly
    // select it.
    if (c.pickHeight != 0 && c.pickHeight != 1) {
      EXPECT_EQ(At(s.MaskGrid, 30, 30), 0) << c.name << ": the plain";
    }
  }
}

TEST(ColorSelection, StaysInsideTheAreaInUse) {
  Store s = MakeStore();
  s.ResolutionX = 30;
  s.ResolutionY = 20;
  s.SelectionMode = "XOR";
  SelectByColor(s, 5, 5);  // every cell is height 0: the whole area flips to 0
  // The area in use includes its end indices: resolutions 30 and 20 cover 31 * 21 = 651 cells. Row
  // 31 is the first one outside and keeps its 1.
  EXPECT_EQ(CountSelected(s), kGridCells - 31 * 21);
  EXPECT_EQ(At(s.MaskGrid, 31, 0), 1);
}

TEST(VertexSelection, SquaresByResolutionAndNearTheBorder) {
  const struct {
    const char* name;
    int resX, resY, ci, cj;
    // Inclusive bounds of the square after clipping. Near the corner, 2 - 14 = -12 is cut to 0 and
    // 98 + 14 = 112 to 100. At resolution 50 the reach is 7, so centre 48 gives 41..55, past the
    // area's last index 50.
    int i0, i1, j0, j1;
  } cases[] = {
      {"defaults at (50, 50)", 100, 100, 50, 50, 36, 64, 36, 64},
      // Both ranges start at centre - rX and end at centre + rY: 14 and Round(5.56) = 6.
      {"unequal resolutions", 100, 40, 50, 50, 36, 56, 36, 56},
      // Cells beyond the grid are skipped; the rest is taken even outside the area in use.
      {"near the top-right corner", 100, 100, 2, 98, 0, 16, 84, 100},
      {"beyond a small area in use", 50, 50, 48, 48, 41, 55, 41, 55},
  };
  for (const auto& c : cases) {
    Store s = MakeStore();
    s.ResolutionX = static_cast<uint8_t>(c.resX);
    s.ResolutionY = static_cast<uint8_t>(c.resY);
    SelectByVertex(s, c.ci, c.cj);
    // Normal mode cleared only the area in use; beyond it the grid keeps its 1s.
    for (int i = 0; i < kGridSide; ++i)
      for (int j = 0; j < kGridSide; ++j) {
        const bool inSquare = i >= c.i0 && i <= c.i1 && j >= c.j0 && j <= c.j1;
        const bool beyondArea = i > c.resX || j > c.resY;
        // ASSERT leaves the test at the first wrong cell, which avoids a message for each of the
        // thousands of cells.
        ASSERT_EQ(At(s.MaskGrid, i, j), inSquare || beyondArea ? 1 : 0) << c.name << " at " << i << "," << j;
      }
  }
}

// Member order matters: input refers to the backend that p owns, so p has to be built first.
struct BoxFixture {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  Store s = MakeStore();
  UiState ui;
  BoxFixture() { SetDisplayMode(p, kGraphicsMode); }
  // Presses at (x1, y1), drags to (x2, y2) and releases there.
  void Drag(int x1, int y1, int x2, int y2) {
    // The driver position and ui.mouse are both set to the press point, so they agree before
    // SelectByBox starts reading the queued states.
    SetMouseDriverPosition(p, x1, y1);
    ui.mouse.MouseX = static_cast<int16_t>(x1);
    ui.mouse.MouseY = static_cast<int16_t>(y1);
    ui.mouse.MouseButtons = 1;
    // Two reads with the button down at the far corner, then one with it up. Once the queue is
    // empty the reads report no buttons, so the drag cannot stay held.
    input.Hold(x2, y2, 1, 2);
    input.Hold(x2, y2, 0);
    SelectByBox(p, s, ui);
  }
};

TEST(BoxSelection, CornersInEitherOrderAndBoxesWithoutWidthOrHeight) {
  const struct {
    const char* name;
    const char* mode;
    // Screen pixels, one to a cell, counted from the preview's corner at (536, 66). Pixel (549,
    // 78) is cell (13, 12), and (620, 150) would be (84, 84) but is held to 20.
    int resolution, x1, y1, x2, y2;
    int i0, i1, j0, j1;  // i0 > i1: nothing selected
  } cases[] = {
      {"dragged up and left", "Normal", 100, 549, 78, 546, 76, 10, 13, 10, 12},
      {"ends on its start row", "Normal", 100, 546, 76, 556, 76, 1, 0, 1, 0},
      {"ends on its start column", "Normal", 100, 546, 76, 546, 96, 1, 0, 1, 0},
      {"held to the area in use", "Normal", 20, 546, 76, 620, 150, 10, 20, 10, 20},
  };
  for (const auto& c : cases) {
    BoxFixture f;
    f.s.ResolutionX = f.s.ResolutionY = static_cast<uint8_t>(c.resolution);
    // Normal mode clears only the area in use, so at resolution 20 the initial 1s beyond it would
    // count as selected.
    f.s.MaskGrid.fill(0);
    f.s.SelectionMode = c.mode;
    f.Drag(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(SelectedExactly(f.s, c.i0, c.i1, c.j0, c.j1)) << c.name;
    EXPECT_EQ(f.p.mouse.maxX, 639) << c.name << ": the pointer is free again";
  }
}

TEST(BoxSelection, NormalModeStillClearsTheOldMaskAndThePreviewIsPutBack) {
  BoxFixture f;
  SetFillColor(f.p, 3);
  // Paints the preview in one known colour, so that any pixel of the selection band left behind
  // shows up in the row that was dragged along.
  Bar(f.p, 536, 66, 636, 166);
  f.Drag(546, 76, 556, 76);
  EXPECT_EQ(CountSelected(f.s), 0);
  for (int x = 536; x <= 636; ++x) ASSERT_EQ(GetPixel(f.p, x, 76), 3) << "no band left at " << x;

  BoxFixture add;
  add.s.SelectionMode = "SUB";
  add.Drag(546, 76, 547, 77);
  // Both corners belong to the box: cells 10..11 in each direction, 2 * 2 = 4 removed from a full
  // mask.
  EXPECT_EQ(CountSelected(add.s), kGridCells - 4);
}

struct WandFixture {
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ViewState v;
  MouseState m;
  WandFixture() {
    SetDisplayMode(p, kGraphicsMode);
    test::UseScriptedBackend(p);
    SetView(v, 0.0, 45.0, s.Zoom);
    // The matrix is computed from the view just set, and has to be ready before ScreenPosition
    // projects vertex (50, 50) to find where the pointer must be.
    ComputeViewMatrix(v);
    const auto at = ScreenPosition(v, VertexPoint(s, 50, 50), 0, 0);
    m.MouseX = static_cast<int16_t>(at->x);
    m.MouseY = static_cast<int16_t>(at->y);
    m.MouseButtons = 1;
  }
};

TEST(WandOnTheModel, XorFlipsTheCoveredCellsOncePerPass) {
  WandFixture f;
  f.s.SelectionType = "Vertex";
  f.s.SelectionMode = "XOR";
  for (int pass = 1; pass <= 3; ++pass) {
    WandOverModel(f.p, f.s, f.v, f.m);
    // The picked cell is read after the pass, since WandOverModel is what finds it under the
    // pointer.
    const int i = f.v.PickI, j = f.v.PickJ;
    EXPECT_EQ(At(f.s.MaskGrid, i, j), pass % 2 == 0 ? 1 : 0) << "pass " << pass;
    // The square spans 14 + 1 + 14 = 29 cells a side. Odd passes clear it and even ones restore
    // it; a cell flipped twice within a pass would break the count.
    EXPECT_EQ(CountSelected(f.s), kGridCells - (pass % 2) * 29 * 29) << "pass " << pass;
  }
}

TEST(WandOnTheModel, BoxDoesNothingAndTheButtonUpOnlyHighlights) {
  WandFixture box;
  box.s.SelectionType = "Box";
  WandOverModel(box.p, box.s, box.v, box.m);
  EXPECT_EQ(CountSelected(box.s), kGridCells);

  WandFixture up;
  // With the button up the mask must stay full, but the pointer still takes the wand shape.
  up.m.MouseButtons = 0;
  WandOverModel(up.p, up.s, up.v, up.m);
  EXPECT_EQ(CountSelected(up.s), kGridCells);
  EXPECT_EQ(up.p.mouse.shape, *FindCursorShape("wand"));
}

TEST(SenseSlider, MapsThePointerOntoTheSenseAndDrawsTheBar) {
  const struct {
    int x;
    // Each pixel past 6 adds about 1.538: x = 39 gives 33 * 1.53846 = 50.77. Positions beyond 94
    // count as 94, so 200 gives the same sense as 94.
    double sense;
  } cases[] = {{7, 1.5384615384615385}, {39, 50.76923076923077}, {94, 135.3846153846154}, {200, 135.3846153846154}};
  for (const auto& c : cases) {
    Platform p = MakeHeadlessPlatform();
    // A fresh screen for each case keeps an earlier, longer bar from colouring the pixels checked
    // here.
    SetDisplayMode(p, kGraphicsMode);
    Store s = MakeStore();
    SenseSliderAction(p, s, c.x);
    EXPECT_NEAR(s.SelectionSense, c.sense, 1e-9) << c.x;
    // The bar stops at 94 like the value does; colour 12 must lie just before its end and 15 just
    // after.
    const int end = std::min(c.x, 94);
    EXPECT_EQ(GetPixel(p, end - 1, 104), 12) << c.x;
    EXPECT_EQ(GetPixel(p, end + 1, 104), 15) << c.x;
  }
}

}  // namespace
}  // namespace relivox
