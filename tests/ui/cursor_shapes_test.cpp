// The pointer shapes as the driver draws them: hot spots, what lies under each hot spot, and
// the black outline that keeps every white pixel off the screen behind.
#include <gtest/gtest.h>

#include <string>

#include "ui/mouse.h"

namespace relivox {
namespace {

enum class Under { Picture, Transparent, Inverted };

struct ShapeCase {
  const char* name;  // "" for the start shape
  int hotX, hotY;
  Under atHotSpot;
};

constexpr ShapeCase kCases[] = {
    {"", 1, 1, Under::Picture},  // the arrow's tip
    {"mano", 5, 5, Under::Picture},
    {"indice", 5, 5, Under::Picture},  // on the finger
    {"punta", 5, 5, Under::Picture},
    {"tocca", 10, 14, Under::Transparent},  // just below the fingertip
    {"aperta", 5, 5, Under::Picture},
    {"chiusa", 5, 5, Under::Picture},
    {"croce", 7, 4, Under::Transparent},  // the hollow centre
    {"lente", 5, 5, Under::Picture},      // in the lens
    {"forbici", 15, 8, Under::Picture},   // the blades' point
    {"paste", 15, 15, Under::Picture},    // the front sheet's corner
    {"paint", 15, 8, Under::Transparent},
    {"distort", 15, 8, Under::Transparent},
    {"wand", 1, 14, Under::Inverted},  // the tip
    {"eye", 15, 13, Under::Picture},   // the ring's right edge
};

const PointerShape& ShapeOf(const ShapeCase& c) {
  return *c.name ? *FindCursorShape(c.name) : StartShape();
}

// Screen colour 9 under the pointer: black stays 0, white 15, transparent 9, inverted 6.
IndexedImage RenderPointer(const PointerShape& shape, int x, int y) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetFillColor(p, 9);
  Bar(p, 0, 0, 639, 479);
  ResetMouseDriver(p);
  SetMouseDriverShape(p, shape);
  SetMouseDriverPosition(p, x, y);
  ShowMouseCursor(p);
  return CaptureDisplay(p, true);
}

TEST(CursorShapes, HotSpotsAndWhatTheyPointAt) {
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(*c.name ? c.name : "start shape");
    ASSERT_TRUE(*c.name == '\0' || FindCursorShape(c.name) != nullptr);
    const PointerShape& shape = ShapeOf(c);
    EXPECT_EQ(shape.hotX, c.hotX);
    EXPECT_EQ(shape.hotY, c.hotY);
    IndexedImage img = RenderPointer(shape, 320, 240);
    int under = img.pixels[640 * 240 + 320];
    switch (c.atHotSpot) {
      case Under::Picture: EXPECT_TRUE(under == 0 || under == 15) << under; break;
      case Under::Transparent: EXPECT_EQ(under, 9); break;
      case Under::Inverted: EXPECT_EQ(under, 6); break;
    }
  }
  // The tip of the pointing-down finger sits right above its hot spot.
  EXPECT_NE(RenderPointer(*FindCursorShape("tocca"), 320, 240).pixels[640 * 239 + 320], 9);
}

TEST(CursorShapes, WhiteInsidesAreOutlinedAndTheShapesDiffer) {
  for (const ShapeCase& c : kCases) {
    SCOPED_TRACE(*c.name ? c.name : "start shape");
    IndexedImage img = RenderPointer(ShapeOf(c), 100 + c.hotX, 100 + c.hotY);
    auto at = [&](int col, int row) {
      if (col < 0 || row < 0 || col > 15 || row > 15) return 9;
      return static_cast<int>(img.pixels[640 * (100 + row) + 100 + col]);
    };
    int black = 0, white = 0;
    for (int row = 0; row < 16; ++row)
      for (int col = 0; col < 16; ++col) {
        black += at(col, row) == 0;
        if (at(col, row) != 15) continue;
        ++white;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
          EXPECT_NE(at(col + dx, row + dy), 9) << "white pixel (" << col << ", " << row << ") touches the screen";
      }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);
    for (const ShapeCase& other : kCases)
      if (&other != &c) {
        EXPECT_FALSE(ShapeOf(other) == ShapeOf(c)) << other.name;
      }
  }
}

}  // namespace
}  // namespace relivox
