// The photo-to-relief conversion: the brightness curve, the sampling window at its edges,
// the four correction curves, the shift, and the browse and Load Partial actions.
#include "import/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "import/browser.h"
#include "import/pcx_fixture.h"
#include "support/scripted_backend.h"
#include "view/preview.h"

namespace relivox {
namespace {

using test::WorkingDir;

// Checks the conversion from the bottom up: BrightnessHeight turns a picture index into a height,
// PictureSample finds the index under a vertex, CurveHeight bends the height, and StoreByte wraps
// it into a signed byte. SampleHeights runs these over the vertices in use, then lowers them by
// half the range between the extremes. The later tests drive whole actions with a scripted mouse,
// whose steps must be queued before the call.
TEST(BrightnessHeight, HalfSineOverTheIndex) {
  struct Case {
    int index;
    double strength;
    long long rounded;
  };
  // The heights follow 127 x strength x sin(index x 180 / 255 degrees). No whole index hits the
  // peak, so 128 gives 126.9976: half of that is 63.4988 and rounds to 63, and double gives 254,
  // not clipped to a byte.
  const Case cases[] = {{0, 1, 0}, {64, 1, 90}, {127, 1, 127}, {128, 1, 127}, {191, 1, 90},
                        {255, 1, 0}, {128, 0.5, 63}, {128, 2, 254}};
  for (const Case& c : cases) {
    EXPECT_EQ(Round(BrightnessHeight(c.index, c.strength)), c.rounded) << c.index << " x " << c.strength;
  }
}

// The half sines come from a table; every index gives the plain formula's value to the bit,
// and so do indices outside 0..255.
TEST(BrightnessHeight, EveryIndexIsThePlainHalfSine) {
  for (const double strength : {1.0, Real(1.7).value(), -5.0, 0.0, 0.2}) {
    for (int index = -3; index <= 258; ++index) {
      const double plain = 127.0 * strength * std::sin(index * 0.70588235294117647 / 57.295);
      ASSERT_EQ(std::bit_cast<uint64_t>(BrightnessHeight(index, strength)), std::bit_cast<uint64_t>(plain))
          << index << " x " << strength;
    }
  }
}

TEST(PictureSample, EdgesOfTheWholePictureWindow) {
  PictureMemory picture{};
  std::fill(picture.begin(), picture.begin() + 64000, 5);
  picture[21 * 320] = 77;        // first pixel of the row after row 20
  picture[64000 + 32] = 55;      // beyond the picture, in the row that y = 200 reads
  picture[12 * 320] = 12;
  picture[13 * 320] = 13;

  // Vertex (res, 10) with the held step 320 / res: just beyond 320 at 100 gives 0; at
  // exactly or just under 320 it reads x = 320, the next row's first pixel.
  struct Case {
    int res;
    int expected;
  };
  for (Case c : {Case{100, 0}, Case{64, 77}, Case{80, 77}, Case{99, 77}}) {
    const Real step = 320.0 / c.res;
    EXPECT_EQ(PictureSample(picture, 0, 0, step, 2.0, c.res, 10), c.expected) << c.res;
  }
  // Real holds fewer bits than double. 100 such steps come to about 320.00000000007, past the
  // edge, while resolution 64 has an exact step of 5 and lands on 320.
  EXPECT_EQ(Real(320.0 / 100).value(), 3.2000000000007276);

  // y = 200 is not beyond the picture and is read; 12.5 rounds to row 12.
  EXPECT_EQ(PictureSample(picture, 0, 0, Real(3.2), 2.0, 10, 100), 55);
  // Vertex 2 lies at 2 x 6.25 = 12.5, a half that goes to the even row; rounding up would read 13.
  // Vertex 3 lies at 18.75 and reads row 19, which holds the fill value 5.
  EXPECT_EQ(PictureSample(picture, 0, 0, Real(3.2), Real(200.0 / 32), 0, 2), 12);
  EXPECT_EQ(PictureSample(picture, 0, 0, Real(3.2), Real(200.0 / 32), 0, 3), 5);
}

TEST(CurveHeight, TheFourCurves) {
  const double mid = BrightnessHeight(128, 1.0);  // 126.9976
  struct Case {
    const char* method;
    double b;
    int i, j;
    long long height;
  };
  // At zero brightness the bowl is 18.75 deep halfway along an edge and 37.5 at a corner. Sinus
  // triples the height in the middle, 10 to 30, and leaves it alone at the border points tried
  // here.
  const Case cases[] = {
      {"Linear", mid, 50, 50, 127},
      {"Spherical", mid, 50, 50, 190},  // stored as -66
      {"Spherical", 0, 0, 0, -38},      // the bowl is deepest at the corners: R(37.5) = 38
      {"Spherical", 0, 100, 50, -19},
      {"Sinus", 10, 50, 50, 30},
      {"Sinus", 10, 0, 50, 10},
      {"Sinus", 10, 100, 37, 10},
      {"Sinus", 10, 37, 0, 10},
      {"Quadratic", mid, 50, 50, 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CurveHeight(c.method, c.b, c.i, c.j, 100, 100), c.height) << c.method << " " << c.i << "," << c.j;
  }
  // 190 does not fit a signed byte and wraps to 190 - 256 = -66.
  EXPECT_EQ(StoreByte(*CurveHeight("Spherical", mid, 50, 50, 100, 100)), -66);
  EXPECT_FALSE(CurveHeight("linear", mid, 50, 50, 100, 100).has_value());
}

// Leaves the memory behind the pixels zero, so a read of row 200 finds index 0. The vector must
// not be longer than the picture memory.
PictureMemory Picture(const std::vector<uint8_t>& pixels) {
  PictureMemory picture{};
  std::copy(pixels.begin(), pixels.end(), picture.begin());
  return picture;
}

TEST(SampleHeights, LinearMidGreyShiftsToHalfTheRange) {
  Store s = MakeStore();
  s.PictureStepX = 320.0 / 100;
  SampleHeights(s, Picture(test::FlatPicture(128)));
  // The extremes are those before the shift. Half of 127 is 63.5, which rounds to the even 64:
  // grey vertices end at 127 - 64 = 63 and those that sampled 0 at -64.
  EXPECT_EQ(s.HeightMax, 127);
  EXPECT_EQ(s.HeightMin, 0);
  EXPECT_EQ(At(s.ModelGrid, 0, 0), 63);
  EXPECT_EQ(At(s.ModelGrid, 99, 99), 63);
  EXPECT_EQ(At(s.ModelGrid, 100, 50), -64);  // beyond x = 320
  EXPECT_EQ(At(s.ModelGrid, 50, 100), -64);  // the row after the picture
}

TEST(SampleHeights, OnlyTheAreaInUseChanges) {
  Store s = MakeStore();
  s.ResolutionX = 10;
  s.ResolutionY = 5;
  s.PictureStepX = 320.0 / 10;
  s.PictureStepY = 200.0 / 5;
  // The vertices in use run from 0 to 10 and 0 to 5 inclusive, so these two marks lie just
  // outside.
  At(s.ModelGrid, 11, 0) = 9;
  At(s.ModelGrid, 0, 6) = 9;
  SampleHeights(s, Picture(test::FlatPicture(128)));
  EXPECT_EQ(At(s.ModelGrid, 9, 4), 63);
  EXPECT_EQ(At(s.ModelGrid, 11, 0), 9);
  EXPECT_EQ(At(s.ModelGrid, 0, 6), 9);
}

// The whole conversion against its per-vertex parts: every curve, the full grid and an
// uneven one, and windows that stray past the picture's right and bottom edges and wrap
// around its start.
TEST(SampleHeights, EveryVertexIsItsSampleThroughItsCurveShiftedByHalfTheRange) {
  std::vector<uint8_t> pixels(64000);
  for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((k * 2654435761u) >> 13);
  const PictureMemory picture = Picture(pixels);
  // The second window reaches x = 17 + 37 x 9.3 = 361.1 and y = 9 + 61 x 3.7 = 234.7; the third
  // starts at column -40 of row -3.
  const struct {
    int rx, ry, ox, oy;
    double stepX, stepY;
  } windows[] = {
      {100, 100, 0, 0, 320.0 / 100, 200.0 / 100},
      {37, 61, 17, 9, Real(9.3), Real(3.7)},  // past both edges
      {60, 45, -40, -3, Real(2.25), Real(1.5)},  // left and up of the picture: wraps
  };
  for (const char* method : {"Linear", "Spherical", "Sinus", "Quadratic"}) {
    for (const auto& w : windows) {
      Store s = MakeStore();
      s.ResolutionX = static_cast<uint8_t>(w.rx);
      s.ResolutionY = static_cast<uint8_t>(w.ry);
      s.PictureOriginX = static_cast<int16_t>(w.ox);
      s.PictureOriginY = static_cast<int16_t>(w.oy);
      s.PictureStepX = w.stepX;
      s.PictureStepY = w.stepY;
      s.CorrectionStrength = Real(1.7);
      s.CorrectionMethod = method;
      SampleHeights(s, picture);
      HeightGrid expected = s.ModelGrid;
      // Both start at 0, so a surface wholly above or below 0 still counts 0 as one extreme.
      int hi = 0, lo = 0;
      for (int i = 0; i <= w.rx; ++i)
        for (int j = 0; j <= w.ry; ++j) {
          const int index = PictureSample(picture, w.ox, w.oy, s.PictureStepX, s.PictureStepY, i, j);
          const double b = BrightnessHeight(index, s.CorrectionStrength);
          At(expected, i, j) = StoreByte(*CurveHeight(method, b, i, j, w.rx, w.ry));
          // The extremes are taken from the stored byte, so a height of 190 counts as -66.
          hi = std::max<int>(hi, At(expected, i, j));
          lo = std::min<int>(lo, At(expected, i, j));
        }
      // The shift needs the final extremes, hence a second pass. It can wrap again: with 127 and
      // -128 it is R(127.5) = 128, and -128 - 128 = -256 is stored as 0.
      const long long shift = Round((hi - lo) / 2.0);
      for (int i = 0; i <= w.rx; ++i)
        for (int j = 0; j <= w.ry; ++j) At(expected, i, j) = StoreByte(At(expected, i, j) - shift);
      EXPECT_EQ(s.ModelGrid, expected) << method << " at " << w.rx << "x" << w.ry;
      EXPECT_EQ(s.HeightMax, hi);
      EXPECT_EQ(s.HeightMin, lo);
    }
  }
}

// Members are built in the order declared: input refers to the backend installed in p, so p has to
// come first. The directory is made before the rest and goes last.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowPointer(p); }
  WorkingDir dir{"convert"};
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  Store s = MakeStore();
  UiState ui;
};

TEST_F(ConvertTest, ConvertsTheFileAndCanBeUndone) {
  test::WriteBytes("grey.pcx", test::EncodePcx(test::FlatPicture(128)));
  At(s.ModelGrid, 3, 3) = 5;
  s.ButtonizerScale = 2.0;
  s.PixelSize = 4;
  s.SmoothingGroup = 7;
  ConvertPicture(p, s, ui.screen, "grey.pcx");
  EXPECT_EQ(At(s.UndoGrid, 3, 3), 5);
  EXPECT_EQ(At(s.ModelGrid, 3, 3), 63);
  EXPECT_EQ(s.ButtonizerScale, 6.0);
  EXPECT_EQ(s.PixelSize, 0);
  EXPECT_EQ(s.SmoothingGroup, 1);
  EXPECT_EQ(p.display.mode, kGraphicsMode);
}

TEST_F(ConvertTest, UnreadablePictureConvertsAsBlack) {
  s.CorrectionMethod = "Spherical";
  s.PicturePalette[1] = {4, 5, 6};
  ConvertPicture(p, s, ui.screen, "new-6");
  // The bowl alone: -38 at the corners, 0 in the middle, shifted by R(19).
  EXPECT_EQ(At(s.ModelGrid, 0, 0), -57);
  EXPECT_EQ(At(s.ModelGrid, 50, 50), -19);
  EXPECT_EQ(s.PicturePalette[1].g, 5);
}

TEST_F(ConvertTest, LoadPartialNarrowsTheWindowToTheDraggedRectangle) {
  test::WriteBytes("grey.pcx", test::EncodePcx(test::FlatPicture(128)));
  s.PictureName = "grey.pcx";
  s.PictureStepX = 320.0 / 100;
  ui.mouse = {546, 76, 1, 0};
  input.Hold(570, 100, 1);
  input.Hold(596, 126, 1);
  input.Hold(596, 126, 0);
  LoadPartial(p, s, ui);

  EXPECT_EQ(s.PictureOriginX, 32);
  EXPECT_EQ(s.PictureOriginY, 20);
  // The drag covers 50 preview pixels each way. At 3.2 columns and 2 rows a pixel that is 160 x
  // 100 of the picture, which over 100 grid steps gives 1.6 and 1.0.
  EXPECT_EQ(s.PictureStepX.value(), Real(1.6).value());
  EXPECT_EQ(s.PictureStepY.value(), 1.0);
  EXPECT_EQ(At(s.ModelGrid, 100, 100), 63);  // the window lies inside the picture
  EXPECT_EQ(p.mouse.maxX, 639);  // the whole screen again
  EXPECT_EQ(p.mouse.maxY, 479);
}

TEST_F(ConvertTest, LoadPartialWithoutAnAreaChangesNothing) {
  struct Case {
    const char* what;
    int x2, y2;
    bool close;
  };
  const Case cases[] = {
      {"no width", 546, 126, false},
      {"no height", 596, 76, false},
      {"window closed during the drag", 596, 126, true},
  };
  SetDisplayMode(p, kGraphicsMode);
  SetFillColor(p, 9);
  Bar(p, kBitmapPreviewX, kBitmapPreviewY, kBitmapPreviewX + 100, kBitmapPreviewY + 100);
  At(s.ModelGrid, 4, 4) = 21;
  const Store before = s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.closeRequested = c.close;
    ui.mouse = {546, 76, 1, 0};
    // A case may end with steps still queued, which the next one would take for its own drag.
    input.steps.clear();
    input.Hold(570, 100, 1);
    input.Hold(c.x2, c.y2, 0);
    LoadPartial(p, s, ui);
    EXPECT_EQ(s.PictureOriginX, before.PictureOriginX);
    EXPECT_EQ(s.PictureStepX.value(), before.PictureStepX.value());
    EXPECT_EQ(s.ModelGrid, before.ModelGrid);
    EXPECT_EQ(s.UndoGrid, before.UndoGrid);
    // The band is gone again: the preview is as it was.
    for (int k = 0; k <= 100; ++k) {
      ASSERT_EQ(GetPixel(p, kBitmapPreviewX + k, 76), 9) << k;
      ASSERT_EQ(GetPixel(p, 570, kBitmapPreviewY + k), 9) << k;
    }
    EXPECT_EQ(p.mouse.maxX, 639);
  }
}

