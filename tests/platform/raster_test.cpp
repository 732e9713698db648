// Raster tests of the drawing primitives on the off-screen surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace relivox {
namespace {

class RasterTest : public testing::Test {
 protected:
  void SetUp() override { SetDisplayMode(p, kGraphicsMode); }

  // Pixels of the given colour inside the rectangle, and in the whole screen.
  int Count(int color, int x1 = 0, int y1 = 0, int x2 = kScreenWidth - 1, int y2 = kScreenHeight - 1) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += GetPixel(p, x, y) == color;
    return n;
  }

  Platform p = MakeHeadlessPlatform();
};

TEST_F(RasterTest, BarFillsTheSameRectangleWhicheverCornersComeFirst) {
  struct Corners {
    int x1, y1, x2, y2;
  };
  for (Corners c : {Corners{10, 20, 30, 25}, Corners{30, 25, 10, 20}, Corners{30, 20, 10, 25}, Corners{10, 25, 30, 20}}) {
    SetDisplayMode(p, kGraphicsMode);
    SetFillColor(p, 12);
    Bar(p, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Count(12), 21 * 6) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    EXPECT_EQ(Count(12, 10, 20, 30, 25), 21 * 6);
  }
}

TEST_F(RasterTest, BarIsClippedToTheScreen) {
  SetFillColor(p, 9);
  Bar(p, -50, -50, 4, 2);
  EXPECT_EQ(Count(9), 5 * 3);
  Bar(p, 635, 470, 9000, 9000);
  EXPECT_EQ(Count(9, 635, 470, 639, 479), 5 * 10);
  Bar(p, -20, 100, -1, 200);  // wholly off the screen
  Bar(p, 700, 100, 800, 200);
  EXPECT_EQ(Count(9), 15 + 50);
}

TEST_F(RasterTest, LineIncludesBothEndsInEitherDirection) {
  SetColor(p, 14);
  Line(p, 10, 10, 20, 15);
  EXPECT_EQ(GetPixel(p, 10, 10), 14);
  EXPECT_EQ(GetPixel(p, 20, 15), 14);
  EXPECT_EQ(Count(14), 11);  // one pixel per step of the longer axis
  SetColor(p, 5);
  Line(p, 20, 15, 10, 10);
  EXPECT_EQ(Count(5), 11);
  SetColor(p, 3);
  Line(p, 7, 7, 7, 7);
  EXPECT_EQ(Count(3), 1);
}

// The lines with both ends on the screen take a faster path; it must set the very pixels of
// the textbook all-octant Bresenham walk.
TEST_F(RasterTest, LinesOnTheScreenSetThePixelsOfTheBresenhamWalk) {
  uint32_t seed = 12345;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int k = 0; k < 300; ++k) {
    const int x1 = next(640), y1 = next(480), x2 = next(640), y2 = next(480);
    SetDisplayMode(p, kGraphicsMode);
    SetColor(p, 9);
    Line(p, x1, y1, x2, y2);
    std::vector<uint8_t> expected(kScreenWidth * kScreenHeight, 0);
    int x = x1, y = y1, dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1), err = dx + dy;
    for (;;) {
      expected[y * kScreenWidth + x] = 9;
      if (x == x2 && y == y2) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x += x1 < x2 ? 1 : -1;
      if (e2 <= dx) err += dx, y += y1 < y2 ? 1 : -1;
    }
    // Screen pixel (x, y) is byte 640 * y + x of the display, holding its colour.
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), p.display.pixels.begin()))
        << x1 << "," << y1 << " " << x2 << "," << y2;
  }
}

TEST_F(RasterTest, LineSkipsPixelsOffTheScreen) {
  SetColor(p, 10);
  Line(p, -5, 100, 5, 100);
  EXPECT_EQ(Count(10), 6);
  Line(p, -100000, 240, 100000, 240);  // far-off ends: only the visible row is drawn
  EXPECT_EQ(Count(10, 0, 240, 639, 240), 640);
  EXPECT_EQ(Count(10), 640 + 6);
  Line(p, 600, 470, 700, 490);  // leaves the screen at the lower right
  EXPECT_EQ(GetPixel(p, 600, 470), 10);
}

TEST_F(RasterTest, TextDrawsGlyphPixelsInTheCurrentColourOverTheBackground) {
  SetFillColor(p, 3);
  Bar(p, 0, 0, 639, 479);
  SetColor(p, 12);
  OutTextXY(p, 100, 50, "A");
  int inCell = Count(12, 100, 50, 107, 57);
  EXPECT_GT(inCell, 8);
  EXPECT_EQ(Count(12), inCell);                   // nothing outside the 8 x 8 cell
  EXPECT_EQ(Count(3) + inCell, 640 * 480);        // the background stays
  OutTextXY(p, 100, 70, "AA");                    // the next glyph follows 8 pixels on
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(GetPixel(p, 100 + x, 70 + y), GetPixel(p, 100 + x, 50 + y));
      EXPECT_EQ(GetPixel(p, 108 + x, 70 + y), GetPixel(p, 100 + x, 50 + y));
    }
}

