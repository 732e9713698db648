// What the monitor shows in each mode, the pointer drawn over it, and indexed PNG files.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/test_support.h"

namespace relivox {
namespace {

// Pixels are stored row by row, width bytes to a row. There is no bounds check, so x and y must
// lie inside the image.
uint8_t At(const IndexedImage& image, int x, int y) { return image.pixels[static_cast<size_t>(y) * image.width + x]; }

TEST(CaptureTest, GraphicsModeShowsIndicesThroughTheColourMap) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetPaletteEntry(p, 3, {0, 0, 63});
  SetPaletteEntry(p, 20, {63, 32, 1});
  // The map changes the palette of the capture, not its pixels: index 5 stays 5, but its colour
  // comes from palette entry 20.
  SetColourMapEntry(p, 5, 20);
  PutPixel(p, 10, 10, 5);
  PutPixel(p, 11, 10, 3);
  IndexedImage image = CaptureDisplay(p, false);
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 480);
  EXPECT_EQ(image.colours, 16);
  EXPECT_EQ(At(image, 10, 10), 5);
  EXPECT_EQ(At(image, 11, 10), 3);
  // The widened values fit v * 4 + v / 16: 32 gives 128 + 2 = 130, 1 gives 4, and 63 gives 252 + 3
  // = 255, so full brightness stays full.
  EXPECT_EQ(image.palette[5], (std::array<uint8_t, 3>{255, 130, 4}));  // 6 bits widened to 8
  EXPECT_EQ(image.palette[3], (std::array<uint8_t, 3>{0, 0, 255}));
  // Switching the display off turns the captured colour black, although the palette entry itself
  // was not changed.
  SetDisplayVisible(p, false);
  EXPECT_EQ(CaptureDisplay(p, false).palette[5], (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(CaptureTest, PictureModeShowsTheFirst64000BytesWithAll256Colours) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kPictureMode);
  p.display.pictureStore[0] = 200;
  // Byte 63999, the last one visible; the next byte must not reach the capture.
  p.display.pictureStore[320 * 199 + 319] = 7;
  p.display.pictureStore[64000] = 9;  // beyond the visible picture
  SetPaletteEntry(p, 200, {63, 63, 63});
  IndexedImage image = CaptureDisplay(p, false);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  EXPECT_EQ(image.colours, 256);
  EXPECT_EQ(image.pixels.size(), 64000u);
  EXPECT_EQ(At(image, 0, 0), 200);
  EXPECT_EQ(At(image, 319, 199), 7);
  EXPECT_EQ(image.palette[200], (std::array<uint8_t, 3>{255, 255, 255}));
}

TEST(CaptureTest, TextModeIsABlackScreen) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  SetPaletteEntry(p, 15, {63, 63, 63});
  // Leaves a white pixel on the graphics screen, so that a capture still showing the old surface
  // in text mode would fail.
  PutPixel(p, 0, 0, 15);
  SetDisplayMode(p, kTextMode);
  IndexedImage image = CaptureDisplay(p, true);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(At(image, 0, 0), 0);
  EXPECT_EQ(image.palette[0], (std::array<uint8_t, 3>{0, 0, 0}));
}

// A pointer whose first row shows the four mask combinations at columns 0..3, hot spot (2, 1).
class PointerCaptureTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDisplayMode(p, kGraphicsMode);
    SetFillColor(p, 6);
    Bar(p, 0, 0, 639, 479);
    PointerShape shape;
    shape.screenMask.fill(0xFFFF);  // transparent everywhere else
    // Bit 15 is column 0. Columns 0 and 1 are clear in the screen mask, and columns 1 and 3 are
    // set in the cursor mask, which gives the pairs 00, 01, 10 and 11 from left to right.
    shape.screenMask[0] = 0b0011'1111'1111'1111;
    shape.cursorMask[0] = 0b0101'0000'0000'0000;
    shape.hotX = 2;
    shape.hotY = 1;
    // Resetting centres and hides the pointer, so it has to come before the position is set and
    // the cursor shown.
    ResetMouseDriver(p);
    SetMouseDriverShape(p, shape);
    SetMouseDriverPosition(p, 100, 51);  // the cell starts at (98, 50)
    ShowMouseCursor(p);
  }
  Platform p = MakeHeadlessPlatform();
};

