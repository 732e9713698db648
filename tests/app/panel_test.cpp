// The control panel on the off-screen surface: setting fields, tool-button frames, the
// resolution steps with their clamps and redraws, the colour slider, undo and colorize.
#include "app/panel.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_backend.h"
#include "ui/mouse.h"
#include "view/preview.h"

namespace relivox {
namespace {

// Members are built in the order they stand: the platform first, then the scripted backend that
// hooks into it, then the modeller that runs on it. Changing that order would hand a later member
// something not yet constructed.
struct PanelFixture : ::testing::Test {
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& script = test::UseScriptedBackend(p);
  Modeller m{p};

  void SetUp() override {
    SetDisplayMode(p, kGraphicsMode);
    SetView(m.view, 0.0, 45.0, m.store.Zoom);
    ComputeViewMatrix(m.view);
  }
  // Both corners are included, and each comparison adds 0 or 1 to the count.
  int CountColour(int x1, int y1, int x2, int y2, int c) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += GetPixel(p, x, y) == c;
    return n;
  }
  ScreenRect Grab(int x1, int y1, int x2, int y2) const {
    ScreenRect r;
    GetImage(p, x1, y1, x2, y2, r);
    return r;
  }
};

// A field as it should look: the box in colour bg with the text in colour 0 at (tx, ty).
std::vector<uint8_t> ExpectedField(int x1, int y1, int x2, int y2, int tx, int ty, const std::string& text,
                                   int bg = 15) {
  // The expected picture is drawn with the same primitives on a second platform, so the screen
  // under test stays untouched. The bar must come before the text, or it would cover it.
  Platform q = MakeHeadlessPlatform();
  SetDisplayMode(q, kGraphicsMode);
  SetFillColor(q, bg);
  Bar(q, x1, y1, x2, y2);
  SetColor(q, 0);
  OutTextXY(q, tx, ty, text);
  ScreenRect r;
  GetImage(q, x1, y1, x2, y2, r);
  return r.pixels;
}

// Mid-edge pixels of a tool-button frame: sunk has dark top and left, light bottom and right.
bool LooksPressed(const Platform& p, int x, int y) {
  // The frame spans 23 by 22 pixels, from (x, y) to (x + 22, y + 21), with edges two pixels thick.
  // Sampling at offset 10 stays clear of the corners, where dark and light edges meet.
  return GetPixel(p, x + 10, y) == 0 && GetPixel(p, x + 10, y + 1) == 0 && GetPixel(p, x, y + 10) == 0 &&
         GetPixel(p, x + 1, y + 10) == 0 && GetPixel(p, x + 10, y + 20) == 15 && GetPixel(p, x + 10, y + 21) == 15 &&
         GetPixel(p, x + 21, y + 10) == 15 && GetPixel(p, x + 22, y + 10) == 15;
}
// This is not the negation of LooksPressed: all eight pixels must have the opposite colours, so a
// half-drawn frame satisfies neither.
bool LooksReleased(const Platform& p, int x, int y) {
  return GetPixel(p, x + 10, y) == 15 && GetPixel(p, x + 10, y + 1) == 15 && GetPixel(p, x, y + 10) == 15 &&
         GetPixel(p, x + 1, y + 10) == 15 && GetPixel(p, x + 10, y + 20) == 0 && GetPixel(p, x + 10, y + 21) == 0 &&
         GetPixel(p, x + 21, y + 10) == 0 && GetPixel(p, x + 22, y + 10) == 0;
}

TEST_F(PanelFixture, ResolutionStepsClampAtOneAndHundredWithABeep) {
  struct Case {
    Axis axis;
    int start, step, expected, beeps;
  };
  // The two limits differ: going from 99 to 100 already beeps, while going from 2 to 1 is silent
  // and only a further step down beeps. The field is an unsigned byte, so 0 - 1 stored before
  // clamping would become 255 instead of ending at 1.
  const Case cases[] = {
      {Axis::X, 1, -1, 1, 1},   {Axis::X, 99, +1, 100, 1}, {Axis::X, 100, +1, 100, 1},
      {Axis::X, 2, -1, 1, 0},   {Axis::Y, 1, -1, 1, 1},    {Axis::Y, 99, +1, 100, 1},
      {Axis::Y, 50, -1, 49, 0}, {Axis::X, 0, -1, 1, 1},  // a value no step makes still ends at 1
  };
  for (const Case& c : cases) {
    // Both axes start from 40, so a step that reaches the wrong axis shows up in the check of the
    // other one.
    m.store.ResolutionX = m.store.ResolutionY = 40;
    uint8_t& stepped = c.axis == Axis::X ? m.store.ResolutionX : m.store.ResolutionY;
    const uint8_t& other = c.axis == Axis::X ? m.store.ResolutionY : m.store.ResolutionX;
    stepped = static_cast<uint8_t>(c.start);
    // Tones from the previous case must go, since the beep count and tones[0] below are meant for
    // this step alone.
    script.tones.clear();
    ResolutionButtonAction(m, c.axis, c.step);
    EXPECT_EQ(stepped, c.expected) << c.start << " " << c.step;
    EXPECT_EQ(other, 40);
    EXPECT_EQ(script.beeps(), c.beeps) << c.start << " " << c.step;
    if (c.beeps) {
      EXPECT_EQ(script.tones[0], 500);
    }
    int boxY = c.axis == Axis::X ? 33 : 55;
    EXPECT_EQ(Grab(30, boxY, 70, boxY + 9).pixels,
              ExpectedField(30, boxY, 70, boxY + 9, 40, boxY + 2, std::to_string(c.expected)));
  }
}

TEST_F(PanelFixture, FirstStepAfterAReleaseRedrawsAtOnceHeldStepsWait) {
  m.store.ModelGrid.fill(60);  // heights that show in both the wireframe and the preview
  PutPixel(p, 104, 0, 9);          // corner of the model area, never part of the wireframe
  PutPixel(p, 636, 166, 9);        // last pixel of the bitmap preview panel

  // The scripted clock counts microseconds, so a difference of 60000 is the 60 ms wait.
  uint64_t t0 = script.now;
  ResolutionButtonAction(m, Axis::X, -1);
  EXPECT_EQ(m.store.ResolutionX, 99);
  EXPECT_EQ(script.now - t0, 60000u) << "a held step waits 60 ms";
  EXPECT_EQ(GetPixel(p, 104, 0), 9) << "the model is not redrawn while held";
  EXPECT_EQ(GetPixel(p, 636, 166), 9);

  // A click elsewhere is counted by the driver; the next step redraws without waiting.
  script.Click(300, 300);
  PollMouse(p, m.ui.mouse);
  PollMouse(p, m.ui.mouse);
  // The start time is taken again after the polls, so that only time spent in the step itself can
  // break the check for no waiting.
  t0 = script.now;
  ResolutionButtonAction(m, Axis::X, -1);
  EXPECT_EQ(m.store.ResolutionX, 98);
  EXPECT_EQ(script.now, t0);
  EXPECT_EQ(GetPixel(p, 104, 0), 0) << "model area cleared";
  EXPECT_GT(CountColour(105, 1, 529, 453, 8), 0) << "wireframe drawn";
  EXPECT_EQ(GetPixel(p, 636, 166), 0) << "bitmap panel blacked beyond the area in use";
  // With X at 98 and Y still at 100, the area in use runs through column 98 and row 100, so column
  // 99 is the first black one.
  EXPECT_EQ(GetPixel(p, 536 + 98, 66 + 100), HeightColor(m.store, 60));
  EXPECT_EQ(GetPixel(p, 536 + 99, 66), 0);

  // The release was used up: the next step waits again.
  t0 = script.now;
  ResolutionButtonAction(m, Axis::X, +1);
  EXPECT_EQ(script.now - t0, 60000u);
  EXPECT_EQ(p.mouse.hideLevel, -1) << "hide and show balanced";
}

// The wireframe is drawn in colour before the slider moves, so an unwanted redraw would change its
// pixels. Height 60 has colour 9 at first and 13 afterwards, which makes the redrawn previews easy
// to tell.
TEST_F(PanelFixture, ColourSliderSetsColorSetsAndRedrawsOnlyThePreviews) {
  m.store.ModelGrid.fill(60);
  At(m.store.BufferGrid, 0, 0) = 60;
  m.store.ColorizeModel = kOn;
  DrawModel(p, m.store, m.view, DrawMode::Full);
  const ScreenRect wireframe = Grab(104, 0, 530, 454);
  ASSERT_EQ(HeightColor(m.store, 60), 9);

  m.ui.mouse.MouseX = 45;
  ColorSliderAction(m);
  // The factor is 1/39, so pointer column 45 gives (45 - 6) / 39 = 1.0. The filled part ends one
  // pixel left of the pointer, at column 44, and the rest of the bar up to 95 turns 15.
  EXPECT_EQ(m.store.ColorSets.value(), RoundToReal((45 - 6) * 0.02564102564102564));
  EXPECT_EQ(m.store.ColorSets.value(), 1.0);
  EXPECT_EQ(GetPixel(p, 6, 124), 12);
  EXPECT_EQ(GetPixel(p, 44, 128), 12);
  EXPECT_EQ(GetPixel(p, 45, 120), 15);
  EXPECT_EQ(GetPixel(p, 95, 124), 15);
  EXPECT_EQ(GetPixel(p, 96, 124), 0);
  EXPECT_EQ(GetPixel(p, 536, 66), 13) << "bitmap preview in the new colours";
  EXPECT_EQ(GetPixel(p, 536, 280), 13) << "buffer preview in the new colours";
  EXPECT_EQ(GetPixel(p, 536, 173), 0) << "mask preview untouched";
  EXPECT_EQ(Grab(104, 0, 530, 454).pixels, wireframe.pixels) << "wireframe keeps its old colours";

  // The ends of the slider.
  m.ui.mouse.MouseX = 7;
  ColorSliderAction(m);
  EXPECT_EQ(m.store.ColorSets.value(), RoundToReal(0.02564102564102564));
  // Column 94 gives 88 / 39, about 2.26, and the fill ends at column 93.
  m.ui.mouse.MouseX = 94;
  ColorSliderAction(m);
  EXPECT_EQ(m.store.ColorSets.value(), RoundToReal(88 * 0.02564102564102564));
  EXPECT_EQ(GetPixel(p, 93, 124), 12);
  EXPECT_EQ(GetPixel(p, 94, 124), 15);
}

TEST_F(PanelFixture, UndoRightAfterStartFlattensTheModel) {
  m.store.ModelGrid.fill(7);  // as if loaded from the model file; no snapshot yet
  // Drawing the preview first puts colour 1 on the screen, so the 0 found after the undo proves a
  // redraw and not a panel that was never painted.
  DrawPreview(p, m.store, 536, 66, "bitmap");
  ASSERT_EQ(GetPixel(p, 536, 66), 1);
  PutPixel(p, 104, 0, 9);

  UndoAction(m);
  // Both indices run from 0 to 100 inclusive, 10201 cells; ASSERT stops at the first bad one
  // instead of reporting each.
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) ASSERT_EQ(At(m.store.ModelGrid, i, j), 0) << i << "," << j;
  EXPECT_EQ(GetPixel(p, 536, 66), 0);
  EXPECT_EQ(GetPixel(p, 104, 0), 0) << "model area cleared";
  EXPECT_GT(CountColour(105, 1, 529, 453, 8), 0) << "wireframe drawn";
}

