// The printable solid: closed, every face turned outwards, none degenerate, of the asked size;
// and its STL and OBJ forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "export/obj.h"
#include "export/solid.h"
#include "export/stl.h"
#include "support/solid_volume.h"

namespace relivox {
namespace {

HeightGrid Ramp() {
  HeightGrid g{};
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) At(g, i, j) = static_cast<int8_t>((i * 7 + j * 3) % 200 - 100);
  return g;
}

using test::SignedVolume;

TEST(Solid, ClosedOutwardsAndOfTheAskedSize) {
  struct Case {
    int resX, resY;
    bool flat;
  };
  for (Case c : {Case{1, 1, false}, Case{2, 2, false}, Case{3, 3, false}, Case{1, 7, false}, Case{100, 100, false},
                 Case{100, 3, false}, Case{4, 4, true}}) {
    SCOPED_TRACE(std::to_string(c.resX) + " x " + std::to_string(c.resY) + (c.flat ? " flat" : ""));
    const HeightGrid grid = c.flat ? HeightGrid{} : Ramp();
    const SolidSize size{80.0, 4.0, 1.5};
    Solid s = BuildSolid(grid, c.resX, c.resY, size);
    ASSERT_EQ(s.triangles.size(), SolidFaceCount(c.resX, c.resY));
    EXPECT_EQ(s.surfaceTriangles, 2u * SolidCells(c.resX) * SolidCells(c.resY));

    // Closed and consistently turned: each edge once in each direction.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (const auto& t : s.triangles)
      for (int k = 0; k < 3; ++k) ++edges[{t[k], t[(k + 1) % 3]}];
    for (const auto& [e, n] : edges) {
      EXPECT_EQ(n, 1) << e.first << "->" << e.second;
      EXPECT_EQ(edges.count({e.second, e.first}), 1u) << e.first << "->" << e.second << " has no partner";
    }
    // No face without area; the surface faces up.
    for (size_t f = 0; f < s.triangles.size(); ++f) {
      const auto& t = s.triangles[f];
      const auto &a = s.vertices[t[0]], &b = s.vertices[t[1]], &cc = s.vertices[t[2]];
      const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
      const double w[3] = {double(cc[0]) - a[0], double(cc[1]) - a[1], double(cc[2]) - a[2]};
      const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      EXPECT_GT(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6) << "face " << f;
      if (f < s.surfaceTriangles) {
        EXPECT_GT(n[2], 0) << "face " << f;
      }
    }
    EXPECT_GT(SignedVolume(s), 0);

    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto& v : s.vertices)
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    EXPECT_FLOAT_EQ(std::max(hi[0], hi[1]), 80.0f);
    EXPECT_FLOAT_EQ(lo[2], 0.0f);
    EXPECT_FLOAT_EQ(hi[2], c.flat ? 1.5f : 5.5f);
  }
}

// A converted picture leaves the grid's last row and column (ResolutionX, ResolutionY) at 0:
// the solid covers the cells before them, so a flat picture is a flat slab, of the size asked.
TEST(Solid, AFlatPictureIsAFlatSlab) {
  for (auto [resX, resY] : {std::pair{100, 100}, std::pair{100, 62}, std::pair{2, 5}}) {
    SCOPED_TRACE(std::to_string(resX) + " x " + std::to_string(resY));
    HeightGrid g{};
    for (int i = 0; i < resX; ++i)
      for (int j = 0; j < resY; ++j) At(g, i, j) = 40;
    Solid s = BuildSolid(g, resX, resY, SolidSize{100.0, 5.0, 2.0});
    float top = 0, longest = 0;
    for (size_t k = 0; k < s.vertices.size(); ++k) {
      if (s.vertices[k][2] > 0) {
        EXPECT_FLOAT_EQ(s.vertices[k][2], 2.0f) << "vertex " << k;
      }
      top = std::max(top, s.vertices[k][2]);
      longest = std::max({longest, s.vertices[k][0], s.vertices[k][1]});
    }
    EXPECT_FLOAT_EQ(top, 2.0f);
    EXPECT_FLOAT_EQ(longest, 100.0f);
  }
}