TEST_F(PointerCaptureTest, EachPixelIsScreenAndScreenMaskXorCursorMask) {
  IndexedImage image = CaptureDisplay(p, true);
  EXPECT_EQ(At(image, 98, 50), 0);       // masks 0, 0: black
  EXPECT_EQ(At(image, 99, 50), 15);      // 0, 1: white
  EXPECT_EQ(At(image, 100, 50), 6);      // 1, 0: the screen shows through
  // With both masks set the result is (6 & 15) ^ 15 = 9.
  EXPECT_EQ(At(image, 101, 50), 6 ^ 15); // 1, 1: the screen inverted
  EXPECT_EQ(At(image, 98, 51), 6);
  // The pointer is laid over the captured copy only, so the surface below it needs no repair when
  // it moves.
  EXPECT_EQ(GetPixel(p, 98, 50), 6);     // never drawn into the surface
}

TEST_F(PointerCaptureTest, PointerIsLeftOutWhenHiddenOrNotAsked) {
  // The pointer is visible here and left out only because the caller did not ask for it; after the
  // hide it stays out even when asked for.
  EXPECT_EQ(At(CaptureDisplay(p, false), 98, 50), 6);
  HideMouseCursor(p);
  EXPECT_EQ(At(CaptureDisplay(p, true), 98, 50), 6);
}

TEST_F(PointerCaptureTest, PointerAtTheEdgeIsClipped) {
  SetMouseDriverPosition(p, 0, 0);  // the cell starts at (-2, -1): row 0 is off the top
  IndexedImage image = CaptureDisplay(p, true);
  // This pixel falls in row 1, column 2 of the shape, which is transparent, so the background
  // shows.
  EXPECT_EQ(At(image, 0, 0), 6);
  // The cell now starts at (637, 478), leaving room for three columns and two rows; the part that
  // fits must still be drawn.
  SetMouseDriverPosition(p, 639, 479);
  image = CaptureDisplay(p, true);
  EXPECT_EQ(At(image, 637, 478), 0);
  EXPECT_EQ(At(image, 638, 478), 15);
}

TEST_F(PointerCaptureTest, PictureModeInvertsAllEightBits) {
  SetDisplayMode(p, kPictureMode);
  // Pixels are whole bytes in this mode, so white is 0xFF instead of 15 and 0x35 inverts to 0xCA.
  // The pointer keeps its place at (98, 50) across the mode change.
  p.display.pictureStore.fill(0x35);
  IndexedImage image = CaptureDisplay(p, true);
  EXPECT_EQ(At(image, 98, 50), 0);
  EXPECT_EQ(At(image, 99, 50), 0xFF);
  EXPECT_EQ(At(image, 101, 50), 0x35 ^ 0xFF);
}

TEST(ExpandToArgbTest, LooksUpEachIndexInThePalette) {
  IndexedImage image;
  image.width = 2;
  image.height = 1;
  image.pixels = {0, 255};
  image.palette[0] = {1, 2, 3};
  image.palette[255] = {0xFF, 0x80, 0};
  // The caller supplies the output, one element per pixel. Alpha is the top byte and is set to
  // 0xFF, followed by red, green and blue.
  uint32_t out[2] = {};
  ExpandToArgb(image, out);
  EXPECT_EQ(out[0], 0xFF010203u);
  EXPECT_EQ(out[1], 0xFFFF8000u);
}

// WritePng and ReadPng are tested as a pair, and both report failure through their result.
class PngTest : public testing::Test {
 protected:
  std::string dir = test::MakeTempDir("png");
};

