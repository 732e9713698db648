// Screen images decoded into the planes, the palette they bring, and the fades.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/test_support.h"
#include "ui/probe_backend.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Header palette used by the fixtures: entry 15 is pure white, the others vary every channel.
std::array<std::array<uint8_t, 3>, 16> FixturePalette() {
  std::array<std::array<uint8_t, 3>, 16> pal{};
  // Every value stays within a byte; entry 1, for example, is {17, 241, 74} and entry 14 is {238,
  // 72, 229}.
  for (int e = 0; e < 15; ++e)
    pal[e] = {static_cast<uint8_t>(e * 17), static_cast<uint8_t>(254 - e * 13),
              static_cast<uint8_t>((e * 71 + 3) % 256)};
  pal[15] = {255, 255, 255};
  return pal;
}

// Puts a 128-byte header for a 640 x 480 picture in front of data, which must already be
// run-length encoded. Two-byte fields are stored low byte first, so the last column 639 becomes
// 127, 2.
std::string ScreenImageFile(int bytesPerLine, const Bytes& data) {
  std::string file(128, '\0');
  file[0] = 10;  // manufacturer
  file[1] = 5;   // version
  file[2] = 1;   // run-length encoded
  file[3] = 1;   // bits per pixel and plane
  file[8] = static_cast<char>(639 & 255);
  file[9] = static_cast<char>(639 >> 8);
  file[10] = static_cast<char>(479 & 255);
  file[11] = static_cast<char>(479 >> 8);
  auto pal = FixturePalette();
  for (int e = 0; e < 16; ++e)
    for (int c = 0; c < 3; ++c) file[16 + 3 * e + c] = static_cast<char>(pal[e][c]);
  // Four planes, then the length of one plane's line in bytes. A full picture uses 80; the decode
  // cases pass other lengths, even 0, to steer where the bytes land.
  file[65] = 4;
  file[66] = static_cast<char>(bytesPerLine & 255);
  file[67] = static_cast<char>(bytesPerLine >> 8);
  file.append(data.begin(), data.end());
  return file;
}

