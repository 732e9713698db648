// The DXF file's bytes: the fixed sections, one 30-line 3DFACE per square, the selection rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/dxf.h"
#include "export_fixture.h"

namespace relivox {
namespace {

using test::DosLines;
using test::PatternStore;

const std::vector<std::string> kHeader = {
    "999", "relivox 1.0", "0", "SECTION", "2", "HEADER",   "0", "ENDSEC", "0", "SECTION",
    "2",   "BLOCKS",      "0", "ENDSEC",  "0", "SECTION", "2", "ENTITIES", "0"};
const std::vector<std::string> kTrailer = {"ENDSEC", "0", "EOF"};

struct Corner {
  int x, y, z;
};

// The 30 lines of one face with its four corners in order.
std::vector<std::string> FaceLines(Corner a, Corner b, Corner c, Corner d) {
  std::vector<std::string> out = {"3DFACE", "8", "1", "62", "1"};
  const Corner corners[] = {a, b, c, d};
  for (int k = 0; k < 4; ++k) {
    for (int axis = 0; axis < 3; ++axis) {
      out.push_back(std::to_string(10 * (axis + 1) + k));
      const Corner& q = corners[k];
      out.push_back(std::to_string(axis == 0 ? q.x : axis == 1 ? q.y : q.z));
    }
  }
  out.push_back("0");
  return out;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(DxfText, ThreeByTwoIsTheWholeFile) {
  Store s = MakeStore();
  s.ResolutionX = 3;
  s.ResolutionY = 2;
  s.BaseGrid.fill(100);  // the last row and column are not exported
  At(s.BaseGrid, 0, 0) = -3;
  At(s.BaseGrid, 1, 0) = 4;
  At(s.BaseGrid, 2, 0) = -128;
  At(s.BaseGrid, 0, 1) = 6;
  At(s.BaseGrid, 1, 1) = 127;
  At(s.BaseGrid, 2, 1) = 8;
  std::vector<std::string> lines = DosLines(DxfText(s));
  EXPECT_EQ(lines, Join({kHeader, FaceLines({0, 0, -3}, {1, 0, 4}, {1, 1, 127}, {0, 1, 6}),
                         FaceLines({1, 0, 4}, {2, 0, -128}, {2, 1, 8}, {1, 1, 127}), kTrailer}));
  // The height of cell (0, 0) follows group code 30 of the first face.
  EXPECT_EQ(lines[19 + 9], "30");
  EXPECT_EQ(lines[19 + 10], "-3");
}

TEST(DxfText, HundredByHundred) {
  Store s = PatternStore(100, 100);
  auto h = [&s](int i, int j) { return static_cast<int>(At(s.BaseGrid, i, j)); };
  std::vector<std::string> lines = DosLines(DxfText(s));
  ASSERT_EQ(lines.size(), 19u + 9801 * 30 + 3);
  EXPECT_TRUE(std::equal(kHeader.begin(), kHeader.end(), lines.begin()));
  EXPECT_TRUE(std::equal(kTrailer.begin(), kTrailer.end(), lines.end() - 3));
  auto face = [&lines](int n) {
    return std::vector<std::string>(lines.begin() + 19 + 30 * n, lines.begin() + 19 + 30 * (n + 1));
  };
  // Rows outer, columns inner: face 99 is square (1, 0); the last is (98, 98).
  EXPECT_EQ(face(0), FaceLines({0, 0, h(0, 0)}, {1, 0, h(1, 0)}, {1, 1, h(1, 1)}, {0, 1, h(0, 1)}));
  EXPECT_EQ(face(99), FaceLines({1, 0, h(1, 0)}, {2, 0, h(2, 0)}, {2, 1, h(2, 1)}, {1, 1, h(1, 1)}));
  EXPECT_EQ(face(9800),
            FaceLines({98, 98, h(98, 98)}, {99, 98, h(99, 98)}, {99, 99, h(99, 99)}, {98, 99, h(98, 99)}));
}

TEST(DxfText, ResolutionOneHasAnEmptyEntitiesSection) {
  for (auto [rx, ry] : {std::pair{1, 100}, std::pair{100, 1}, std::pair{1, 1}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(rx) + " x " + std::to_string(ry));
    EXPECT_EQ(DosLines(DxfText(PatternStore(rx, ry))), Join({kHeader, kTrailer}));
  }
}

// Only the corner (i, j) decides: the square (5, 7)-(6, 8) is written for the single
// selected cell (5, 7), and left out when only its other three corners are selected.
TEST(DxfText, SaveSelectedOnlyOmitsSquaresByTheirFirstCorner) {
  Store s = PatternStore(100, 100);
  auto h = [&s](int i, int j) { return static_cast<int>(At(s.BaseGrid, i, j)); };
  s.SaveSelectedOnly = kOn;
  s.MaskGrid.fill(0);
  At(s.MaskGrid, 5, 7) = 1;
  EXPECT_EQ(DosLines(DxfText(s)),
            Join({kHeader, FaceLines({5, 7, h(5, 7)}, {6, 7, h(6, 7)}, {6, 8, h(6, 8)}, {5, 8, h(5, 8)}),
                  kTrailer}));

  At(s.MaskGrid, 5, 7) = 2;  // only 1 selects
  At(s.MaskGrid, 6, 7) = At(s.MaskGrid, 6, 8) = At(s.MaskGrid, 5, 8) = 1;
  std::vector<std::string> lines = DosLines(DxfText(s));
  EXPECT_EQ(lines.size(), 19u + 3 * 30 + 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "3DFACE"), 3);
  EXPECT_EQ(lines[19 + 6], "5");
  EXPECT_EQ(lines[19 + 8], "8") << "square (5, 8) comes first, (5, 7) is not written";

  s.SaveSelectedOnly = kOff;
  EXPECT_EQ(DosLines(DxfText(s)).size(), 19u + 9801 * 30 + 3);
}

TEST(DxfText, ProgressEveryHundredSquares) {
  Store s = PatternStore(100, 100);
  std::vector<std::pair<int, int>> calls;
  DxfText(s, [&calls](int16_t total, int16_t done) { calls.emplace_back(total, done); });
  ASSERT_EQ(calls.size(), 98u);
  for (const auto& c : calls) EXPECT_EQ(c.first, 98 * 98);
  EXPECT_EQ(calls[0].second, 1 * 0);   // square 99 is (1, 0)
  EXPECT_EQ(calls[1].second, 2 * 1);   // square 199 is (2, 1)
  EXPECT_EQ(calls[97].second, 98 * 97);  // square 9799 is (98, 97)
}

}  // namespace
}  // namespace relivox
