// The ASC file's bytes: header, vertex mapping (a, b) -> cell (a, Y - b), faces, trailer.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "export/asc.h"
#include "export_fixture.h"

namespace relivox {
namespace {

using test::DosLines;
using test::PatternStore;

TEST(AscText, ThreeByThreeIsTheWholeFile) {
  Store s = MakeStore();
  s.ResolutionX = s.ResolutionY = 3;
  s.BaseGrid.fill(100);  // a cell read by mistake shows as 100
  At(s.BaseGrid, 0, 2) = -128;
  At(s.BaseGrid, 1, 2) = 6;
  At(s.BaseGrid, 0, 1) = 2;
  At(s.BaseGrid, 1, 1) = 9;
  EXPECT_EQ(AscText(s),
            "Ambient light color: Red=0 Green=0 Blue=0\r\n"
            " \r\n"
            "Named object: \"relivox\"\r\n"
            "Tri-mesh, Vertices: 4     Faces: 2\r\n"
            "Vertex list:\r\n"
            "Vertex 0:  X:0     Y:0     Z:-128\r\n"
            "Vertex 1:  X:1     Y:0     Z:6\r\n"
            "Vertex 2:  X:0     Y:1     Z:2\r\n"
            "Vertex 3:  X:1     Y:1     Z:9\r\n"
            "Face list:\r\n"
            "Face 0:    A:0 B:1 C:3 AB:1 BC:1 CA:0\r\n"
            "Smoothing:  1\r\n"
            "Face 1:    A:0 B:3 C:2 AB:0 BC:1 CA:1\r\n"
            "Smoothing:  1\r\n"
            " \r\n"
            "Named object: \"DLight\"\r\n"
            "Direct light\r\n"
            "Position:  X:23.410309 Y:23.387123 Z:200\r\n"
            "Light color: Red=40 Green=40 Blue=40\r\n");
}

TEST(AscText, HundredByHundred) {
  Store s = PatternStore(100, 100);
  s.SmoothingGroup = 7;
  auto z = [&s](int i, int j) { return std::to_string(At(s.BaseGrid, i, j)); };
  std::vector<std::string> lines = DosLines(AscText(s));
  ASSERT_EQ(lines.size(), 5u + 9801 + 1 + 2 * 19208 + 5);
  EXPECT_EQ(lines[0], "Ambient light color: Red=0 Green=0 Blue=0");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2], "Named object: \"relivox\"");
  EXPECT_EQ(lines[3], "Tri-mesh, Vertices: 9801     Faces: 19208");
  EXPECT_EQ(lines[4], "Vertex list:");
  // Exported Y runs against the column index: row 0 of the mesh is model column 99.
  EXPECT_EQ(lines[5 + 0], "Vertex 0:  X:0     Y:0     Z:" + z(0, 99));
  EXPECT_EQ(lines[5 + 98], "Vertex 98:  X:98     Y:0     Z:" + z(98, 99));
  EXPECT_EQ(lines[5 + 99], "Vertex 99:  X:0     Y:1     Z:" + z(0, 98));
  EXPECT_EQ(lines[5 + 9800], "Vertex 9800:  X:98     Y:98     Z:" + z(98, 1));
  const size_t faces = 5 + 9801;
  EXPECT_EQ(lines[faces], "Face list:");
  EXPECT_EQ(lines[faces + 1], "Face 0:    A:0 B:1 C:100 AB:1 BC:1 CA:0");
  EXPECT_EQ(lines[faces + 2], "Smoothing:  7");
  EXPECT_EQ(lines[faces + 3], "Face 1:    A:0 B:100 C:99 AB:0 BC:1 CA:1");
  EXPECT_EQ(lines[faces + 4], "Smoothing:  7");
  // The second row of squares starts at vertex 99, not 98; the last square ends at vertex 9800.
  EXPECT_EQ(lines[faces + 1 + 4 * 98], "Face 196:    A:99 B:100 C:199 AB:1 BC:1 CA:0");
  EXPECT_EQ(lines[faces + 1 + 4 * 9603], "Face 19206:    A:9700 B:9701 C:9800 AB:1 BC:1 CA:0");
  EXPECT_EQ(lines[faces + 3 + 4 * 9603], "Face 19207:    A:9700 B:9800 C:9799 AB:0 BC:1 CA:1");
  EXPECT_EQ(lines[faces + 5 + 4 * 9603], " ");
  EXPECT_EQ(lines.back(), "Light color: Red=40 Green=40 Blue=40");
}

