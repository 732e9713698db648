// Region distortions through the real controls under replay: the distort tool, the method
// menu opened from its field, a drag over the model area and, for "Spheroid" and "Ripple",
// the second phase and its click. "model.dta" after exit is compared with this test's own
// evaluation of the formulas, and Undo gives back the model from before the drag.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/model_file.h"
#include "platform/platform.h"
#include "support/replay_run.h"
#include "view/view.h"

namespace relivox {
namespace {

using test::Click;
using test::ReplayRun;

constexpr double kDeg = 57.295;

// A model with a relief, extremes at the byte ends and a block of unselected cells.
Store StartModel(int rx, int ry) {
  Store s = MakeStore();
  s.ResolutionX = static_cast<uint8_t>(rx);
  s.ResolutionY = static_cast<uint8_t>(ry);
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      At(s.BaseGrid, i, j) = StoreByte(std::lround(60 * std::sin(i / 9.0) * std::cos(j / 13.0) + (i * 7 + j * 3) % 11));
      At(s.MaskGrid, i, j) = (i >= 20 && i <= 40 && j >= 30 && j <= 60) ? 0 : 1;
    }
  At(s.BaseGrid, 5, 5) = -128;
  At(s.BaseGrid, 70, 80) = 127;
  return s;
}

// The model file fills ModelGrid; BaseGrid receives it only over the area in use and holds
// the 0 of start-up beyond it, which is where sources past the area in use read.
Store InUse(const Store& start) {
  Store s = start;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j)
      if (i > s.ResolutionX || j > s.ResolutionY) At(s.BaseGrid, i, j) = 0;
  return s;
}

struct Pointer {
  int x, y;
};

// The height a method gives cell (i, j) of base b, for pointer p (and release point r).
using Formula = std::function<long long(const Store& b, int i, int j, Pointer p, Pointer r)>;

int Flat(const Store& b, long long row, long long column) {
  long long s = (101 * row + column) % 10201;
  return b.BaseGrid[s < 0 ? s + 10201 : s];
}
int B(const Store& b, int i, int j) { return At(b.BaseGrid, i, j); }

const Formula kSinus = [](const Store& b, int i, int j, Pointer p, Pointer) {
  const double rx = b.ResolutionX, ry = b.ResolutionY, strength = (240 - p.y) / 48.0;
  return B(b, i, j) + Round(B(b, i, j) * strength * 0.2 * 2 * std::cos((180 * i / rx - 90) / kDeg) *
                            std::cos((180 * j / ry - 90) / kDeg));
};
const Formula kSubtract = [](const Store& b, int i, int j, Pointer p, Pointer) {
  const long long a = Round(p.x * (b.ResolutionX / 640.0)), c = Round(p.y * (b.ResolutionY / 480.0));
  return B(b, i, j) - Flat(b, i - a, j - c);
};
const Formula kVortex = [](const Store& b, int i, int j, Pointer p, Pointer) {
  const double rx = b.ResolutionX, ry = b.ResolutionY;
  const long long row = Round((i - rx / 2) + (320 - p.x) * (rx / 320) * std::sin((360 / (ry / 2)) * (j / 2.0) / kDeg));
  const long long column =
      Round((j - ry / 2) + (240 - p.y) * (ry / 320) * std::sin((360 / (rx / 2)) * (i / 2.0) / kDeg));
  return Flat(b, row, column);
};
const Formula kSpheroidDepth = [](const Store& b, int i, int j, Pointer p, Pointer r) {
  const double rx = b.ResolutionX, ry = b.ResolutionY, k = (240 - p.y) * 0.000083333333333333;
  const double ci = (rx - (320 - r.x) * (rx / 320)) / 2, cj = (ry - (240 - r.y) * (ry / 240)) / 2;
  return B(b, i, j) - Round(k * ((i - ci) * (i - ci) + (j - cj) * (j - cj)));
};
const Formula kRippleAmplitude = [](const Store& b, int i, int j, Pointer p, Pointer r) {
  const double rx = b.ResolutionX, ry = b.ResolutionY, a = (240 - p.y) * 0.125;
  return Round(B(b, i, j) + a * std::sin(r.x * 0.01875 * i * (360 / rx) / kDeg) +
               a * std::sin(r.y * 0.0375 * j * (360 / ry) / kDeg));
};

struct Case {
  const char* name;
  int row;  // menu row
  int rx, ry;
  std::vector<Pointer> drag;  // pointer positions while the button is held; the last is the release
  std::optional<Pointer> secondPhase;
  Formula formula;
};

