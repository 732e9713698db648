// The distortion method menu on the off-screen surface: which rows answer where, what a
// choice sets, and what the panel shows afterwards.
#include "deform/distortion_menu.h"

#include <gtest/gtest.h>

#include "support/scripted_backend.h"
#include "support/test_support.h"

namespace relivox {
namespace {

int RowY(int k) { return 197 + 10 * k; }  // the middle of row k's band

TEST(DistortionMenu, RowsAnswerInTheirBandsTheLowOnesAtAnyX) {
  const MethodListLook look = DistortionMenuLook();
  const struct {
    int x, y;
    std::optional<int> row;
  } cases[] = {
      {100, RowY(0), 0},   {59, 194, 0},    {149, 201, 0},         {58, RowY(0), std::nullopt},
      {100, 193, std::nullopt}, {100, 202, std::nullopt},          {100, RowY(6), std::nullopt},  // separator
      {100, RowY(18), 18}, {10, RowY(18), std::nullopt},           {10, RowY(19), 19},
      {639, RowY(26), 26}, {0, RowY(22), 22},                      {100, RowY(27), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MethodRowAt(look, c.x, c.y), c.row) << c.x << "," << c.y;
}

TEST(DistortionMenu, AChoiceSetsMethodAndTimingAndTheFieldShowsIt) {
  struct Case {
    int x, row;
    const char* before;  // the timing before the choice
    const char* method;
    const char* timing;
  } cases[] = {
      {100, 0, "No_Time", "Linear_f", "Real_Time"},  {100, 5, "", "Brush-_f", "Real_Time"},
      {100, 7, "Real_Time", "Linear", "No_Time"},    {100, 10, "Real_Time", "Inverse", "No_Time"},
      {10, 19, "Real_Time", "Vortex", "No_Time"},    {600, 26, "", "Ripple", "No_Time"},
  };
  for (const Case& c : cases) {
    Platform p = test::GreyScreen();
    test::ScriptedBackend& input = test::UseScriptedBackend(p);
    UiState ui;
    Store s = MakeStore();
    s.DistortionTiming = c.before;
    const IndexedImage before = CaptureDisplay(p, false);
    input.Hold(100, RowY(6), 1, 2);  // a press on the separator does nothing
    input.Hold(10, RowY(18), 1);     // nor one left of a high row
    input.Hold(c.x, RowY(c.row), 1);
    DistortionMenuAction(p, s, ui);

    EXPECT_EQ(s.DistortionMethod, c.method);
    EXPECT_EQ(s.DistortionTiming, c.timing);
    EXPECT_EQ(p.mouse.x, 55);
    EXPECT_EQ(p.mouse.y, 308);
    // The card is gone; only the field (5, 313)-(71, 322) differs, now white with black text.
    const IndexedImage after = CaptureDisplay(p, false);
    int changedOutside = 0, black = 0, other = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const size_t k = static_cast<size_t>(y) * 640 + x;
        const bool inField = x >= 5 && x <= 71 && y >= 313 && y <= 322;
        if (!inField) changedOutside += after.pixels[k] != before.pixels[k];
        if (inField) black += after.pixels[k] == 0, other += after.pixels[k] != 0 && after.pixels[k] != 15;
      }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(changedOutside, 0) << c.method;
    EXPECT_GT(black, 20) << "the method name is written";
  }
}

TEST(DistortionMenu, OpensWithRowTenHighlightedAndThePointerBesideIt) {
  Platform p = test::GreyScreen();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  UiState ui;
  Store s = MakeStore();
  IndexedImage open;
  int pointerY = 0;
  input.Hold(10, 10, 0);  // over no row: the highlight stays on row 10
  input.Hold(100, RowY(12), 1);
  RunMethodList(p, ui, DistortionMenuLook(), [&](int) { open = CaptureDisplay(p, false); });
  pointerY = p.mouse.y;
  auto at = [&](int x, int y) { return open.pixels[static_cast<size_t>(y) * 640 + x]; };
  // The chosen row 12 is inverted (14 -> 1), row 10 back to the card colour.
  EXPECT_EQ(at(148, 300), 14);
  EXPECT_EQ(at(148, 316), 1);
  EXPECT_EQ(at(55, 300), 15);
  EXPECT_EQ(at(150, 465), 0);
  EXPECT_EQ(at(149, 464), 14);
  EXPECT_EQ(pointerY, 308);
  EXPECT_EQ(s.DistortionMethod, "Sinus") << "RunMethodList alone sets nothing";
}

}  // namespace
}  // namespace relivox
