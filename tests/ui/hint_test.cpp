// Hover hints: the delay in still passes, removal on a move or a press, the box placement
// and the labels.
#include "ui/hint.h"

#include <gtest/gtest.h>

#include <string>

namespace relivox {
namespace {

struct HintFixture : ::testing::Test {
  Platform p = MakeHeadlessPlatform();
  HintState h;
  MouseState m;

  void SetUp() override {
    SetDisplayMode(p, kGraphicsMode);
    SetFillColor(p, 3);  // a screen that is neither of the box's colours
    Bar(p, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
  }
  void Pass(int x, int y, int buttons, int n = 28) {
    m.MouseX = static_cast<int16_t>(x);
    m.MouseY = static_cast<int16_t>(y);
    m.MouseButtons = static_cast<int16_t>(buttons);
    ShowHint(p, h, m, n);
  }
  // Rests the pointer until the hint is due: the first pass anchors the position, the box
  // appears in the pass after 50000 still ones.
  void RestUntilDrawn(int x, int y, int n = 28) {
    for (uint32_t k = 0; k < kHintDelayPasses + 2; ++k) Pass(x, y, 0, n);
  }
};

// What a hint box with the given label at (l, t) looks like, drawn on its own.
ScreenRect ExpectedBox(int l, int t, std::string_view label) {
  Platform q = MakeHeadlessPlatform();
  SetDisplayMode(q, kGraphicsMode);
  SetFillColor(q, 0);
  Bar(q, l, t, l + 150, t + 10);
  SetFillColor(q, 15);
  Bar(q, l + 1, t + 1, l + 149, t + 9);
  SetColor(q, 0);
  OutTextXY(q, l + 2, t + 2, label);
  ScreenRect r;
  GetImage(q, l, t, l + 150, t + 10, r);
  return r;
}

ScreenRect Grab(const Platform& p, int l, int t) {
  ScreenRect r;
  GetImage(p, l, t, l + 150, t + 10, r);
  return r;
}

TEST_F(HintFixture, DrawnOnlyAfterTheStillPassesThenRemovedByAMove) {
  const std::vector<uint8_t> before = p.display.pixels;
  for (uint32_t k = 0; k < kHintDelayPasses + 1; ++k) Pass(300, 10, 0);
  EXPECT_EQ(h.HintShown, 0);
  EXPECT_EQ(p.display.pixels, before) << "no box before the delay has passed";

  Pass(300, 10, 0);
  EXPECT_EQ(h.HintShown, 10);
  EXPECT_EQ(Grab(p, 149, 26).pixels, ExpectedBox(149, 26, "- Model     Zoom -").pixels);
  EXPECT_EQ(GetPixel(p, 148, 26), 3);
  EXPECT_EQ(GetPixel(p, 300, 37), 3);
  EXPECT_EQ(p.mouse.hideLevel, -1) << "hide and show stay balanced";

  // Resting on keeps the box without drawing it again.
  Pass(300, 10, 0);
  EXPECT_EQ(h.HintShown, 10);

  Pass(301, 10, 0);
  EXPECT_EQ(h.HintShown, 0);
  EXPECT_EQ(p.display.pixels, before) << "the screen under the box is put back";

  // Resting again starts the count afresh.
  for (uint32_t k = 0; k < kHintDelayPasses; ++k) Pass(301, 10, 0);
  EXPECT_EQ(h.HintShown, 0);
}

TEST_F(HintFixture, LeftPressRemovesTheHintInTheSamePass) {
  const std::vector<uint8_t> before = p.display.pixels;
  RestUntilDrawn(120, 452);
  ASSERT_EQ(h.HintShown, 10);
  ASSERT_NE(p.display.pixels, before);
  Pass(120, 452, 1);
  EXPECT_EQ(h.HintShown, 0);
  EXPECT_EQ(p.display.pixels, before);
  // The right button is not a press for the hint.
  RestUntilDrawn(120, 452);
  Pass(120, 452, 2);
  EXPECT_EQ(h.HintShown, 10);
}

TEST(HintPlacement, BoxCornerFollowsThePointer) {
  struct Case {
    int x, y;
    std::optional<HintBoxOrigin> box;
  };
  const Case cases[] = {
      {300, 10, HintBoxOrigin{149, 26}},  // right, top edge: left of and below the pointer
      {120, 452, HintBoxOrigin{121, 441}},  // left, bottom: right of and above
      {120, 10, HintBoxOrigin{121, 26}},
      {120, 200, HintBoxOrigin{121, 189}},
      {154, 20, HintBoxOrigin{155, 36}},
      {155, 21, HintBoxOrigin{4, 10}},
      {156, 20, HintBoxOrigin{5, 36}},
      {639, 479, HintBoxOrigin{488, 468}},
      {155, 20, std::nullopt},
      {155, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HintBoxAt(c.x, c.y), c.box) << c.x << ", " << c.y;
}

TEST_F(HintFixture, BoxOnTheScreenAtBothGivenSpots) {
  RestUntilDrawn(120, 452, 27);
  EXPECT_EQ(Grab(p, 121, 441).pixels, ExpectedBox(121, 441, "- Model Rotation -").pixels);
  EXPECT_EQ(GetPixel(p, 120, 441), 3);
  EXPECT_EQ(GetPixel(p, 121, 452), 3);
}

TEST_F(HintFixture, NoBoxAtTheBlindSpotAndNothingPutBack) {
  // Leave an old box's screen in the save buffer, so that a stray restore would show.
  RestUntilDrawn(300, 10);
  Pass(299, 10, 0);
  ASSERT_EQ(h.HintShown, 0);
  SetFillColor(p, 5);
  Bar(p, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
  const std::vector<uint8_t> before = p.display.pixels;

  RestUntilDrawn(155, 10);
  EXPECT_EQ(h.HintShown, 10);
  EXPECT_EQ(p.display.pixels, before);
  Pass(156, 10, 0);
  EXPECT_EQ(h.HintShown, 0);
  EXPECT_EQ(p.display.pixels, before);
}

TEST(HintLabels, EveryLabelFillsTheBoxAndGapsAreEmpty) {
  int labelled = 0;
  for (int n = 0; n <= 50; ++n) {
    std::string_view label = HintLabel(n);
    if (label.empty()) continue;
    ++labelled;
    EXPECT_EQ(label.size(), 18u) << n;
  }
  EXPECT_EQ(labelled, 40);
  for (int n : {0, 1, 2, 8, 9, 25, 46, -1}) EXPECT_EQ(HintLabel(n), "") << n;
  EXPECT_EQ(HintLabel(11), "Resolution  X Axis");
  EXPECT_EQ(HintLabel(28), "- Model     Zoom -");
  EXPECT_EQ(HintLabel(45), "Random Seed For FX");
}

}  // namespace
}  // namespace relivox
