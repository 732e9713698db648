// The whole program under replay: start-up, the end of a run, and what it leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "model/model_file.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::WriteText;

// Builds a model file's text: the header, two resolutions, then a height and a 0 or 1 for each of
// the 101 x 101 cells. Heights step by 7 modulo 256, so every signed byte value occurs: k = 0
// gives -128, k = 1 gives -121, and k = 37 wraps to -125.
std::string ModelText(int rx, int ry) {
  std::ostringstream out;
  out << kModelFileHeader << "\r\n" << rx << "\r\n" << ry << "\r\n";
  for (int k = 0; k < 101 * 101; ++k) out << (k * 7 % 256) - 128 << "\r\n" << (k % 3 == 0) << "\r\n";
  return out.str();
}

// The poll after the close gives the program a read in which to meet it; a script that runs out
// first ends with status 3.
constexpr const char* kCloseAtOnce = "polls 10\nclose\npolls 1\n";

// The lines must be exactly what the program writes, CR LF included, because the comparison is of
// the whole text.
TEST(Startup, ClosingTheWindowWritesTheModelBackByteForByte) {
  std::string dir = test::ReplayDir("close");
  std::string model = ModelText(100, 100);
  WriteText(dir + "/model.dta", model);
  auto r = test::RunReplay(dir, kCloseAtOnce);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(ReadText(dir + "/model.dta"), model);
  EXPECT_NE(r.output.find("RELIVOX"), std::string::npos) << "banner line";
}

TEST(Startup, WithoutModelFileStartsFlatAndWritesOne) {
  std::string dir = test::ReplayDir("fresh");
  auto r = test::RunReplay(dir, kCloseAtOnce);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string text = ReadText(dir + "/model.dta");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // both resolutions 100, then a first cell of height 0 marked 1.
  EXPECT_EQ(text.rfind(std::string(kModelFileHeader) + "\r\n100\r\n100\r\n0\r\n1\r\n", 0), 0u);
  // Three leading lines and two for each cell: 3 + 2 x 10201 = 20405.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20405);
}

TEST(Startup, AnUnusableModelFileIsKeptAndReplacedByAValidOne) {
  std::string full = ModelText(100, 100);
  // The last one reads as a model, but holds so much more that it cannot be one.
  const std::string corrupt[] = {"garbage \x01\x02 not a model", full.substr(0, 5000), ModelText(0, 50),
                                 ModelText(200, 50), full + std::string(kModelFileReadLimit, ' ')};
  // In turn: no model at all, one cut short, a resolution of 0, a resolution of 200, and a whole
  // model with too much after it.
  for (const std::string& bad : corrupt) {
    std::string dir = test::ReplayDir("corrupt");
    WriteText(dir + "/model.dta", bad);
    auto r = test::RunReplay(dir, kCloseAtOnce);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(ReadText(dir + "/model.bad"), bad);
    EXPECT_NE(r.output.find("kept as model.bad"), std::string::npos) << r.output;
    Store s = MakeStore();
    EXPECT_EQ(LoadModelFile(s, dir + "/model.dta"), ModelFileStatus::Loaded);
    EXPECT_EQ(s.ResolutionX, 100);
    // ModelText starts with height -128, so a 0 here shows that the new file is the flat start and
    // not heights rescued from the bad one.
    EXPECT_EQ(At(s.ModelGrid, 0, 0), 0);
  }
}

TEST(Startup, AFailedModelWriteIsReportedWithANonZeroStatus) {
  std::string dir = test::ReplayDir("cannot-write");
  fs::create_directory(dir + "/model.dta");  // nothing can be renamed over a directory
  auto r = test::RunReplay(dir, kCloseAtOnce);
  // The run itself ends normally by the close; the failed write at the end alone makes the status
  // 1.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Could not write model.dta"), std::string::npos) << r.output;
}

TEST(Startup, AThumbnailCacheThatCannotBeWrittenEndsTheRunButKeepsTheModel) {
  std::string dir = test::ReplayDir("cache-error");
  // Written with LF line ends, so the CR LF file found afterwards is one the program wrote.
  std::string model = ModelText(100, 100);
  std::string lf;
  for (char c : model)
    if (c != '\r') lf += c;
  WriteText(dir + "/model.dta", lf);
  WriteText(dir + "/a.pcx", "not much of a picture");
  fs::create_directory(dir + "/0.BRW");  // the cache file cannot be created
  // There is no close: the program must end by itself on the cache error. If it went on, the
  // script would run out and the status would be 3, not 2.
  auto r = test::RunReplay(dir, "polls 3\nclick 585 398\npolls 3\n");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("0.BRW"), std::string::npos) << r.output;
  EXPECT_EQ(ReadText(dir + "/model.dta"), model) << "the model is written before the program ends";
}

// A start that cannot go on is a failure: its message, status 1, and nothing written.
TEST(Startup, AStartThatCannotGoOnSaysWhyAndEndsWithStatusOne) {
  struct Case {
    const char* what;
    const char* script;
    bool withArtwork;
    std::vector<std::string> says;
  };
  const std::string installed = std::filesystem::path(RELIVOX_SHARE_DIR "/modeller.vga").lexically_normal().string();
  const Case cases[] = {
      {"no mouse", "nomouse\npolls 1\n", true, {"No  mouse  detected  !"}},
      {"no screen image", kCloseAtOnce, false, {"/modeller.vga not found.", "Copy the installed " + installed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = test::ReplayDir("start-fails");
    // The picture is taken away again after ReplayDir has set up the directory.
    if (!c.withArtwork) fs::remove(dir + "/modeller.vga");
    auto r = test::RunReplay(dir, c.script);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const std::string& line : c.says) EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(dir + "/model.dta"));
  }
  // Kept out of the table because the expected text contains the run directory, which is known
  // only once it has been made.
  std::string dir = test::ReplayDir("noimage");
  fs::remove(dir + "/modeller.vga");
  EXPECT_NE(test::RunReplay(dir, kCloseAtOnce).output.find("File " + dir + "/modeller.vga not found."), std::string::npos)
      << "the full path";
}

// Without a display the window cannot open: a failure, not a mistake in the command line,
// and the message tells the ways that work.
TEST(Startup, WithoutADisplayTheMessageNamesTheReplayAndAVirtualDisplay) {
  std::string dir = test::ReplayDir("nodisplay");
  // Runs without --replay to reach the window path. SDL_VIDEODRIVER is cleared too, since it could
  // select a driver that needs no display, and leak detection is off so that a sanitizer's report
  // cannot change the status.
  auto r = test::RunCommand("cd '" + dir + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                            "ASAN_OPTIONS=detect_leaks=0 '" RELIVOX_BINARY "'");
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("--replay"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("xvfb-run"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/model.dta"));
}

// The first line is valid and the second is not, so a missing model.dta shows that nothing ran up
// to the error; the 2 looked for is the bad line's number.
TEST(Startup, ABrokenScriptIsRejectedBeforeStart) {
  std::string dir = test::ReplayDir("badscript");
  auto r = test::RunReplay(dir, "polls 1\nfly 3 4\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("2"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/model.dta"));
}

TEST(Startup, AScriptThatEndsWhileTheProgramRunsExitsWithStatusThree) {
  std::string dir = test::ReplayDir("shortscript");
  auto r = test::RunReplay(dir, "polls 3\n");
  EXPECT_EQ(r.exitCode, 3) << r.output;
}

}  // namespace
}  // namespace relivox