// The picture's top row (column 0 of the grid) is the far side: y is largest there.
TEST(Solid, PictureTopIsFar) {
  HeightGrid g{};
  At(g, 0, 0) = 100;  // top-left of the picture
  Solid s = BuildSolid(g, 2, 2, SolidSize{});
  const auto& v = s.vertices[0];  // vertex (0, 0)
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[1], 100.0f);
  EXPECT_FLOAT_EQ(v[2], 7.0f);
}

TEST(Solid, SizesThatMakeNoSolidAreRefused) {
  EXPECT_EQ(SolidSizeProblem(SolidSize{}), "");
  EXPECT_NE(SolidSizeProblem(SolidSize{0, 5, 2}), "");
  EXPECT_NE(SolidSizeProblem(SolidSize{100, -1, 2}), "");
  EXPECT_NE(SolidSizeProblem(SolidSize{100, 5, 0}), "");
  EXPECT_NE(SolidSizeProblem(SolidSize{NAN, 5, 2}), "");
  EXPECT_EQ(SolidSizeProblem(SolidSize{100, 0, 2}), "");
}

// Binary STL is little-endian whatever the host: the count and a coordinate, byte by byte.
TEST(Solid, StlAndObjForms) {
  Solid s = BuildSolid(Ramp(), 1, 1, SolidSize{});
  std::string stl = StlBytes(s);
  ASSERT_EQ(stl.size(), 84u + 50u * 14u);
  EXPECT_EQ(std::string(stl.data() + 84 - 4, 4), std::string("\x0e\x00\x00\x00", 4));
  // The first face's first corner is vertex (0, 0) at (0, 100, z); 100.0f is 0x42C80000.
  EXPECT_EQ(std::string(stl.data() + 84 + 12 + 4, 4), std::string("\x00\x00\xc8\x42", 4));
  EXPECT_EQ(std::string(stl.data() + 84 + 48, 2), std::string("\0\0", 2));

  std::string obj = ObjText(s);
  size_t faces = 0;
  for (size_t at = obj.find("\nf "); at != std::string::npos; at = obj.find("\nf ", at + 1)) ++faces;
  EXPECT_EQ(faces, 14u);
  EXPECT_NE(obj.find("\nv 0 100 "), std::string::npos) << obj;
  EXPECT_NE(obj.find("\nf 1 4 3\n"), std::string::npos) << obj;
}

// STL faces written one at a time, normal first, as the format reads: the plain form that
// the writer's batched normals must equal bit for bit.
std::string PlainStl(const Solid& solid) {
  std::string out(84 + 50 * solid.triangles.size(), '\0');
  std::memcpy(out.data(), "relivox relief solid, millimetres", 33);
  const auto count = static_cast<uint32_t>(solid.triangles.size());
  std::memcpy(out.data() + 80, &count, 4);
  char* at = out.data() + 84;
  auto put = [&](float v) {
    std::memcpy(at, &v, 4);
    at += 4;
  };
  for (const auto& t : solid.triangles) {
    const auto &a = solid.vertices[t[0]], &b = solid.vertices[t[1]], &c = solid.vertices[t[2]];
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = double(b[k]) - a[k];
      w[k] = double(c[k]) - a[k];
    }
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double v : n) put(static_cast<float>(length > 0 ? v / length : 0.0));
    for (const auto* v : {&a, &b, &c})
      for (float coordinate : *v) put(coordinate);
    at += 2;
  }
  return out;
}

TEST(Solid, StlNormalsAreThoseOfOneFaceAtATime) {
  if (std::endian::native != std::endian::little) GTEST_SKIP() << "the plain form writes in host order";
  HeightGrid noise{};
  uint32_t seed = 12345;
  for (int8_t& h : noise) h = static_cast<int8_t>((seed = seed * 1103515245 + 12345) >> 24);
  struct Case {
    const char* name;
    HeightGrid grid;
    int resX, resY;
    SolidSize size;
  };
  const Case cases[] = {
      {"ramp", Ramp(), 100, 100, SolidSize{}},
      {"noise", noise, 100, 100, SolidSize{}},
      {"noise, odd sizes", noise, 37, 3, SolidSize{123.4, 17.5, 0.3}},
      {"flat", HeightGrid{}, 5, 5, SolidSize{100, 0, 2}},
      {"one cell", noise, 1, 1, SolidSize{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid solid = BuildSolid(c.grid, c.resX, c.resY, c.size);
    EXPECT_TRUE(StlBytes(solid) == PlainStl(solid));
  }
}

}  // namespace
}  // namespace relivox
