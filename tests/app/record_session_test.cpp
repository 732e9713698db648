// A whole session recorded while it runs (here from a replay, under Xvfb from the real
// window) replays to the same files, and recording the replay gives the same script again.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/pcx_fixture.h"
#include "support/replay_run.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::RunRelivox;

// A run directory with the gradient picture for the browser.
std::string Prepared(const std::string& name) {
  std::string dir = test::ReplayDir(name);
  test::WriteBytes(dir + "/grad.pcx", test::EncodePcx(test::GradientPicture()));
  return dir;
}

TEST(RecordSession, ARecordedSessionReplaysToTheSameFiles) {
  // Browse and pick, type a file name, turn the view with a drag, save, exit.
  const std::string session =
      "polls 3\nclick 585 398\npolls 3\nclick 149 50\npolls 3\n"
      "click 50 88\nkeys abc\\n\npolls 3\n"
      "move 300 200\ndown\npolls 5\nmove 340 220\npolls 5\nmove 380 260\npolls 5\nup\npolls 3\n"
      "click 589 427\npolls 3\nclick 370 174\npolls 3\nclick 589 456\npolls 3\nclick 150 174\npolls 3\n";
  std::string first = Prepared("record-first");
  test::WriteText(first + "/session.rvx", session);
  auto r = RunRelivox(first, "--replay session.rvx --record recorded.rvx");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(fs::exists(first + "/abc.ASC"));

  std::string second = Prepared("record-second");
  fs::copy_file(first + "/recorded.rvx", second + "/recorded.rvx");
  r = RunRelivox(second, "--replay recorded.rvx --record again.rvx");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* file : {"model.dta", "abc.ASC"})
    EXPECT_EQ(ReadText(second + "/" + file), ReadText(first + "/" + file)) << file;
  EXPECT_EQ(ReadText(second + "/again.rvx"), ReadText(first + "/recorded.rvx"));
  EXPECT_NE(ReadText(first + "/recorded.rvx").find("keys abc\\n\n"), std::string::npos);
}

TEST(RecordSession, AnUnwritableRecordingStopsBeforeTheWindow) {
  std::string dir = Prepared("record-unwritable");
  auto r = RunRelivox(dir, "--replay nothing.rvx --record no/such/folder.rvx");
  EXPECT_NE(r.exitCode, 0);
  test::WriteText(dir + "/nothing.rvx", "polls 1\n");
  r = RunRelivox(dir, "--replay nothing.rvx --record no/such/folder.rvx");
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("no/such/folder.rvx"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir + "/model.dta"));
}

// A recording or a log that cannot be written (a full disk) is a failure: one line that says
// which file and why, and a non-zero status; the model is written all the same.
TEST(RecordSession, AFailedWriteOfTheRecordingOrTheLogIsReported) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--replay run.rvx --record /dev/full", "could not write the recording /dev/full (No space left on device)"},
      {"--replay run.rvx --replay-log /dev/full", "could not write the replay log /dev/full (No space left on device)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string dir = Prepared("record-full");
    test::WriteText(dir + "/run.rvx", "polls 3\nclick 585 398\npolls 3\nclose\npolls 1\n");
    auto r = RunRelivox(dir, c.args);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir + "/model.dta"));
  }
}

}  // namespace
}  // namespace relivox
