// Photographs as pictures: PNG and JPEG of other sizes, grey and colour, with and without
// alpha, become the 320 x 200 indices the test knows; damaged files are clear errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iomanip>

#include "import/photo.h"
#include "import/photo_fixture.h"
#include "import/picture_file.h"
#include "import/pcx_fixture.h"
#include "support/test_support.h"

namespace relivox {
namespace {

using test::MakeJpeg;
using test::MakePng;
using test::Rgba;

int At(const PictureMemory& p, int x, int y) { return p[static_cast<size_t>(y) * 320 + x]; }

// The left half one colour and the right half another, split at the image's middle column.
test::PixelAt Split(Rgba left, Rgba right, int w) {
  return [=](int x, int) { return x < w / 2 ? left : right; };
}

struct Case {
  const char* name;
  bool jpeg;
  int w, h, channels;
  Rgba left, right;
  int wantLeft, wantRight;  // the indices far from the split
  int depth = 8;
};

// Rec. 601: red gives 76, blue 29; transparent counts as white.
const Case kCases[] = {
    {"flat grey PNG, 640 x 400", false, 640, 400, 1, {128, 128, 128, 255}, {128, 128, 128, 255}, 128, 128},
    {"flat grey PNG, 7 x 5 (scaled up)", false, 7, 5, 1, {128, 128, 128, 255}, {128, 128, 128, 255}, 128, 128},
    {"split grey PNG, 200 x 200 (cropped top and bottom)", false, 200, 200, 1, {0, 0, 0, 255}, {255, 255, 255, 255}, 0, 255},
    {"split colour PNG, 960 x 300 (cropped at the sides)", false, 960, 300, 3, {255, 0, 0, 255}, {0, 0, 255, 255}, 76, 29},
    {"split RGBA PNG, opaque red and transparent", false, 320, 200, 4, {255, 0, 0, 255}, {0, 0, 0, 0}, 76, 255},
    {"grey + alpha PNG, transparent and opaque black", false, 64, 40, 2, {0, 0, 0, 0}, {0, 0, 0, 255}, 255, 0},
    {"split 16-bit colour PNG", false, 320, 200, 3, {255, 255, 255, 255}, {0, 0, 0, 255}, 255, 0, 16},
    {"flat grey JPEG, 640 x 400", true, 640, 400, 1, {128, 128, 128, 255}, {128, 128, 128, 255}, 128, 128},
    {"split grey JPEG, 333 x 500", true, 333, 500, 1, {0, 0, 0, 255}, {255, 255, 255, 255}, 0, 255},
    {"split colour JPEG, 480 x 200", true, 480, 200, 3, {255, 0, 0, 255}, {0, 0, 255, 255}, 76, 29},
};

TEST(Photo, KnownPicturesGiveTheirIndices) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto at = Split(c.left, c.right, c.w);
    std::vector<uint8_t> file = c.jpeg ? MakeJpeg(c.w, c.h, c.channels, at) : MakePng(c.w, c.h, c.channels, at, c.depth);
    PhotoResult r = c.jpeg ? DecodeJpeg(file) : DecodePng(file);
    ASSERT_TRUE(r.ok) << r.error;
    // JPEG is lossy: a step of one or two either way is its own.
    const int slack = c.jpeg ? 2 : 0;
    for (int y : {0, 99, 199}) {
      for (int x : {0, 100, 150}) EXPECT_NEAR(At(r.picture, x, y), c.wantLeft, slack) << x << "," << y;
      for (int x : {170, 220, 319}) EXPECT_NEAR(At(r.picture, x, y), c.wantRight, slack) << x << "," << y;
    }
    EXPECT_TRUE(std::all_of(r.picture.begin() + 64000, r.picture.end(), [](uint8_t v) { return v == 0; }));
  }
}

// Each picture pixel is the mean of the area it covers: a 640 x 400 image of alternating
// black and white columns gives mid-grey, a 2-pixel white band gives one white row.
TEST(Photo, AreaAveragesAndAProgressiveJpeg) {
  auto stripes = [](int x, int y) -> Rgba {
    uint8_t v = (y == 200 || y == 201) ? 255 : x % 2 ? 255 : 0;
    return {v, v, v, 255};
  };
  PhotoResult r = DecodePng(MakePng(640, 400, 1, stripes));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(At(r.picture, 5, 5), 128);
  EXPECT_EQ(At(r.picture, 5, 100), 255);
  EXPECT_EQ(At(r.picture, 5, 99), 128);

  auto flat = [](int, int) -> Rgba { return {90, 90, 90, 255}; };
  PhotoResult p = DecodeJpeg(MakeJpeg(400, 300, 1, flat, true));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_NEAR(At(p.picture, 160, 100), 90, 1);
}

