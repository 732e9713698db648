// The typical road through the real controls under replay: browse and convert a picture,
// save through the dialogs, hints over the model area, and the screens they leave.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/convert.h"
#include "import/pcx_fixture.h"
#include "model/model_file.h"
#include "platform/platform.h"
#include "support/replay_run.h"
#include "view/view.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::Click;
using test::kBrowse;
using test::kConfirmCancel;
using test::kConfirmOk;
using test::kDialogSave;
using test::kDxfMark;
using test::kExit;
using test::kExitWithOk;
using test::kSave;
using test::PixelOf;
using test::ReadText;
using test::ReplayRun;
using test::Shot;
using test::WriteText;

// A run in a fresh directory, with the files of the prepared one copied in first.
ReplayRun RunScript(const std::string& name, const std::string& script, const std::string& prepared = "") {
  ReplayRun run{test::ReplayDir(name), {}};
  if (!prepared.empty()) fs::copy(prepared, run.dir, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  run.result = test::RunReplay(run.dir, script);
  return run;
}

TEST(Road, BrowsePickAndExitLeaveTheConvertedPictureInPreviewAndModelFile) {
  std::string pictures = test::MakeTempDir("road-pictures");
  std::vector<uint8_t> pixels = test::GradientPicture();
  test::WriteBytes(pictures + "/grad.pcx", test::EncodePcx(pixels));

  ReplayRun run = RunScript("road", "polls 3\n" + Click(kBrowse) + "click 149 50\npolls 3\nshot converted.png\n" + kExitWithOk,
                      pictures);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  // What the conversion of that picture gives, computed without a screen.
  Store expected = MakeStore();
  PictureMemory memory{};
  std::copy(pixels.begin(), pixels.end(), memory.begin());
  SampleHeights(expected, memory);

  Store saved = MakeStore();
  ASSERT_EQ(LoadModelFile(saved, run.dir + "/model.dta"), ModelFileStatus::Loaded);
  EXPECT_EQ(saved.ModelGrid, expected.ModelGrid);

  IndexedImage shot = Shot(run, "converted.png");
  for (int i = 0; i <= 100; i += 7)
    for (int j = 0; j <= 100; j += 9) {
      int c = ClampedHeightColor(expected, At(expected.ModelGrid, i, j));
      if (c > 14) c = 15;
      EXPECT_EQ(PixelOf(shot, 536 + i, 66 + j), c) << i << "," << j;
    }
  EXPECT_FALSE(fs::exists(run.dir + "/0.BRW")) << "the thumbnail cache is removed at exit";
}

TEST(Road, SaveAsAscThenDxfWithOverwriteCancelledAndAccepted) {
  std::string prepared = test::MakeTempDir("road-existing");
  WriteText(prepared + "/relivox.DXF", "old drawing");
  std::string script = "polls 3\n" + Click(kSave) + Click(kDialogSave) +  // ASC, new file: no question
                       Click(kSave) + Click(kDxfMark) + Click(kDialogSave) + "shot confirm.png\n" +
                       Click(kConfirmCancel) + "shot cancelled.png\n" +  // the DXF stays as it was
                       Click(kSave) + "shot reopened.png\n" + Click(kDialogSave) + Click(kConfirmOk) + kExitWithOk;
  ReplayRun run = RunScript("road-save", script, prepared);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  std::string asc = ReadText(run.dir + "/relivox.ASC");
  EXPECT_EQ(asc.rfind("Ambient light color: Red=0 Green=0 Blue=0\r\n \r\nNamed object: \"relivox\"\r\n"
                      "Tri-mesh, Vertices: 9801     Faces: 19208\r\n",
                      0),
            0u);
  std::string dxf = ReadText(run.dir + "/relivox.DXF");
  EXPECT_EQ(std::count(dxf.begin(), dxf.end(), '\n'), 19 + 9801 * 30 + 3);

  IndexedImage confirm = Shot(run, "confirm.png");
  EXPECT_EQ(PixelOf(confirm, 300, 104), 10) << "the confirm box's title bar";
  IndexedImage cancelled = Shot(run, "cancelled.png");
  EXPECT_NE(PixelOf(cancelled, 300, 104), 10) << "the box is gone";
  IndexedImage reopened = Shot(run, "reopened.png");
  EXPECT_EQ(PixelOf(reopened, 215, 154), 12) << "DXF stays chosen after the Cancel";
  EXPECT_EQ(PixelOf(reopened, 215, 143), 7);
}

TEST(Road, TheOverwriteCancelLeavesTheOldFileUntouched) {
  std::string prepared = test::MakeTempDir("road-keep-files");
  WriteText(prepared + "/relivox.ASC", "keep me");
  ReplayRun run = RunScript("road-keep", "polls 3\n" + Click(kSave) + Click(kDialogSave) + Click(kConfirmCancel) + kExitWithOk,
                      prepared);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  EXPECT_EQ(ReadText(run.dir + "/relivox.ASC"), "keep me");
}

TEST(Road, ExitCancelKeepsTheProgramRunning) {
  ReplayRun run = RunScript("road-exit", "polls 3\n" + Click(kExit) + Click(kConfirmCancel) + "polls 20\nshot after.png\nclose\npolls 1\n");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  IndexedImage after = Shot(run, "after.png");
  EXPECT_NE(PixelOf(after, 300, 104), 10) << "the exit box is gone and the loop went on";
}

TEST(Road, HintsOverTheModelAreaArePlacedBesideThePointer) {
  // The zoom tool, then the pointer resting at (300, 10) and at (120, 452).
  std::string script = "polls 3\n" + Click("89 174") + "move 300 10\npolls 50010\nshot top.png\n" +
                       "move 120 452\npolls 50010\nshot bottom.png\nclose\npolls 1\n";
  ReplayRun run = RunScript("road-hints", script);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  struct Box {
    const char* shot;
    int l, t;
  };
  for (Box b : {Box{"top.png", 149, 26}, Box{"bottom.png", 121, 441}}) {
    IndexedImage img = Shot(run, b.shot);
    EXPECT_EQ(PixelOf(img, b.l, b.t), 0) << b.shot;
    EXPECT_EQ(PixelOf(img, b.l + 150, b.t + 10), 0) << b.shot;
    EXPECT_EQ(PixelOf(img, b.l + 1, b.t + 1), 15) << b.shot;
    EXPECT_EQ(PixelOf(img, b.l + 149, b.t + 9), 15) << b.shot;
  }
  // The first box is put back when the pointer moves on: the grid shows there again.
  IndexedImage bottom = Shot(run, "bottom.png");
  EXPECT_NE(PixelOf(bottom, 150, 27), 15);
}

// The model area after start and after a rotation drag equals the kept reference pictures.
TEST(Road, StartAndRotationScreensMatchTheReferences) {
  std::string script = "polls 3\nshot start.png\nmove 300 200\ndown\npolls 1\nmove 340 220\npolls 2\nup\npolls 2\n"
                       "shot rotated.png\nclose\npolls 1\n";
  ReplayRun run = RunScript("road-view", script);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  IndexedImage start = Shot(run, "start.png");
  EXPECT_EQ(PixelOf(start, 300, 200), 8) << "every cell is selected";
  for (const char* name : {"start.png", "rotated.png"}) {
    IndexedImage shot = Shot(run, name);
    IndexedImage reference;
    std::string ref = std::string(RELIVOX_TEST_DATA) + "/app/" + name;
    ASSERT_TRUE(ReadPng(ref, reference)) << ref;
    ASSERT_EQ(reference.width, shot.width);
    // Only the model area is compared, so that a change of the panel artwork does not matter.
    int differing = 0;
    for (int y = kModelAreaTop; y <= kModelAreaBottom; ++y)
      for (int x = kModelAreaLeft; x <= kModelAreaRight; ++x) differing += PixelOf(shot, x, y) != PixelOf(reference, x, y);
    EXPECT_EQ(differing, 0) << name;
  }
}

}  // namespace
}  // namespace relivox
