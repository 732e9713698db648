// The photograph's colour on the grid: averaged in linear light with the same bins as the
// brightness, transparent parts white, turned upright with it, and grey for a source without
// colour; the brightness itself stays what it is without the colour.
#include <gtest/gtest.h>

#include <cmath>

#include "import/pcx_fixture.h"
#include "import/photo.h"
#include "import/photo_fixture.h"
#include "relief/picture.h"

namespace relivox {
namespace {

BrightnessGrid Read(const std::vector<uint8_t>& file, bool colour, double pitch = 0) {
  GridRequest request;
  request.width = 100;
  request.pitch = pitch;
  request.colour = colour;
  BrightnessResult r = DecodeReliefSource(file, request, false);
  EXPECT_EQ(r.error, "");
  return r.grid;
}

TEST(ColourGrid, PixelsAreAveragedInLinearLight) {
  // Columns red, black, blue, white; the second row transparent. Two by two vertices, each
  // the mean of two columns of one row.
  const test::Rgba kColumns[] = {{255, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (const int depth : {8, 16}) {
    const std::vector<uint8_t> png = test::MakePng(4, 2, 4, [&](int x, int y) {
      return y == 0 ? kColumns[x] : test::Rgba{10, 20, 30, 0};
    }, depth);
    const BrightnessGrid grid = Read(png, true, 100);
    ASSERT_EQ(grid.columns, 2);
    ASSERT_EQ(grid.rows, 2);
    const std::vector<float> expected = {0.5f, 0, 0, 0.5f, 0.5f, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(grid.linearRgb.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(grid.linearRgb[i], expected[i], 1e-6) << depth << " " << i;
    EXPECT_EQ(grid.values, Read(png, false, 100).values) << depth;  // the brightness as without colour
    EXPECT_TRUE(Read(png, false, 100).linearRgb.empty());
  }
}

TEST(ColourGrid, AnUprightJpegKeepsItsColourWithItsBrightness) {
  // Stored on its side (EXIF 6): red at the left, blue at the right, a grey ramp down.
  const test::PixelAt at = [](int x, int y) {
    return x < 16 ? test::Rgba{220, 40, uint8_t(8 * y), 255} : test::Rgba{30, 60, uint8_t(200 + 6 * y), 255};
  };
  for (const int orientation : {1, 6, 3}) {
    const std::vector<uint8_t> jpeg = test::MakeJpeg(32, 8, 3, at, false, test::ExifBlock(orientation));
    const BrightnessGrid colour = Read(jpeg, true), grey = Read(jpeg, false);
    ASSERT_EQ(colour.columns, grey.columns);
    ASSERT_EQ(colour.rows, grey.rows);
    ASSERT_EQ(colour.linearRgb.size(), 3 * grey.values.size());
    for (size_t v = 0; v < grey.values.size(); ++v) {
      auto encoded = [&](int k) { return 255 * std::pow(double(colour.linearRgb[3 * v + k]), 1 / 2.2); };
      // The luma of the colour is the brightness of the grey path (within the JPEG's own rounding).
      EXPECT_NEAR(Luma601(encoded(0), encoded(1), encoded(2)), 255 * grey.values[v], 6) << orientation << " " << v;
      EXPECT_NEAR(colour.values[v], grey.values[v], 2 / 255.0) << orientation << " " << v;
    }
  }
}

TEST(ColourGrid, APcxIsGrey) {
  std::vector<uint8_t> pixels(320 * 200);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 320 * 255 / 319);
  const BrightnessGrid grid = Read(test::EncodePcx(pixels), true, 1);
  ASSERT_EQ(grid.linearRgb.size(), 3 * grid.values.size());
  for (size_t v = 0; v < grid.values.size(); ++v) {
    EXPECT_FLOAT_EQ(grid.linearRgb[3 * v], float(LinearFromSrgb(grid.values[v])));
    EXPECT_EQ(grid.linearRgb[3 * v], grid.linearRgb[3 * v + 2]);
  }
}

}  // namespace
}  // namespace relivox