// The library's rounding, clamped to a byte, that RoundToByte stands in for: at and beside
// every half, at the ends, beyond them, and on a fine sweep.
TEST(Photo, RoundToByteIsTheLibrarysRounding) {
  auto plain = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
  std::vector<double> values = {0.0, -0.0, -0.5, -0.49999999999999994, -1e9, 255.0, 255.49999999999997, 255.5,
                                300.0, 1e9, 4.9e-324};
  for (int k = 0; k <= 256; ++k)
    for (double v : {k - 0.5, static_cast<double>(k)})
      values.insert(values.end(), {v, std::nextafter(v, -1e9), std::nextafter(v, 1e9)});
  for (int k = 0; k <= 256 * 1024; ++k) values.push_back(k / 1024.0);
  for (double v : values) ASSERT_EQ(RoundToByte(v), plain(v)) << std::setprecision(17) << v;
  EXPECT_EQ(RoundToByte(std::nan("")), 0);
}

// The averager's filters, kept as one list of weights per column and fed doubles: the plain
// form of the flat filters and byte rows, which must give the same indices bit for bit.
PictureMemory PlainAreaAverage(const std::vector<uint8_t>& image, int width, int height) {
  const double step = std::min(static_cast<double>(width) / 320, static_cast<double>(height) / 200);
  const double x0 = (width - step * 320) / 2, y0 = (height - step * 200) / 2;
  std::vector<std::pair<int, std::vector<double>>> taps(320);
  for (int k = 0; k < 320; ++k) {
    const double lo = x0 + k * step, hi = lo + step;
    auto& [first, weights] = taps[k];
    first = std::clamp(static_cast<int>(std::floor(lo)), 0, width - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(hi)) - 1, first, width - 1);
    double total = 0;
    for (int i = first; i <= last; ++i) {
      weights.push_back(std::max(0.0, std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i))));
      total += weights.back();
    }
    for (double& w : weights) w = total > 0 ? w / total : 1.0 / weights.size();
  }
  std::vector<double> sums(320 * 200, 0.0), rowWeights(200, 0.0), row(width), across(320);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width; ++i) row[i] = image[static_cast<size_t>(y) * width + i];
    for (int k = 0; k < 320; ++k) {
      double v = 0;
      for (size_t n = 0; n < taps[k].second.size(); ++n) v += taps[k].second[n] * row[taps[k].first + n];
      across[k] = v;
    }
    const double top = (y - y0) / step, bottom = (y + 1 - y0) / step;
    for (int r = std::max(0, static_cast<int>(std::floor(top)));
         r <= std::min(199, static_cast<int>(std::ceil(bottom)) - 1); ++r) {
      const double w = std::min(y0 + r * step + step, y + 1.0) - std::max(y0 + r * step, static_cast<double>(y));
      if (w <= 0) continue;
      rowWeights[r] += w;
      for (int k = 0; k < 320; ++k) sums[r * 320 + k] += w * across[k];
    }
  }
  PictureMemory out{};
  for (int r = 0; r < 200; ++r)
    for (int k = 0; rowWeights[r] > 0 && k < 320; ++k)
      out[r * 320 + k] = static_cast<uint8_t>(std::clamp(std::lround(sums[r * 320 + k] / rowWeights[r]), 0L, 255L));
  return out;
}