TEST_F(PanelFixture, ColorizeTogglesAndRedrawsOverThePicture) {
  m.store.ModelGrid.fill(60);
  PutPixel(p, 104, 0, 9);

  ColorizeAction(m);
  EXPECT_EQ(m.store.ColorizeModel, kOn);
  // Counting starts at (105, 1), which leaves out the marker at (104, 0). That matters because
  // height 60 has the marker's colour 9 with the starting colour sets.
  int coloured = CountColour(105, 1, 529, 453, HeightColor(m.store, 60));
  EXPECT_GT(coloured, 0);
  EXPECT_EQ(GetPixel(p, 104, 0), 9) << "no clearing";

  // Nothing is cleared, so the old colour disappears only if the second drawing covers exactly the
  // same pixels. The equal count in colour 8 confirms it.
  ColorizeAction(m);
  EXPECT_EQ(m.store.ColorizeModel, kOff);
  EXPECT_EQ(CountColour(105, 1, 529, 453, HeightColor(m.store, 60)), 0) << "the same lines, drawn again";
  EXPECT_EQ(CountColour(105, 1, 529, 453, 8), coloured);
}

TEST_F(PanelFixture, ToolButtonsSwitchToolAndFrames) {
  for (const ToolButton& b : kToolButtons) {
    if (b.tool == "effect") continue;  // its button opens the effect selector instead
    // Each pass starts from the same picture: all frames released, then rotate, at y 141, pressed
    // as the current tool.
    for (const ToolButton& other : kToolButtons) DrawButtonReleased(p, kToolButtonX, other.y);
    m.store.ToolMode = "rotate";
    DrawButtonPressed(p, kToolButtonX, 141);
    uint64_t t0 = script.now;

    // The temporary string lives until the call returns, which keeps the pointer valid throughout
    // it.
    ToolButtonAction(m, std::string(b.tool).c_str());
    EXPECT_EQ(m.store.ToolMode, b.tool);
    EXPECT_TRUE(LooksPressed(p, kToolButtonX, b.y)) << b.tool;
    // When rotate is chosen while already current, its frame must end pressed, so the release
    // check does not apply; the 10 ms wait is still expected.
    if (b.tool != "rotate") {
      EXPECT_TRUE(LooksReleased(p, kToolButtonX, 141)) << b.tool;
    }
    EXPECT_EQ(script.now - t0, 10000u) << "the release waits 10 ms";
    for (const ToolButton& other : kToolButtons)
      if (other.y != b.y && other.y != 141) {
        EXPECT_TRUE(LooksReleased(p, kToolButtonX, other.y));
      }
  }
  const std::vector<uint8_t> before = p.display.pixels;
  // The loop's last pass left the tool at distort. An unmatched name must change neither that nor
  // a single pixel.
  ToolButtonAction(m, "Zoom");  // names compare exactly
  EXPECT_EQ(m.store.ToolMode, "distort");
  EXPECT_EQ(p.display.pixels, before);
}

