// The mode rule and the mask operations on small masks drawn as text.
#include "select/mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace relivox {
namespace {

// Rows of '1' and '.' laid over the grid's top-left corner; the rest of the mask is 0.
Store WithMask(const std::vector<std::string>& rows, int resX, int resY) {
  Store s = MakeStore();
  s.MaskGrid.fill(0);
  s.ResolutionX = static_cast<uint8_t>(resX);
  s.ResolutionY = static_cast<uint8_t>(resY);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j) At(s.MaskGrid, int(i), int(j)) = rows[i][j] == '1' ? 1 : 0;
  return s;
}
std::vector<std::string> Corner(const Store& s, int rows, int columns) {
  std::vector<std::string> out;
  for (int i = 0; i < rows; ++i) {
    std::string row;
    for (int j = 0; j < columns; ++j) row += At(s.MaskGrid, i, j) == 1 ? '1' : '.';
    out.push_back(row);
  }
  return out;
}

TEST(ModeRule, EachModeOnASelectedAndAnUnselectedCell) {
  const struct {
    const char* mode;
    int from0, from1;  // what a covered cell that was 0, or 1, becomes
  } cases[] = {{"Normal", 1, 1}, {"ADD", 1, 1}, {"SUB", 0, 0}, {"XOR", 1, 0}};
  for (const auto& c : cases) {
    Store s = MakeStore();
    s.SelectionMode = c.mode;
    At(s.MaskGrid, 3, 4) = 0;
    ApplyModeToCell(s, 3, 4);
    ApplyModeToCell(s, 5, 6);
    EXPECT_EQ(At(s.MaskGrid, 3, 4), c.from0) << c.mode;
    EXPECT_EQ(At(s.MaskGrid, 5, 6), c.from1) << c.mode;
  }
  // A value that is neither 0 nor 1 is unselected for SUB and flips to 0 under XOR.
  Store s = MakeStore();
  At(s.MaskGrid, 1, 1) = 7;
  s.SelectionMode = "SUB";
  ApplyModeToCell(s, 1, 1);
  EXPECT_EQ(At(s.MaskGrid, 1, 1), 7);
  s.SelectionMode = "XOR";
  ApplyModeToCell(s, 1, 1);
  EXPECT_EQ(At(s.MaskGrid, 1, 1), 0);
  ApplyModeToCell(s, -1, 101);  // off the grid: nothing, and nothing read
}

TEST(ModeRule, OnlyNormalPreparesByClearingTheAreaInUse) {
  for (const char* mode : {"Normal", "ADD", "SUB", "XOR"}) {
    Store s = MakeStore();
    s.ResolutionX = 10;
    s.ResolutionY = 20;
    s.SelectionMode = mode;
    PrepareSelection(s);
    const bool normal = std::string(mode) == "Normal";
    EXPECT_EQ(At(s.MaskGrid, 10, 20), normal ? 0 : 1) << mode;
    EXPECT_EQ(At(s.MaskGrid, 11, 0), 1) << mode << ": outside the area in use";
    EXPECT_EQ(At(s.MaskGrid, 0, 21), 1) << mode;
  }
}

struct MaskCase {
  const char* name;
  void (*op)(Store&);
  std::vector<std::string> before, after;
  int resX, resY;
};

