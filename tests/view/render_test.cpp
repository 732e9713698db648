// The rendered picture: lit from the ASC scene's light, which lies towards +X and +Y of that
// scene (rows rising, columns falling), high above.
#include <gtest/gtest.h>

#include "view/render.h"

namespace relivox {
namespace {

// A plane sloping by `di` per row and `dj` per column, seen from above; the brightness in the
// middle of the picture.
int MiddleBrightness(int di, int dj, bool heightColours = false) {
  Store s = MakeStore();
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) At(s.BaseGrid, i, j) = static_cast<int8_t>((i - 50) * di / 2 + (j - 50) * dj / 2);
  RenderOptions o;
  o.view = RenderView::Top;
  o.width = 60;
  o.height = 40;
  o.heightColours = heightColours;
  RgbImage img = RenderRelief(s, o);
  const size_t at = 3 * (20 * 60 + 30);
  return img.pixels[at] + img.pixels[at + 1] + img.pixels[at + 2];
}

TEST(Render, SlopesFacingTheLightAreBrighter) {
  // Falling towards +row faces the light's side; so does rising with the column (the scene's
  // Y runs against the columns).
  EXPECT_GT(MiddleBrightness(-2, 0), MiddleBrightness(2, 0));
  EXPECT_GT(MiddleBrightness(0, 2), MiddleBrightness(0, -2));
  EXPECT_GT(MiddleBrightness(-2, 2), MiddleBrightness(-2, 0));
  // A flat relief is lit almost fully; height colours of height 0 are black.
  EXPECT_GT(MiddleBrightness(0, 0), 3 * 200);
  EXPECT_EQ(MiddleBrightness(0, 0, true), 0);
}

TEST(Render, SizeAndPng) {
  RenderOptions o;
  o.width = 7;
  o.height = 3;
  RgbImage img = RenderRelief(MakeStore(), o);
  EXPECT_EQ(img.pixels.size(), 7u * 3 * 3);
  std::string png = EncodeRgbPng(img);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(EncodeRgbPng(RgbImage{}), "");
}

}  // namespace
}  // namespace relivox
