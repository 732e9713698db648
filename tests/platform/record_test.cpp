// Recording: whatever the real backend answered, the written script makes the replay backend
// answer the same, poll for poll and key for key.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/record.h"
#include "platform/replay.h"
#include "support/scripted_backend.h"
#include "support/test_support.h"

namespace relivox {
namespace {

// What the program can tell from one poll: the driver's position, left or right alone or
// neither, and the left releases.
struct Seen {
  int x, y, buttons, releases;
  bool operator==(const Seen&) const = default;
};
int Buttons(int b) { return b == 1 ? 1 : b == 2 ? 2 : 0; }

// One step of a session: a poll with the device in this state, after optional changes of the
// driver's limits or a warp, and keys read before it.
struct Step {
  Step(int x, int y, int buttons, int releases, int minX = 0, int maxX = 639, int warpX = -1, int warpY = -1,
       std::string keys = "", bool discard = false)
      : x(x), y(y), buttons(buttons), releases(releases), minX(minX), maxX(maxX), warpX(warpX), warpY(warpY),
        keys(std::move(keys)), discard(discard) {}
  int x, y, buttons, releases;
  int minX, maxX;
  int warpX, warpY;
  std::string keys;
  bool discard;
};

std::vector<Seen> Drive(Platform& p, const std::vector<Step>& steps, std::string& keysRead) {
  std::vector<Seen> seen;
  for (const Step& s : steps) {
    if (s.discard) DiscardKeys(p);
    for (size_t k = 0; k < s.keys.size(); ++k) keysRead += static_cast<char>(ReadKey(p));
    SetMouseDriverLimits(p, s.minX, s.maxX, 0, 479);
    if (s.warpX >= 0) SetMouseDriverPosition(p, s.warpX, s.warpY);
    DeviceMouse d = ReadMouseDriver(p);
    seen.push_back({d.x, d.y, Buttons(d.buttons), ReadLeftReleases(p)});
  }
  return seen;
}

TEST(Record, TheScriptReplaysTheSameAnswers) {
  const std::vector<Step> steps = {
      {320, 240, 0, 0},
      {320, 240, 0, 0},
      {100, 50, 0, 0},
      {100, 50, 1, 0},                    // left down
      {100, 50, 1, 0},
      {130, 60, 1, 0},                    // drag
      {130, 60, 0, 1},                    // release
      {130, 60, 2, 0},                    // right alone
      {130, 60, 3, 0},                    // both
      {130, 60, 0, 1},
      {600, 60, 0, 0, 536, 637},          // the driver confines the pointer
      {600, 60, 0, 0, 0, 639},            // and lets it go again: the same device position
      {10, 10, 0, 0, 0, 639, 200, 300},   // a warp: the device follows it
      {10, 10, 0, 0, 0, 639, 400, 400},   // a warp the device does not follow
      {200, 300, 4, 0},                   // middle alone: nothing to the program
      {200, 300, 5, 0},                   // left with middle: not left alone
      {200, 300, 0, 1},
      {200, 300, 1, 0, 0, 639, -1, -1, "ab\r", true},  // keys typed into a field
      {200, 300, 0, 1, 0, 639, -1, -1, "\\x"},
  };
  std::string dir = test::MakeTempDir("record");
  std::string script = dir + "/session.rvx";
  std::string error;

  std::string keysLive;
  std::vector<Seen> live;
  {
    Platform p = MakeHeadlessPlatform();
    auto& scripted = test::UseScriptedBackend(p);
    for (const Step& s : steps) {
      scripted.steps.push_back({s.x, s.y, s.buttons, s.releases, 1});
      scripted.Type(s.keys);
    }
    p.backend = MakeRecordingBackend(std::move(p.backend), script, error);
    ASSERT_TRUE(p.backend) << error;
    ResetMouseDriver(p);
    live = Drive(p, steps, keysLive);
  }
  const std::string text = test::ReadText(script);
  EXPECT_NE(text.find("keys ab\\n\n"), std::string::npos) << text;
  EXPECT_NE(text.find("keys \\\\x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("polls 2\n"), std::string::npos) << "runs of the same answer are collapsed\n" << text;

  Platform p = MakeHeadlessPlatform();
  p.backend = MakeReplayBackend(text, script, "", error);
  ASSERT_TRUE(p.backend) << error;
  ResetMouseDriver(p);
  std::string keysReplayed;
  std::vector<Seen> replayed = Drive(p, steps, keysReplayed);
  ASSERT_EQ(replayed.size(), live.size());
  for (size_t k = 0; k < live.size(); ++k) {
    EXPECT_EQ(replayed[k].x, live[k].x) << "poll " << k;
    EXPECT_EQ(replayed[k].y, live[k].y) << "poll " << k;
    EXPECT_EQ(replayed[k].buttons, live[k].buttons) << "poll " << k;
    EXPECT_EQ(replayed[k].releases, live[k].releases) << "poll " << k;
  }
  EXPECT_EQ(keysReplayed, keysLive);
}

TEST(Record, AnUnwritableScriptIsRefused) {
  std::string error;
  Platform p = MakeHeadlessPlatform();
  auto backend = MakeRecordingBackend(std::move(p.backend), test::MakeTempDir("record-bad") + "/no/such/dir.rvx", error);
  EXPECT_FALSE(backend);
  EXPECT_NE(error.find("no/such/dir.rvx"), std::string::npos) << error;
}

}  // namespace
}  // namespace relivox
