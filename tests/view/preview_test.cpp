// The one-pixel-per-cell previews and the stretched top preview.
#include "view/preview.h"

#include <gtest/gtest.h>

#include "view_fixture.h"

namespace relivox::test {
namespace {

TEST(Preview, CellColours) {
  struct Case {
    const char* kind;
    int8_t value;
    int color;
  };
  const Case cases[] = {
      {"bitmap", 90, 10}, {"bitmap", -40, 0}, {"bitmap", 0, 0},  {"bitmap", 127, 8},  // past the sine's peak
      {"cutted", 90, 10}, {"cutted", -40, 0}, {"mask", 1, 15},   {"mask", 0, 0},
      {"mask", 2, 0},     {"mask", -1, 0},  // only 1 is a selected cell
  };
  for (const Case& c : cases) {
    ViewFixture f;
    const std::string kind = c.kind;
    HeightGrid& layer = kind == "bitmap" ? f.s.ModelGrid : kind == "cutted" ? f.s.BufferGrid : f.s.MaskGrid;
    const int x0 = kind == "bitmap" ? kBitmapPreviewX : kMaskPreviewX;
    const int y0 = kind == "bitmap" ? kBitmapPreviewY : kind == "cutted" ? kBufferPreviewY : kMaskPreviewY;
    layer.fill(0);
    At(layer, 3, 4) = c.value;
    SetFillColor(f.p, 7);
    Bar(f.p, 0, 0, 639, 479);
    DrawPreview(f.p, f.s, x0, y0, kind);
    // Rows run to the right, columns downwards.
    EXPECT_EQ(f.Pixel(x0 + 3, y0 + 4), c.color) << kind << " " << int(c.value);
    EXPECT_EQ(f.Pixel(x0 + 4, y0 + 3), 0);
    EXPECT_EQ(f.Count(0, 0, 639, 479, 7), 640 * 480 - 101 * 101);
  }
  ViewFixture f;
  DrawPreview(f.p, f.s, kMaskPreviewX, kMaskPreviewY, "Mask");
  EXPECT_EQ(f.Count(0, 0, 639, 479), 0);
}

TEST(Preview, LowerResolutionDrawsOnlyTheAreaInUse) {
  ViewFixture f;
  f.s.ModelGrid.fill(90);
  f.s.ResolutionX = f.s.ResolutionY = 50;
  SetFillColor(f.p, 0);
  Bar(f.p, 536, 66, 636, 166);
  DrawPreview(f.p, f.s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  EXPECT_EQ(f.Count(536, 66, 586, 116, 10), 51 * 51);
  EXPECT_EQ(f.Count(0, 0, 639, 479), 51 * 51);
}

TEST(TopPreview, StretchesTheAreaInUse) {
  // One marked row (then column) at a time, counting the pixel columns (rows) that show it.
  // At 100 each row shows at most once, the last one included; at 7 every row shows.
  const int ox = 150, oy = 120;
  for (int resolution : {100, 7}) {
    for (bool rows : {true, false}) {
      int shown = 0;
      for (int k = 0; k <= resolution; ++k) {
        ViewFixture f;
        f.s.ResolutionX = f.s.ResolutionY = static_cast<uint8_t>(resolution);
        f.s.BaseGrid.fill(0);
        for (int n = 0; n <= 100; ++n) At(f.s.BaseGrid, rows ? k : n, rows ? n : k) = 90;
        DrawTopPreview(f.p, f.s, ox, oy);
        int lines = 0;
        if (rows) {
          for (int x = 0; x < 70; ++x) lines += f.Count(ox + 211 + x, oy + 9, ox + 211 + x, oy + 85, 10) == 77;
        } else {
          for (int y = 0; y < 77; ++y) lines += f.Count(ox + 211, oy + 9 + y, ox + 280, oy + 9 + y, 10) == 70;
        }
        EXPECT_EQ(f.Count(0, 0, 639, 479), lines * (rows ? 77 : 70));
        if (resolution == 100) {
          EXPECT_LE(lines, 1) << k;
        } else {
          EXPECT_GE(lines, 1) << k;
        }
        if (resolution == 100 && k == resolution) {
          EXPECT_EQ(lines, 1) << "last " << (rows ? "row" : "column");
        }
        shown += lines;
      }
      EXPECT_EQ(shown, rows ? 70 : 77) << resolution;
    }
  }
}

}  // namespace
}  // namespace relivox::test