// n zero bytes as runs of at most 63.
Bytes Zeros(size_t n) {
  Bytes out;
  // A count byte is 192 plus the run length, so 255 stands for 63. Zeros(253) gives four such
  // pairs for 252 bytes and then {193, 0} for the last one; n = 0 gives nothing.
  for (; n >= 63; n -= 63) out.insert(out.end(), {255, 0});
  if (n > 0) out.insert(out.end(), {static_cast<uint8_t>(192 + n), 0});
  return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Encodes a 640 x 480 picture of colours 0..15 as four plane lines per scan line. With
// pairsOnly every byte becomes a (count 1, value) pair, so that pairs straddle every odd
// read boundary of the stream.
Bytes EncodePicture(const std::vector<uint8_t>& pixels, bool pairsOnly) {
  Bytes out;
  for (int y = 0; y < 480; ++y)
    for (int plane = 0; plane < 4; ++plane) {
      Bytes line(80, 0);
      // The leftmost pixel is the top bit of its byte: x = 9 sets 0x40 in byte 1 of each plane
      // whose bit is set in the colour.
      for (int x = 0; x < 640; ++x)
        if (pixels[640 * y + x] & (1 << plane)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      // Runs stop at 63 bytes and at the end of the plane line, so this encoder never lets one
      // cross into the next plane; the hand-written decode cases cover that.
      for (size_t i = 0; i < line.size();) {
        size_t run = 1;
        while (!pairsOnly && i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
        // A lone byte of 192 or more needs a count of 1 in front, or it would be read as a count
        // itself: 0xFF is written as 193, 255.
        if (run > 1 || line[i] >= 192 || pairsOnly)
          out.push_back(static_cast<uint8_t>(192 + run));
        out.push_back(line[i]);
        i += run;
      }
    }
  return out;
}

// Runs each test in a fresh directory so that file names stay short and relative.
class ScreenImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old directory is saved before the change so that TearDown can return to it and later
    // tests do not run inside the temporary one.
    home_ = fs::current_path();
    fs::current_path(test::MakeTempDir("screen"));
  }
  void TearDown() override { fs::current_path(home_); }

 private:
  fs::path home_;
};

struct Expect {
  int plane;
  uint32_t address;
  uint8_t value;
};

// One encoded stream and the plane bytes to look up afterwards. Many cases also list a zero just
// past the written bytes, which shows that the run stopped where it should.
struct DecodeCase {
  const char* what;
  int bytesPerLine;
  Bytes data;
  std::vector<Expect> expect;
};

TEST_F(ScreenImageTest, DecodesRunsIntoPlanes) {
  // In the forward wrap case, 257 scan lines of 255 bytes put the next line at address 65535.
  // Plane 0 gets 0x3B there and 0x3C at 0; 253 zeros finish its line, and plane 1 must start back
  // at 65535 with 0x3D. With line length 0, 3 + 65533 bytes fill all 65536 addresses, so the final
  // 4 overwrites the 1 at address 0.
  const DecodeCase cases[] = {
      {"count 1 writes the byte once", 80, {193, 7}, {{0, 0, 7}, {0, 1, 0}}},
      {"192 sets no count; the next byte is a literal", 80, {192, 7}, {{0, 0, 7}, {0, 1, 0}}},
      {"two 192s then a literal", 80, {192, 192, 5}, {{0, 0, 5}, {0, 1, 0}}},
      {"a byte after a count is data even when 192 or more", 80, {195, 200},
       {{0, 0, 200}, {0, 2, 200}, {0, 3, 0}}},
      {"the longest run", 80, {255, 3, 9}, {{0, 62, 3}, {0, 63, 9}, {0, 64, 0}}},
      {"a run crossing the end of a plane line goes on in the next plane", 4, {198, 0xAA},
       {{0, 3, 0xAA}, {1, 0, 0xAA}, {1, 1, 0xAA}, {1, 2, 0}, {0, 4, 0}}},
      {"planes 0..3 take one line each, then the next scan line", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9},
       {{0, 0, 1}, {0, 1, 2}, {1, 0, 3}, {1, 1, 4}, {2, 0, 5}, {2, 1, 6}, {3, 0, 7}, {3, 1, 8},
        {0, 2, 9}, {1, 2, 0}}},
      {"addresses wrap at 65536, forwards and back", 255,
       Cat({Zeros(257 * 4 * 255), {0x3B, 0x3C}, Zeros(253), {0x3D}}),
       {{0, 65535, 0x3B}, {0, 0, 0x3C}, {1, 65535, 0x3D}, {1, 0, 0}}},
      {"a line length of 0 sends every byte to plane 0 in sequence, wrapping at 65536", 0,
       Cat({{1, 2, 3}, Zeros(65533), {4}}), {{0, 0, 4}, {0, 1, 2}, {0, 2, 3}, {0, 65535, 0}, {1, 0, 0}}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteText("case.vga", ScreenImageFile(c.bytesPerLine, c.data));
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    ScreenState s;
    // Set beforehand so that the check below proves a successful decode clears the flag.
    s.ImageError = true;
    DecodeScreenImage(p, s, "case.vga");
    EXPECT_FALSE(s.ImageError);
    // All four planes must be open for writing again, or later drawing would reach only some of
    // them.
    EXPECT_EQ(p.display.writePlanes, 0x0F);
    for (const Expect& e : c.expect)
      EXPECT_EQ(ReadPlaneByte(p, e.plane, e.address), e.value) << "plane " << e.plane << " address " << e.address;
  }
}

TEST_F(ScreenImageTest, ShowsAFullScreenImagePixelExactWithItsPalette) {
  std::vector<uint8_t> picture(640 * 480);
  // The upper half varies from pixel to pixel, while the lower half is made of 64 x 8 blocks,
  // which give at least 8 equal bytes in a row per plane. Together they exercise both literals and
  // runs.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      picture[640 * y + x] = static_cast<uint8_t>(
          y < 240 ? (x * 5 + y * 3 + ((x * y) >> 4)) & 15 : (y / 8 + x / 64) & 15);
  auto pal = FixturePalette();
  for (bool pairsOnly : {false, true}) {
    SCOPED_TRACE(pairsOnly ? "every byte a pair" : "runs");
    Bytes data = EncodePicture(picture, pairsOnly);
    ASSERT_GT(data.size(), 65521u);  // more than one read
    test::WriteText("modeller.vga", ScreenImageFile(80, data));
    Platform p = MakeHeadlessPlatform();
    SetDisplayMode(p, kGraphicsMode);
    SetColourMapEntry(p, 3, 40);  // a stale colour map must not survive
    ScreenState s;
    LoadScreenImage(p, s, "modeller.vga");
    ASSERT_FALSE(s.ImageError);
    IndexedImage shown = CaptureDisplay(p, false);
    EXPECT_TRUE(shown.pixels == picture);
    EXPECT_TRUE(p.display.visible);
    for (int e = 0; e < 16; ++e) {
      // The file holds 8-bit channels and the palette 6-bit ones, so each is divided by 4,
      // rounding down: 241 becomes 60.
      Rgb6 want{static_cast<uint8_t>(pal[e][0] / 4), static_cast<uint8_t>(pal[e][1] / 4),
                static_cast<uint8_t>(pal[e][2] / 4)};
      EXPECT_EQ(s.ScreenPalette[e], want) << e;
      EXPECT_EQ(GetPaletteEntry(p, e), want) << e;
      EXPECT_EQ(p.display.colourMap[e], e);
    }
    EXPECT_EQ(GetPaletteEntry(p, 15), (Rgb6{63, 63, 63}));
  }
}