TEST(MaskOperations, OnSmallMasks) {
  const MaskCase cases[] = {
      {"expand from (1, 1) adds (1, 2), (2, 1), (2, 2) only", ExpandMask,
       {".....", ".1...", ".....", ".....", "....."},
       {".....", ".11..", ".11..", ".....", "....."}, 100, 100},
      // The six neighbours: edges and the down-right and up-left diagonals, not the others.
      {"expand uses six neighbours", ExpandMask,
       {".....", ".....", "..1..", ".....", "....."},
       {".....", ".11..", ".111.", "..11.", "....."}, 100, 100},
      // Each neighbour has only its own condition: a cell on the ring spreads along it,
      // and nothing passes row or column 3.
      {"expand on a 3 x 3 area", ExpandMask,
       {"1...", "....", "..1.", "...."},
       {"11..", "111.", ".11.", "...."}, 3, 3},
      {"reduce peels one ring", ReduceMask,
       {".....", ".111.", ".111.", ".111.", "....."},
       {".....", ".....", "..1..", ".....", "....."}, 100, 100},
      // Beyond row 0 and column 0 counts as selected; the last row and column are kept.
      {"reduce at the edges of a 3 x 3 area", ReduceMask,
       {"1111", "1111", "1111", "1111"},
       {"1111", "1111", "1111", "1111"}, 3, 3},
      {"reduce clears the last row's neighbours but not the last row", ReduceMask,
       {"1111", "1111", "1111", "11.1"},
       {"1111", "1111", "1..1", "11.1"}, 3, 3},
      {"invert inside the area in use only", InvertMask,
       {"1.1.", "....", "1111", "...."},
       {".1..", "111.", "...1", "...."}, 2, 2},
      // Cell (i, j) takes (j, R - i): the row along the top turns into the left column.
      {"rotate a quarter turn", RotateMask,
       {"111", "...", "..."},
       {"1..", "1..", "1.."}, 2, 2},
      // Rows 0..2 of a 5 x 2 area would take columns 4..2, which were not copied: unselected.
      {"rotate with unequal resolutions", RotateMask,
       {"11.", "1..", "...", "...", "...", "1.."},
       {"...", "...", "...", "1..", "11.", "1.."}, 4, 1},
      {"select all", SelectAll, {"...", "..."}, {"11.", "11."}, 1, 1},
      {"clear", ClearMask, {"111", "111"}, {"..1", "..1"}, 1, 1},
  };
  for (const MaskCase& c : cases) {
    Store s = WithMask(c.before, c.resX, c.resY);
    s.SelectionMode = "XOR";
    c.op(s);
    EXPECT_EQ(Corner(s, int(c.after.size()), int(c.after[0].size())), c.after) << c.name;
    for (int8_t v : s.MaskGrid) ASSERT_TRUE(v == 0 || v == 1) << c.name;
  }
}

TEST(MaskOperations, TheMenuActionsLeaveTheModeAtNormalAndTheButtonsDoNot) {
  for (void (*op)(Store&) : {SelectAll, ClearMask, RotateMask}) {
    Store s = MakeStore();
    s.SelectionMode = "SUB";
    op(s);
    EXPECT_EQ(s.SelectionMode, "Normal");
  }
  for (void (*op)(Store&) : {InvertMask, ExpandMask, ReduceMask}) {
    Store s = MakeStore();
    s.SelectionMode = "SUB";
    op(s);
    EXPECT_EQ(s.SelectionMode, "SUB");
  }
}

TEST(MaskOperations, ReduceNeverClearsTheLastRowOrColumnOfTheArea) {
  // A checkerboard has an unselected neighbour everywhere.
  Store s = MakeStore();
  s.ResolutionX = 40;
  s.ResolutionY = 60;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) At(s.MaskGrid, i, j) = (i + j) % 2;
  Store before = s;
  ReduceMask(s);
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) {
      const bool kept = i >= 40 || j >= 60;
      EXPECT_EQ(At(s.MaskGrid, i, j), kept ? At(before.MaskGrid, i, j) : 0) << i << "," << j;
    }
}

// A model file may store mask values other than 0 and 1; a turn moves them as they are.
TEST(MaskOperations, RotatingMovesEveryStoredValueAndFourTurnsGiveTheMaskBack) {
  Store s = MakeStore();
  for (int k = 0; k < kGridCells; ++k) s.MaskGrid[k] = static_cast<int8_t>((k * 7919) % 7 - 2);
  const HeightGrid start = s.MaskGrid;
  RotateMask(s);
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 100; ++j) ASSERT_EQ(At(s.MaskGrid, i, j), At(start, j, 100 - i)) << i << "," << j;
  for (int n = 0; n < 3; ++n) RotateMask(s);
  EXPECT_EQ(s.MaskGrid, start);
}

TEST(HeightOperations, ResetAndInvertTouchOnlySelectedCellsAfterAnUndoSnapshot) {
  const struct {
    void (*op)(Store&);
    int8_t from, to;
  } cases[] = {
      {ResetSelected, 77, 0}, {ResetSelected, -128, 0}, {InvertSelected, 77, -77},
      {InvertSelected, -127, 127}, {InvertSelected, -128, -128}, {InvertSelected, 0, 0},
  };
  for (const auto& c : cases) {
    Store s = MakeStore();
    s.ModelGrid.fill(c.from);
    At(s.MaskGrid, 4, 4) = 0;
    At(s.MaskGrid, 5, 5) = 2;  // not 1: not selected
    c.op(s);
    EXPECT_EQ(At(s.ModelGrid, 3, 3), c.to) << int(c.from);
    EXPECT_EQ(At(s.ModelGrid, 4, 4), c.from);
    EXPECT_EQ(At(s.ModelGrid, 5, 5), c.from);
    EXPECT_EQ(At(s.UndoGrid, 3, 3), c.from) << "the snapshot holds the model from before";
  }
}

}  // namespace
}  // namespace relivox
