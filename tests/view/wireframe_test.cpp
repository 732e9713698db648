// Raster tests of the wireframe: the start picture, the drawing window, the cell colours and
// the paste preview, drawn on the off-screen surface.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "view/preview.h"
#include "view_fixture.h"

namespace relivox::test {
namespace {

std::set<int> ColoursInWindow(const ViewFixture& f) {
  std::set<int> colours;
  for (int y = 1; y <= 454; ++y)
    for (int x = 105; x <= 529; ++x) colours.insert(f.Pixel(x, y));
  return colours;
}

void FillModelArea(ViewFixture& f, int color) {
  SetFillColor(f.p, color);
  Bar(f.p, kModelAreaLeft, kModelAreaTop, kModelAreaRight, kModelAreaBottom);
}

TEST(Wireframe, FlatModelAtStart) {
  ViewFixture f;
  ClearModelArea(f.p);
  DrawModel(f.p, f.s, f.v, DrawMode::Full);
  EXPECT_EQ(f.Pixel(300, 200), 8);  // every cell selected
  EXPECT_EQ(f.CountOutsideWindow(), 0);
  EXPECT_TRUE(MatchesReference(f.p, "flat_full"));
}

TEST(Wireframe, EdgeWithAnEndOnePixelOutsideTheWindowIsDropped) {
  // The origin projects to (300, 200); the other end lies well inside the window.
  struct Case {
    ModelPoint other;
    int ox, oy;
    bool drawn;
  };
  const Case cases[] = {
      {{0, -20, 0}, 229, 0, true},  {{0, -20, 0}, 230, 0, false},   // x = 529 / 530
      {{-20, 0, 0}, 0, 254, true},  {{-20, 0, 0}, 0, 255, false},   // y = 454 / 455
      {{0, 20, 0}, -195, 0, true},  {{0, 20, 0}, -196, 0, false},   // x = 105 / 104
      {{20, 0, 0}, 0, -199, true},  {{20, 0, 0}, 0, -200, false},   // y = 1 / 0
  };
  for (const Case& c : cases) {
    ViewFixture f;
    DrawEdge(f.p, f.v, {0, 0, 0}, c.other, c.ox, c.oy);
    EXPECT_EQ(f.Count(0, 0, 639, 479) > 0, c.drawn) << c.ox << "," << c.oy;
    EXPECT_EQ(f.CountOutsideWindow(), 0);
  }
}

TEST(Wireframe, OnlyTheEdgesOfAVertexAtTheBorderAreDropped) {
  ViewFixture f;
  // Edge ends of the full picture: rows and columns 1..99 except the corner (99, 99).
  std::vector<GridVertex> ends;
  for (int i = 1; i <= 99; ++i)
    for (int j = 1; j <= 99; ++j)
      if (i < 99 || j < 99) ends.push_back({i, j});
  int maxX = 0;
  for (GridVertex e : ends) maxX = std::max(maxX, f.Vertex(e.i, e.j).x);
  f.s.ScreenOffsetX = static_cast<int16_t>(530 - maxX);
  DrawModel(f.p, f.s, f.v, DrawMode::Full);
  EXPECT_EQ(f.CountOutsideWindow(), 0);
  int outside = 0;
  for (GridVertex e : ends) {
    const ScreenPoint pt = f.Vertex(e.i, e.j);
    if (pt.x == 530) {
      ++outside;
      continue;
    }
    EXPECT_NE(f.Pixel(pt.x, pt.y), 0) << e.i << "," << e.j;
  }
  EXPECT_GE(outside, 1);
}

TEST(Wireframe, NothingIsDrawnOutsideTheWindowWhateverTheView) {
  struct Case {
    double azimuth, elevation, distance;
    int ox, oy;
  };
  const Case cases[] = {
      {0.0, 45.0, 10, 0, 0},   {0.7, 45.3, 10, 0, 0},  {2.0, 44.0, 10, 300, -200}, {-1.0, 46.0, 60, -400, 300},
      {3.1, 45.0, 10, 0, 150}, {0.0, 1.5708, 10, 0, 0}, {0.0, -1.5708, 10, 0, 0},
  };
  for (const Case& c : cases) {
    for (DrawMode mode : {DrawMode::Full, DrawMode::Partial}) {
      ViewFixture f;
      // A tall, rough model: near the lowest zoom some vertices are at or behind the eye.
      for (int k = 0; k < kGridCells; ++k) f.s.ModelGrid[k] = StoreByte(k * 37 % 256 - 128);
      f.s.ScreenOffsetX = static_cast<int16_t>(c.ox);
      f.s.ScreenOffsetY = static_cast<int16_t>(c.oy);
      SetView(f.v, c.azimuth, c.elevation, c.distance);
      ComputeViewMatrix(f.v);
      DrawModel(f.p, f.s, f.v, mode);
      EXPECT_EQ(f.CountOutsideWindow(), 0) << c.azimuth << "," << c.elevation;
    }
  }
  // A spike taller than the eye's height: its edges vanish, the rest is drawn.
  ViewFixture f;
  SetView(f.v, 0.0, M_PI / 2, 10.0);
  ComputeViewMatrix(f.v);
  At(f.s.ModelGrid, 50, 50) = 100;
  ASSERT_FALSE(ScreenPosition(f.v, VertexPoint(f.s, 50, 50), 0, 0));
  DrawModel(f.p, f.s, f.v, DrawMode::Full);
  EXPECT_GT(f.Count(105, 1, 529, 454), 0);
  EXPECT_EQ(f.CountOutsideWindow(), 0);
  for (int i = -1; i <= 101; ++i) DrawCell(f.p, f.s, f.v, i, i);  // cells off the grid draw nothing
}

// The whole picture is every cell's edges drawn one by one through ScreenPosition, in scan
// order and in each cell's colour: for views from far to where vertices lie behind the eye,
// offsets that push the model off the window, both modes, with and without colours, and at
// an uneven resolution.
TEST(Wireframe, TheModelIsItsCellsDrawnOneByOne) {
  struct Case {
    double azimuth, elevation, distance;
    int ox, oy, rx, ry;
  };
  const Case cases[] = {
      {0.0, 45.0, 30, 0, 0, 100, 100},     {0.7, 45.3, 10, 0, 0, 100, 100},   {2.0, 44.0, 6, 300, -200, 100, 100},
      {-1.0, 46.0, 60, -400, 300, 37, 61}, {0.0, 1.5708, 10, 0, 0, 100, 100}, {3.1, 45.0, 3, 0, 150, 60, 45},
  };
  for (const Case& c : cases) {
    for (DrawMode mode : {DrawMode::Full, DrawMode::Partial}) {
      for (uint8_t colorize : {kOff, kOn}) {
        ViewFixture got, expected;
        for (ViewFixture* f : {&got, &expected}) {
          for (int k = 0; k < kGridCells; ++k) {
            f->s.ModelGrid[k] = StoreByte(k * 37 % 256 - 128);
            f->s.MaskGrid[k] = k % 7 != 0;
          }
          f->s.ResolutionX = static_cast<uint8_t>(c.rx);
          f->s.ResolutionY = static_cast<uint8_t>(c.ry);
          f->s.ColorizeModel = colorize;
          f->s.ScreenOffsetX = static_cast<int16_t>(c.ox);
          f->s.ScreenOffsetY = static_cast<int16_t>(c.oy);
          SetView(f->v, c.azimuth, c.elevation, c.distance);
          ComputeViewMatrix(f->v);
        }
        DrawModel(got.p, got.s, got.v, mode);
        Store& s = expected.s;
        SetColor(expected.p, 15);
        for (int i = 1; i <= c.rx - 2; ++i)
          for (int j = 1; j <= c.ry - 2; ++j) {
            if (colorize == kOn) SetColor(expected.p, ClampedHeightColor(s, At(s.ModelGrid, i, j)));
            auto edge = [&](int i2, int j2) {
              DrawEdge(expected.p, expected.v, VertexPoint(s, i, j), VertexPoint(s, i2, j2), s.ScreenOffsetX,
                       s.ScreenOffsetY);
            };
            if (mode == DrawMode::Full) {
              if (colorize == kOff) SetColor(expected.p, At(s.MaskGrid, i, j) == 1 ? 8 : 15);
              edge(i + 1, j);
              edge(i, j + 1);
            } else {
              edge(i + 1, j + 1);
            }
          }
        EXPECT_EQ(got.p.display.pixels, expected.p.display.pixels)
            << c.azimuth << "," << c.elevation << "," << c.distance << (mode == DrawMode::Full ? " full" : " partial")
            << (colorize == kOn ? " coloured" : "");
        // The drawing colour is left at the last cell's, as the next drawing may start with it.
        EXPECT_EQ(got.p.display.color, expected.p.display.color);
      }
    }
  }
}

TEST(Wireframe, CellColours) {
  struct Case {
    DrawMode mode;
    uint8_t colorize;
    int8_t height, mask;
    int color;
  };
  const Case cases[] = {
      {DrawMode::Full, kOff, 0, 1, 8},      {DrawMode::Full, kOff, 0, 0, 15},
      {DrawMode::Full, kOff, 0, 2, 15},     {DrawMode::Partial, kOff, 0, 1, 15},  // selection not shown
      {DrawMode::Full, kOn, -50, 1, 0},     {DrawMode::Full, kOn, 90, 0, 10},
      {DrawMode::Partial, kOn, 90, 1, 10},  {DrawMode::Partial, kOn, -50, 0, 0},
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.s.ColorizeModel = c.colorize;
    f.s.ModelGrid.fill(c.height);
    f.s.MaskGrid.fill(c.mask);
    SetView(f.v, 0.0, 45.0, 60.0);  // far enough for tall models to stay in the window
    ComputeViewMatrix(f.v);
    FillModelArea(f, 7);
    DrawModel(f.p, f.s, f.v, c.mode);
    EXPECT_EQ(ColoursInWindow(f), (std::set<int>{7, c.color})) << int(c.height) << " mask " << int(c.mask);
  }
}

TEST(Wireframe, SmallResolutionsAndPointerBalance) {
  for (int res : {1, 2, 3}) {
    ViewFixture f;
    f.s.ResolutionX = f.s.ResolutionY = static_cast<uint8_t>(res);
    const int hidden = f.p.mouse.hideLevel;
    DrawModel(f.p, f.s, f.v, DrawMode::Full);
    DrawPastePreview(f.p, f.s, f.v, 0, 0);
    ClearModelArea(f.p);
    EXPECT_EQ(f.p.mouse.hideLevel, hidden);
    DrawModel(f.p, f.s, f.v, DrawMode::Full);
    // Resolution 3 leaves the single cell (1, 1).
    EXPECT_EQ(f.Count(0, 0, 639, 479) > 0, res == 3) << res;
  }
}

TEST(Wireframe, ResolutionBeyondTheGridIsBoundedByIt) {
  ViewFixture f, reference;
  f.s.ResolutionX = f.s.ResolutionY = 255;
  DrawModel(reference.p, reference.s, reference.v, DrawMode::Full);
  DrawModel(f.p, f.s, f.v, DrawMode::Full);
  EXPECT_TRUE(f.p.display.pixels == reference.p.display.pixels);
  // None of these may read past the layers.
  DrawPastePreview(f.p, f.s, f.v, 0, 0);
  MouseState m;
  m.MouseX = 300;
  m.MouseY = 200;
  HighlightPick(f.p, f.s, f.v, m);
  DrawPreview(f.p, f.s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  DrawTopPreview(f.p, f.s, 150, 120);
}

TEST(Wireframe, ClearModelAreaTouchesOnlyTheArea) {
  ViewFixture f;
  SetFillColor(f.p, 5);
  Bar(f.p, 0, 0, 639, 479);
  ClearModelArea(f.p);
  EXPECT_EQ(f.Count(104, 0, 530, 454), 0);
  EXPECT_EQ(f.Count(0, 0, 639, 479, 5), 640 * 480 - 427 * 455);
  EXPECT_EQ(f.p.display.fillColor, 5);
}

TEST(PastePreview, ColoursFromTheMaskAndTheBuffer) {
  struct Case {
    int8_t mask, buffer;
    int a, b;
    int color;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 4},     {1, 90, 0, 0, 10},   {0, 90, 0, 0, 15},  {1, -50, 0, 0, 0},
      {1, 90, 200, 0, 4},  {1, 90, -200, 0, 4},  // the flat index leaves the buffer: empty
  };
  for (const Case& c : cases) {
    ViewFixture f;
    f.s.MaskGrid.fill(c.mask);
    f.s.BufferGrid.fill(c.buffer);
    FillModelArea(f, 7);
    DrawPastePreview(f.p, f.s, f.v, c.a, c.b);
    EXPECT_EQ(ColoursInWindow(f), (std::set<int>{7, c.color})) << int(c.mask) << "," << int(c.buffer);
    EXPECT_EQ(f.p.display.color, c.color);  // the last cell's
  }
  // A column offset reads on into the neighbouring row: cell (1, 1) shifted by b = 2 reads
  // buffer cell (0, 100).
  ViewFixture f;
  At(f.s.BufferGrid, 0, 100) = 90;
  DrawPastePreview(f.p, f.s, f.v, 0, 2);
  const ScreenPoint start = f.Vertex(1, 1), end = f.Vertex(2, 2);
  EXPECT_EQ(f.Pixel(start.x, start.y), 10);
  const int linePixels = std::max(std::abs(end.x - start.x), std::abs(end.y - start.y)) + 1;
  EXPECT_GT(f.Count(105, 1, 529, 454, 10), 0);
  EXPECT_LE(f.Count(105, 1, 529, 454, 10), linePixels);
}

}  // namespace
}  // namespace relivox::test