TEST_F(ScreenImageTest, ShortImageDataLeavesTheClearedScreen) {
  test::WriteText("short.vga", ScreenImageFile(80, {0xC5, 0xFF}));  // 5 bytes of plane 0
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetFillColor(p, 9);
  Bar(p, 0, 0, 639, 479);
  ScreenState s;
  LoadScreenImage(p, s, "short.vga");
  // 0xC5 is a count of 5, and 5 bytes cover pixels 0 to 39 in plane 0 alone, hence colour 1. Pixel
  // 40 reads 0 rather than the earlier fill colour 9, so the load cleared the screen.
  EXPECT_EQ(GetPixel(p, 39, 0), 1);
  EXPECT_EQ(GetPixel(p, 40, 0), 0);
  EXPECT_EQ(GetPixel(p, 320, 240), 0);
}

// A start without its screen image is a failure (status 1), and the message says where a copy
// to take is.
TEST_F(ScreenImageTest, MissingFileOrADirectoryEndsWithItsMessageAndExitCode1) {
  // A directory of that name exists but is no readable image, and it must give the same message as
  // a missing file.
  fs::create_directory("modeller.vga");
  for (const char* name : {"missing.vga", "modeller.vga"}) {
    auto run = [name] {
      Platform p = MakeHeadlessPlatform();
      // The handler runs as the process ends, so it reports the display mode in force by then; the
      // expected mode 3 is text mode, where the message can be read. Joining the lines with spaces
      // lets one pattern match them all.
      InstallExitHandler(p, [&p] {
        std::fprintf(stderr, "mode %d:", p.display.mode);
        for (const std::string& line : p.textScreen) std::fprintf(stderr, " %s", line.c_str());
        std::fprintf(stderr, "\n");
      });
      ScreenState s;
      LoadScreenImage(p, s, name);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
                std::string("mode 3: File /.*/") + name + " not found\\. Copy .*" + name + " .*into this folder\\.");
  }
}

TEST_F(ScreenImageTest, FileShorterThanItsHeaderIsAFileError) {
  // 100 bytes reach past the palette, which ends at byte 63, but not to the end of the 128-byte
  // header.
  test::WriteText("cut.vga", ScreenImageFile(80, {}).substr(0, 100));
  auto run = [] {
    Platform p = MakeHeadlessPlatform();
    InstallExitHandler(p, [&p] {
      std::fprintf(stderr, "mode %d: %s\n", p.display.mode, p.textScreen.back().c_str());
    });
    ScreenState s;
    DecodeScreenImage(p, s, "cut.vga");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(kFileErrorExit), "mode 3: .*cut\\.vga");
}

// Entry 5 at the start of each fade step (element k is the state after k steps), then at the end.
std::vector<Rgb6> RecordFade(Platform& p, void (*fade)(Platform&)) {
  std::vector<Rgb6> steps;
  // The hook fires as the retrace bit comes on, before the fade changes the palette for that step,
  // so the first element is the state before any step. The last push adds the state after the
  // final one.
  test::UseProbeBackend(p).onRetraceStart = [&steps](Platform& q) { steps.push_back(GetPaletteEntry(q, 5)); };
  fade(p);
  steps.push_back(GetPaletteEntry(p, 5));
  return steps;
}

TEST(Fades, FadeOutTakesEveryChannelDownOneStepPerRetrace) {
  Platform p = MakeHeadlessPlatform();
  SetPaletteEntry(p, 5, {63, 10, 0});
  SetPaletteEntry(p, 16, {30, 30, 30});
  std::vector<Rgb6> r = RecordFade(p, FadeOut);
  ASSERT_EQ(r.size(), 65u);  // 64 retraces, then the end state
  // Channels drop by one each and stop at 0 on their own: {63, 10, 0} has lost its green after 10
  // steps and is black after 63, so the 64th changes nothing. Entry 16 lies outside the faded
  // range and keeps its value.
  EXPECT_EQ(r[1], (Rgb6{62, 9, 0}));
  EXPECT_EQ(r[10], (Rgb6{53, 0, 0}));
  EXPECT_EQ(r[62], (Rgb6{1, 0, 0}));
  EXPECT_EQ(r[63], (Rgb6{0, 0, 0}));
  EXPECT_EQ(r[64], (Rgb6{0, 0, 0}));
  EXPECT_EQ(GetPaletteEntry(p, 16), (Rgb6{30, 30, 30}));
}

TEST(Fades, FadeInRisesFromBlackToTheEntriesItFound) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayVisible(p, false);
  SetPaletteEntry(p, 5, {63, 10, 0});
  std::vector<Rgb6> r = RecordFade(p, FadeIn);
  ASSERT_EQ(r.size(), 65u);
  // The entry is already black at the first retrace, though it was set to {63, 10, 0}. Each
  // channel then climbs until it meets its own target: green stops at 10 while red goes on to 63.
  EXPECT_EQ(r[0], (Rgb6{0, 0, 0}));
  EXPECT_EQ(r[1], (Rgb6{1, 1, 0}));
  EXPECT_EQ(r[10], (Rgb6{10, 10, 0}));
  EXPECT_EQ(r[64], (Rgb6{63, 10, 0}));
  // The display was switched off before the call, so the fade itself has to turn it on.
  EXPECT_TRUE(p.display.visible);
}

}  // namespace
}  // namespace relivox