TEST_F(PanelFixture, SettingsLandInTheirFields) {
  // The screen image leaves the method fields white.
  struct Field {
    int x2, y1, y2, textY;
    std::string text;
  };
  const Field fields[] = {{96, 13, 22, 14, "Linear"}, {71, 218, 229, 220, "Color"}, {71, 241, 251, 243, "Normal"},
                          {71, 265, 275, 266, "Normal"}, {71, 288, 298, 289, "Add"}, {71, 313, 322, 313, "Sinus"}};
  // The method boxes are whitened by hand because the comparison covers the whole box. The
  // resolution, seed and name boxes get no such help, so their background has to come from
  // DrawPanelSettings.
  SetFillColor(p, 15);
  for (const Field& f : fields) Bar(p, 5, f.y1, f.x2, f.y2);
  m.store.ResolutionX = 37;
  m.store.ResolutionY = 5;
  m.store.FxSeed = -12;
  m.store.SaveName = "vase";
  m.store.PasteMethod = "Add";
  m.store.ToolMode = "paste";

  DrawPanelSettings(m);
  EXPECT_EQ(Grab(30, 33, 70, 42).pixels, ExpectedField(30, 33, 70, 42, 40, 35, "37"));
  EXPECT_EQ(Grab(30, 55, 70, 64).pixels, ExpectedField(30, 55, 70, 64, 40, 57, "5"));
  EXPECT_EQ(Grab(5, 381, 70, 390).pixels, ExpectedField(5, 381, 70, 390, 10, 383, "-12"));
  EXPECT_EQ(Grab(5, 79, 95, 86).pixels, ExpectedField(5, 79, 95, 86, 8, 79, "vase"));
  for (const Field& f : fields)
    EXPECT_EQ(Grab(5, f.y1, f.x2, f.y2).pixels, ExpectedField(5, f.y1, f.x2, f.y2, 7, f.textY, f.text)) << f.text;

  // Sense 50 ends at Round(38.5) = 38 (ties to even), colour sets 0.7 at Round(33.3) = 33.
  EXPECT_EQ(GetPixel(p, 38, 104), 12);
  // Beyond the fill the pixels keep the 0 of the empty screen; ColorSliderAction, in contrast,
  // paints the rest of its bar 15.
  EXPECT_EQ(GetPixel(p, 39, 104), 0);
  EXPECT_EQ(GetPixel(p, 6, 100), 12);
  EXPECT_EQ(GetPixel(p, 33, 128), 12);
  EXPECT_EQ(GetPixel(p, 34, 128), 0);
  EXPECT_TRUE(LooksPressed(p, kToolButtonX, 279));
}