TEST_F(PngTest, MainModeRoundTripsAsAn8BitPngWithSixteenColours) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  for (int i = 0; i < 16; ++i) SetPaletteEntry(p, i, {static_cast<uint8_t>(i * 4), 0, static_cast<uint8_t>(63 - i)});
  // A diagonal that starts again at the top after 480 columns; x % 16 makes all sixteen colours
  // occur.
  for (int x = 0; x < 640; ++x) PutPixel(p, x, x % 480, x % 16);
  IndexedImage shown = CaptureDisplay(p, false);
  std::string path = dir + "/main.png";
  ASSERT_TRUE(WritePng(path, shown));
  IndexedImage read;
  ASSERT_TRUE(ReadPng(path, read));
  EXPECT_EQ(read.width, 640);
  EXPECT_EQ(read.height, 480);
  EXPECT_EQ(read.colours, 16);
  EXPECT_EQ(read.pixels, shown.pixels);
  // Compares the whole table, so entries beyond the sixteen written must agree too.
  EXPECT_EQ(read.palette, shown.palette);
  // Header: bit depth 8 and colour type 3 (palette); PLTE of 16 entries.
  std::string bytes = test::ReadText(path);
  // The 8-byte signature, the chunk length and name, and the width and height take 24 bytes, which
  // puts the bit depth at 24 and the colour type at 25.
  ASSERT_GT(bytes.size(), 45u);
  EXPECT_EQ(bytes[24], 8);
  EXPECT_EQ(bytes[25], 3);
  size_t plte = bytes.find("PLTE");
  ASSERT_NE(plte, std::string::npos);
  // A chunk's length stands before its name with the low byte last: 16 entries of 3 bytes make 48.
  EXPECT_EQ(static_cast<uint8_t>(bytes[plte - 1]), 48);
}

TEST_F(PngTest, PictureModeRoundTripsWith256Colours) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kPictureMode);
  // Since 7 is odd, each run of 256 bytes passes through all 256 indices, so the file must keep
  // the full range.
  for (int i = 0; i < 64000; ++i) p.display.pictureStore[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < 256; ++i) SetPaletteEntry(p, i, {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 4), 9});
  IndexedImage shown = CaptureDisplay(p, false);
  std::string path = dir + "/picture.png";
  ASSERT_TRUE(WritePng(path, shown));
  IndexedImage read;
  ASSERT_TRUE(ReadPng(path, read));
  EXPECT_EQ(read.colours, 256);
  EXPECT_EQ(read.width, 320);
  EXPECT_EQ(read.pixels, shown.pixels);
  EXPECT_EQ(read.palette, shown.palette);
}

TEST_F(PngTest, RefusesImagesItCannotWriteFaithfully) {
  IndexedImage image;
  image.width = 2;
  image.height = 2;
  image.colours = 16;
  // Four pixels match the 2 x 2 size, so only the index 16 can cause the refusal.
  image.pixels = {0, 1, 2, 16};  // 16 has no palette entry
  EXPECT_FALSE(WritePng(dir + "/bad.png", image));
  image.pixels = {0, 1, 2};  // too few pixels
  EXPECT_FALSE(WritePng(dir + "/bad.png", image));
  image.pixels = {0, 1, 2, 3};
  EXPECT_FALSE(WritePng(dir + "/no/such/dir/x.png", image));
  // The same picture is accepted here, so the refusal just above came from the missing directory;
  // WritePng does not create one.
  EXPECT_TRUE(WritePng(dir + "/good.png", image));
}

TEST_F(PngTest, ReadingBrokenFilesFailsCleanly) {
  IndexedImage image;
  image.width = 4;
  image.height = 1;
  image.pixels = {1, 2, 3, 4};
  ASSERT_TRUE(WritePng(dir + "/good.png", image));
  std::string good = test::ReadText(dir + "/good.png");
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Eight bytes are only the PNG signature. Cutting 20 removes the 12-byte end chunk and the last
  // 8 bytes of the chunk before it.
  const Case kCases[] = {
      {"empty", ""},
      {"garbage", "this is not a picture at all"},
      {"header only", good.substr(0, 8)},
      {"cut in the data", good.substr(0, good.size() - 20)},
  };
  for (const Case& c : kCases) {
    test::WriteText(dir + "/broken.png", c.bytes);
    IndexedImage read;
    // A marker value: a reader that stored the width before finding the damage would overwrite it.
    read.width = 99;
    EXPECT_FALSE(ReadPng(dir + "/broken.png", read)) << c.name;
    EXPECT_EQ(read.width, 99) << c.name;  // left as it was
  }
  IndexedImage read;
  EXPECT_FALSE(ReadPng(dir + "/missing.png", read));
}

}  // namespace
}  // namespace relivox
