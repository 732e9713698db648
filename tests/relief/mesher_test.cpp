// The adaptive surface checked from outside: every grid vertex within the bound of the
// surface over it, the triangles a true triangulation of the rectangle, the solid around it
// closed, and the same mesh on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/work_pool.h"
#include "relief/solid.h"
#include "relief/mesher.h"
#include "support/solid_volume.h"

namespace relivox {
namespace {

Heightfield Field(int columns, int rows, const std::function<double(int, int)>& height) {
  Heightfield f;
  f.columns = columns;
  f.rows = rows;
  f.pitch = 0.2;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) f.heights.push_back(static_cast<float>(height(c, r)));
  return f;
}

double Checkerboard(int c, int r) { return ((c / 6 + r / 6) % 2) ? 4.0 : 1.0; }

// Strokes two pixels wide, as letters are: an H, a slanted bar and a ring.
double Strokes(int c, int r) {
  auto near = [&](double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((c - ax) * dx + (r - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(c - ax - t * dx, r - ay - t * dy) < 1.1;
  };
  const bool ink = near(5, 5, 5, 35) || near(20, 5, 20, 35) || near(5, 20, 20, 20) || near(28, 35, 40, 5) ||
                   std::abs(std::hypot(c - 50.0, r - 20.0) - 9) < 1.1;
  return ink ? 4.0 : 1.0;
}

double Sphere(int c, int r) {
  const double d2 = (c - 30.0) * (c - 30.0) + (r - 22.0) * (r - 22.0);
  return 1.0 + 3.0 * std::sqrt(std::max(0.0, 1.0 - d2 / (20.0 * 20.0)));
}

double Ramp(int c, int r) { return 1.0 + 0.05 * c + 0.02 * r; }

// Grey levels, as an 8-bit photograph gives them: a gentle slope and a dome, rounded to steps
// of 0.1 with a step of noise here and there, so that plateaus, staircases and points exactly
// between their neighbours abound.
double Levels(int c, int r) {
  const uint32_t s = (static_cast<uint32_t>(c) * 2654435761u) ^ (static_cast<uint32_t>(r) * 40503u);
  const double noise = (s >> 28) == 0 ? 0.1 : 0.0;
  return std::round((0.03 * c + 0.02 * r + Sphere(c, r)) * 10) / 10 + noise;
}

double Noise(int c, int r) {
  uint32_t s = static_cast<uint32_t>(c) * 73856093u ^ static_cast<uint32_t>(r) * 19349663u;
  s = s * 1664525u + 1013904223u;
  s ^= s >> 13;
  s *= 2654435761u;
  return 1.0 + 3.0 * (s >> 8) / double(1 << 24);
}

GridPoint At(const Heightfield& f, uint32_t v) { return {static_cast<int>(v % f.columns), static_cast<int>(v / f.columns)}; }

// Positive when counter-clockwise seen from above (rows run towards smaller y).
int64_t TurnFromAbove(GridPoint a, GridPoint b, GridPoint c) {
  return -(int64_t{b.column - a.column} * (c.row - a.row) - int64_t{b.row - a.row} * (c.column - a.column));
}

struct Check {
  double worst = 0;       // largest error over the grid vertices
  bool covered = true;    // every grid vertex lies in some triangle
  bool turned = true;     // every triangle counter-clockwise from above, none flat
  bool tiles = true;      // areas add up to the rectangle and interior edges pair up
};

// Walks every triangle's bounding box, interpolates at each grid vertex inside it and keeps
// the largest error; checks the triangles form a triangulation of the rectangle.
Check Measure(const Heightfield& f, const SurfaceMesh& mesh) {
  Check out;
  std::vector<char> seen(f.heights.size(), 0);
  int64_t area2 = 0;
  std::map<std::pair<uint32_t, uint32_t>, int> directed;
  for (const auto& t : mesh.triangles) {
    const GridPoint p[3] = {At(f, t[0]), At(f, t[1]), At(f, t[2])};
    const int64_t turn = TurnFromAbove(p[0], p[1], p[2]);
    if (turn <= 0) {
      out.turned = false;
      continue;
    }
    area2 += turn;
    for (int e = 0; e < 3; ++e) ++directed[{t[e], t[(e + 1) % 3]}];
    const int c0 = std::min({p[0].column, p[1].column, p[2].column}), c1 = std::max({p[0].column, p[1].column, p[2].column});
    const int r0 = std::min({p[0].row, p[1].row, p[2].row}), r1 = std::max({p[0].row, p[1].row, p[2].row});
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const GridPoint q{c, r};
        const int64_t w0 = TurnFromAbove(p[1], p[2], q), w1 = TurnFromAbove(p[2], p[0], q), w2 = TurnFromAbove(p[0], p[1], q);
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const double z = (w0 * double(f.At(p[0].column, p[0].row)) + w1 * double(f.At(p[1].column, p[1].row)) +
                          w2 * double(f.At(p[2].column, p[2].row))) / double(turn);
        out.worst = std::max(out.worst, std::abs(z - f.At(c, r)));
        seen[static_cast<size_t>(r) * f.columns + c] = 1;
      }
  }
  out.covered = std::all_of(seen.begin(), seen.end(), [](char s) { return s != 0; });
  if (area2 != 2 * int64_t{f.columns - 1} * (f.rows - 1)) out.tiles = false;
  for (const auto& [edge, count] : directed) {
    const GridPoint a = At(f, edge.first), b = At(f, edge.second);
    const bool onBorder = (a.column == b.column && (a.column == 0 || a.column == f.columns - 1)) ||
                          (a.row == b.row && (a.row == 0 || a.row == f.rows - 1));
    const bool twin = directed.count({edge.second, edge.first}) != 0;
    if (count != 1 || twin == onBorder) out.tiles = false;
  }
  return out;
}

using test::SignedVolume;

// Closed and outward: every directed edge once and its reverse once; no triangle without area.
void ExpectClosedSolid(const Heightfield& f, const SurfaceMesh& mesh) {
  const Solid solid = BuildReliefSolid(f, mesh);
  std::map<std::pair<uint32_t, uint32_t>, int> directed;
  bool flat = false;
  for (const auto& t : solid.triangles) {
    for (int e = 0; e < 3; ++e) ++directed[{t[e], t[(e + 1) % 3]}];
    const auto &a = solid.vertices[t[0]], &b = solid.vertices[t[1]], &c = solid.vertices[t[2]];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n = std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
    flat |= n <= 0;
  }
  bool closed = true;
  for (const auto& [edge, count] : directed)
    closed &= count == 1 && directed.count({edge.second, edge.first}) == 1;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(flat);
  // n border vertices: 2n wall triangles and n - 2 for the base.
  const size_t border = std::count_if(solid.vertices.begin(), solid.vertices.end(),
                                      [](const std::array<float, 3>& v) { return v[2] == 0.0f; });
  EXPECT_EQ(solid.triangles.size() - mesh.triangles.size(), 3 * border - 2);
  // The volume is the surface's prisms down to z = 0.
  double prisms = 0;
  for (const auto& t : mesh.triangles) {
    const GridPoint p[3] = {At(f, t[0]), At(f, t[1]), At(f, t[2])};
    const double area = TurnFromAbove(p[0], p[1], p[2]) / 2.0 * f.pitch * f.pitch;
    prisms += area * (double(f.At(p[0].column, p[0].row)) + f.At(p[1].column, p[1].row) + f.At(p[2].column, p[2].row)) / 3;
  }
  EXPECT_NEAR(SignedVolume(solid), prisms, 1e-4 * prisms);
}

struct Fixture {
  const char* name;
  double (*height)(int, int);
};
constexpr Fixture kFixtures[] = {
    {"checkerboard", Checkerboard}, {"strokes", Strokes}, {"sphere", Sphere}, {"ramp", Ramp}, {"noise", Noise},
    {"levels", Levels},
};

TEST(AdaptiveSurface, EveryGridVertexWithinTheBoundAndTheSolidClosed) {
  for (const Fixture& fx : kFixtures)
    for (double bound : {0.001, 0.05, 0.5})
      for (MesherSettings settings : {MesherSettings{2, 256, true}, MesherSettings{2, 16, true},
                                      MesherSettings{2, 1, true}, MesherSettings{2, 16, false},
                                      MesherSettings{2, 16, true, nullptr, 0, true, true}}) {
        SCOPED_TRACE(std::string(fx.name) + " bound " + std::to_string(bound) + " tiles " +
                     std::to_string(settings.tileCells) + (settings.prune ? "" : " unpruned") +
                     (settings.turnEdges ? " both rounds" : ""));
        const Heightfield f = Field(61, 47, fx.height);
        MesherReport report;
        const SurfaceMesh mesh = AdaptiveSurface(f, bound, &report, settings);
        const Check check = Measure(f, mesh);
        EXPECT_TRUE(check.turned);
        EXPECT_TRUE(check.tiles);
        EXPECT_TRUE(check.covered);
        EXPECT_LE(check.worst, bound + 1e-9);
        EXPECT_LE(report.maxError, bound);
        EXPECT_GE(report.maxError, check.worst - 1e-9);
        ExpectClosedSolid(f, mesh);
      }
}

TEST(AdaptiveSurface, FewerTrianglesWhereTheHeightsAllowIt) {
  const Heightfield ramp = Field(61, 47, Ramp);
  // A plane needs only its tile corners: two triangles a tile (4 x 3 tiles of 16 cells).
  EXPECT_EQ(AdaptiveSurface(ramp, 0.001).triangles.size(), 2u);
  EXPECT_EQ(AdaptiveSurface(ramp, 0.001, nullptr, {1, 16}).triangles.size(), 24u);
  // A smooth sphere takes far fewer than the full grid, and fewer again at a looser bound.
  const Heightfield sphere = Field(61, 47, Sphere);
  const size_t full = 2 * 60 * 46, tight = AdaptiveSurface(sphere, 0.01).triangles.size();
  EXPECT_LT(tight, full / 3);
  EXPECT_LT(AdaptiveSurface(sphere, 0.1).triangles.size(), tight / 3);
  // Pruning takes out points that later insertions made unneeded.
  EXPECT_LT(tight * 20, AdaptiveSurface(sphere, 0.01, nullptr, {1, 64, false}).triangles.size() * 19);
}

TEST(AdaptiveSurface, ARidgeAcrossTheGridsDiagonalsKeepsNoInnerPoint) {
  // Two planes meeting along a line that no grid cell's own diagonal follows, inside a noisy
  // frame that keeps every border point (so the tile lays all its points down and prunes):
  // the points on the ridge go only where an edge between two of their neighbours turns to
  // run along it.
  struct Case {
    const char* name;
    int slope;  // the ridge runs along c = r, or c = 48 - r
  };
  for (const Case& c : {Case{"along c = r", 1}, Case{"along c = 48 - r", -1}}) {
    SCOPED_TRACE(c.name);
    const Heightfield f = Field(49, 49, [&](int col, int row) {
      const bool frame = col == 0 || row == 0 || col == 48 || row == 48;
      return (frame ? Noise(col, row) : 1.0) + 0.1 * std::abs(col - (c.slope > 0 ? row : 48 - row));
    });
    const SurfaceMesh mesh = AdaptiveSurface(f, 0.01, nullptr, {1, 48, true, nullptr, 0, true, true});
    const Check check = Measure(f, mesh);
    EXPECT_TRUE(check.tiles && check.turned && check.covered);
    EXPECT_LE(check.worst, 0.01);
    std::vector<char> inner(f.heights.size(), 0);  // the points used, two or more cells in
    for (const auto& t : mesh.triangles)
      for (uint32_t v : t) {
        const GridPoint p = At(f, v);
        inner[v] = p.column > 1 && p.row > 1 && p.column < 47 && p.row < 47;
      }
    EXPECT_EQ(std::count(inner.begin(), inner.end(), 1), 0) << "points kept two or more cells from the frame";
  }
}

TEST(AdaptiveSurface, AFlatRegionCostsTheTrianglesOfItsOutline) {
  // A flat picture of any size is two triangles, whatever the tiles.
  for (auto [columns, rows] : {std::pair{2, 2}, {65, 65}, {700, 333}, {1501, 1201}}) {
    const Heightfield flat = Field(columns, rows, [](int, int) { return 2.5; });
    for (int cells : {16, 64}) {
      const SurfaceMesh mesh = AdaptiveSurface(flat, 0.01, nullptr, {0, cells});
      EXPECT_EQ(mesh.triangles.size(), 2u) << columns << " x " << rows << ", tiles of " << cells;
      const Check check = Measure(flat, mesh);
      EXPECT_TRUE(check.tiles && check.turned && check.covered);
    }
  }
  // A flat square in noise, off the tile seams: inside it, only the 28 tiles of 64 cells that
  // its outline crosses take triangles, a few each; the 36 tiles within it take two in all.
  const int lo = 50, hi = 460;
  const Heightfield f = Field(513, 513, [&](int c, int r) {
    return c >= lo && c <= hi && r >= lo && r <= hi ? 2.0 : Noise(c, r);
  });
  const SurfaceMesh mesh = AdaptiveSurface(f, 0.01);
  const Check check = Measure(f, mesh);
  EXPECT_TRUE(check.tiles && check.turned && check.covered);
  EXPECT_LE(check.worst, 0.01);
  size_t inside = 0;
  for (const auto& t : mesh.triangles) {
    bool in = true;
    for (uint32_t v : t) {
      const GridPoint p = At(f, v);
      in = in && p.column >= lo && p.column <= hi && p.row >= lo && p.row <= hi;
    }
    inside += in;
  }
  EXPECT_LE(inside, 4u * 28);
}

TEST(AdaptiveSurface, ALaidTileKeepsThePointsTheFullSearchKeeps) {
  // Grey levels inside a noisy frame, so that each tile lays all its points down, at a bound
  // under one level, with one round of pruning and with both. Most points are settled from
  // their six neighbours' heights, or from the removed point's alone where the hole holds no
  // other grid point; those short ways must decide as the full search over the hole's
  // triangulations does. The counts are that search's, made before the short ways were.
  struct Case {
    int cells;
    bool turnEdges;
    size_t triangles;
  };
  const Heightfield f = Field(61, 47, [](int c, int r) {
    const bool frame = c == 0 || r == 0 || c == 60 || r == 46 || c % 16 == 0 || r % 16 == 0;
    return frame ? Noise(c, r) : Levels(c, r);
  });
  for (const Case& k : {Case{16, false, 2032}, Case{48, true, 1790}}) {
    const SurfaceMesh mesh = AdaptiveSurface(f, 0.05, nullptr, {1, k.cells, true, nullptr, 0, true, k.turnEdges});
    EXPECT_EQ(mesh.triangles.size(), k.triangles) << "tiles of " << k.cells;
    EXPECT_LE(Measure(f, mesh).worst, 0.05);
  }
}

TEST(AdaptiveSurface, NoBoundKeepsEveryVertex) {
  const Heightfield f = Field(13, 9, Noise);
  for (double bound : {0.0, -1.0, std::nan("")}) {
    MesherReport report{7};
    const SurfaceMesh mesh = AdaptiveSurface(f, bound, &report);
    EXPECT_EQ(mesh.triangles.size(), 2u * 12 * 8);
    EXPECT_EQ(report.maxError, 0);
    const Check check = Measure(f, mesh);
    EXPECT_TRUE(check.tiles && check.turned && check.covered);
    EXPECT_EQ(check.worst, 0);
  }
}

TEST(AdaptiveSurface, NarrowAndTinyGrids) {
  for (auto [columns, rows] : {std::pair{2, 2}, {2, 9}, {9, 2}, {3, 3}, {300, 2}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    const Heightfield f = Field(columns, rows, Noise);
    const SurfaceMesh mesh = AdaptiveSurface(f, 0.2, nullptr, {1, 4});
    const Check check = Measure(f, mesh);
    EXPECT_TRUE(check.tiles && check.turned && check.covered);
    EXPECT_LE(check.worst, 0.2 + 1e-9);
    ExpectClosedSolid(f, mesh);
  }
  EXPECT_TRUE(AdaptiveSurface(Field(1, 5, Noise), 0.1).triangles.empty());
  Heightfield broken = Field(4, 4, Noise);
  broken.heights.pop_back();
  EXPECT_TRUE(AdaptiveSurface(broken, 0.1).triangles.empty());
}

TEST(AdaptiveSurface, TheSameMeshOnAnyNumberOfThreads) {
  const Heightfield f = Field(200, 150, [](int c, int r) { return Sphere(c / 3, r / 3) + 0.2 * Noise(c, r); });
  const SurfaceMesh one = AdaptiveSurface(f, 0.05, nullptr, {1, 32});
  EXPECT_GT(one.triangles.size(), 100u);
  for (int threads : {2, 3, 8}) EXPECT_EQ(AdaptiveSurface(f, 0.05, nullptr, {threads, 32}).triangles, one.triangles);
}

// Rows filled in from the top and told as they come, the way a decoder hands them on: the
// tiles meshed meanwhile and the flat blocks joined at the end give the whole field's mesh,
// on threads of its own or on a shared pool; a surface given up halfway waits for its tiles.
TEST(RowWiseSurface, RowsToldAsTheyComeGiveTheWholeFieldsMesh) {
  // Flat squares that join across bands of tiles, beside a noisy sphere.
  auto patches = [](int c, int r) { return c < 90 && r > 40 ? 2.0 : c < 90 ? 1.0 : Sphere(c / 4, r / 4) + 0.3 * Noise(c, r); };
  auto photo = [](int c, int r) { return Sphere(c / 3, r / 3) + 0.2 * Noise(c, r); };
  WorkPool pool(4);
  struct Case {
    std::function<double(int, int)> height;
    int tileCells, threads;
    WorkPool* pool;
    int rowsAtOnce;
  } cases[] = {
      {photo, 32, 3, nullptr, 1}, {photo, 16, 8, &pool, 7}, {patches, 16, 4, &pool, 1},
      {patches, 24, 2, nullptr, 50}, {Checkerboard, 16, 6, &pool, 3},
  };
  for (const Case& k : cases) {
    const Heightfield whole = Field(230, 170, k.height);
    const SurfaceMesh expected = AdaptiveSurface(whole, 0.05, nullptr, {1, k.tileCells});
    MesherSettings settings{k.threads, k.tileCells};
    settings.pool = k.pool;
    Heightfield field = whole;
    std::fill(field.heights.begin(), field.heights.end(), 0.0f);
    RowWiseSurface surface(field, 0.05, settings);
    for (int r = 0; r < field.rows; ++r) {
      std::copy_n(&whole.heights[size_t(r) * whole.columns], whole.columns, &field.heights[size_t(r) * field.columns]);
      if ((r + 1) % k.rowsAtOnce == 0) surface.RowsFinal(r + 1);
    }
    MesherReport report;
    EXPECT_EQ(surface.Finish(&report).triangles, expected.triangles) << k.tileCells << " " << k.threads;
    EXPECT_LE(report.maxError, 0.05);

    Heightfield half = whole;
    RowWiseSurface dropped(half, 0.05, settings);
    dropped.RowsFinal(half.rows / 2);
  }
}

// A writer told of each band on the meshing threads: once MeshAllTiles returns, no telling is
// still going on, however long a telling takes, so that what it reads may go.
TEST(RowWiseSurface, NoBandIsStillBeingToldOnceAllTilesAreMeshed) {
  const Heightfield whole = Field(230, 170, [](int c, int r) { return Sphere(c / 3, r / 3) + 0.2 * Noise(c, r); });
  WorkPool pool(6);
  for (int run = 0; run < 3; ++run) {
    MesherSettings settings{6, 16};
    settings.pool = &pool;
    Heightfield field = whole;
    RowWiseSurface surface(field, 0.05, settings);
    std::atomic<int> telling{0}, told{0};
    surface.OnBandMeshed([&](int) {
      ++telling;
      // A slow writer: a few milliseconds of work, not a wait for anything.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
      while (std::chrono::steady_clock::now() < until) {
      }
      ++told;
      --telling;
    });
    for (int r = 0; r < field.rows; r += 20) surface.RowsFinal(r);
    surface.MeshAllTiles();
    EXPECT_EQ(telling.load(), 0);
    EXPECT_EQ(told.load(), surface.Bands());
  }
}

TEST(RectangleBorder, AZigZagWithoutFlatTriangles) {
  // Corners only, one side crowded, every side crowded.
  struct Case {
    const char* name;
    std::vector<GridPoint> polygon;
  };
  const Case cases[] = {
      {"corners", {{0, 0}, {0, 5}, {9, 5}, {9, 0}}},
      {"crowded first row", {{0, 0}, {0, 5}, {9, 5}, {9, 0}, {8, 0}, {7, 0}, {5, 0}, {4, 0}, {2, 0}, {1, 0}}},
      {"crowded last column", {{0, 0}, {0, 6}, {3, 6}, {3, 5}, {3, 4}, {3, 2}, {3, 1}, {3, 0}}},
      {"every side", {{0, 0}, {0, 2}, {0, 3}, {0, 5}, {4, 5}, {9, 5}, {9, 1}, {9, 0}, {6, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto triangles = TriangulateRectangleBorder(c.polygon);
    ASSERT_EQ(triangles.size(), c.polygon.size() - 2);
    int64_t area2 = 0;
    for (const auto& t : triangles) {
      const int64_t turn = -TurnFromAbove(c.polygon[t[0]], c.polygon[t[1]], c.polygon[t[2]]);
      EXPECT_GT(turn, 0);
      area2 += turn;
    }
    const GridPoint far = *std::max_element(c.polygon.begin(), c.polygon.end(), [](GridPoint a, GridPoint b) {
      return a.column + a.row < b.column + b.row;
    });
    EXPECT_EQ(area2, 2 * int64_t{far.column} * far.row);
  }
}

}  // namespace
}  // namespace relivox