TEST_F(RasterTest, DegreeSignIsASmallRingHighInItsCell) {
  SetColor(p, 15);
  OutTextXY(p, 0, 0, "\xF8");  // IBM PC character 248
  OutTextXY(p, 0, 10, "o");
  int ring = Count(15, 0, 0, 7, 7);
  EXPECT_GT(ring, 3);
  EXPECT_EQ(Count(15, 0, 0, 7, 3), ring);  // all of it in the upper half
  EXPECT_NE(Count(15, 0, 10, 7, 13), Count(15, 0, 10, 7, 17));  // unlike the letter o
}

TEST_F(RasterTest, TextAtTheEdgeIsClipped) {
  SetColor(p, 15);
  OutTextXY(p, 636, 476, "WW");
  OutTextXY(p, -4, -4, "W");
  EXPECT_GT(Count(15), 0);
  EXPECT_EQ(Count(15, 0, 8, 639, 475), 0);
}

TEST_F(RasterTest, SavedRectanglePutsBackPlainAndInverted) {
  for (int x = 0; x < 16; ++x) PutPixel(p, 50 + x, 60, x);
  PutPixel(p, 50, 61, 7);
  ScreenRect saved;
  GetImage(p, 65, 61, 50, 60, saved);  // corners in either order
  ASSERT_EQ(saved.width, 16);
  ASSERT_EQ(saved.height, 2);
  PutImage(p, 200, 300, saved);
  PutImage(p, 200, 310, saved, true);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(GetPixel(p, 200 + x, 300), x);
    EXPECT_EQ(GetPixel(p, 200 + x, 310), 15 - x);
  }
  EXPECT_EQ(GetPixel(p, 200, 301), 7);
  EXPECT_EQ(GetPixel(p, 200, 311), 8);
}

TEST_F(RasterTest, SavedRectangleOffTheScreenReadsZeroAndPutsClipped) {
  SetFillColor(p, 6);
  Bar(p, 0, 0, 639, 479);
  ScreenRect saved;
  GetImage(p, 630, 470, 649, 489, saved);
  ASSERT_EQ(saved.width * saved.height, 400);
  EXPECT_EQ(saved.pixels[0], 6);
  EXPECT_EQ(saved.pixels[19], 0);   // (649, 470) is off the screen
  EXPECT_EQ(saved.pixels[399], 0);
  SetDisplayMode(p, kGraphicsMode);
  PutImage(p, 635, 475, saved);  // only its top-left 5 x 5 lands on the screen
  EXPECT_EQ(Count(6), 25);
  PutImage(p, -10, -10, saved);  // only its blank lower right lands on the screen
  EXPECT_EQ(Count(6), 25);
  EXPECT_EQ(Count(0, 0, 0, 9, 9), 100);
}

TEST_F(RasterTest, PlaneBytesGoOnlyToTheSelectedPlanes) {
  SetFillColor(p, 0b1010);
  Bar(p, 0, 0, 15, 0);  // address 0 and 1 of every plane
  SelectWritePlanes(p, 0b0101);
  WritePlaneByte(p, 0, 0xF0);
  // Left four pixels gain planes 0 and 2, the right four lose them.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(p, x, 0), 0b1111);
  for (int x = 4; x < 8; ++x) EXPECT_EQ(GetPixel(p, x, 0), 0b1010);
  EXPECT_EQ(ReadPlaneByte(p, 0, 0), 0xF0);
  EXPECT_EQ(ReadPlaneByte(p, 1, 0), 0xFF);
  EXPECT_EQ(ReadPlaneByte(p, 2, 0), 0xF0);
  EXPECT_EQ(ReadPlaneByte(p, 3, 0), 0xFF);
  EXPECT_EQ(ReadPlaneByte(p, 1, 1), 0xFF);  // the next byte is untouched
  SelectWritePlanes(p, 0x0F);
  WritePlaneByte(p, 80, 0x81);  // second line, pixels 0 and 7
  EXPECT_EQ(GetPixel(p, 0, 1), 15);
  EXPECT_EQ(GetPixel(p, 1, 1), 0);
  EXPECT_EQ(GetPixel(p, 7, 1), 15);
}

TEST_F(RasterTest, PlaneAddressesWrapAndReachBeyondTheVisibleLines) {
  SelectWritePlanes(p, 0b0001);
  WritePlaneByte(p, kPlaneBytes + 3, 0xFF);  // wraps to address 3
  EXPECT_EQ(ReadPlaneByte(p, 0, 3), 0xFF);
  EXPECT_EQ(GetPixel(p, 24, 0), 1);
  WritePlaneByte(p, 480 * 80 + 5, 0xAA);  // below the last line: memory, not screen
  EXPECT_EQ(ReadPlaneByte(p, 0, 480 * 80 + 5), 0xAA);
  EXPECT_EQ(ReadPlaneByte(p, 0, kPlaneBytes - 1), 0);
  EXPECT_EQ(GetPixel(p, 40, 479), 0);
  EXPECT_EQ(GetPixel(p, 0, 480), 0);  // off the screen reads 0
}

}  // namespace
}  // namespace relivox
