// The effect selector and the effect button on the off-screen surface, driven by scripted
// mouse states: which row runs what, the rows that do not answer, cancel and smoothing,
// the buttonizer's scales, the pointer on closing, the undo snapshot and the redraw.
#include "deform/effect_selector.h"

#include <gtest/gtest.h>

#include "deform/effect_fixture.h"
#include "deform/effects.h"
#include "export/asc.h"
#include "support/scripted_backend.h"

namespace relivox {
namespace {

// The middle of row k's band at the button's origin (-70, -245).
int RowY(int k) { return 12 + 10 * k; }
// Shared by all the clicks, so y alone picks the row.
constexpr int kRowX = 150;

// p has to stay declared before input: members are initialised in order, and the scripted backend
// is installed in p.
struct SelectorFixture : ::testing::Test {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  UiState ui;
  // The whole screen gets colour 9, so that a pixel still at 9 shows that nothing was drawn there.
  void SetUp() override {
    SetDisplayMode(p, kGraphicsMode);
    SetFillColor(p, 9);
    Bar(p, 0, 0, 639, 479);
  }
  // The press is queued before the selector opens, because the selector reads the mouse states
  // while it runs and returns only once it has closed.
  uint8_t ClickRow(Store& s, int k) {
    input.Hold(kRowX, RowY(k), 1);
    return OpenEffectSelector(p, s, ui, -70, -245);
  }
};

TEST_F(SelectorFixture, EveryRowRunsWhatItSays) {
  // Stops the test on a size mismatch, since the loop indexes both tables with the same k.
  ASSERT_EQ(EffectSelectorRows().size(), std::size(test::kEffectRows));
  for (int k = 0; k < static_cast<int>(std::size(test::kEffectRows)); ++k) {
    const test::EffectRowText& row = test::kEffectRows[k];
    EXPECT_EQ(EffectSelectorRows()[k].label, row.label) << k;
    // Rows with nothing to run are checked for their label and no more.
    if (row.runs[0] == '\0') continue;
    SCOPED_TRACE(row.label);
    // Both stores start from the same model: one goes through the list, the other gets the direct
    // call, and the results must agree.
    Store s = test::VariedStore(), expected = s;
    s.FxSeed = expected.FxSeed = 0;  // the random effects become fixed
    const std::string name = row.runs;
    if (name == "Pixelate") {
      Pixelate(p, expected);
    } else {
      // The row lowers the scale before it runs the effect, so the direct call has to do the same:
      // 6.0 becomes about 5.1 first.
      if (name == "buttonizer") expected.ButtonizerScale = expected.ButtonizerScale - 0.9;
      ApplyEffect(p, expected, name);
    }
    uint8_t closed = ClickRow(s, k);
    EXPECT_EQ(closed, name == "smooth" ? kEffectClosed : 0);
    EXPECT_EQ(s.ModelGrid, expected.ModelGrid);
    EXPECT_EQ(s.SmoothingGroup, expected.SmoothingGroup);
    EXPECT_EQ(s.PixelSize, expected.PixelSize);
    // Leftover states would mean that the list closed before it had read the click.
    EXPECT_TRUE(input.steps.empty());
  }
}

TEST_F(SelectorFixture, TheDashedAndEmptyRowsNeitherHighlightNorAnswerAndCancelChangesNothing) {
  Store s = test::VariedStore();
  // Copies of the store and the screen are taken before the list opens, as the list draws over the
  // screen.
  const Store before = s;
  const IndexedImage screen = CaptureDisplay(p, false);
  input.Hold(kRowX, RowY(2), 0);     // highlight row 2
  input.Hold(kRowX, RowY(4), 1, 3);  // press on the dashed row
  input.Hold(kRowX, RowY(41), 1, 3); // and on the empty one
  input.Hold(kRowX, RowY(42), 1);    // CANCEL
  // Had the press on row 4 or row 41 closed the list, the states queued after it would be left
  // over and the next check would fail.
  EXPECT_EQ(OpenEffectSelector(p, s, ui, -70, -245), kEffectClosed);
  EXPECT_TRUE(input.steps.empty()) << "the list stayed open until CANCEL";
  EXPECT_EQ(s.ModelGrid, before.ModelGrid);
  EXPECT_EQ(s.BaseGrid, before.BaseGrid);
  EXPECT_EQ(CaptureDisplay(p, false).pixels, screen.pixels) << "the screen under the list is back";
  // Closing leaves the pointer at this fixed place, not at the CANCEL row where the click was.
  EXPECT_EQ(p.mouse.x, 69);
  EXPECT_EQ(p.mouse.y, 333);
}

TEST_F(SelectorFixture, IncSmoothShowsTheNewNumberAndCyclesBackAfterNine) {
  Store s = test::VariedStore();
  const HeightGrid heights = s.ModelGrid;
  // Takes the platform as a parameter, so the same box can be read from the tested screen and from
  // the reference.
  auto infoBox = [](Platform& q) {
    std::vector<uint8_t> px;
    for (int y = 400; y <= 478; ++y)
      for (int x = 4; x <= 100; ++x) px.push_back(static_cast<uint8_t>(GetPixel(q, x, y)));
    return px;
  };
  for (int use = 1; use <= 9; ++use) {
    EXPECT_EQ(ClickRow(s, 36), kEffectClosed);
    // Assumes a new store starts in group 1: use 1 gives 2, use 8 gives 9, and use 9 gives 9 % 9 +
    // 1 = 1.
    const int group = use % 9 + 1;  // 2, 3, ..., 9, 1
    EXPECT_EQ(s.SmoothingGroup, group);
    // The reference screen holds nothing but the panel for the expected group. It lacks the colour
    // 9 fill of p, so a panel that left part of the box unpainted would show up as a difference.
    Platform q = MakeHeadlessPlatform();
    SetDisplayMode(q, kGraphicsMode);
    AscSettingsPanel(q, static_cast<int16_t>(group));
    EXPECT_EQ(infoBox(p), infoBox(q)) << "use " << use;
  }
  EXPECT_EQ(s.ModelGrid, heights);
}

TEST_F(SelectorFixture, SixButtonizerUsesRunThroughTheScales) {
  // Each is held a little below its decimal value, so that 1.5 x 1 rounds to 1.
  const double scales[] = {5.0999999999985448, 4.1999999999970896, 3.2999999999956344,
                           2.3999999999941792, 1.499999999994543, 6.0};
  // One store for all the uses, because each click steps on from the scale that the last one left:
  // down by 0.9 each time, and from about 1.5 back to 6.0.
  Store s = MakeStore();
  for (double scale : scales) {
    ClickRow(s, 35);
    // Compared exactly on purpose: a scale reset to the plain decimal 5.1 would fail here.
    EXPECT_EQ(s.ButtonizerScale, scale);
    if (scale < 6.0) {
      // Round(50.99...) / 10 is 5.1, and the held value must lie below it. 6.0 is exact and
      // therefore left out.
      EXPECT_LT(s.ButtonizerScale.value(), Round(scale * 10) / 10.0);
    }
  }
}

TEST_F(SelectorFixture, TheEffectButtonTakesTheSnapshotOnEveryOpeningAndRedrawsOnlyAfterAnEffect) {
  Store s = test::VariedStore();
  ViewState v;
  SetView(v, 0.0, 45.0, s.Zoom);
  ComputeViewMatrix(v);
  // A mode other than "effect", so that the switch can be seen.
  s.ToolMode = "wand";
  int released = 0;
  auto release = [&] { ++released; };
  // The two sampled pixels swap dark and light between the looks: dark above and light below is
  // pressed, the reverse is released.
  auto pressedLook = [&] { return GetPixel(p, 88, 325) == 0 && GetPixel(p, 88, 345) == 15; };
  auto releasedLook = [&] { return GetPixel(p, 88, 325) == 15 && GetPixel(p, 88, 345) == 0; };

  // "add", then CANCEL: the second opening's snapshot is the model after "add".
  const HeightGrid start = s.ModelGrid;
  input.Hold(kRowX, RowY(1), 1);
  EffectButtonAction(p, s, ui, v, release);
  EXPECT_EQ(s.ToolMode, "effect");
  EXPECT_EQ(released, 1);
  EXPECT_TRUE(releasedLook());
  // The snapshot holds the model as it was when the list opened, before "add" ran.
  EXPECT_EQ(s.UndoGrid, start);
  EXPECT_NE(s.ModelGrid, start);
  EXPECT_EQ(GetPixel(p, 105, 2), 0) << "the model area was cleared and redrawn";
  EXPECT_NE(GetPixel(p, 536 + 3, 66 + 4), 9) << "the bitmap preview was redrawn";

  const HeightGrid added = s.ModelGrid;
  // The first redraw blackened this area, so it is painted with 9 again; a second redraw would
  // then show at pixel (105, 2).
  SetFillColor(p, 9);
  Bar(p, 104, 0, 530, 454);
  input.Hold(kRowX, RowY(42), 1);
  EffectButtonAction(p, s, ui, v, release);
  EXPECT_EQ(s.ModelGrid, added);
  EXPECT_EQ(s.UndoGrid, added) << "the earlier snapshot is gone";
  EXPECT_EQ(GetPixel(p, 105, 2), 9) << "no redraw after CANCEL";
  EXPECT_EQ(s.ToolMode, "effect");
  EXPECT_FALSE(pressedLook());
}

}  // namespace
}  // namespace relivox
