// The free brushes through the real controls under replay: a brush chosen in the distortion
// menu and a stroke over a model with varied heights, compared in "model.dta" with the
// brush formulas worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model_file.h"
#include "support/replay_run.h"
#include "view/view.h"

namespace relivox {
namespace {

using test::Click;
using test::ReplayRun;

std::string Move(int x, int y) { return "move " + std::to_string(x) + " " + std::to_string(y) + "\npolls 3\n"; }

struct Point {
  int x, y;
};

// A smooth relief, so that the vertex under the pointer is plain to see.
Store VariedModel() {
  Store s = MakeStore();
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j)
      At(s.ModelGrid, i, j) = static_cast<int8_t>(std::lround(60 * std::sin(i / 9.0) * std::cos(j / 13.0)));
  s.BaseGrid = s.ModelGrid;
  return s;
}

struct Stroke {
  Point grab;
  int pickI = 0, pickJ = 0;
  std::vector<Point> moves;
};

// The grab at the screen position of vertex (45, 55) in the start view, and the vertex that
// the pick finds there.
Stroke StrokeOver(const Store& model, std::vector<Point> moves) {
  ViewState v;
  SetView(v, 0.0, 45.0, model.Zoom);
  ComputeViewMatrix(v);
  const ScreenPoint at = *ScreenPosition(v, VertexPoint(model, 45, 55), 0, 0);
  const auto picked = FindVertexNear(model, v, at.x, at.y);
  EXPECT_TRUE(picked);
  return {{at.x, at.y}, picked ? picked->i : 0, picked ? picked->j : 0, std::move(moves)};
}

// Distort tool, the menu row of the brush, a rest over the grab point, then the stroke.
ReplayRun RunStroke(const std::string& name, int menuRow, const Store& model, const Stroke& stroke,
                    const std::string& before = "") {
  ReplayRun run{test::ReplayDir(name), {}};
  EXPECT_TRUE(SaveModelFile(model, run.dir + "/model.dta"));
  std::string script = "polls 3\n" + before + Click(89, 312) + Click(30, 320) + Click(100, 197 + 10 * menuRow) +
                       Move(stroke.grab.x, stroke.grab.y) + "down\npolls 1\n";
  for (const Point& m : stroke.moves) script += Move(m.x, m.y);
  script += "shot stroke.png\nup\npolls 3\nshot after.png\n" + test::kExitWithOk;
  run.result = test::RunReplay(run.dir, script);
  return run;
}

constexpr int kRadius = 14;  // Round(50 x 100 / 2 / 180) with the default sense
int Limited(long long v) { return static_cast<int>(std::clamp<long long>(v, -127, 127)); }
double HalfSine(int offset) { return std::sin(offset * 180.0 / (2 * kRadius) / 57.295); }

TEST(BrushReplay, SinusFreeRaisesADomeOverTheFootprintFromTheHeightsOfTheGrab) {
  const Store model = VariedModel();
  Stroke stroke = StrokeOver(model, {});
  stroke.moves = {{stroke.grab.x + 5, stroke.grab.y - 60}, {stroke.grab.x, stroke.grab.y - 100}};
  ReplayRun run = RunStroke("brush-sinus", 3, model, stroke);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  // Only the last recompute counts: the dome at strength (240 - y) x 0.625 on the heights of
  // the grab. Positions beyond an edge act on the edge cell, the last one visited winning.
  const double strength = (240 - (stroke.grab.y - 100)) * 0.625;
  HeightGrid expected = model.ModelGrid;
  for (int i = stroke.pickI - kRadius; i <= stroke.pickI + kRadius; ++i)
    for (int j = stroke.pickJ - kRadius; j <= stroke.pickJ + kRadius; ++j) {
      const int u = std::max(i - (stroke.pickI - kRadius), 1), v = std::max(j - (stroke.pickJ - kRadius), 1);
      const int ci = std::clamp(i, 0, 100), cj = std::clamp(j, 0, 100);
      At(expected, ci, cj) =
          static_cast<int8_t>(Limited(At(model.ModelGrid, ci, cj) + Round(strength * HalfSine(u) * HalfSine(v))));
    }
  EXPECT_EQ(test::SavedModel(run.dir).ModelGrid, expected);
}

TEST(BrushReplay, BrushPlusFreeAddsItsBumpAlongThePathOfThePointer) {
  const Store model = VariedModel();
  Stroke stroke = StrokeOver(model, {});
  const Point g = stroke.grab;
  stroke.moves = {{g.x + 60, g.y}, {g.x + 120, g.y + 30}, {g.x + 180, g.y + 60}, {g.x + 180, g.y + 60}};
  ReplayRun run = RunStroke("brush-plus", 4, model, stroke);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

  // Every move adds the bump to the square carried (100 - R) / 640 rows per pixel to the right
  // and (100 - R) / 480 columns per pixel down; where the square leaves the last column, the
  // footprint cell is flattened instead.
  HeightGrid expected = model.ModelGrid;
  Point last{-1, -1};
  const int pi = stroke.pickI, pj = stroke.pickJ, r = kRadius;
  for (const Point& m : stroke.moves) {
    if (m.x == last.x && m.y == last.y) continue;
    last = m;
    const double di = (m.x - g.x) * ((100 - r) / 640.0), dj = (m.y - g.y) * ((100 - r) / 480.0);
    for (int i = pi - r; i <= pi + r; ++i)
      for (int j = pj - r; j <= pj + r; ++j) {
        const int u = std::clamp(i - (pi - r), 1, 100), v = std::clamp(j - (pj - r), 1, 100);
        const long long ti = Round(pi + di + (u - r)), tj = Round(pj + dj + (v - r));
        if (ti < 1 || ti > 100) continue;
        if (tj < 1 || tj > 100) {
          At(expected, std::clamp(i, 0, 100), std::clamp(j, 0, 100)) = 0;
          continue;
        }
        const long long ri = Round(pi + di + (i - pi)), rj = Round(pj + dj + (j - pj));
        if (ri < 0 || ri > 100 || rj < 0 || rj > 100) continue;
        int8_t& cell = At(expected, static_cast<int>(ri), static_cast<int>(rj));
        cell = static_cast<int8_t>(Limited(cell + Round(4 * HalfSine(u) * HalfSine(v))));
      }
  }
  EXPECT_EQ(test::SavedModel(run.dir).ModelGrid, expected);
}

// The sense slider at its left end makes the footprint one cell wide: the grabbed vertex
// alone takes the full strength.
TEST(BrushReplay, AOneCellIncreaseFromTheLowestSenseRaisesTheGrabbedVertexAlone) {
  const Store model = VariedModel();
  Stroke stroke = StrokeOver(model, {});
  stroke.moves = {{stroke.grab.x, stroke.grab.y - 100}};
  ReplayRun run = RunStroke("brush-one-cell", 1, model, stroke, Click(7, 110));
  ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
  HeightGrid expected = model.ModelGrid;
  int8_t& cell = At(expected, stroke.pickI, stroke.pickJ);
  cell = static_cast<int8_t>(Limited(cell + Round((240 - (stroke.grab.y - 100)) * 0.625)));
  EXPECT_EQ(test::SavedModel(run.dir).ModelGrid, expected);
}

}  // namespace
}  // namespace relivox
