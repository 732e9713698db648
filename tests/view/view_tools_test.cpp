// The view tools driven by scripted mouse input: zoom steps and their limits, the rotation
// and axis drags with their redraws, and the end of a drag.
#include <gtest/gtest.h>

#include "ui/mouse.h"
#include "view_fixture.h"

namespace relivox::test {
namespace {

struct ToolFixture : ViewFixture {
  ScriptedBackend& input = UseScriptedBackend(p);
  MouseState m;
  // The pass that starts the tool: the main loop has just polled a pressed button.
  void Press(int x, int y, int buttons) {
    m.MouseX = static_cast<int16_t>(x);
    m.MouseY = static_cast<int16_t>(y);
    m.MouseButtons = static_cast<int16_t>(buttons);
  }
};

TEST(ZoomTool, StopsAtItsLimitsWithABeepInEveryFurtherPass) {
  struct Case {
    int buttons, passes, zoom, beeps;
  };
  // From 30: the right button reaches 60 in the 30th pass, the left one 10 in the 20th.
  for (Case c : {Case{2, 29, 59, 0}, Case{2, 35, 60, 6}, Case{1, 19, 11, 0}, Case{1, 24, 10, 5}}) {
    ToolFixture f;
    f.Press(300, 200, c.buttons);
    for (int pass = 0; pass < c.passes; ++pass) ZoomTool(f.p, f.s, f.v, f.m);
    EXPECT_EQ(f.s.Zoom, c.zoom) << c.buttons << " x " << c.passes;
    EXPECT_EQ(f.input.beeps(), c.beeps) << c.buttons << " x " << c.passes;
    EXPECT_EQ(f.v.ViewDistance, c.zoom);
    EXPECT_EQ(f.Count(0, 0, 639, 479, 15) > 0, true);  // the partial picture
  }
  ToolFixture idle;
  ZoomTool(idle.p, idle.s, idle.v, idle.m);
  EXPECT_EQ(idle.s.Zoom, 30);
  EXPECT_EQ(idle.Count(0, 0, 639, 479), 0);
}

TEST(RotateTool, DragLeavesTheLastDiagonalsBeneathTheGrid) {
  ToolFixture f;
  f.Press(300, 200, 1);
  f.input.Hold(300, 230, 1);
  f.input.Hold(290, 262, 1, 3);
  f.input.Hold(290, 262, 0);
  RotateTool(f.p, f.s, f.v, f.m);
  EXPECT_DOUBLE_EQ(f.v.ViewAzimuth, 30 / 57.295);
  EXPECT_DOUBLE_EQ(f.v.ViewElevation, -22 / 57.295 + 45.0);
  EXPECT_EQ(f.s.LastMouseX, 290);
  EXPECT_EQ(f.s.LastMouseY, 262);
  EXPECT_EQ(f.p.mouse.shape, *FindCursorShape("chiusa"));
  EXPECT_EQ(f.p.mouse.hideLevel, -1);
  EXPECT_TRUE(MatchesReference(f.p, "rotated"));

  // The same view drawn cleanly: every grid pixel is there, plus the diagonals.
  ViewFixture clean;
  clean.v = f.v;
  DrawModel(clean.p, clean.s, clean.v, DrawMode::Full);
  int extra = 0;
  for (int k = 0; k < kScreenWidth * kScreenHeight; ++k) {
    if (clean.p.display.pixels[k] != 0) {
      ASSERT_EQ(f.p.display.pixels[k], clean.p.display.pixels[k]);
    }
    extra += clean.p.display.pixels[k] == 0 && f.p.display.pixels[k] == 15;
  }
  EXPECT_GT(extra, 1000);
  // A redraw that clears first shows the grid only.
  ClearModelArea(f.p);
  DrawModel(f.p, f.s, f.v, DrawMode::Full);
  EXPECT_TRUE(f.p.display.pixels == clean.p.display.pixels);
}

TEST(RotateTool, NoRedrawUntilThePointerLeavesTheLastRecomputedPosition) {
  ToolFixture f;
  f.s.LastMouseX = 320;
  f.s.LastMouseY = 240;
  SetView(f.v, 1.0, 45.0, 30);
  ComputeViewMatrix(f.v);
  PutPixel(f.p, 120, 10, 7);
  f.Press(200, 100, 1);
  f.input.Hold(320, 240, 1, 5);
  f.input.Hold(320, 240, 0);
  RotateTool(f.p, f.s, f.v, f.m);
  EXPECT_EQ(f.v.ViewAzimuth, 1.0);
  EXPECT_EQ(f.Pixel(120, 10), 7);  // never cleared
}

TEST(AxisTool, OffsetIsAbsoluteFromTheScreenCentre) {
  ToolFixture f;
  f.Press(300, 200, 1);
  f.input.Hold(350, 220, 1);
  f.input.Hold(350, 220, 0);
  AxisTool(f.p, f.s, f.v, f.m);
  EXPECT_EQ(f.s.ScreenOffsetX, 30);
  EXPECT_EQ(f.s.ScreenOffsetY, -20);
  EXPECT_EQ(f.Pixel(330, 180), 8);  // the full picture, centred on the pointer
  f.Press(300, 200, 1);
  f.input.Hold(330, 240, 1);
  f.input.Hold(330, 240, 0);
  AxisTool(f.p, f.s, f.v, f.m);
  EXPECT_EQ(f.s.ScreenOffsetX, 10);
  EXPECT_EQ(f.s.ScreenOffsetY, 0);
}

TEST(ViewTools, DragsEndWhenTheWindowIsClosedAndNeedTheLeftButton) {
  using Tool = void (*)(Platform&, Store&, ViewState&, MouseState&);
  for (Tool tool : {Tool{RotateTool}, Tool{AxisTool}}) {
    ToolFixture f;
    f.p.closeRequested = true;
    f.Press(300, 200, 1);
    f.input.Hold(310, 210, 1, 1000000);
    tool(f.p, f.s, f.v, f.m);
    EXPECT_EQ(f.input.reads, 1);

    ToolFixture right;
    right.Press(300, 200, 2);
    right.input.Hold(310, 210, 2, 10);
    tool(right.p, right.s, right.v, right.m);
    EXPECT_EQ(right.input.reads, 0);
    EXPECT_EQ(right.Count(0, 0, 639, 479), 0);
  }
}

}  // namespace
}  // namespace relivox::test