TEST(Photo, AreaAveragesAreThoseOfThePlainFilters) {
  uint32_t seed = 99;
  for (auto [w, h] : {std::pair{600, 400}, {321, 201}, {7, 5}, {1000, 50}, {50, 1000}, {320, 200}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::vector<uint8_t> image(static_cast<size_t>(w) * h);
    for (uint8_t& v : image) v = static_cast<uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
    AreaAverager averager(w, h);
    for (int y = 0; y < h; ++y) averager.AddRow(image.data() + static_cast<size_t>(y) * w);
    EXPECT_TRUE(averager.Result() == PlainAreaAverage(image, w, h));
  }
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t keep) {
  bytes.resize(std::min(keep, bytes.size()));
  return bytes;
}

// A 400 x 300 photograph with its top-left quadrant white, stored as a camera does and
// tagged with each EXIF orientation: upright, the white quadrant is where the tag puts it.
TEST(Photo, JpegIsTurnedUprightAsItsExifOrientationSays) {
  auto quadrant = [](int x, int y) -> Rgba {
    uint8_t v = x < 200 && y < 150 ? 255 : 0;
    return {v, v, v, 255};
  };
  struct Turn {
    int orientation;
    bool littleEndian;
    int whiteX, whiteY;  // the picture quadrant that shows white (0 left/top, 1 right/bottom)
  };
  const Turn kTurns[] = {
      {1, true, 0, 0}, {2, false, 1, 0}, {3, true, 1, 1}, {4, false, 0, 1},
      {5, true, 0, 0}, {6, false, 1, 0}, {7, true, 1, 1}, {8, false, 0, 1},
  };
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.orientation);
    PhotoResult r = DecodeJpeg(MakeJpeg(400, 300, 1, quadrant, false, test::ExifBlock(t.orientation, t.littleEndian)));
    ASSERT_TRUE(r.ok) << r.error;
    for (int qy = 0; qy < 2; ++qy)
      for (int qx = 0; qx < 2; ++qx)
        EXPECT_NEAR(At(r.picture, 80 + 160 * qx, 50 + 100 * qy), qx == t.whiteX && qy == t.whiteY ? 255 : 0, 2)
            << qx << "," << qy;
  }
  // A quarter turn swaps the sides: the 300 x 400 upright image is cropped top and bottom,
  // so its white quadrant ends at picture row 100 and column 160.
  PhotoResult six = DecodeJpeg(MakeJpeg(400, 300, 1, quadrant, false, test::ExifBlock(6)));
  ASSERT_TRUE(six.ok);
  EXPECT_NEAR(At(six.picture, 165, 95), 255, 2);
  EXPECT_NEAR(At(six.picture, 155, 95), 0, 2);
  EXPECT_NEAR(At(six.picture, 165, 105), 0, 2);
}

// Blocks that are no orientation leave the photograph as stored.
TEST(Photo, ExifBlocksThatSayNothingKeepThePhotographAsStored) {
  std::vector<uint8_t> good = test::ExifBlock(6);
  EXPECT_EQ(ExifOrientation(good), 6);
  EXPECT_EQ(ExifOrientation(test::ExifBlock(8, false)), 8);
  std::vector<uint8_t> notExif = good;
  notExif[0] = 'e';
  std::vector<uint8_t> badOrder = good;
  badOrder[6] = 'X';
  std::vector<uint8_t> farDirectory = good;
  farDirectory[10] = 0xF0;  // the directory offset points past the block
  const std::pair<const char*, std::vector<uint8_t>> kCases[] = {
      {"empty", {}},
      {"not an EXIF block", notExif},
      {"unknown byte order", badOrder},
      {"directory past the end", farDirectory},
      {"cut inside the directory", Cut(good, 24)},
      {"cut right after the count of entries", Cut(good, 16)},
      {"orientation 0", test::ExifBlock(0)},
      {"orientation 9", test::ExifBlock(9)},
      {"a LONG instead of a SHORT", test::ExifBlock(6, true, 4)},
      {"two values", test::ExifBlock(6, true, 3, 2)},
  };
  for (const auto& [name, block] : kCases) EXPECT_EQ(ExifOrientation(block), 1) << name;
}

