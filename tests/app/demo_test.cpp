// The demo script as `make run` plays it on the sample pictures: each step changes the parts
// of the screen its tool changes and no others, and the files it leaves agree with its screens.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::PixelOf;
using test::ReplayRun;
using test::Shot;

struct Area {
  const char* name;
  int x, y, w, h;
};
constexpr Area kModelArea = {"model area", 105, 1, 425, 453};
constexpr Area kBitmap = {"bitmap preview", 536, 66, 101, 101};
constexpr Area kMask = {"mask preview", 536, 173, 101, 101};
constexpr Area kBuffer = {"buffer preview", 536, 280, 101, 101};

std::vector<int> Pixels(const IndexedImage& img, const Area& a) {
  std::vector<int> out;
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x) out.push_back(PixelOf(img, x, y));
  return out;
}

TEST(Demo, EachStepChangesWhatItsToolChangesAndTheFilesMatchTheLastScreens) {
  const std::string pictures = RELIVOX_SHARE_DIR "/pictures";
  ReplayRun run{test::ReplayDir("demo"), {}};
  for (const char* name : {"astro", "camera", "chelsea", "coffee", "coins", "gravel"}) {
    const std::string from = pictures + "/" + name + ".pcx";
    if (!fs::exists(from)) GTEST_SKIP() << "the sample pictures were not built";
    fs::copy_file(from, run.dir + "/" + name + ".pcx");
  }
  fs::create_directory(run.dir + "/shots");
  run.result = test::RunRelivox(run.dir, "--replay '" RELIVOX_SOURCE_DIR "/data/demo.rvx'");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  struct Step {
    const char* shot;
    const char* before;
    bool model, bitmap, mask, buffer;  // which parts differ from the shot before
  };
  const Step kSteps[] = {
      {"03-converted", "01-start", true, true, false, false},
      {"04-wand", "03-converted", false, false, true, false},
      {"05-spheroid", "04-wand", true, false, false, false},  // the dip is still being set
      {"06-brush", "05-spheroid", true, true, false, false},
      {"07-correction", "06-brush", true, true, false, false},
      {"08-effect", "07-correction", true, true, false, false},
      {"09-pasted", "08-effect", true, true, false, true},
      {"10-undone", "08-effect", false, false, false, true},  // undo takes the paste back, not the copy
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(std::string(step.shot) + " after " + step.before);
    const IndexedImage after = Shot(run, std::string("shots/") + step.shot + ".png");
    const IndexedImage before = Shot(run, std::string("shots/") + step.before + ".png");
    const std::pair<Area, bool> parts[] = {
        {kModelArea, step.model}, {kBitmap, step.bitmap}, {kMask, step.mask}, {kBuffer, step.buffer}};
    for (const auto& [area, changes] : parts)
      EXPECT_EQ(Pixels(after, area) != Pixels(before, area), changes) << area.name;
  }
  for (const char* shot : {"02-browser", "11-save-dialog", "12-exit-dialog"})
    EXPECT_EQ(Shot(run, std::string("shots/") + shot + ".png").width, 640) << shot;

  // The model file holds the wand's selection as the mask preview showed it: part of the grid.
  const Store saved = test::SavedModel(run.dir);
  const IndexedImage wand = Shot(run, "shots/04-wand.png");
  int selected = 0;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      selected += At(saved.MaskGrid, i, j) == 1;
      ASSERT_EQ(PixelOf(wand, kMask.x + i, kMask.y + j), At(saved.MaskGrid, i, j) == 1 ? 15 : 0) << i << "," << j;
    }
  EXPECT_GT(selected, 1000);
  EXPECT_LT(selected, 101 * 101 - 1000);

  // The README shows these screens: they are the demo's current ones.
  const std::pair<const char*, const char*> kReadmePictures[] = {{"screenshot", "08-effect"},
                                                                  {"demo-wand", "04-wand"},
                                                                  {"demo-spheroid", "05-spheroid"},
                                                                  {"demo-brush", "06-brush"}};
  for (const auto& [doc, shot] : kReadmePictures)
    EXPECT_EQ(test::ReadText(std::string(RELIVOX_SOURCE_DIR "/docs/") + doc + ".png"),
              test::ReadText(run.dir + "/shots/" + shot + ".png"))
        << "docs/" << doc << ".png is not the demo's " << shot << ".png: copy it from a fresh run";

  // Save wrote the model that exit then kept.
  const std::string out = test::MakeTempDir("demo-export");
  auto exported = test::RunRelivox(out, "export -q '" + run.dir + "/model.dta' -o relivox.asc");
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_EQ(test::ReadText(out + "/relivox.asc"), test::ReadText(run.dir + "/relivox.ASC"));
}

}  // namespace
}  // namespace relivox
