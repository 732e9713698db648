// The monkey: replays of random mouse polls, presses, drags and keys over the whole screen,
// with fixed seeds, so that every tool, menu and dialog meets input nobody planned. The run
// must end normally, in bounded time, with a valid "model.dta".
//   RELIVOX_MONKEY_POLLS=N and RELIVOX_MONKEY_SEEDS=a,b,... make a longer run by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <sstream>


#include "app/dispatch.h"
#include "import/pcx_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;

// A random script of at least `polls` mouse polls. Presses come with a move just before, so
// that a press is where the script says; text fields get random keys after some presses
// and Enter whenever they wait (autoenter).
std::string MonkeyScript(uint32_t seed, long polls) {
  std::mt19937 random(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::ostringstream out;
  out << "autoenter\npolls 3\n";
  long given = 0;
  auto poll = [&](int n) {
    out << "polls " << n << "\n";
    given += n;
  };
  // Anywhere, or (half the time) onto a panel control, so that the small ones are met as
  // often as the large; never onto the exit button: the exit dialog comes only with its
  // Cancel, so that the run lasts to the end of the script.
  const std::span<const PanelControl> controls = PanelControls();
  auto onExit = [](int x, int y) { return x >= 544 && y >= 446 && y <= 467; };
  auto move = [&] {
    int x, y;
    do {
      if (pick(0, 1) == 0) {
        x = pick(0, 639);
        y = pick(0, 479);
      } else {
        const PanelControl& c = controls[pick(0, static_cast<int>(controls.size()) - 1)];
        x = pick(c.x1, c.x2);
        y = pick(c.y1, c.y2);
      }
    } while (onExit(x, y));
    out << "move " << x << " " << y << "\n";
  };
  auto escape = [](char c) { return c == '\\' ? std::string("\\\\") : c == '\b' ? std::string("\\b") : std::string(1, c); };
  const char* buttons[] = {"left", "left", "left", "left", "left", "left", "right", "both"};
  while (given < polls) {
    const int kind = pick(0, 99);  // wander, click, drag, keys, exit dialog, rest
    if (kind < 35) {  // wander
      move();
      poll(pick(1, 30));
    } else if (kind < 65) {  // a click, sometimes held a while
      move();
      out << "down " << buttons[pick(0, 7)] << "\n";
      poll(pick(1, 4) == 1 ? pick(5, 400) : 1);
      if (pick(0, 5) == 0) {
        std::string text;
        for (int k = pick(0, 10); k > 0; --k) text += static_cast<char>(pick(0, 9) == 0 ? '\b' : pick(32, 126));
        if (!text.empty()) {
          std::string escaped;
          for (char c : text) escaped += escape(c);
          out << "keys " << escaped << "\n";
        }
      }
      out << "up\n";
      poll(pick(1, 6));
    } else if (kind < 85) {  // a drag
      move();
      out << "down " << buttons[pick(0, 7)] << "\n";
      poll(1);
      for (int k = pick(1, 12); k > 0; --k) {
        move();
        poll(pick(1, 8));
      }
      out << "up\n";
      poll(pick(1, 4));
    } else if (kind < 98) {  // keys while nothing waits for them
      out << "keys " << escape(static_cast<char>(pick(33, 126))) << "\n";
      poll(1);
    } else if (kind < 99) {  // the exit dialog, and Cancel
      out << "click 589 456\npolls 2\nclick 229 174\npolls 2\n";
      given += 6;
    } else {  // a rest, now and then long enough for a hint
      poll(pick(0, 9) == 0 ? 50001 : pick(100, 5000));
    }
  }
  // The shot shows that the program was still running at the end of the script.
  out << "shot end.png\nclose\npolls 1\n";
  return out.str();
}

struct MonkeyRun {
  int exitCode = -1;
  std::string output, model;
  bool reachedTheEnd = false;
};

MonkeyRun RunMonkey(uint32_t seed, long polls) {
  const std::string dir = test::MakeTempDir("monkey-" + std::to_string(seed));
  fs::copy_file(RELIVOX_SHARE_DIR "/modeller.vga", dir + "/modeller.vga");
  std::vector<uint8_t> gradient(64000);
  for (int k = 0; k < 64000; ++k) gradient[k] = static_cast<uint8_t>(k % 320 + k / 320);
  test::WriteBytes(dir + "/gradient.pcx", test::EncodePcx(gradient));
  test::WriteBytes(dir + "/flat.pcx", test::EncodePcx(test::FlatPicture(90)));
  test::WriteText(dir + "/run.rvx", MonkeyScript(seed, polls));
  // A hang is killed after the bound and shows as status 137.
  const test::RunResult r = test::RunCommand("cd '" + dir + "' && timeout -s KILL 1500 '" RELIVOX_BINARY "' --replay run.rvx");
  MonkeyRun run;
  run.exitCode = r.exitCode;
  run.output = r.output;
  run.model = test::ReadText(dir + "/model.dta");
  run.reachedTheEnd = fs::exists(dir + "/end.png");
  fs::remove_all(dir);
  return run;
}

std::vector<uint32_t> Seeds() {
  std::vector<uint32_t> seeds = {11, 1998, 65521};
  if (const char* given = std::getenv("RELIVOX_MONKEY_SEEDS")) {
    seeds.clear();
    std::stringstream list(given);
    for (std::string s; std::getline(list, s, ',');) seeds.push_back(static_cast<uint32_t>(std::stoul(s)));
  }
  return seeds;
}

class Monkey : public ::testing::TestWithParam<int> {};

TEST_P(Monkey, RandomInputEndsNormallyWithAValidModelFile) {
  const std::vector<uint32_t> seeds = Seeds();
  if (static_cast<size_t>(GetParam()) >= seeds.size()) GTEST_SKIP() << "no such seed";
  const char* polls = std::getenv("RELIVOX_MONKEY_POLLS");
  const uint32_t seed = seeds[GetParam()];
  const MonkeyRun run = RunMonkey(seed, polls ? std::atol(polls) : 1000000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_EQ(run.exitCode, 0) << run.output.substr(run.output.size() > 4000 ? run.output.size() - 4000 : 0);
  EXPECT_TRUE(run.reachedTheEnd) << "the program ended before the script did";
  size_t crlf = 0;
  for (size_t k = 1; k < run.model.size(); ++k) crlf += run.model[k] == '\n' && run.model[k - 1] == '\r';
  EXPECT_EQ(crlf, 20405u);
  EXPECT_EQ(std::count(run.model.begin(), run.model.end(), '\n'), 20405);
  EXPECT_EQ(run.model.substr(run.model.size() - 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Seeds, Monkey, ::testing::Range(0, 3));

}  // namespace
}  // namespace relivox
