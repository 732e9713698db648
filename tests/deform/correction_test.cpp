// The Z correction: the four curves at their telling pointer heights, the strength it keeps,
// the two phases of the drag with undo, and the method menu on the off-screen surface.
#include "deform/correction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "support/scripted_backend.h"
#include "support/test_support.h"

namespace relivox {
namespace {

TEST(CorrectionCurves, TheTellingHeightsOfEachCurve) {
  const struct {
    const char* method;
    int b, y, i, j;
    int expected;  // as stored
  } cases[] = {
      {"Linear", 100, 0, 50, 50, 100},  // C = 5: factor 1
      {"Linear", 100, 120, 50, 50, 50},
      {"Linear", -77, 240, 50, 50, 0},
      {"Linear", 100, 480, 50, 50, -100},
      {"Quadratic", 64, 0, 50, 50, -97},  // Round(64 x sin(90.7 deg) x 127 x 5 / 256) = 159
      {"Quadratic", 127, 0, 50, 50, 0},   // the half wave ends at 127
      {"Spherical", 90, 240, 0, 0, -38},   // C = 0: the dish alone, -Round(37.5) at the corners
      {"Spherical", 90, 240, 100, 100, -38},
      {"Spherical", 90, 240, 50, 0, -19},  // -Round(18.75)
      {"Spherical", 90, 240, 50, 50, 0},
      {"Spherical", 100, 0, 50, 50, 100},  // replaces the height, unlike the distortion of that name
      {"Sinus", 100, 0, 50, 50, -56},       // twice the height in the middle: 200
      {"Sinus", 100, 0, 0, 50, 0},          // nothing on the border
  };
  for (const auto& c : cases) {
    Store s = MakeStore();
    s.MaskGrid.fill(0);
    s.ModelGrid.fill(77);
    At(s.MaskGrid, c.i, c.j) = 1;
    At(s.BaseGrid, c.i, c.j) = static_cast<int8_t>(c.b);
    s.CorrectionMethod = c.method;
    ApplyCorrection(s, c.y);
    EXPECT_EQ(At(s.ModelGrid, c.i, c.j), c.expected) << c.method << " " << c.b << " y " << c.y << " at " << c.i << "," << c.j;
    EXPECT_EQ(At(s.ModelGrid, c.i == 50 ? 49 : 50, 50), 77) << "an unselected cell keeps its height";
  }
}

// The four curves as the test reads them, for cell (i, j) of height b at strength c.
long long CurveFormula(std::string_view method, int b, double c, int i, int j, int rx, int ry) {
  constexpr double D = 57.295;
  const double di = i - rx / 2.0, dj = j - ry / 2.0;
  if (method == "Linear") return Round(b * c * 0.2);
  if (method == "Spherical") return Round(b * c * 0.2 - static_cast<double>(Round(0.0075 * (di * di + dj * dj))));
  if (method == "Quadratic") return Round(b * c * 0.2 * std::sin(b * 1.4173228346456692 / D) * 127 * c / 256);
  return Round(b * c * 0.2 * 2 * std::cos((180.0 * i / rx - 90) / D) * std::cos((180.0 * j / ry - 90) / D));
}

// Every cell of the recompute follows its curve with its own row and column: the full grid
// and an uneven one (odd halves), under a partial selection, heights over the whole byte range.
TEST(CorrectionCurves, EveryCellFollowsItsCurveAtItsOwnRowAndColumn) {
  for (const Correction& curve : Corrections()) {
    for (auto [rx, ry] : {std::pair{100, 100}, std::pair{37, 61}}) {
      Store s = MakeStore();
      s.ResolutionX = static_cast<uint8_t>(rx);
      s.ResolutionY = static_cast<uint8_t>(ry);
      for (int i = 0; i < kGridSide; ++i)
        for (int j = 0; j < kGridSide; ++j) {
          At(s.BaseGrid, i, j) = StoreByte(i * 29 + j * 53 + i * j * 7);
          At(s.MaskGrid, i, j) = (i + 2 * j) % 5 != 0;
        }
      s.ModelGrid.fill(33);
      s.CorrectionMethod = std::string(curve.method);
      ApplyCorrection(s, 37);
      for (int i = 0; i < kGridSide; ++i)
        for (int j = 0; j < kGridSide; ++j) {
          const bool changes = i <= rx && j <= ry && At(s.MaskGrid, i, j) == 1;
          const int8_t expected =
              changes ? StoreByte(CurveFormula(curve.method, At(s.BaseGrid, i, j), s.CorrectionStrength, i, j, rx, ry))
                      : 33;
          if (changes) {
            ASSERT_EQ(CorrectionHeight(curve, At(s.BaseGrid, i, j), s.CorrectionStrength, i, j, rx, ry),
                      CurveFormula(curve.method, At(s.BaseGrid, i, j), s.CorrectionStrength, i, j, rx, ry));
          }
          ASSERT_EQ(At(s.ModelGrid, i, j), expected) << curve.method << " at " << rx << "x" << ry << ", " << i << "," << j;
        }
    }
  }
}

TEST(CorrectionCurves, TheMenuOrderAndTheStrengthAsARealHoldsIt) {
  const char* order[] = {"Linear", "Spherical", "Quadratic", "Sinus"};
  ASSERT_EQ(Corrections().size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Corrections()[k].method, order[k]);
  Store s = MakeStore();
  ApplyCorrection(s, 100);
  EXPECT_EQ(s.CorrectionStrength.value(), RoundToReal(140 / 48.0));
  EXPECT_NE(s.CorrectionStrength.value(), 140 / 48.0) << "held to 40 bits, as the conversion will read it";
}

TEST(CorrectionBend, RisesOrSinksTowardsTheCornersWithThePointer) {
  EXPECT_EQ(BendHeight(0, 0, 0, 0, 100, 100), 100);  // 240 / 12000 x 5000
  EXPECT_EQ(BendHeight(-20, 240, 0, 0, 100, 100), -20);
  EXPECT_EQ(BendHeight(0, 480, 100, 0, 100, 100), -100);
  EXPECT_EQ(BendHeight(7, 0, 50, 50, 100, 100), 7) << "the centre stays";
}

// A store with varied heights, a partial selection and the drag's input from a script.
struct DragFixture {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  Store s = MakeStore();
  ViewState v;
  MouseState m;
  HeightGrid before{};
  DragFixture() {
    SetDisplayMode(p, kGraphicsMode);
    SetView(v, 0.0, 45.0, s.Zoom);
    ComputeViewMatrix(v);
    for (int k = 0; k < kGridCells; ++k) {
      s.ModelGrid[k] = static_cast<int8_t>((k * 37) % 251 - 125);
      s.MaskGrid[k] = k % 3 != 0;
    }
    before = s.ModelGrid;
    m.MouseX = 300;  // the main loop has polled the press
    m.MouseY = 200;
    m.MouseButtons = 1;
  }
  void Drag() { ZCorrectionDrag(p, s, v, m); }
};

TEST(ZCorrectionDrag, AClickWithoutAMoveFlattensTheSelectionOnlyIfTheLastDragEndedElsewhere) {
  for (bool lastAtCentre : {false, true}) {
    DragFixture f;
    if (lastAtCentre) {
      f.s.LastMouseX = 320;
      f.s.LastMouseY = 240;
    }
    f.input.Hold(320, 240, 0);  // released where the drag put the pointer
    f.input.Hold(320, 240, 1);  // the click that ends the bend
    f.Drag();
    for (int k = 0; k < kGridCells; ++k) {
      const int expected = f.s.MaskGrid[k] == 1 && !lastAtCentre ? 0 : f.before[k];
      ASSERT_EQ(f.s.ModelGrid[k], expected) << k << " " << lastAtCentre;
    }
    EXPECT_EQ(f.s.CorrectionStrength, lastAtCentre ? 1.0 : 0.0);
    EXPECT_EQ(f.s.BaseGrid, f.s.ModelGrid);
    EXPECT_EQ(f.s.UndoGrid, f.s.ModelGrid);
  }
}

TEST(ZCorrectionDrag, TheBendGoesOnTopOfTheCorrectionAndUndoTakesBackOnlyTheBend) {
  DragFixture f;
  f.input.Hold(320, 120, 1);  // halves the selection
  f.input.Hold(320, 120, 0);
  f.input.Hold(320, 0, 0);    // the bend, corners up by 100
  f.input.Hold(320, 0, 1);
  f.Drag();

  HeightGrid corrected = f.before;
  int8_t highest = 0, lowest = 0;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      const int k = CellIndex(i, j);
      if (f.s.MaskGrid[k] == 1) corrected[k] = StoreByte(Round(f.before[k] * 2.5 * 0.2));
      highest = std::max(highest, corrected[k]);
      lowest = std::min(lowest, corrected[k]);
      const double d2 = (i - 50.0) * (i - 50.0) + (j - 50.0) * (j - 50.0);
      const int bent = f.s.MaskGrid[k] == 1 ? StoreByte(Round(corrected[k] + 240 * 0.000083333333333333 * d2)) : f.before[k];
      ASSERT_EQ(f.s.ModelGrid[k], bent) << i << "," << j;
    }
  EXPECT_EQ(f.s.CorrectionStrength, 2.5);
  EXPECT_EQ(f.s.BaseGrid, corrected);
  EXPECT_EQ(f.s.HeightMax, highest) << "the extremes describe the first phase";
  EXPECT_EQ(f.s.HeightMin, lowest);
  EXPECT_EQ(f.p.mouse.shape, *FindCursorShape("chiusa"));
  RestoreUndo(f.s);
  EXPECT_EQ(f.s.ModelGrid, corrected);
}

// The correction and its bend are one operation: a close in either keeps the model from
// before the correction.
TEST(ZCorrectionDrag, AWindowCloseInTheCorrectionOrTheBendKeepsTheModelFromBefore) {
  for (int closeAtRead : {1, 3}) {
    SCOPED_TRACE("closed at read " + std::to_string(closeAtRead));
    DragFixture f;
    f.input.closeAtRead = closeAtRead;
    f.input.Hold(320, 120, 1);  // read 1: the correction halves the selection
    f.input.Hold(320, 120, 0);
    f.input.Hold(320, 0, 0);    // read 3: the bend
    f.input.Hold(320, 40, 0, 1000);
    f.Drag();
    EXPECT_EQ(f.s.ModelGrid, f.before);
    EXPECT_LT(f.input.reads, closeAtRead + 3);
  }
}

TEST(CorrectionMethodMenu, EachRowSetsItsCurveAndTheFieldShowsIt) {
  const char* methods[] = {"Linear", "Spherical", "Quadratic", "Sinus"};
  for (int k = 0; k < 4; ++k) {
    Platform p = test::GreyScreen();
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    Store s = MakeStore();
    s.CorrectionMethod = "Sinus";
    UiState ui;
    input.Hold(100, 22 + 10 * k, 0);  // over row k: 18 + 10k < y < 27 + 10k
    input.Hold(100, 22 + 10 * k, 1);
    CorrectionMethodMenu(p, s, ui);
    EXPECT_EQ(s.CorrectionMethod, methods[k]);

    // The card is gone and the field holds the name on white.
    Platform expected = test::GreyScreen();
    SetFillColor(expected, 15);
    Bar(expected, 6, 13, 96, 22);
    SetColor(expected, 0);
    OutTextXY(expected, 7, 14, methods[k]);
    EXPECT_TRUE(p.display.pixels == expected.display.pixels) << methods[k];
    EXPECT_EQ(p.mouse.x, 55);
    EXPECT_EQ(p.mouse.y, 14);
  }
}

}  // namespace
}  // namespace relivox
