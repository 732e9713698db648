// The look model and the colour difference: slabs of known thickness, and CIEDE2000 on
// published pairs, among them those across the hue's wrap and with a grey.
#include <gtest/gtest.h>

#include "colour/look.h"

namespace relivox {
namespace {

TEST(Look, ASlabPassesTheShareItsTransmissionDistanceSays) {
  const Filament red{"red", {255, 0, 0}, 2.0};  // linear red 1
  struct Case {
    LinearRgb below;
    double mm;
    double red, green;  // what shows
  };
  const Case kCases[] = {
      {{0, 0, 0}, 2.0, 0.9, 0},       // one TD over black: 90 % of its colour
      {{0, 0, 0}, 4.0, 0.99, 0},      // two: 99 %
      {{0, 1, 0}, 2.0, 0.9, 0.1},     // over green, a tenth of the green still shows
      {{0, 1, 0}, 0.0, 0, 1},         // no slab, only what lies below
      {{0.5, 0.5, 0}, -1, 0.5, 0.5},  // a negative thickness is none
  };
  for (const Case& c : kCases) {
    const LinearRgb seen = OverSlab(c.below, red, c.mm);
    EXPECT_NEAR(seen[0], c.red, 1e-12) << c.mm;
    EXPECT_NEAR(seen[1], c.green, 1e-12) << c.mm;
    EXPECT_NEAR(seen[2], 0, 1e-12) << c.mm;
  }
}

TEST(Look, CielabOfWhiteBlackAndAPrimary) {
  const Lab white = LabOf({1, 1, 1}), black = LabOf({0, 0, 0}), red = LabOf({1, 0, 0});
  EXPECT_NEAR(white[0], 100, 1e-3);
  EXPECT_NEAR(white[1], 0, 1e-3);
  EXPECT_NEAR(white[2], 0, 1e-3);
  EXPECT_NEAR(black[0], 0, 1e-9);
  EXPECT_NEAR(red[0], 53.24, 0.01);
  EXPECT_NEAR(red[1], 80.09, 0.01);
  EXPECT_NEAR(red[2], 67.20, 0.01);
  EXPECT_EQ(SrgbBytesOf({1, 0, 0.2159}), (std::array<int, 3>{255, 0, 128}));
}

TEST(Look, Ciede2000OfPublishedPairs) {
  struct Case {
    Lab a, b;
    double difference;
  };
  const Case kCases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},        // one of them grey
      {{50, -1, 2}, {50, 0, 0}, 2.3669},        // and the other way round
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},  // hues on either side of the wrap
      {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0000},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
  };
  for (const Case& c : kCases) EXPECT_NEAR(Ciede2000(c.a, c.b), c.difference, 5e-5) << c.a[0] << " " << c.a[1];
  EXPECT_EQ(Ciede2000({40, 10, -20}, {40, 10, -20}), 0);
}

}  // namespace
}  // namespace relivox
