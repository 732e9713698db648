// Reference pictures for the raster tests of the view.
#include "view_fixture.h"

#include <array>

namespace relivox::test {

namespace {

// The position in the table is the pixel value, so the order must not change. Entry 6 is brown,
// with its green at 85 rather than 170.
constexpr std::array<std::array<uint8_t, 3>, 16> kStandardColours = {{
    {0, 0, 0}, {0, 0, 170}, {0, 170, 0}, {0, 170, 170}, {170, 0, 0}, {170, 0, 170}, {170, 85, 0}, {170, 170, 170},
    {85, 85, 85}, {85, 85, 255}, {85, 255, 85}, {85, 255, 255}, {255, 85, 85}, {255, 85, 255}, {255, 255, 85},
    {255, 255, 255},
}};

}  // namespace

IndexedImage ModelAreaPicture(const Platform& p) {
  IndexedImage img;
  // Both borders belong to the area, hence the + 1: columns 104 to 530 give a width of 427.
  img.width = kModelAreaRight - kModelAreaLeft + 1;
  img.height = kModelAreaBottom - kModelAreaTop + 1;
  img.colours = 16;
  for (int i = 0; i < 16; ++i) img.palette[i] = kStandardColours[i];
  // Rows form the outer loop because the pixels are stored row by row.
  for (int y = kModelAreaTop; y <= kModelAreaBottom; ++y)
    for (int x = kModelAreaLeft; x <= kModelAreaRight; ++x)
      img.pixels.push_back(static_cast<uint8_t>(GetPixel(p, x, y)));
  return img;
}

::testing::AssertionResult MatchesReference(const Platform& p, const std::string& name) {
  const IndexedImage actual = ModelAreaPicture(p);
  IndexedImage expected;
  const std::string path = std::string(RELIVOX_TEST_DATA) + "/view/" + name + ".png";
  // A failed read does not return at once, so the actual picture is still written below and can be
  // looked at.
  const bool read = ReadPng(path, expected);
  int differing = 0;
  // Pixels are compared by index only when the sizes agree, which keeps k within both pictures. A
  // reference of another size goes on to the failure below. Only colour numbers count here, not
  // the palettes.
  if (read && expected.width == actual.width && expected.height == actual.height) {
    for (size_t k = 0; k < actual.pixels.size(); ++k) differing += actual.pixels[k] != expected.pixels[k];
    if (differing == 0) return ::testing::AssertionSuccess();
  }
  WritePng(name + ".actual.png", actual);
  if (!read) return ::testing::AssertionFailure() << "no reference picture " << path;
  return ::testing::AssertionFailure() << differing << " pixels differ from " << path << " (see " << name
                                       << ".actual.png)";
}

}  // namespace relivox::test