TEST_F(ConvertTest, BrowseButtonConvertsThePickOverTheWholePicture) {
  std::vector<uint8_t> gradient(64000);
  for (size_t k = 0; k < gradient.size(); ++k) gradient[k] = static_cast<uint8_t>((k % 320) * 255 / 319);
  test::WriteBytes("a.pcx", test::EncodePcx(test::FlatPicture(128)));
  test::WriteBytes("b.pcx", test::EncodePcx(gradient));
  s.CorrectionMethod = "Sinus";
  s.CorrectionStrength = 0.5;
  s.PictureOriginX = 7;
  s.PictureStepX = 1.0;
  input.Click(109 + 80 + 40, 50);  // thumbnail 1
  BrowseButtonAction(p, s, ui);

  EXPECT_EQ(s.PictureName, "b.pcx");
  EXPECT_EQ(s.PictureStepX.value(), 3.2000000000007276);
  EXPECT_EQ(s.PictureStepY.value(), 2.0);
  EXPECT_EQ(s.PictureOriginX, 0);
  EXPECT_EQ(s.CorrectionStrength, 1.0);
  EXPECT_EQ(p.display.mode, kGraphicsMode);
  EXPECT_TRUE(MouseCursorVisible(p));

  Store expected = s;
  SampleHeights(expected, Picture(gradient));
  EXPECT_EQ(s.ModelGrid, expected.ModelGrid);
  // Guards against two equally flat grids: vertex 10 reads x = 32, index 25, and vertex 40 reads x
  // = 128, index 102.
  EXPECT_NE(At(s.ModelGrid, 10, 50), At(s.ModelGrid, 40, 50));

  // At resolution 64 the step is exactly 5.
  s.ResolutionX = 64;
  input.Click(109 + 40, 50);
  BrowseButtonAction(p, s, ui);
  EXPECT_EQ(s.PictureStepX.value(), 5.0);
  EXPECT_EQ(s.PictureName, "a.pcx");
}

TEST_F(ConvertTest, BrowseButtonKeepsTheModelWhenTheWindowIsClosed) {
  test::WriteBytes("a.pcx", test::EncodePcx(test::FlatPicture(128)));
  At(s.ModelGrid, 2, 2) = 44;
  // No press is queued: the close request alone ends the browser, and without a pick nothing may
  // be converted.
  p.closeRequested = true;
  BrowseButtonAction(p, s, ui);
  EXPECT_EQ(At(s.ModelGrid, 2, 2), 44);
}

}  // namespace
}  // namespace relivox