std::string Move(Pointer p) { return "move " + std::to_string(p.x) + " " + std::to_string(p.y) + "\npolls 2\n"; }

std::string Script(const Case& c, bool undo) {
  std::string s =
      "polls 3\n" + Click(89, 312) + Click(30, 320) + "shot menu.png pointer\n" + Click(100, 197 + 10 * c.row);
  s += "move 300 200\ndown\npolls 1\n";
  for (Pointer p : c.drag) s += Move(p);
  s += "up\npolls 3\n";
  if (c.secondPhase) s += Move(*c.secondPhase) + Click(c.secondPhase->x, c.secondPhase->y);
  s += "shot distorted.png\n";
  if (undo) s += Click(585, 18);
  return s + test::kExitWithOk;
}

ReplayRun RunCase(const Case& c, const Store& start, bool undo) {
  ReplayRun run{test::ReplayDir(std::string("distort-") + c.name + (undo ? "-undo" : "")), {}};
  test::WriteText(run.dir + "/model.dta", ModelFileText(start));
  run.result = test::RunReplay(run.dir, Script(c, undo));
  run.saved = test::SavedModel(run.dir);
  return run;
}

TEST(DistortReplay, DragsThroughTheRealControlsGiveTheFormulasAndUndoGivesTheModelBack) {
  const Case cases[] = {
      {"sinus", 9, 100, 100, {{400, 100}, {250, 60}}, std::nullopt, kSinus},
      {"subtract", 11, 80, 60, {{500, 400}, {129, 77}}, std::nullopt, kSubtract},
      {"vortex", 19, 100, 100, {{200, 300}, {450, 90}}, std::nullopt, kVortex},
      {"spheroid", 12, 100, 100, {{400, 100}, {250, 300}}, Pointer{200, 100}, kSpheroidDepth},
      {"ripple", 26, 99, 77, {{400, 100}, {350, 150}}, Pointer{160, 60}, kRippleAmplitude},
  };
  for (const Case& c : cases) {
    const Store start = StartModel(c.rx, c.ry);
    const ReplayRun run = RunCase(c, start, false);
    ASSERT_EQ(run.result.exitCode, 0) << c.name << run.result.output;
    const Store base = InUse(start);

    const Pointer release = c.drag.back();
    const Pointer last = c.secondPhase ? *c.secondPhase : release;
    Store expected = base;
    expected.ModelGrid = base.BaseGrid;
    for (int i = 0; i <= c.rx; ++i)
      for (int j = 0; j <= c.ry; ++j)
        if (At(base.MaskGrid, i, j) == 1)
          At(expected.ModelGrid, i, j) = StoreByte(c.formula(base, i, j, last, release));
    int changed = 0;
    for (int k = 0; k < kGridCells; ++k) changed += expected.ModelGrid[k] != base.BaseGrid[k];
    EXPECT_GT(changed, 1000) << c.name << ": the drag reshapes the model";
    for (int k = 0; k < kGridCells; ++k)
      ASSERT_EQ(run.saved.ModelGrid[k], expected.ModelGrid[k]) << c.name << " cell " << k / 101 << "," << k % 101;
    EXPECT_EQ(run.saved.MaskGrid, start.MaskGrid);
    EXPECT_EQ(run.saved.ResolutionX, c.rx);
    EXPECT_EQ(run.saved.ResolutionY, c.ry);

    // The bitmap preview shows the distorted model.
    IndexedImage shot;
    ASSERT_TRUE(ReadPng(run.dir + "/distorted.png", shot));
    for (int i = 0; i <= c.rx; i += 3)
      for (int j = 0; j <= c.ry; j += 4) {
        int colour = ClampedHeightColor(expected, At(expected.ModelGrid, i, j));
        if (colour > 14) colour = 15;
        ASSERT_EQ(test::PixelOf(shot, 536 + i, 66 + j), colour) << c.name << " " << i << "," << j;
      }
  }

  for (const Case& c : {cases[0], cases[3]}) {
    const Store start = StartModel(c.rx, c.ry);
    const ReplayRun run = RunCase(c, start, true);
    ASSERT_EQ(run.result.exitCode, 0) << c.name << run.result.output;
    EXPECT_EQ(run.saved.ModelGrid, InUse(start).BaseGrid) << c.name;
  }
}

}  // namespace
}  // namespace relivox
