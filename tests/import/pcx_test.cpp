// The PCX reader: the run-length stream, the trailer found by its position, the version
// test and files too short to hold a picture.
#include "import/pcx.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "import/pcx_fixture.h"
#include "model/store.h"

namespace relivox {
namespace {

using test::EncodePcx;
using test::PcxFile;

struct Decoded {
  PictureMemory picture{};
  PictureColours palette{};
  bool error = false;
};

Decoded Decode(const std::vector<uint8_t>& file) {
  Decoded d;
  d.palette[7] = {1, 2, 3};  // a previous palette, to see whether it is replaced
  d.error = DecodePcx(file, d.picture, d.palette);
  return d;
}

TEST(DecodePcx, FullPictureFillsExactly64000BytesAndShiftsThePalette) {
  std::vector<uint8_t> pixels(64000);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((k / 37) % 256);
  Decoded d = Decode(EncodePcx(pixels));
  EXPECT_FALSE(d.error);
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), d.picture.begin()));
  EXPECT_TRUE(std::all_of(d.picture.begin() + 64000, d.picture.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(d.palette[7].r, 7 >> 2);
  EXPECT_EQ(d.palette[7].g, 248 >> 2);
  EXPECT_EQ(d.palette[255].r, 63);
}

TEST(DecodePcx, RunLengthStream) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected;  // the first bytes of the store; the next one stays 0
  };
  const Case cases[] = {
      {"a count byte at the very end applies to nothing", {5, 7, 200}, {5, 7}},
      {"192 sets no count, so 65 is a literal", {192, 65, 9}, {65, 9}},
      {"a run", {195, 250, 1}, {250, 250, 250, 1}},
      {"a count before a control byte repeats it as a value", {194, 200, 3}, {200, 200, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded d = Decode(PcxFile(c.data));
    EXPECT_FALSE(d.error);
    EXPECT_EQ(std::vector<uint8_t>(d.picture.begin(), d.picture.begin() + c.expected.size()), c.expected);
    EXPECT_EQ(d.picture[c.expected.size()], 0);
    EXPECT_EQ(d.palette[7].r, 1);  // trailer found at size - 769
  }
}

TEST(DecodePcx, WritePositionWrapsAfter65536Bytes) {
  std::vector<uint8_t> pixels(65539, 1);
  std::fill(pixels.begin() + 65536, pixels.end(), 9);
  Decoded d = Decode(EncodePcx(pixels));
  EXPECT_EQ(d.picture[0], 9);
  EXPECT_EQ(d.picture[2], 9);
  EXPECT_EQ(d.picture[3], 1);
}

// The stream byte by byte, as plainly as it can be said: the decoder's result to match.
PictureMemory DecodeByteByByte(const std::vector<uint8_t>& stream) {
  PictureMemory out{};
  uint16_t at = 0;
  int count = 0;
  for (uint8_t b : stream) {
    if (count > 0) {
      for (int k = 0; k < count; ++k) out[at++] = b;
      count = 0;
    } else if (b >= 192) {
      count = b - 192;
    } else {
      out[at++] = b;
    }
  }
  return out;
}

TEST(DecodePcx, AnyStreamDecodesAsByteByByteWholeOrInChunks) {
  test::WorkingDir dir("pcx-streams");
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 24; };
  // Literals, counts of every size (192 included), long runs; over 200 KB, so that the
  // write position wraps three times and the file is read in four chunks. The last kind has
  // long stretches where every byte is above 192 (counts whose bytes are above 192 too), so
  // that no token can be told from a byte of at most 192 before it.
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<uint8_t> stream;
    while (stream.size() < 200'000) {
      const uint32_t r = next();
      if (kind == 3 && r >= 16) stream.push_back(static_cast<uint8_t>(193 + r % 3)), stream.push_back(static_cast<uint8_t>(193 + next() % 63));
      else if (kind == 0 || r < 128) stream.push_back(static_cast<uint8_t>(next() % 192));
      else stream.push_back(static_cast<uint8_t>(192 + (kind == 1 ? r % 4 : r % 64))), stream.push_back(static_cast<uint8_t>(next()));
    }
    std::vector<uint8_t> file(128, 0);
    file[1] = 5;
    file.insert(file.end(), stream.begin(), stream.end());
    // A count as the last byte of the first chunk, its byte in the next one.
    file.at(128 + 65521 - 1) = 197;
    file.push_back(12);
    file.insert(file.end(), 768, 0);
    const PictureMemory expected = DecodeByteByByte({file.begin() + 128, file.end() - 769});
    const Decoded whole = Decode(file);
    EXPECT_EQ(whole.picture, expected) << kind;
    test::WriteBytes("s.pcx", file);
    Platform p = MakeHeadlessPlatform();
    Store s = MakeStore();
    ScreenState screen;
    EXPECT_FALSE(ReadPcx(p, s, screen, "s.pcx"));
    EXPECT_EQ(p.display.pictureStore, expected) << kind;
  }
}

