// The sample pictures: a photograph becomes a 320 x 200 grey picture that the modeller's own
// PCX reader takes pixel for pixel, with index = brightness.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/pcx.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "support/test_support.h"

// The sample tool's conversion is compiled into this test.
#include "../../tools/samples/grey_picture.cpp"

namespace relivox {
namespace {

struct Decoded {
  bool error = true;
  PictureMemory picture{};
  PictureColours palette{};
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  d.error = DecodePcx(file, d.picture, d.palette);
  return d;
}

// Writes an indexed PNG whose pixel (x, y) has the colour colourAt(x, y) of the palette.
template <typename ColourAt>
std::string WritePhoto(const std::string& name, int w, int h,
                       std::initializer_list<std::array<uint8_t, 3>> palette, ColourAt colourAt) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  img.colours = static_cast<int>(palette.size());
  int i = 0;
  for (const auto& c : palette) img.palette[i++] = c;
  img.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.pixels[y * w + x] = static_cast<uint8_t>(colourAt(x, y));
  std::string path = test::MakeTempDir("samples") + "/" + name;
  EXPECT_TRUE(WritePng(path, img));
  return path;
}

// A wide photo loses equal strips at both sides; colours become their Rec. 601 luma.
TEST(SamplePicture, CropsTheMiddleAndKeepsLuma) {
  // 480 x 200: red strips of 80 at both ends, blue then green across the middle 320.
  std::string path = WritePhoto("wide.png", 480, 200, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}},
                                [](int x, int) { return x < 80 || x >= 400 ? 0 : x < 240 ? 1 : 2; });
  auto grey = ReadPngAsGrey(path);
  ASSERT_TRUE(grey);
  Decoded d = Decode(EncodeGreyPcx(FitToSample(*grey)));
  ASSERT_FALSE(d.error);
  for (int y : {0, 100, 199}) {
    EXPECT_EQ(d.picture[320 * y + 0], 29);     // blue
    EXPECT_EQ(d.picture[320 * y + 159], 29);
    EXPECT_EQ(d.picture[320 * y + 160], 150);  // green
    EXPECT_EQ(d.picture[320 * y + 319], 150);
  }
}

// A tall photo at twice the size: each picture pixel is the mean of the 2 x 2 it covers,
// and the top and bottom are cut evenly.
TEST(SamplePicture, ScalesDownByAreaMeans) {
  // 640 x 600: rows 0..99 and 500..599 are cut; in between, columns alternate black and white,
  // and the row band 300..301 is white.
  std::string path = WritePhoto("tall.png", 640, 600, {{0, 0, 0}, {255, 255, 255}},
                                [](int x, int y) {
                                  if (y < 100 || y >= 500) return 1;
                                  return (y == 300 || y == 301) ? 1 : x % 2;
                                });
  auto grey = ReadPngAsGrey(path);
  ASSERT_TRUE(grey);
  GreyImage fit = FitToSample(*grey);
  ASSERT_EQ(fit.width, 320);
  ASSERT_EQ(fit.height, 200);
  EXPECT_EQ(fit.pixels[0], 128);  // (0 + 255) / 2, rounded
  EXPECT_EQ(fit.pixels[320 * 199 + 319], 128);
  EXPECT_EQ(fit.pixels[320 * 100 + 7], 255);
  EXPECT_EQ(fit.pixels[320 * 99 + 7], 128);
}

// Runs are cut at 63 and at line ends, a lone byte of 192 or more gets a count, and the
// trailer carries the grey palette.
TEST(SamplePicture, EncodesRunsLiteralsAndTheGreyPalette) {
  GreyImage img{kSampleWidth, kSampleHeight, std::vector<uint8_t>(kSampleWidth * kSampleHeight)};
  for (size_t k = 0; k < img.pixels.size(); ++k)
    img.pixels[k] = static_cast<uint8_t>((k / 100) % 2 ? 200 + k % 3 : 255);
  std::vector<uint8_t> file = EncodeGreyPcx(img);
  ASSERT_GT(file.size(), kPcxMinimumBytes);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[3], 8);
  EXPECT_EQ(file[file.size() - kPcxTrailerBytes], 12);
  Decoded d = Decode(file);
  ASSERT_FALSE(d.error);
  EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), d.picture.begin()));
  EXPECT_TRUE(std::all_of(d.picture.begin() + 64000, d.picture.end(), [](uint8_t v) { return v == 0; }));
  for (int i : {0, 1, 128, 255})
    EXPECT_TRUE(d.palette[i].r == i / 4 && d.palette[i].g == i / 4 && d.palette[i].b == i / 4) << i;

  EXPECT_TRUE(EncodeGreyPcx(GreyImage{320, 200, {}}).empty());
  EXPECT_FALSE(ReadPngAsGrey(RELIVOX_SOURCE_DIR "/CMakeLists.txt"));
}

// The pictures the build made, when the package could be fetched.
TEST(SamplePicture, BuiltSamplesAreGreyPictures) {
  std::string dir = RELIVOX_SHARE_DIR "/pictures";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no sample pictures were built";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".pcx") continue;
    ++seen;
    std::string name = entry.path().filename().string();
    EXPECT_LE(name.size(), 12u) << name;  // 8.3 names
    auto bytes = ReadWholeFile(entry.path().string());
    ASSERT_TRUE(bytes) << name;
    Decoded d = Decode(*bytes);
    EXPECT_FALSE(d.error) << name;
    EXPECT_EQ((*bytes)[8] | (*bytes)[9] << 8, 319) << name;
    EXPECT_EQ((*bytes)[10] | (*bytes)[11] << 8, 199) << name;
    EXPECT_EQ(d.palette[200].r, 50) << name;
    // A photograph, not a flat field: a good spread of brightness.
    auto [lo, hi] = std::minmax_element(d.picture.begin(), d.picture.begin() + 64000);
    EXPECT_GT(*hi - *lo, 100) << name;
  }
  EXPECT_GE(seen, 5);
}

}  // namespace
}  // namespace relivox
