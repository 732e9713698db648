// The effects through the real controls under replay: the effect button, a row of the list,
// the redrawn model and preview, "model.dta" after exit compared with the formulas, undo,
// cancel, the rows that do not answer, the smoothing number and the typed seed.
#include <gtest/gtest.h>

#include "deform/effect_fixture.h"
#include "export/asc.h"
#include "model/model_file.h"
#include "platform/platform.h"
#include "support/replay_run.h"
#include "view/view.h"

namespace relivox {
namespace {

using test::Click;
using test::kExitWithOk;
using test::PixelOf;
using test::ReplayRun;
using test::Shot;

constexpr const char* kEffectButton = "89 334";
constexpr const char* kUndo = "585 18";
constexpr const char* kSeedField = "30 388";

// Row k of the open list, in the middle of its band.
std::string Row(int k) { return Click(150, 12 + 10 * k); }
std::string OpenList() { return Click(kEffectButton); }

// Runs a script over the varied model with its partial selection, and reads the model file
// it leaves.
ReplayRun RunOnVariedModel(const std::string& name, const std::string& script) {
  ReplayRun run{test::ReplayDir(name), {}};
  Store model = test::VariedStore();
  model.BaseGrid = model.ModelGrid;
  EXPECT_TRUE(SaveModelFile(model, run.dir + "/model.dta"));
  run.result = test::RunReplay(run.dir, script);
  run.saved = test::SavedModel(run.dir);
  return run;
}
bool SameRegion(const IndexedImage& a, const IndexedImage& b, int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      if (PixelOf(a, x, y) != PixelOf(b, x, y)) return false;
  return true;
}

// The varied model after "mirror", by the formula: selected cells take row RX - i.
HeightGrid Mirrored() {
  Store s = test::VariedStore();
  HeightGrid out = s.ModelGrid;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j)
      if (At(s.MaskGrid, i, j) == 1) At(out, i, j) = At(s.ModelGrid, 100 - i, j);
  return out;
}

TEST(EffectReplay, ARowOfTheListChangesTheSelectionRedrawsAndReachesTheModelFile) {
  ReplayRun run = RunOnVariedModel("fx-mirror", "polls 3\nshot before.png\n" + OpenList() + "shot open.png\n" + Row(9) +
                                                    "shot after.png\n" + kExitWithOk);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  EXPECT_EQ(run.saved.ModelGrid, Mirrored());
  EXPECT_EQ(run.saved.MaskGrid, test::VariedStore().MaskGrid);

  // The list as drawn: the card, every label, the cancel row white on black, row 0
  // highlighted. The test draws it itself and compares the whole rectangle.
  Platform q = MakeHeadlessPlatform();
  SetDisplayMode(q, kGraphicsMode);
  SetFillColor(q, 15);
  Bar(q, 105, 4, 198, 438);
  SetFillColor(q, 0);
  Bar(q, 106, 5, 200, 438);
  SetFillColor(q, 14);
  Bar(q, 106, 5, 199, 438);
  SetFillColor(q, 0);
  Bar(q, 107, 423, 197, 436);
  SetColor(q, 0);
  for (int k = 0; k < 41; ++k) OutTextXY(q, 108, 8 + 10 * k, test::kEffectRows[k].label);
  SetColor(q, 15);
  OutTextXY(q, 107, 428, "   CANCEL");
  for (int y = 7; y <= 17; ++y)
    for (int x = 108; x <= 198; ++x) PutPixel(q, x, y, 15 - GetPixel(q, x, y));
  IndexedImage open = Shot(run, "open.png"), drawn = CaptureDisplay(q, false);
  EXPECT_TRUE(SameRegion(open, drawn, 105, 5, 200, 438));
  EXPECT_TRUE(SameRegion(open, drawn, 105, 4, 198, 4));
  int ring = 0;  // the degree sign, last of row 0, drawn inverted
  for (int y = 8; y <= 15; ++y)
    for (int x = 188; x <= 195; ++x) ring += PixelOf(open, x, y) == 15;
  EXPECT_GT(ring, 0);
  EXPECT_EQ(PixelOf(open, 88, 325), 0) << "the effect button is pressed while the list is open";

  // Afterwards: the list is gone, the wireframe changed and the preview shows the new heights.
  IndexedImage before = Shot(run, "before.png"), after = Shot(run, "after.png");
  EXPECT_FALSE(SameRegion(before, after, 104, 0, 530, 454));
  EXPECT_NE(PixelOf(after, 150, 102), 14);
  EXPECT_EQ(PixelOf(after, 88, 325), 15) << "the effect button is released again";
  Store expected = test::VariedStore();
  expected.ModelGrid = Mirrored();
  for (int i = 0; i <= 100; i += 3)
    for (int j = 0; j <= 100; j += 5) {
      int c = ClampedHeightColor(expected, At(expected.ModelGrid, i, j));
      EXPECT_EQ(PixelOf(after, 536 + i, 66 + j), c > 14 ? 15 : c) << i << "," << j;
    }
}

TEST(EffectReplay, UndoAfterAnEffectAndAfterACancelledOpening) {
  struct Case {
    const char* what;
    std::string script;
    HeightGrid expected;
  };
  // "add" on the selection, as the test computes it.
  Store varied = test::VariedStore();
  HeightGrid added = varied.ModelGrid;
  for (int k = 0; k < kGridCells; ++k)
    if (varied.MaskGrid[k] == 1 && added[k] < 127) ++added[k];
  const Case cases[] = {
      {"undo takes the effect back", OpenList() + Row(9) + Click(kUndo), varied.ModelGrid},
      // The cancelled opening took the last snapshot, so undo keeps "add".
      {"cancel replaces the snapshot", OpenList() + Row(1) + OpenList() + Row(42) + Click(kUndo), added},
  };
  for (const Case& c : cases) {
    ReplayRun run = RunOnVariedModel("fx-undo", "polls 3\n" + c.script + kExitWithOk);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
    EXPECT_EQ(run.saved.ModelGrid, c.expected) << c.what;
  }
}

TEST(EffectReplay, RowsWithoutActionKeepTheListAndIncSmoothLeavesTheModelDrawing) {
  std::string script = "polls 3\nshot before.png\n" + OpenList() + Row(4) + Row(41) + "shot still-open.png\n" + Row(36) +
                       "shot smooth.png\nshot smooth-pointer.png pointer\n" + kExitWithOk;
  ReplayRun run = RunOnVariedModel("fx-smooth", script);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  IndexedImage still = Shot(run, "still-open.png");
  EXPECT_EQ(PixelOf(still, 107, 430), 0) << "the cancel bar is still on the screen";
  EXPECT_EQ(PixelOf(still, 150, 7), 1) << "row 0 keeps the highlight";
  EXPECT_EQ(PixelOf(still, 150, 47), 14) << "the dashed row was not highlighted";

  IndexedImage before = Shot(run, "before.png"), smooth = Shot(run, "smooth.png");
  EXPECT_TRUE(SameRegion(before, smooth, 104, 0, 530, 454)) << "no redraw of the model";
  Platform q = MakeHeadlessPlatform();
  SetDisplayMode(q, kGraphicsMode);
  AscSettingsPanel(q, 2);
  EXPECT_TRUE(SameRegion(smooth, CaptureDisplay(q, false), 4, 400, 100, 478)) << "the info box shows Smooth: 2";
  EXPECT_EQ(run.saved.ModelGrid, test::VariedStore().ModelGrid);

  // The pointer is parked at (69, 333): it is drawn there and nowhere else.
  IndexedImage pointer = Shot(run, "smooth-pointer.png");
  int near = 0, far = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (PixelOf(pointer, x, y) != PixelOf(smooth, x, y)) ++(std::abs(x - 69) <= 16 && std::abs(y - 333) <= 16 ? near : far);
  EXPECT_GT(near, 0);
  EXPECT_EQ(far, 0);
}

TEST(EffectReplay, ATypedSeedDrivesTheRandomEffectReproducibly) {
  // Seed 77: rows and columns in the first bands get digit 7, the rest 0.
  // The keys follow the click at once: the field opens on the press.
  std::string script = std::string("polls 3\nclick ") + kSeedField + "\nkeys 77\\n\npolls 3\n" + OpenList() + Row(39) + kExitWithOk;
  ReplayRun first = RunOnVariedModel("fx-random-1", script), second = RunOnVariedModel("fx-random-2", script);
  ASSERT_EQ(first.result.exitCode, 0) << first.result.output;
  ASSERT_EQ(second.result.exitCode, 0) << second.result.output;
  EXPECT_EQ(first.saved.ModelGrid, second.saved.ModelGrid) << "the virtual clock makes the run repeatable";
  Store varied = test::VariedStore();
  int changed = 0;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      int was = At(varied.ModelGrid, i, j), now = At(first.saved.ModelGrid, i, j);
      bool band = Round(i * 0.05) <= 2 || Round(j * 0.05) <= 2;  // a digit 7 in its row or column
      if (At(varied.MaskGrid, i, j) != 1 || !band) {
        ASSERT_EQ(now, was) << i << "," << j;
        continue;
      }
      changed += now != was;
      ASSERT_LE(static_cast<uint8_t>(now - was), 138) << i << "," << j;
    }
  EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace relivox