TEST_F(PanelFixture, RefreshDrawsInfoBoxPreviewsAndModelAndShowsThePointerOnce) {
  m.store.ModelGrid.fill(60);
  m.store.BufferGrid.fill(60);
  // A single zero cell among the starting mask values gives a 0 pixel next to a 15 one, so the
  // mask check cannot pass on a blank panel.
  At(m.store.MaskGrid, 0, 0) = 0;
  // The pointer is shown beforehand, so the check after the refresh fails if hiding and showing do
  // not balance.
  ShowPointer(p);
  ASSERT_TRUE(MouseCursorVisible(p));

  RefreshPanel(m);
  EXPECT_TRUE(MouseCursorVisible(p));
  EXPECT_EQ(GetPixel(p, 100, 478), 4) << "info box";
  // Cell (100, 100) is the far corner of the preview, so its colour shows that the drawing reaches
  // the full extent.
  EXPECT_EQ(GetPixel(p, 536 + 100, 66 + 100), HeightColor(m.store, 60));
  EXPECT_EQ(GetPixel(p, 536, 173), 0);
  EXPECT_EQ(GetPixel(p, 537, 173), 15);
  EXPECT_EQ(GetPixel(p, 536 + 100, 280 + 100), HeightColor(m.store, 60));
  EXPECT_GT(CountColour(105, 1, 529, 453, 8), 0) << "wireframe";
  EXPECT_TRUE(LooksPressed(p, kToolButtonX, 141));
}

}  // namespace
}  // namespace relivox