// Small resolutions: a single strip has vertices and no faces; a resolution of 1 in either
// direction gives an empty mesh that is still a complete file.
TEST(AscText, NarrowAndEmptyMeshes) {
  struct Case {
    int rx, ry;
    const char* header;
    int vertexLines;
  };
  const Case cases[] = {
      {2, 10, "Tri-mesh, Vertices: 9     Faces: 0", 9},
      {10, 2, "Tri-mesh, Vertices: 9     Faces: 0", 9},
      {2, 2, "Tri-mesh, Vertices: 1     Faces: 0", 1},
      {1, 100, "Tri-mesh, Vertices: 0     Faces: 0", 0},
      {100, 1, "Tri-mesh, Vertices: 0     Faces: 0", 0},
      {1, 1, "Tri-mesh, Vertices: 0     Faces: 0", 0},
      {0, 50, "Tri-mesh, Vertices: 0     Faces: 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rx) + " x " + std::to_string(c.ry));
    Store s = PatternStore(c.rx, c.ry);
    std::vector<std::string> lines = DosLines(AscText(s));
    ASSERT_EQ(lines.size(), 5u + c.vertexLines + 1 + 5);
    EXPECT_EQ(lines[3], c.header);
    EXPECT_EQ(lines[5 + c.vertexLines], "Face list:");
    EXPECT_EQ(lines[6 + c.vertexLines], " ");
  }
  // 2 x 10: X = 1, Y = 9; the last vertex (0, 8) carries cell (0, 1).
  Store s = PatternStore(2, 10);
  EXPECT_EQ(DosLines(AscText(s))[5 + 8],
            "Vertex 8:  X:0     Y:8     Z:" + std::to_string(At(s.BaseGrid, 0, 1)));
}

TEST(AscText, SaveSelectedOnlyFlattensTheUnselected) {
  Store s = MakeStore();
  s.BaseGrid.fill(50);
  s.MaskGrid.fill(0);
  s.SaveSelectedOnly = kOff;
  EXPECT_EQ(DosLines(AscText(s))[5], "Vertex 0:  X:0     Y:0     Z:50") << "the mask is ignored when off";

  s.SaveSelectedOnly = kOn;
  std::vector<std::string> lines = DosLines(AscText(s));
  ASSERT_EQ(lines.size(), 5u + 9801 + 1 + 2 * 19208 + 5);
  for (int k = 0; k < 9801; ++k) {
    ASSERT_TRUE(lines[5 + k].ends_with("     Z:0")) << lines[5 + k];
  }

  // One selected cell (4, 90) is carried by vertex (4, 99 - 90) alone.
  At(s.MaskGrid, 4, 90) = 1;
  lines = DosLines(AscText(s));
  for (int k = 0; k < 9801; ++k) {
    bool carrier = k == 9 * 99 + 4;
    ASSERT_EQ(lines[5 + k].ends_with("     Z:50"), carrier) << lines[5 + k];
  }
}

TEST(AscText, ProgressRunsAcrossBothListsEveryHundredLines) {
  Store s = PatternStore(100, 100);
  std::vector<std::pair<int, int>> calls;
  AscText(s, [&calls](int16_t total, int16_t done) { calls.emplace_back(total, done); });
  ASSERT_EQ(calls.size(), 194u);  // (9801 vertices + 9604 squares) / 100
  for (const auto& c : calls) EXPECT_EQ(c.first, 19208);
  EXPECT_EQ(calls[0].second, -1);     // vertex 99 = (0, 1): (a - 1) * b, signed
  EXPECT_EQ(calls[97].second, 9408);  // vertex 9799 = (97, 98)
  // The count goes on from the vertices: one left over, so square 98 is the next hundredth.
  EXPECT_EQ(calls[98].second, 195);
}

}  // namespace
}  // namespace relivox
