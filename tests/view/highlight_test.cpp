// The highlight square: which cells it covers, the erase of the old square, the clamping at
// the border, and when it is left alone. Seen from straight above, the grid is a lattice of
// about 8 pixels, so the middle pixel of an edge belongs to that edge alone.
#include <gtest/gtest.h>

#include <cmath>

#include "view_fixture.h"

namespace relivox::test {
namespace {

struct TopViewFixture : ViewFixture {
  explicit TopViewFixture(int resolution) {
    s.ResolutionX = s.ResolutionY = static_cast<uint8_t>(resolution);
    SetView(v, 0.0, M_PI / 2, 10.0);
    ComputeViewMatrix(v);
    DrawModel(p, s, v, DrawMode::Full);
  }
  // Colour in the middle of the edge (i, j)-(i + 1, j) or (i, j)-(i, j + 1).
  int EdgeColour(int i, int j, bool down) const {
    const ScreenPoint a = Vertex(i, j), b = down ? Vertex(i + 1, j) : Vertex(i, j + 1);
    return Pixel((a.x + b.x) / 2, (a.y + b.y) / 2);
  }
  void PointAt(int i, int j, int dx = 0, int dy = 0) {
    const ScreenPoint pt = Vertex(i, j);
    MouseState m;
    m.MouseX = static_cast<int16_t>(pt.x + dx);
    m.MouseY = static_cast<int16_t>(pt.y + dy);
    HighlightPick(p, s, v, m);
  }
  // Checks both edges of every cell in the rows and columns given against colourOf(i, j).
  template <typename ColourOf>
  void ExpectCells(int first, int last, ColourOf colourOf) const {
    for (int i = first; i <= last; ++i)
      for (int j = first; j <= last; ++j)
        for (bool down : {true, false}) ASSERT_EQ(EdgeColour(i, j, down), colourOf(i, j)) << i << "," << j << down;
  }
};

bool Within(int value, int low, int high) { return value >= low && value <= high; }

TEST(Highlight, SquareOf29CellsAtTheDefaultsThenErasedWhenThePointerMoves) {
  TopViewFixture f(100);
  f.PointAt(50, 50);
  EXPECT_EQ(f.v.BrushRadius, 14);
  EXPECT_EQ(f.v.PickI, 50);
  EXPECT_EQ(f.v.PickJ, 50);
  f.ExpectCells(30, 70, [](int i, int j) { return Within(i, 36, 64) && Within(j, 36, 64) ? 12 : 8; });

  // The old square takes back each cell's own colour: an unselected row shows white.
  for (int j = 0; j <= 100; ++j) At(f.s.MaskGrid, 40, j) = 0;
  f.PointAt(55, 50, 2, -1);
  EXPECT_EQ(f.v.PickMouseX, f.Vertex(55, 50).x + 2);
  f.ExpectCells(30, 75, [](int i, int j) {
    if (Within(i, 41, 69) && Within(j, 36, 64)) return 12;
    if (i == 40 && Within(j, 36, 64)) return 15;
    return 8;
  });

  // With the model colorized the erase uses the height colours (0 for a flat model).
  f.s.ColorizeModel = kOn;
  f.PointAt(50, 50);
  f.ExpectCells(30, 75, [](int i, int j) {
    if (Within(i, 36, 64) && Within(j, 36, 64)) return 12;
    if (Within(i, 41, 69) && Within(j, 36, 64)) return 0;
    return i == 40 && Within(j, 36, 64) ? 15 : 8;
  });
}

TEST(Highlight, NothingChangesWithoutAVertexOrAMove) {
  TopViewFixture f(100);
  f.PointAt(50, 50);
  const std::vector<uint8_t> before = f.p.display.pixels;
  // Four pixels from every vertex: no pick, the square and the pick stay.
  f.PointAt(20, 20, 4, 4);
  EXPECT_EQ(f.v.PickI, 50);
  EXPECT_EQ(f.v.PickJ, 50);
  // A pointer resting where the square was last drawn redraws nothing either.
  f.PointAt(50, 50);
  EXPECT_TRUE(f.p.display.pixels == before);
  EXPECT_EQ(f.p.mouse.hideLevel, -1);
}

TEST(Highlight, SquareIsClampedIntoTheAreaInUse) {
  // Resolution 20: radius Round(50 * 20 / 2 / 180) = 3. Cells of row 0 and column 0, which
  // the full picture never draws, are drawn by the square; the last drawable cell is 18.
  struct Case {
    int i, j;
    int rowLow, rowHigh, columnLow, columnHigh;
  };
  for (Case c : {Case{0, 1, 0, 3, 0, 4}, Case{19, 19, 16, 18, 16, 18}}) {
    TopViewFixture f(20);
    f.PointAt(c.i, c.j);
    ASSERT_EQ(f.v.BrushRadius, 3);
    ASSERT_EQ(f.v.PickI, c.i);
    f.ExpectCells(0, 19, [&](int i, int j) {
      if (Within(i, c.rowLow, c.rowHigh) && Within(j, c.columnLow, c.columnHigh)) return 12;
      if (Within(i, 1, 18) && Within(j, 1, 18)) return 8;
      // The first erase restores the start memory's square: the single cell (0, 0).
      return i == 0 && j == 0 ? 8 : 0;
    });
  }
}

}  // namespace
}  // namespace relivox::test
