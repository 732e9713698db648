// TIFF, WebP and HEIC photographs as the readers take them: a 16-bit TIFF keeps its 16 bits,
// a float TIFF its heights, the file's orientation turns it upright, a WebP and a HEIC made
// from a PNG give the PNG's picture within one grey level, and the header tells the size and
// memory before any decode.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>

#include "import/decode_cost.h"
#include "import/photo_fixture.h"
#include "import/photo_formats.h"
#include "import/picture_file.h"
#include "support/test_support.h"

namespace relivox {
namespace {

// Every row a decoder hands on, as it was given.
struct Recorded : BrightnessRows {
  int width = 0, height = 0;
  std::vector<double> values;
  std::string Start(int w, int h) override {
    width = w, height = h;
    return "";
  }
  void AddRow(const double* row) override { values.insert(values.end(), row, row + width); }
};

// A TIFF file of `samples` values a pixel, written by libtiff: 8 or 16 bits unsigned, or 32
// float; stored rows of `w` pixels, `rowsPerStrip` to a strip, with an orientation tag.
template <class T>
std::vector<uint8_t> MakeTiff(int w, int h, int samples, const std::vector<T>& values, int orientation = 1,
                              int rowsPerStrip = 2, bool tiled = false) {
  const std::string path = test::MakeTempDir("tiff-fixture") + "/f.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, int(8 * sizeof(T)));
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, std::is_floating_point_v<T> ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    std::vector<T> tile(16 * 16 * samples);
    for (int ty = 0; ty < h; ty += 16)
      for (int tx = 0; tx < w; tx += 16) {
        std::fill(tile.begin(), tile.end(), T{});
        for (int y = ty; y < std::min(h, ty + 16); ++y)
          for (int x = tx; x < std::min(w, tx + 16); ++x)
            for (int k = 0; k < samples; ++k)
              tile[((y - ty) * 16 + (x - tx)) * samples + k] = values[(size_t(y) * w + x) * samples + k];
        TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
      }
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    for (int y = 0; y < h; ++y)
      TIFFWriteScanline(t, const_cast<T*>(values.data() + size_t(y) * w * samples), y, 0);
  }
  TIFFClose(t);
  const std::string bytes = test::ReadText(path);
  return {bytes.begin(), bytes.end()};
}

HeaderRead ReadOf(const std::vector<uint8_t>& file) {
  return [&file](uint64_t offset, std::span<uint8_t> out) {
    if (offset > file.size() || out.size() > file.size() - offset) return false;
    std::copy_n(file.begin() + ptrdiff_t(offset), out.size(), out.begin());
    return true;
  };
}

TEST(PhotoFormats, TiffKeepsSixteenBitsAndFloatHeightsAndTurnsUpright) {
  // Values that no 8-bit picture has (none a multiple of 257).
  std::vector<uint16_t> grey16;
  for (int i = 0; i < 5 * 3; ++i) grey16.push_back(uint16_t(1000 + 4099 * i));
  std::vector<float> heights = {-5.5f, 0.0f, 20.25f, 7.375f, NAN, 1.0f};
  std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 200, 200, 200, 0, 0, 0};
  auto luma = [&](int i) { return 257.0 * Luma601(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]); };
  auto share = [](double v) { return std::round((v + 5.5) / 25.75 * 65535.0); };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int width, height;            // upright
    std::vector<double> expected;  // upright rows on 0..65535
    double tolerance;
  };
  std::vector<double> straight16(grey16.begin(), grey16.end());
  const Case cases[] = {
      {"16-bit grey", MakeTiff<uint16_t>(5, 3, 1, grey16), 5, 3, straight16, 0},
      {"16-bit grey, tiled", MakeTiff<uint16_t>(5, 3, 1, grey16, 1, 2, true), 5, 3, straight16, 0},
      {"float heights", MakeTiff<float>(3, 2, 1, heights), 3, 2,
       {0, share(0), 65535, share(7.375), 0, share(1)}, 0.5},
      {"float heights, tiled", MakeTiff<float>(3, 2, 1, heights, 1, 2, true), 3, 2,
       {0, share(0), 65535, share(7.375), 0, share(1)}, 0.5},
      // Stored 3 x 2, seen turned a quarter (orientation 6): the first upright row is the first
      // stored column read upwards.
      {"8-bit RGB, orientation 6", MakeTiff<uint8_t>(3, 2, 3, rgb, 6), 2, 3,
       {luma(3), luma(0), luma(4), luma(1), luma(5), luma(2)}, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(IsTiffFile(c.file));
    Recorded rows;
    ASSERT_EQ(DecodeTiffRows(c.file, true, rows), "");
    EXPECT_EQ(rows.width, c.width);
    EXPECT_EQ(rows.height, c.height);
    ASSERT_EQ(rows.values.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(rows.values[i], c.expected[i], c.tolerance) << i;
    PhotoHeader header;
    ASSERT_TRUE(TiffHeader(ReadOf(c.file), header));
    EXPECT_EQ(header.across, uint64_t(c.width));
    EXPECT_EQ(header.down, uint64_t(c.height));
  }
}

// A file's first directory entry of `tag` set to `value` (a SHORT or a LONG as it was).
void Patch(std::vector<uint8_t>& file, int tag, uint32_t value, bool asLong = false) {
  const uint32_t directory = file[4] | file[5] << 8 | file[6] << 16 | uint32_t(file[7]) << 24;
  const int entries = file[directory] | file[directory + 1] << 8;
  for (int i = 0; i < entries; ++i) {
    uint8_t* e = file.data() + directory + 2 + 12 * i;
    if ((e[0] | e[1] << 8) != tag) continue;
    if (asLong) e[2] = 4, e[3] = 0;
    for (int k = 0; k < 4; ++k) e[8 + k] = uint8_t(value >> (8 * k));
    if (!asLong && e[2] == 3) e[10] = e[11] = 0;
  }
}

TEST(PhotoFormats, AHugeOrDamagedTiffIsRefusedBeforeItsPixels) {
  std::vector<uint8_t> file = MakeTiff<uint8_t>(4, 4, 1, std::vector<uint8_t>(16, 9));
  // The width and height entries patched to 100000 each: 10^10 pixels.
  PhotoHeader header;
  ASSERT_TRUE(TiffHeader(ReadOf(file), header));
  Patch(file, 256, 100000, true);
  Patch(file, 257, 100000, true);
  ASSERT_TRUE(TiffHeader(ReadOf(file), header));
  EXPECT_EQ(header.across * header.down, 10'000'000'000ull);
  Recorded rows;
  EXPECT_NE(DecodeTiffRows(file, true, rows).find("too large"), std::string::npos);
  EXPECT_EQ(rows.width, 0) << "refused before the rows start";

  // A sane size whose samples a pixel or tile size would take gigabytes: refused, not allocated.
  std::vector<uint8_t> samples = MakeTiff<uint16_t>(16, 16, 2, std::vector<uint16_t>(512, 9), 1, 2, true);
  Patch(samples, 256, 30000, true);
  Patch(samples, 277, 65535);
  Recorded none;
  const std::string said = DecodeTiffRows(samples, true, none);
  EXPECT_TRUE(!said.empty() || (none.width == 30000 && none.height == 16)) << said;
  std::vector<uint8_t> tiles = MakeTiff<uint16_t>(16, 16, 1, std::vector<uint16_t>(256, 9), 1, 2, true);
  Patch(tiles, 322, 1u << 20, true);
  Patch(tiles, 323, 1u << 20, true);
  EXPECT_NE(DecodeTiffRows(tiles, true, none).find("bad TIFF"), std::string::npos);

  const std::vector<uint8_t> good = MakeTiff<uint8_t>(40, 40, 1, std::vector<uint8_t>(1600, 77), 1, 40);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + ptrdiff_t(good.size() / 3));
  Recorded partial;
  EXPECT_NE(DecodeTiffRows(cut, true, partial).find("bad TIFF"), std::string::npos);
}

// Runs a fixture-making tool; false when it is not installed or fails.
bool Made(const std::string& command) { return test::RunCommand(command + " >/dev/null 2>&1").exitCode == 0; }

TEST(PhotoFormats, WebpAndHeicGiveThePngsPictureWithinOneGreyLevel) {
  const std::string dir = test::MakeTempDir("photo-formats");
  const std::vector<uint8_t> png = test::MakePng(160, 120, 3, [](int x, int y) {
    return test::Rgba{uint8_t(x + 40), uint8_t(2 * y), uint8_t(x + y), 255};
  });
  test::WriteText(dir + "/p.png", std::string(png.begin(), png.end()));
  const PhotoResult reference = LoadPictureFile(dir + "/p.png");
  ASSERT_TRUE(reference.ok) << reference.error;
  struct Case {
    const char* name;
    std::string make;
  };
  const Case cases[] = {
      {"p.webp", "cwebp -quiet -lossless p.png -o p.webp"},
      // Lossless HEVC in full-resolution RGB; the conversion to and from YCbCr may still move
      // a value by a fraction of a level.
      {"p.heic", "heif-enc -L -p chroma=444 --matrix_coefficients=0 p.png -o p.heic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Made("cd '" + dir + "' && " + c.make)) {
      ADD_FAILURE() << "cannot make the fixture: " << c.make << " (scripts/install-deps test brings the tool)";
      continue;
    }
    const PhotoResult read = LoadPictureFile(dir + "/" + c.name);
    ASSERT_TRUE(read.ok) << read.error;
    int worst = 0;
    for (size_t i = 0; i < 320 * 200; ++i) worst = std::max(worst, std::abs(read.picture[i] - reference.picture[i]));
    EXPECT_LE(worst, 1);
    uint64_t across = 0, down = 0;
    EXPECT_TRUE(PictureFileExtent(dir + "/" + c.name, across, down));
    EXPECT_EQ(across, 160u);
    EXPECT_EQ(down, 120u);
    EXPECT_GT(PictureFileMemory(dir + "/" + c.name), 160u * 120u * 4);
  }
}

TEST(PhotoFormats, TheBrowserListsEveryKindOfPhotograph) {
  const std::string dir = test::MakeTempDir("photo-list");
  for (const char* name : {"a.png", "b.JPG", "c.tif", "d.TIFF", "e.webp", "f.HEIC", "g.heif", "h.pcx", "i.txt"})
    test::WriteText(dir + "/" + name, "x");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::vector<std::string> found = FindPhotos();
  std::filesystem::current_path(before);
  EXPECT_EQ(found, (std::vector<std::string>{"a.png", "b.JPG", "c.tif", "d.TIFF", "e.webp", "f.HEIC", "g.heif"}));
}

}  // namespace
}  // namespace relivox