TEST(DecodePcx, UnusableFilesReportAnError) {
  const std::vector<uint8_t> picture = EncodePcx(test::FlatPicture(40));
  std::vector<uint8_t> noMarker = PcxFile({3, 4}, 5, 0);

  for (uint8_t version : {0, 3, 4}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> file = picture;
    file[1] = version;
    Decoded d = Decode(file);
    EXPECT_TRUE(d.error);
    EXPECT_EQ(d.picture[0], 0);
    EXPECT_EQ(d.palette[7].r, 1);
  }
  // Shorter than header plus trailer: nothing decoded, nothing read beyond the end.
  for (size_t size : {0, 1, 2, 128, 896}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> file(picture.begin(), picture.begin() + size);
    file.shrink_to_fit();
    Decoded d = Decode(file);
    EXPECT_TRUE(d.error);
    EXPECT_EQ(d.picture[0], 0);
    EXPECT_EQ(d.palette[7].r, 1);
  }
  // The smallest usable file has no pixel data at all.
  EXPECT_FALSE(Decode(PcxFile({})).error);

  Decoded d = Decode(noMarker);
  EXPECT_TRUE(d.error);
  EXPECT_EQ(d.picture[1], 4);  // pixels stay decoded
  EXPECT_EQ(d.palette[7].r, 1);
}

TEST(ReadPcx, ReadsTheNamedFileIntoThePictureStore) {
  test::WorkingDir dir("read-pcx");
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ScreenState screen;

  EXPECT_TRUE(ReadPcx(p, s, screen, "missing.pcx"));
  EXPECT_TRUE(screen.ImageError);

  // Names are cut to 79 characters.
  const std::string name(79, 'a');
  test::WriteBytes(name, EncodePcx(test::FlatPicture(77)));
  EXPECT_FALSE(ReadPcx(p, s, screen, name + ".ignored"));
  EXPECT_FALSE(screen.ImageError);
  EXPECT_EQ(p.display.pictureStore[63999], 77);
  EXPECT_EQ(s.PicturePalette[255].g, 0);
}

TEST(ShowPicture, ShowsThePictureWithItsPaletteInThePictureMode) {
  test::WorkingDir dir("show-picture");
  Platform p = MakeHeadlessPlatform();
  Store s = MakeStore();
  ScreenState screen;
  p.display.pictureStore.fill(3);
  test::WriteBytes("a.pcx", PcxFile({10}));

  ShowPicture(p, s, screen, "a.pcx");
  EXPECT_EQ(p.display.mode, kPictureMode);
  EXPECT_EQ(p.display.pictureStore[0], 10);
  EXPECT_EQ(p.display.pictureStore[1], 0);  // cleared by the mode switch
  EXPECT_EQ(p.display.palette[200], (Rgb6{50, 13, 25}));

  RestoreMainScreen(p, screen);
  EXPECT_EQ(p.display.mode, kGraphicsMode);
}

}  // namespace
}  // namespace relivox
