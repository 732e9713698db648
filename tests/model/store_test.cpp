/*
 * Checks how the store's grids pass heights and masks to one another and to the text of a model
 * file. Parsing puts heights in ModelGrid, while ModelFileText takes them from BaseGrid, so a test
 * that parses and then writes must call CommitBase in between. The copies cover only the area set
 * by the two resolutions, but the file carries the whole grid, and several tests look at what is
 * left outside that area.
 */
#include "model/model_file.h"
#include "model/store.h"

#include <gtest/gtest.h>

#include <sstream>

namespace relivox {
namespace {

// A model.dta text with the given resolutions where cell k holds height (k % 256) - 128
// and mask k % 2; the first cell's two lines can be given instead.
std::string SampleFile(int rx, int ry, const char* firstCell = nullptr) {
  std::ostringstream out;
  out << kModelFileHeader << "\r\n" << rx << "\r\n" << ry << "\r\n";
  for (int k = 0; k < kGridCells; ++k) {
    // The replacement must hold two complete lines, height then mask, or the lines of the later
    // cells would shift.
    if (k == 0 && firstCell)
      out << firstCell;
    else
      out << (k % 256) - 128 << "\r\n" << k % 2 << "\r\n";
  }
  return out.str();
}

TEST(Store, StartsWithDefaultsAndEverythingSelected) {
  Store s = MakeStore();
  EXPECT_EQ(s.ResolutionX, 100);
  EXPECT_EQ(s.ToolMode, "rotate");
  EXPECT_EQ(s.PictureName, "new-6");
  EXPECT_EQ(static_cast<double>(s.PictureStepX), 3.2000000000007276);
  // The bitwise or is zero only when all four grids hold zero in the cell, so one check covers
  // them.
  for (int k = 0; k < kGridCells; ++k) {
    ASSERT_EQ(s.MaskGrid[k], 1);
    ASSERT_EQ(s.ModelGrid[k] | s.BaseGrid[k] | s.UndoGrid[k] | s.BufferGrid[k], 0);
  }
}

TEST(Store, CopiesTouchOnlyTheAreaInUse) {
  Store s = MakeStore();
  // The area includes both ends: resolutions 10 and 20 use cells 0..10 by 0..20, so (10, 20) is
  // copied while (11, 0) and (0, 21) keep their old values.
  s.ResolutionX = 10;
  s.ResolutionY = 20;
  s.ModelGrid.fill(7);
  CommitBase(s);
  EXPECT_EQ(At(s.BaseGrid, 10, 20), 7);
  EXPECT_EQ(At(s.BaseGrid, 11, 0), 0);
  EXPECT_EQ(At(s.BaseGrid, 0, 21), 0);
  s.BufferGrid.fill(5);
  ClearBuffer(s);
  EXPECT_EQ(At(s.BufferGrid, 10, 20), 0);
  EXPECT_EQ(At(s.BufferGrid, 10, 21), 5);
}

TEST(Store, CopyMaskToBaseLeavesOldContentsOutsideAReducedArea) {
  Store s = MakeStore();
  s.ModelGrid.fill(-9);
  CommitBase(s);  // at 100 x 100
  // Reducing the resolution erases nothing. The copy writes mask value 1 up to (50, 50), and the
  // -9 committed at the larger size stays beyond it.
  s.ResolutionX = s.ResolutionY = 50;
  CopyMaskToBase(s);
  EXPECT_EQ(At(s.BaseGrid, 50, 50), 1);
  EXPECT_EQ(At(s.BaseGrid, 51, 0), -9);
  EXPECT_EQ(At(s.BaseGrid, 0, 51), -9);
  // Those leftovers are what the file carries there.
  std::string text = ModelFileText(s);
  Store back = MakeStore();
  ASSERT_TRUE(ParseModelFile(text, back));
  EXPECT_EQ(At(back.ModelGrid, 51, 0), -9);
}

TEST(Store, UndoRightAfterStartGivesZerosAndUndoesOnlyTheLastOperation) {
  Store s = MakeStore();
  s.ModelGrid.fill(33);
  // No snapshot was taken yet, so this copies the initial zeros of UndoGrid over the 33s.
  RestoreUndo(s);
  EXPECT_EQ(At(s.ModelGrid, 50, 50), 0);

  At(s.ModelGrid, 3, 3) = 1;
  // SnapshotUndo belongs before the change it should protect. The snapshot holds 1 here and 2
  // after the second call, so the restore gives 2 and the 1 is gone.
  SnapshotUndo(s);  // first operation
  At(s.ModelGrid, 3, 3) = 2;
  SnapshotUndo(s);  // second operation overwrites the snapshot
  At(s.ModelGrid, 3, 3) = 3;
  RestoreUndo(s);
  EXPECT_EQ(At(s.ModelGrid, 3, 3), 2);
}

TEST(ModelFile, ReadsResolutionsHeightsAndMaskBeyondTheAreaInUse) {
  Store s = MakeStore();
  ASSERT_TRUE(ParseModelFile(SampleFile(60, 40), s));
  EXPECT_EQ(s.ResolutionX, 60);
  EXPECT_EQ(s.ResolutionY, 40);
  // The last cell has k = 10200, which gives height 216 - 128 = 88 and mask 0. The mask starts as
  // 1, so a 0 shows that the file was read past the 60 x 40 area.
  EXPECT_EQ(At(s.ModelGrid, 100, 100), (kGridCells - 1) % 256 - 128);
  EXPECT_EQ(At(s.MaskGrid, 100, 100), (kGridCells - 1) % 2);
  EXPECT_EQ(At(s.BaseGrid, 100, 100), 0);  // heights land in the live model only
}

TEST(ModelFile, RoundTripIsLineForLineAtFullResolution) {
  std::string file = SampleFile(100, 100);
  Store s = MakeStore();
  ASSERT_TRUE(ParseModelFile(file, s));
  // Without this the text would carry the zeros of BaseGrid instead of the heights just read.
  CommitBase(s);
  EXPECT_EQ(ModelFileText(s), file);
  // Three lines of header and resolutions plus two for each of the 101 x 101 cells: 3 + 2 * 10201
  // = 20405.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 20405);
}

TEST(ModelFile, SmallerResolutionDropsTheHeightsOutsideTheArea) {
  Store s = MakeStore();
  ASSERT_TRUE(ParseModelFile(SampleFile(60, 40), s));
  // Commits only cells 0..60 by 0..40; the rest of BaseGrid stays zero, and those zeros are
  // written as heights.
  CommitBase(s);
  Store back = MakeStore();
  ASSERT_TRUE(ParseModelFile(ModelFileText(s), back));
  EXPECT_EQ(At(back.ModelGrid, 60, 40), At(s.ModelGrid, 60, 40));
  EXPECT_EQ(At(back.ModelGrid, 61, 0), 0);
  EXPECT_EQ(At(back.MaskGrid, 61, 0), At(s.MaskGrid, 61, 0));  // the mask goes out whole
}

TEST(ModelFile, OutOfRangeValuesKeepTheirLowBitsAndLfLinesAreRead) {
  struct Case {
    const char* cell;
    int height, mask;
  };
  // Signs, leading blanks and trailing text are accepted, and numbers are reduced to a signed
  // byte: 70000 - 273 * 256 = 112. The 30-digit number exceeds 64 bits, so it must wrap rather
  // than saturate. Its last eight digits settle the low byte, because 10^8 is a multiple of 256:
  // 34567890 leaves 210, stored as -46.
  const Case cases[] = {
      {"200\r\n2  trailing text\r\n", -56, 2},
      {"70000\r\n-70000\r\n", 112, -112},
      {"+65536\r\n  -32769\r\n", 0, -1},
      {"123456789012345678901234567890\r\n-1\r\n", -46, -1},  // ...890 mod 256 = 210
  };
  for (const Case& c : cases) {
    Store s = MakeStore();
    ASSERT_TRUE(ParseModelFile(SampleFile(100, 100, c.cell), s)) << c.cell;
    EXPECT_EQ(At(s.ModelGrid, 0, 0), c.height) << c.cell;
    EXPECT_EQ(At(s.MaskGrid, 0, 0), c.mask) << c.cell;
  }
  Store r = MakeStore();
  // Resolutions are reduced before their range is judged: 356 - 256 = 100 and -200 + 256 = 56 are
  // both usable.
  ASSERT_TRUE(ParseModelFile(SampleFile(356, -200, nullptr), r));  // 100 and 56 in 8 bits
  EXPECT_EQ(r.ResolutionX, 100);
  EXPECT_EQ(r.ResolutionY, 56);

  std::string lf;
  for (char c : SampleFile(7, 9))
    if (c != '\r') lf += c;
  Store t = MakeStore();
  ASSERT_TRUE(ParseModelFile(lf, t));
  EXPECT_EQ(t.ResolutionY, 9);
}

TEST(ModelFile, UnusableTextsLeaveTheStoreAsItWas) {
  std::string full = SampleFile(100, 100);
  // The truncated text has valid resolutions and many good cells, so the parser may change the
  // store only once the whole text has proved usable. A resolution of 200 becomes -56 in 8 bits
  // and is refused, as are 0 and 101.
  const std::string cases[] = {
      "",
      "garbage\r\nnot a number\r\n",
      full.substr(0, full.size() / 2),  // truncated
      SampleFile(0, 50),
      SampleFile(200, 50),
      SampleFile(50, 101),
  };
  for (const std::string& text : cases) {
    Store s = MakeStore();
    EXPECT_FALSE(ParseModelFile(text, s)) << text.substr(0, 60);
    EXPECT_EQ(s.ResolutionX, 100);
    // The sample's first cell holds height -128 and mask 0, so a partial load would show in these
    // two checks.
    EXPECT_EQ(At(s.ModelGrid, 0, 0), 0);
    EXPECT_EQ(At(s.MaskGrid, 0, 0), 1);
  }
}

}  // namespace
}  // namespace relivox
