// The Z correction through the real controls under replay: the method chosen in its menu, a
// drag and a bend, and the picture conversions that follow a correction.
#include <gtest/gtest.h>

#include <cmath>

#include "import/convert.h"
#include "import/pcx.h"
#include "model/model_file.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::kExitWithOk;
using test::ReplayRun;

// Controls on the screen.
const std::string kCorrectTool = Click(89, 221);
const std::string kMethodField = Click(50, 22);
std::string MenuRow(int k) { return Click(100, 22 + 10 * k); }
const std::string kBrowseFirstPicture = Click(test::kBrowse) + Click(149, 50);

// A correction drag from the press at (300, 200) to the pointer height y, then the bend at
// bendY, ended by a click there.
std::string Correction(int y, int bendY) {
  return "move 300 200\ndown\npolls 1\nmove 320 " + std::to_string(y) + "\npolls 3\nup\npolls 3\nmove 320 " +
         std::to_string(bendY) + "\npolls 3\nshot bent.png\nclick 320 " + std::to_string(bendY) + "\npolls 3\n";
}

ReplayRun Replay(const std::string& name, const std::string& script, const Store* model = nullptr, bool withPicture = false) {
  ReplayRun run{test::ReplayDir(name), {}};
  if (withPicture) fs::copy_file(RELIVOX_SHARE_DIR "/pictures/camera.pcx", run.dir + "/camera.pcx");
  if (model) {
    EXPECT_TRUE(SaveModelFile(*model, run.dir + "/model.dta"));
  }
  run.result = test::RunReplay(run.dir, script);
  return run;
}

PictureMemory SamplePicture() {
  std::vector<uint8_t> file;
  const std::string text = test::ReadText(RELIVOX_SHARE_DIR "/pictures/camera.pcx");
  file.assign(text.begin(), text.end());
  PictureMemory picture{};
  PictureColours palette{};
  EXPECT_FALSE(DecodePcx(file, picture, palette));
  return picture;
}

double Distance2(int i, int j) { return (i - 50.0) * (i - 50.0) + (j - 50.0) * (j - 50.0); }

TEST(CorrectionReplay, SphericalChosenInTheMenuThenDraggedAndBentGivesTheFormulasInTheModelFile) {
  Store model = MakeStore();
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      At(model.BaseGrid, i, j) = static_cast<int8_t>(std::lround(90 * std::sin(i / 9.0) * std::cos(j / 13.0)));
      At(model.MaskGrid, i, j) = (i + 2 * j) % 5 != 0;
    }
  ReplayRun run = Replay("correct-spherical", kCorrectTool + kMethodField + MenuRow(1) + Correction(150, 330) + kExitWithOk, &model);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  // Strength (240 - 150) / 48 = 1.875, then the bend at y = 330 sinks the corners.
  const Store saved = test::SavedModel(run.dir);
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      int expected = At(model.BaseGrid, i, j);
      if (At(model.MaskGrid, i, j) == 1) {
        const double d2 = Distance2(i, j);
        const int corrected = StoreByte(Round(expected * 1.875 * 0.2 - static_cast<double>(Round(0.0075 * d2))));
        expected = StoreByte(Round(corrected + (240 - 330) * 0.000083333333333333 * d2));
      }
      ASSERT_EQ(At(saved.ModelGrid, i, j), expected) << i << "," << j;
    }
  EXPECT_EQ(saved.MaskGrid, model.MaskGrid);
}

// The conversion that follows a correction uses its curve; Load Partial also its strength,
// while the browse button starts the picture over at strength 1.
TEST(CorrectionReplay, ALoadPartialAfterACorrectionConvertsWithItsCurveAndStrength) {
  const std::string loadPartial = "move 537 67\ndown\npolls 1\nmove 636 166\npolls 3\nup\npolls 3\n";
  ReplayRun run = Replay("correct-convert", kBrowseFirstPicture + kCorrectTool + kMethodField + MenuRow(2) +
                                          Correction(150, 240) + loadPartial + kExitWithOk,
                   nullptr, true);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  Store expected = MakeStore();
  expected.CorrectionMethod = "Quadratic";
  expected.CorrectionStrength = 90 / 48.0;
  // The window dragged from preview pixel (537, 67) to (636, 166) over the whole picture.
  const double sx = expected.PictureStepX, sy = expected.PictureStepY;
  expected.PictureOriginX = static_cast<int16_t>(Round(1 * sx));
  expected.PictureOriginY = static_cast<int16_t>(Round(1 * sy));
  expected.PictureStepX = ((636 * sx) - (537 * sx)) / 100;
  expected.PictureStepY = ((166 * sy) - (67 * sy)) / 100;
  SampleHeights(expected, SamplePicture());
  EXPECT_EQ(test::SavedModel(run.dir).ModelGrid, expected.ModelGrid);
}

TEST(CorrectionReplay, ABrowseAfterACorrectionKeepsTheCurveAtStrengthOne) {
  ReplayRun run = Replay("correct-browse", kCorrectTool + kMethodField + MenuRow(3) + Correction(400, 240) +
                                         kBrowseFirstPicture + kExitWithOk,
                   nullptr, true);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  Store expected = MakeStore();
  expected.CorrectionMethod = "Sinus";
  SampleHeights(expected, SamplePicture());
  EXPECT_EQ(test::SavedModel(run.dir).ModelGrid, expected.ModelGrid);
}

}  // namespace
}  // namespace relivox