// A PNG chunk of the given type and data, with its checksum, put right after the header.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, const char* type, const std::vector<uint8_t>& data,
                               uint32_t declaredLength) {
  std::vector<uint8_t> chunk;
  for (int k = 24; k >= 0; k -= 8) chunk.push_back(static_cast<uint8_t>(declaredLength >> k));
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 4; i < chunk.size(); ++i) {
    crc ^= chunk[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFF;
  for (int k = 24; k >= 0; k -= 8) chunk.push_back(static_cast<uint8_t>(crc >> k));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // signature 8 + header chunk 25
  return png;
}

// Text and other chunks without pixels are read through and dropped: a file with them gives
// the same picture, and one that declares a text of 1.9 GB is an error without taking it.
TEST(Photo, PngChunksWithoutPixelsAreReadThrough) {
  auto split = Split({0, 0, 0, 255}, {255, 255, 255, 255}, 64);
  const std::vector<uint8_t> plain = MakePng(64, 40, 3, split);
  const std::vector<uint8_t> comment = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  PhotoResult a = DecodePng(plain);
  PhotoResult b = DecodePng(WithChunk(WithChunk(plain, "tEXt", comment, 10), "vpAg", {1, 2, 3}, 3));
  ASSERT_TRUE(a.ok && b.ok) << b.error;
  EXPECT_EQ(a.picture, b.picture);
  PhotoResult huge = DecodePng(WithChunk(plain, "tEXt", comment, 0x74747474));
  EXPECT_FALSE(huge.ok);
  EXPECT_NE(huge.error.find("bad PNG"), std::string::npos) << huge.error;
}

// Damaged files are errors with a reason, never a crash or a half picture.
TEST(Photo, DamagedFilesAreErrors) {
  auto noise = [](int x, int y) -> Rgba {
    uint8_t v = static_cast<uint8_t>((x * 7919 + y * 104729) >> 3);
    return {v, static_cast<uint8_t>(v * 3), static_cast<uint8_t>(v * 5), 255};
  };
  const std::vector<uint8_t> png = MakePng(300, 200, 3, noise);
  const std::vector<uint8_t> jpeg = MakeJpeg(300, 200, 3, noise);
  std::vector<uint8_t> badCrc = png;
  badCrc[30] ^= 0x55;  // inside the header chunk
  std::vector<uint8_t> huge = png;
  huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;  // width 65536
  huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x00, huge[23] = 0x00;  // height 65536
  std::vector<uint8_t> scrambled = jpeg;
  for (size_t k = jpeg.size() / 2; k < jpeg.size() / 2 + 64; ++k) scrambled[k] = 0xFF;
  struct Bad {
    const char* name;
    bool jpeg;
    std::vector<uint8_t> bytes;
  };
  const Bad kBad[] = {
      {"PNG signature only", false, Cut(png, 8)},
      {"PNG cut in the header", false, Cut(png, 20)},
      {"PNG cut in the pixel data", false, Cut(png, png.size() / 2)},
      {"PNG without its end", false, Cut(png, png.size() - 12)},
      {"PNG with a bad header checksum", false, badCrc},
      {"PNG claiming 65536 x 65536", false, huge},
      {"JPEG start marker only", true, Cut(jpeg, 3)},
      {"JPEG cut in the tables", true, Cut(jpeg, 200)},
      {"JPEG cut in the scan", true, Cut(jpeg, jpeg.size() / 2)},
      {"JPEG with a scrambled scan", true, scrambled},
  };
  for (const Bad& b : kBad) {
    PhotoResult r = b.jpeg ? DecodeJpeg(b.bytes) : DecodePng(b.bytes);
    EXPECT_FALSE(r.ok) << b.name;
    EXPECT_FALSE(r.error.empty()) << b.name;
  }
}

// Files are told apart by their contents; the PCX reader's own complaints become errors.
TEST(Photo, PictureFilesOfEveryKind) {
  std::string dir = test::MakeTempDir("picture-files");
  auto grey = [](int, int) -> Rgba { return {128, 128, 128, 255}; };
  struct File {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;  // the start of the reason, or "" when it reads
  };
  const File kFiles[] = {
      {"photo.pcx", MakePng(50, 50, 1, grey), ""},  // a PNG whatever its name
      {"photo.jpg", MakeJpeg(50, 50, 1, grey), ""},
      {"flat.pcx", test::EncodePcx(test::FlatPicture(128)), ""},
      {"old.pcx", test::PcxFile(test::RunLengthEncode(test::FlatPicture(1)), 3), "PCX version 3"},
      {"nomarker.pcx", test::PcxFile(test::RunLengthEncode(test::FlatPicture(1)), 5, 0), "damaged PCX"},
      {"short.pcx", std::vector<uint8_t>(300, 10), "damaged PCX: too short"},
      {"text.txt", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "not a PCX, PNG, JPEG, TIFF, WebP or HEIF"},
  };
  for (const File& f : kFiles) {
    test::WriteBytes(dir + "/" + f.name, f.bytes);
    PhotoResult r = LoadPictureFile(dir + "/" + f.name);
    EXPECT_EQ(r.ok, std::string(f.error).empty()) << f.name << ": " << r.error;
    EXPECT_EQ(r.error.rfind(f.error, 0), 0u) << f.name << ": " << r.error;
    if (r.ok) {
      EXPECT_NEAR(At(r.picture, 160, 100), 128, 1) << f.name;
    }
  }
  EXPECT_EQ(LoadPictureFile(dir + "/missing.png").error, "no such file");
  EXPECT_EQ(LoadPictureFile(dir).error, "is a folder, not a picture");
}

// The PCX for the browser holds the picture exactly, with index = brightness.
TEST(Photo, GreyPcxRoundTrip) {
  PictureMemory picture{};
  for (size_t k = 0; k < 64000; ++k) picture[k] = static_cast<uint8_t>((k / 7) % 256);
  std::vector<uint8_t> pcx = EncodeGreyPcx(picture);
  PictureMemory back{};
  PictureColours palette{};
  ASSERT_FALSE(DecodePcx(pcx, back, palette));
  EXPECT_EQ(back, picture);
  EXPECT_EQ(palette[200].r, 50);
  EXPECT_EQ(palette[200].b, 50);
}

}  // namespace
}  // namespace relivox
