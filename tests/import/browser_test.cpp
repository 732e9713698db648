// The picture browser: the cache files, the shifted thumbnail drawing, the cell addressing
// and the close test, and the failures of the cache.
#include "import/browser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "import/pcx_fixture.h"
#include "support/scripted_backend.h"
#include "view/view.h"

namespace relivox {
namespace {

namespace fs = std::filesystem;
using test::WorkingDir;

TEST(Thumbnail, ShadeIsAHalfSineOfTheIndex) {
  EXPECT_EQ(ThumbnailShade(0), 0);
  EXPECT_EQ(ThumbnailShade(128), 15);
  EXPECT_EQ(ThumbnailShade(255), 0);
  EXPECT_EQ(ThumbnailShade(64), 11);  // 15 x sin(45.2 degrees) = 10.6
}

TEST(Thumbnail, TextSamplesEveryFourthColumnAndFifthRow) {
  PictureMemory picture{};
  picture[4 * 320 + 4] = 128;        // field 0: (4, 4)
  picture[4 * 320 + 8] = 64;         // field 1: (8, 4)
  picture[5 * 320 + 0] = 128;        // field 79: x = 320 is the first pixel of row 5
  picture[199 * 320 + 320] = 128;    // field 3199: beyond the picture
  const std::string text = ThumbnailText(picture);
  ASSERT_EQ(text.size(), 6400u);
  EXPECT_EQ(text.substr(0, 6), "151100");
  EXPECT_EQ(text.substr(2 * 79, 2), "15");
  EXPECT_EQ(text.substr(2 * 3199, 2), "15");
  EXPECT_EQ(std::count(text.begin(), text.end(), '1'), 3 + 2);
}

TEST(Thumbnail, ParsingToleratesDamagedFiles) {
  const std::string text = "0715" "0A" "99" " 3" "-1" "1";  // the last field is cut short
  ThumbPixels fields = ParseThumbnail({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  EXPECT_EQ(fields[0], 7);
  EXPECT_EQ(fields[1], 15);
  EXPECT_EQ(fields[2], 0);
  EXPECT_EQ(fields[3], 15);
  EXPECT_EQ(fields[4], 0);
  EXPECT_EQ(fields[5], 0);
  EXPECT_EQ(fields[6], 0);
}

TEST(Thumbnail, DrawsEachRowShiftedOnePixelRightWithinItsBox) {
  Platform p = MakeHeadlessPlatform();
  SetDisplayMode(p, kGraphicsMode);
  ThumbPixels fields{};
  for (int k = 0; k < kThumbFields; ++k) fields[k] = static_cast<uint8_t>(1 + k % 14);
  fields[79] = 15;    // last of row 0
  fields[3119] = 15;  // the last one drawn
  fields[3120] = 15;  // never drawn
  const int x = 200, y = 100;
  DrawThumbnail(p, x, y, fields);

  EXPECT_EQ(GetPixel(p, x + 1, y), fields[0]);
  EXPECT_EQ(GetPixel(p, x, y + 1), 15);       // field 79 starts row 1
  EXPECT_EQ(GetPixel(p, x, y + 39), 15);      // field 3119
  EXPECT_EQ(GetPixel(p, x, y), 0);            // the first pixel is never drawn
  int drawn = 0, outside = 0;
  for (int py = 0; py < kScreenHeight; ++py) {
    for (int px = 0; px < kScreenWidth; ++px) {
      const bool inside = px >= x && px < x + 80 && py >= y && py < y + 40;
      if (GetPixel(p, px, py) != 0) (inside ? drawn : outside) += 1;
    }
  }
  EXPECT_EQ(drawn, 3120);  // 80 fields never reach the screen
  EXPECT_EQ(outside, 0);
}

TEST(Thumbnail, AddressedCellCountsColumnsEighty) {
  struct Case {
    int x, y, cell;
  };
  const Case cases[] = {
      {109, 41, 0},  {188, 41, 0},  {189, 41, 1},  {508, 69, 4},  {515, 50, 5}, {521, 41, 5},
      {109, 70, 5},  {300, 109, 7}, {108, 50, -1}, {522, 50, -1}, {300, 40, -1}, {300, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(AddressedCell(c.x, c.y), c.cell) << c.x << ", " << c.y;
}

// A working directory with the given number of pictures p00.pcx, p01.pcx, ...; picture m is
// flat with index 10 + m.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowPointer(p); }
  void MakePictures(int count) {
    for (int m = 0; m < count; ++m) {
      char name[16];
      std::snprintf(name, sizeof name, "p%02d.pcx", m);
      test::WriteBytes(name, test::EncodePcx(test::FlatPicture(static_cast<uint8_t>(10 + m))));
    }
  }
  // The center of thumbnail m on the 80-pixel addressing pitch.
  static std::pair<int, int> CellPoint(int m) { return {109 + 80 * (m % 5) + 40, 30 + 40 * (m / 5) + 20}; }

  WorkingDir dir{"browser"};
  Platform p = MakeHeadlessPlatform();
  test::ScriptedBackend& input = test::UseScriptedBackend(p);
  Store s = MakeStore();
  UiState ui;
};

TEST_F(BrowserTest, BuildsAtMostFiftyThumbnailsAndPicksByPosition) {
  MakePictures(53);
  auto [x, y] = CellPoint(49);
  input.Click(x, y);
  BrowsePictures(p, s, ui);

  EXPECT_TRUE(s.ThumbsBuilt);
  EXPECT_EQ(s.LastThumbIndex, 49);
  EXPECT_EQ(fs::file_size("49.BRW"), 6400u);
  EXPECT_FALSE(fs::exists("50.BRW"));
  EXPECT_EQ(s.PictureName, "p49.pcx");
  EXPECT_EQ(p.display.mode, kGraphicsMode);
  EXPECT_TRUE(MouseCursorVisible(p));
  // Thumbnail 49 sits in column 4, row 9 of the grid.
  const ThumbOrigin at = ThumbnailOrigin(49);
  EXPECT_EQ(GetPixel(p, at.x + 1, at.y), ThumbnailShade(59));
  EXPECT_EQ(GetPixel(p, at.x + 79, at.y + 38), ThumbnailShade(59));

  RemoveThumbCache(s);
  EXPECT_FALSE(fs::exists("0.BRW"));
  EXPECT_FALSE(fs::exists("49.BRW"));
}

TEST_F(BrowserTest, PressesOnCellsWithSevenThumbnails) {
  MakePictures(7);
  struct Case {
    const char* what;
    int x, y;
    const char* picked;  // nullptr: no pick
    bool closes;
  };
  const Case cases[] = {
      {"thumbnail 3", CellPoint(3).first, CellPoint(3).second, "p03.pcx", true},
      {"x = 515 in row 0 is the first thumbnail of row 1", 515, 50, "p05.pcx", true},
      {"cell 7 is just after the last thumbnail", CellPoint(7).first, CellPoint(7).second, nullptr, true},
      {"cell 8", CellPoint(8).first, CellPoint(8).second, nullptr, false},
      {"left of the thumbnails", 100, 60, nullptr, false},
      {"right of the thumbnails", 522, 60, nullptr, false},
      {"the row y = 40", 150, 40, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.PictureName = "before";
    input.steps.clear();
    input.Hold(c.x, c.y, 0);
    input.Hold(c.x, c.y, 1);
    input.Hold(c.x, c.y, 0);
    auto [closeX, closeY] = CellPoint(7);
    input.Hold(closeX, closeY, 1);  // closes without a pick if the first press did not
    BrowsePictures(p, s, ui);
    EXPECT_EQ(s.PictureName, c.picked ? c.picked : "before");
    EXPECT_EQ(input.steps.empty(), !c.closes);
  }
  EXPECT_EQ(s.LastThumbIndex, 6);
}

TEST_F(BrowserTest, CacheIsBuiltOncePerRun) {
  MakePictures(2);
  input.Click(CellPoint(1).first, CellPoint(1).second);
  BrowsePictures(p, s, ui);
  // A picture added later gets no thumbnail, and the pick still goes by position.
  fs::rename("p00.pcx", "p99.pcx");
  input.Click(CellPoint(1).first, CellPoint(1).second);
  BrowsePictures(p, s, ui);
  EXPECT_EQ(s.LastThumbIndex, 1);
  EXPECT_EQ(s.PictureName, "p99.pcx");
  EXPECT_FALSE(fs::exists("2.BRW"));
}

TEST_F(BrowserTest, EmptyDirectoryShowsAMessageAndAClickLeaves) {
  input.Hold(580, 400, 1);  // still held from the browse button: stays open
  input.Hold(580, 400, 0);
  input.Click(300, 300);
  BrowsePictures(p, s, ui);
  EXPECT_EQ(input.steps.size(), 1u);  // closed by the press at (300, 300), before its release
  EXPECT_EQ(s.PictureName, "new-6");
  EXPECT_FALSE(s.ThumbsBuilt);
  EXPECT_FALSE(fs::exists("0.BRW"));
  int lit = 0;
  for (int x = kModelAreaLeft; x <= kModelAreaRight; ++x) {
    for (int y = 220; y < 228; ++y) lit += GetPixel(p, x, y) == 15;
  }
  EXPECT_GT(lit, 100);

  // Pictures that turn up later are found by the next browse.
  MakePictures(1);
  input.Click(CellPoint(0).first, CellPoint(0).second);
  BrowsePictures(p, s, ui);
  EXPECT_EQ(s.PictureName, "p00.pcx");
}

TEST_F(BrowserTest, WindowCloseLeavesTheBrowser) {
  MakePictures(1);
  p.closeRequested = true;
  BrowsePictures(p, s, ui);
  EXPECT_EQ(s.PictureName, "new-6");
  EXPECT_TRUE(s.ThumbsBuilt);
}

TEST_F(BrowserTest, UnwritableOrMissingCacheEndsTheProgram) {
  MakePictures(1);
  fs::create_directory("0.BRW");
  EXPECT_EXIT(BrowsePictures(p, s, ui), ::testing::ExitedWithCode(kFileErrorExit), "");
  fs::remove("0.BRW");

  s.ThumbsBuilt = true;
  s.LastThumbIndex = 0;
  EXPECT_EXIT(BrowsePictures(p, s, ui), ::testing::ExitedWithCode(kFileErrorExit), "");
}

// A link under a cache name is replaced, never written through, and at exit only the files
// the session wrote go: not one the user put back under a cache name, nor one beyond them.
TEST_F(BrowserTest, TheCacheReplacesLinksAndRemovesOnlyItsOwnFiles) {
  MakePictures(2);
  test::WriteText("mine.txt", "the user's file");
  fs::create_symlink("mine.txt", "0.BRW");
  test::WriteText("5.BRW", "not the cache's");
  auto [x, y] = CellPoint(2);
  input.Click(x, y);
  BrowsePictures(p, s, ui);
  EXPECT_EQ(test::ReadText("mine.txt"), "the user's file");
  EXPECT_FALSE(fs::is_symlink("0.BRW"));
  EXPECT_EQ(fs::file_size("0.BRW"), 6400u);

  fs::remove("1.BRW");
  test::WriteText("1.BRW", "put back by the user");
  RemoveThumbCache(s);
  EXPECT_FALSE(fs::exists("0.BRW"));
  EXPECT_EQ(test::ReadText("1.BRW"), "put back by the user");
  EXPECT_TRUE(fs::exists("5.BRW"));
  EXPECT_TRUE(fs::exists("mine.txt"));
}

}  // namespace
}  // namespace relivox
