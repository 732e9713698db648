// The pop-up method list on the off-screen surface, driven by scripted mouse states.
#include "ui/method_list.h"

#include <gtest/gtest.h>

#include "support/scripted_backend.h"
#include "support/test_support.h"

namespace relivox {
namespace {

constexpr MethodRow kRows[] = {{"FIRST  Mode"}, {"-----------", false}, {"THIRD  Mode"}, {"WIDE   Row", true, true}};

TEST(MethodList, RowsAnswerOnlyInsideTheirBandsAndTheSeparatorNever) {
  MethodListLook look = MethodListAt(-120, -30, kRows);
  const struct {
    int x, y;
    std::optional<int> row;
  } cases[] = {
      {60, 230, 0},             // row 0: 223 < y < 232, 58 < x < 150
      {58, 230, std::nullopt},  // the left edge itself is outside
      {150, 230, std::nullopt},
      {60, 223, std::nullopt},
      {60, 232, std::nullopt},
      {60, 240, std::nullopt},  // the separator
      {100, 250, 2},
      {10, 260, 3},  // a row that answers at any x
      {10, 250, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MethodRowAt(look, c.x, c.y), c.row) << c.x << "," << c.y;
}

TEST(MethodList, ChoosingARowRunsItsActionAndPutsTheScreenBack) {
  Platform p = test::GreyScreen();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  UiState ui;
  IndexedImage before = CaptureDisplay(p, false);
  MethodListLook look = MethodListAt(-120, -30, kRows);

  IndexedImage open;
  int acted = -1;
  input.Hold(60, 240, 1, 2);  // pressed over the separator: nothing happens
  input.Hold(100, 250, 0);    // over row 2: the highlight moves there
  input.Hold(100, 250, 1);
  std::optional<int> row = RunMethodList(p, ui, look, [&](int k) {
    acted = k;
    open = CaptureDisplay(p, false);
  });
  EXPECT_EQ(row, 2);
  EXPECT_EQ(acted, 2);
  // While open: the card in colour 14 with its labels, row 2 inverted (14 -> 1), row 0 not.
  auto at = [&](int x, int y) { return open.pixels[static_cast<size_t>(y) * 640 + x]; };
  EXPECT_EQ(at(55, 250), 15);  // the white left edge
  EXPECT_EQ(at(150, 240), 0);
  EXPECT_EQ(at(148, 228), 14);
  EXPECT_EQ(at(148, 246), 1);
  EXPECT_EQ(CaptureDisplay(p, false).pixels, before.pixels);
  EXPECT_EQ(p.mouse.x, 55);
  EXPECT_EQ(p.mouse.y, 219);
}

TEST(MethodList, AWindowCloseEndsTheWaitWithoutAChoice) {
  Platform p = test::GreyScreen();
  test::UseScriptedBackend(p);
  p.closeRequested = true;
  UiState ui;
  bool acted = false;
  EXPECT_EQ(RunMethodList(p, ui, MethodListAt(0, 0, kRows), [&](int) { acted = true; }), std::nullopt);
  EXPECT_FALSE(acted);
}

}  // namespace
}  // namespace relivox
