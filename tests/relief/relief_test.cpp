// The print path stage by stage: the grid a picture gets, its heights, the closed solid and
// the files, on small pictures whose answer is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "import/decode_cost.h"
#include "import/pcx_fixture.h"
#include "relief/mapping.h"
#include "relief/preview.h"
#include "relief/picture.h"
#include "relief/relief.h"
#include "relief/solid.h"
#include "relief/streamed_3mf.h"
#include "relief/streamed_stl.h"
#include "relief/surface.h"
#include "relief/writers.h"
#include "import/photo.h"
#include "lib3mf_reader.h"
#include "relief_fixture.h"

namespace relivox {
namespace {

using test::MakeJpeg;
using test::MakePng;
using test::Rgba;

// Every grid vertex kept, so that the solid's first vertices are the grid's, row by row.
ReliefSettings Settings(double width = 100.0, double pitch = 0.2) {
  ReliefSettings s;
  s.grid.width = width;
  s.grid.pitch = pitch;
  s.maxError = 0;
  return s;
}

ReliefResult FromFile(const std::vector<uint8_t>& file, const ReliefSettings& settings, bool model = false) {
  BrightnessResult read = DecodeReliefSource(file, settings.grid, model);
  EXPECT_EQ(read.error, "");
  if (!read.error.empty()) return {};
  return MakeReliefFromGrid(std::move(read.grid), settings);
}

// Each side spans its true length in mm: the longer one the width, the shorter one the
// picture's proportion of it, on as many vertices as the pitch gives (two at least).
TEST(ReliefGrid, ThePictureKeepsItsShapeAndIsNeverSampledFinerThanItsPixels) {
  struct Case {
    int across, down;
    double width, pitch;
    int columns, rows;
    double x, y;  // mm
  };
  const Case kCases[] = {
      {4000, 3000, 100, 0.2, 501, 376, 100, 75},  // default pitch: 500 cells across
      {400, 1200, 100, 0.2, 168, 501, 33.333333, 100},  // portrait: 167 cells would be 33.4 mm
      {400, 1200, 100, 0, 400, 1200, 33.333333, 100},   // pitch 0: a vertex on every pixel
      {320, 200, 100, 7, 15, 10, 100, 62.5},  // 9 pitches of 7.14 mm would be 64.3
      {300, 300, 50, 1, 51, 51, 50, 50},
      {1, 1, 100, 0.2, 2, 2, 100, 100},       // every side gets two vertices
      {5000, 10, 100, 0.2, 501, 2, 100, 0.2},
      {300, 2, 100, 5, 21, 2, 100, 0.666667},  // shorter than one pitch: two rows, its own length
      {600, 200, 100, 0.1, 600, 200, 100, 33.333333},  // capped at one vertex a pixel
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.across) + " x " + std::to_string(c.down) + " pitch " + std::to_string(c.pitch));
    GridShape s = ShapeFor(c.across, c.down, GridRequest{c.width, c.pitch, 0}, true);
    EXPECT_EQ(s.columns, c.columns);
    EXPECT_EQ(s.rows, c.rows);
    EXPECT_NEAR(s.pitch * (s.columns - 1), c.x, 1e-5);
    EXPECT_NEAR(s.pitchY * (s.rows - 1), c.y, 1e-5);
  }
  // A model's samples are cell corners: 11 x 6 of them are 10 x 5 cells.
  GridShape model = ShapeFor(11, 6, GridRequest{100, 2, 0}, false);
  EXPECT_EQ(model.columns, 51);
  EXPECT_EQ(model.rows, 26);
  EXPECT_DOUBLE_EQ(model.pitchY * (model.rows - 1), 50);
}

TEST(ReliefGrid, AGridLargerThanTheBoundIsRefusedBeforeItIsMade) {
  ReliefSettings s = Settings(100, 0);
  s.grid.maxVertices = 1000;
  BrightnessResult r = DecodeReliefSource(MakePng(40, 30, 1, test::Grey(9)), s.grid, false);
  EXPECT_NE(r.error.find("1200 vertices"), std::string::npos) << r.error;
  EXPECT_TRUE(r.grid.values.empty());
  r = DecodeReliefSource(test::ModelFile(100, 100, [](int, int) { return 0; }), Settings(100, 0.01).grid, true);
  EXPECT_NE(r.error.find("choose a larger --pitch"), std::string::npos) << r.error;
  // The frame counts: 101 x 101 vertices fit, but not inside a frame of 500 more a side.
  s = Settings(100, 1);
  s.grid.maxVertices = 100000;
  s.grid.border = 500;
  r = DecodeReliefSource(test::ModelFile(100, 100, [](int, int) { return 0; }), s.grid, true);
  EXPECT_NE(r.error.find("1212201 vertices (101 x 101 and the frame)"), std::string::npos) << r.error;
  s.grid.border = 0;
  EXPECT_EQ(DecodeReliefSource(test::ModelFile(100, 100, [](int, int) { return 0; }), s.grid, true).error, "");
}

// A batch admits reliefs by the memory told before each is made, so the estimate must follow
// the grid the picture will get: its photograph's own sides, the pitch and the frame.
TEST(ReliefGrid, TheMemoryToldBeforehandCoversTheGridItWillMake) {
  const std::string dir = test::MakeTempDir("relief-memory");
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    double pitch, border;
  };
  const Case kCases[] = {
      {"portrait.png", MakePng(40, 120, 1, test::Grey(90)), 0, 0},
      {"portrait-fine.png", MakePng(40, 120, 1, test::Grey(90)), 0.5, 0},
      {"framed.png", MakePng(40, 120, 1, test::Grey(90)), 2, 5},
      {"sideways.jpg", MakeJpeg(64, 16, 1, test::Grey(90), false, test::ExifBlock(6)), 0, 0},
      {"wide.jpg", MakeJpeg(64, 16, 3, test::Grey(90)), 0.5, 0},
      {"large.pcx", test::AnyPcx(640, 400, 8, 1, [](int x, int, int) { return x % 256; }), 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    test::WriteText(path, std::string(c.file.begin(), c.file.end()));
    ReliefSettings s = Settings(100, c.pitch);
    s.grid.border = c.border;
    const BrightnessResult r = ReadReliefSource(path, s.grid);
    ASSERT_EQ(r.error, "");
    const uint64_t frame = 2 * uint64_t(FrameVertices(c.border, r.grid.pitch));
    const uint64_t vertices = (uint64_t(r.grid.columns) + frame) * (uint64_t(r.grid.rows) + frame);
    EXPECT_EQ(ReliefMemoryBytes(path, s) - PictureFileMemory(path), vertices * kReliefBytesPerVertex);
  }
  // A PCX too big for the vertex bound is told as no grid, like the photographs.
  const std::string pcx = dir + "/p.pcx";
  const std::vector<uint8_t> picture = test::AnyPcx(640, 400, 8, 1, [](int x, int, int) { return x % 256; });
  test::WriteText(pcx, std::string(picture.begin(), picture.end()));
  ReliefSettings bounded = Settings(100, 0);
  bounded.grid.maxVertices = 1000;
  EXPECT_EQ(ReliefMemoryBytes(pcx, bounded), PictureFileMemory(pcx));
}

TEST(Relief, AFlatPictureGivesAFlatTopAndAClosedSolid) {
  for (const auto& [name, file] : {std::pair{"grey png", MakePng(40, 30, 1, test::Grey(128))},
                                  std::pair{"colour png with alpha", MakePng(33, 20, 4, [](int, int) {
                                              return Rgba{128, 128, 128, 255};
                                            })},
                                  std::pair{"jpeg", MakeJpeg(64, 48, 1, test::Grey(128))}}) {
    SCOPED_TRACE(name);
    ReliefResult r = FromFile(file, Settings());
    EXPECT_EQ(test::SolidProblem(r.solid), "");
    std::set<float> tops;
    for (const auto& v : r.solid.vertices)
      if (v[2] > 0) tops.insert(v[2]);
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_NEAR(*tops.begin(), 1.0 + 3.0 * 128 / 255, 1e-5);
    // With the default bound the flat top is two triangles.
    ReliefSettings adaptive = Settings();
    adaptive.maxError = ReliefSettings{}.maxError;
    const ReliefResult a = FromFile(file, adaptive);
    EXPECT_EQ(test::SolidProblem(a.solid), "");
    EXPECT_EQ(a.solid.surfaceTriangles, 2u);
    EXPECT_NEAR(r.size[0], 100.0, 1e-4);
  }
}

TEST(Relief, APortraitPictureGivesASolidThreeTimesAsLongAsWide) {
  for (double pitch : {0.2, 0.0}) {
    SCOPED_TRACE(pitch);
    ReliefResult r = FromFile(MakePng(400, 1200, 1, [](int x, int y) {
                                const uint8_t v = uint8_t((x + y) % 256);
                                return Rgba{v, v, v, 255};
                              }),
                              Settings(100, pitch));
    EXPECT_EQ(test::SolidProblem(r.solid), "");
    EXPECT_NEAR(r.size[1], 100.0, 1e-4);
    const double pitchUsed = r.size[1] / 1199;
    EXPECT_NEAR(r.size[1] / r.size[0], 3.0, 3 * 2 * std::max(pitch, pitchUsed) / r.size[0]);
  }
}

// A JPEG that a phone stored on its side (orientation 6) is a portrait.
TEST(Relief, AJpegIsTurnedUpright) {
  ReliefResult r = FromFile(MakeJpeg(300, 100, 1, test::Grey(200), false, test::ExifBlock(6)), Settings(60, 0.5));
  EXPECT_NEAR(r.size[1], 60.0, 1e-4);
  EXPECT_NEAR(r.size[0], 20.0, 0.5);
}

// The rows a decoder gives, kept whole.
struct KeptRows : BrightnessRows {
  int width = 0, height = 0;
  std::vector<double> values;
  std::string Start(int w, int h) override {
    width = w, height = h;
    return "";
  }
  void AddRow(const double* row) override { values.insert(values.end(), row, row + width); }
};

// The exact area average of rows kept whole onto a grid of that many vertices: vertex
// (k, r) is the mean over bin k of `columns` equal bins across and bin r of `rows` down.
std::vector<double> AreaAverage(const KeptRows& picture, int columns, int rows) {
  const double a = double(picture.width) / columns, b = double(picture.height) / rows;
  auto overlap = [](int pixel, int bin, double size) {
    return std::max(0.0, std::min(pixel + 1.0, (bin + 1) * size) - std::max(double(pixel), bin * size));
  };
  std::vector<double> out;
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < columns; ++k) {
      double sum = 0;
      for (int y = int(r * b); y < std::min(picture.height, int(std::ceil((r + 1) * b))); ++y)
        for (int x = int(k * a); x < std::min(picture.width, int(std::ceil((k + 1) * a))); ++x)
          sum += overlap(x, k, a) * overlap(y, r, b) * picture.values[size_t(y) * picture.width + x];
      out.push_back(sum / (a * b));
    }
  return out;
}

// Every vertex is the area average of the fully decoded JPEG within half a grey level, on a
// grid that the full picture's size gives, for bins of whole and of fractional pixels. Decoded
// at an eighth (its blocks' DC terms, rounded) the saturated checker on 8 x 8 bins drifts by a
// whole level: the full decode clips its ringing at 0 and 255, the block averages do not.
TEST(Relief, AJpegIsTheAreaAverageOfItsFullDecode) {
  const test::PixelAt kPictures[] = {
      [](int x, int y) {
        const uint8_t v = uint8_t((x + y) % 2 ? 255 : (x / 8 + y / 8) % 3 * 20);
        return Rgba{v, v, v, 255};
      },
      [](int x, int y) {
        const uint8_t v = uint8_t(20 + (x * 3 + y * 2) / 5);
        return Rgba{v, v, v, 255};
      },
  };
  struct Case {
    double pitch;
    int columns, rows;
  };
  const Case kCases[] = {{100.0 / 31, 32, 24}, {0.9, 112, 84}, {7, 15, 12}};
  for (const test::PixelAt& picture : kPictures) {
    const std::vector<uint8_t> file = MakeJpeg(256, 192, 1, picture);
    KeptRows full;
    ASSERT_EQ(DecodeJpegRows(file, full), "");
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.pitch);
      const BrightnessResult r = DecodeReliefSource(file, GridRequest{100, c.pitch, 0}, false);
      ASSERT_EQ(r.error, "");
      ASSERT_EQ(r.grid.columns, c.columns);
      ASSERT_EQ(r.grid.rows, c.rows);
      const std::vector<double> exact = AreaAverage(full, c.columns, c.rows);
      double worst = 0;
      for (size_t k = 0; k < exact.size(); ++k) worst = std::max(worst, std::abs(r.grid.values[k] * 255.0 - exact[k]));
      EXPECT_LE(worst, 0.5);
    }
  }
}

// A 16-bit grey heightmap's rows go on as their values: each vertex is their exact area
// average, within half a step of the 65536.
TEST(Relief, A16BitHeightmapIsTheAreaAverageOfItsValues) {
  const std::vector<uint8_t> file =
      test::MakeGrey16Png(250, 130, [](int x, int y) { return uint16_t((x * 2711 + y * y * 97) % 65536); });
  KeptRows stored;
  ASSERT_EQ(DecodePngRows(file, true, stored), "");
  for (double pitch : {0.0, 0.9, 7.0}) {
    SCOPED_TRACE(pitch);
    const BrightnessResult r = DecodeReliefSource(file, GridRequest{100, pitch, 0}, false);
    ASSERT_EQ(r.error, "");
    const std::vector<double> exact = AreaAverage(stored, r.grid.columns, r.grid.rows);
    double worst = 0;
    for (size_t k = 0; k < exact.size(); ++k) worst = std::max(worst, std::abs(r.grid.values[k] * 65535.0 - exact[k]));
    EXPECT_LE(worst, 0.5);
  }
}

// Brightness 0..255 along x: heights rise with x, fall with --invert; 16 bits keep more steps.
TEST(Relief, ARampRisesMonotonicallyAndFallsInverted) {
  struct Case {
    const char* name;
    int depth;
    bool invert;
  };
  for (Case c : {Case{"8-bit", 8, false}, Case{"8-bit inverted", 8, true}, Case{"16-bit", 16, false}}) {
    SCOPED_TRACE(c.name);
    const int w = 1024;
    // At 16 bits the 1024 steps lie between the 8-bit codes; at 8 bits four pixels share one.
    std::vector<uint8_t> file;
    if (c.depth == 16) {
      file = test::MakeGrey16Png(w, 4, [](int x, int) { return uint16_t(x * 64); });
    } else {
      file = MakePng(w, 4, 1, [](int x, int) {
        const uint8_t v = uint8_t(x / 4);
        return Rgba{v, v, v, 255};
      });
    }
    ReliefSettings s = Settings(100, 0);
    s.mapping.invert = c.invert;
    ReliefResult r = FromFile(file, s);
    ASSERT_EQ(test::SolidProblem(r.solid), "");
    const std::vector<float> row = test::SurfaceRow(r.solid, w, 1);
    for (int x = 1; x < w; ++x) {
      if (c.invert) {
        ASSERT_LE(row[x], row[x - 1]) << x;
      } else {
        ASSERT_GE(row[x], row[x - 1]) << x;
      }
    }
    EXPECT_NEAR(c.invert ? row.back() : row.front(), 1.0, 1e-6);
    const std::set<float> distinct(row.begin(), row.end());
    if (c.depth == 16) {
      EXPECT_GT(distinct.size(), 256u);
    } else {
      EXPECT_EQ(distinct.size(), 256u);
    }
  }
}

TEST(ReliefMapping, HeightsFollowTheCurve) {
  struct Case {
    const char* name;
    double b;
    ReliefMapping m;
    double height;
  };
  ReliefMapping plain, inverted, squared;
  inverted.invert = true;
  squared.gamma = 2;
  squared.depth = 4;
  squared.base = 2;
  const Case kCases[] = {
      {"black", 0, plain, 1},           {"white", 1, plain, 4},      {"mid", 0.5, plain, 2.5},
      {"inverted black", 0, inverted, 4}, {"inverted white", 1, inverted, 1},
      {"gamma 2, half", 0.5, squared, 3}, {"below black", -0.5, plain, 1}, {"above white", 7, plain, 4},
  };
  for (const Case& c : kCases) EXPECT_NEAR(HeightOf(c.b, c.m), c.height, 1e-12) << c.name;
}

// The light a lithophane lets through, exp(-mu t), runs linearly from the thickest part at
// black to the thinnest at white.
TEST(ReliefMapping, ALithophaneFollowsTheLightModel) {
  for (double transmission : {50.0, 20.0, 90.0}) {
    SCOPED_TRACE(transmission);
    ReliefMapping m;
    m.lithophane = true;
    m.base = 0.8;
    m.depth = 2.2;
    m.transmission = transmission;
    const double mu = -std::log(transmission / 100);
    auto light = [&](double t) { return std::exp(-mu * t); };
    EXPECT_NEAR(HeightOf(0, m), 3.0, 1e-9);
    EXPECT_NEAR(HeightOf(1, m), 0.8, 1e-9);
    const double mid = HeightOf(0.5, m);
    EXPECT_NEAR(light(mid), (light(3.0) + light(0.8)) / 2, 1e-12);
    EXPECT_GT(mid, 0.8);
    EXPECT_LT(mid, 1.9);  // thinner than the straight line's middle: the light model bends it
    m.invert = true;
    EXPECT_NEAR(HeightOf(1, m), 3.0, 1e-9);
  }
}

TEST(ReliefMapping, LevelStretchesThePictureAndSmoothKeepsItsBounds) {
  BrightnessGrid g;
  g.columns = 20;
  g.rows = 10;
  g.pitch = 1;
  g.values.assign(200, 0.4f);
  g.values[5 * 20 + 10] = 0.6f;  // one bright vertex
  ReliefMapping m;
  m.level = true;
  Heightfield levelled = MapHeights(g, m);
  EXPECT_FLOAT_EQ(levelled.At(0, 0), 1.0f);
  EXPECT_FLOAT_EQ(levelled.At(10, 5), 4.0f);
  m.smooth = 1.0;
  Heightfield smooth = MapHeights(g, m);
  EXPECT_LT(smooth.At(10, 5), 4.0f);
  EXPECT_GT(smooth.At(11, 5), 1.0f);
  EXPECT_GT(smooth.At(10, 5), smooth.At(11, 5));
  double total = 0;
  for (float h : smooth.heights) {
    EXPECT_GE(h, 1.0f - 1e-5f);
    total += h - 1.0;
  }
  EXPECT_NEAR(total, 3.0, 1e-3);  // the blur moves height about, it neither adds nor takes
}

// A spike blurred spreads with the variance sigma^2, through the exact kernel and through
// the three boxes that stand in for it at large sigma; nothing is added or lost.
TEST(ReliefMapping, SmoothingSpreadsAsAGaussianOfItsSigma) {
  for (double sigma : {0.8, 4.0, 19.0, 25.0, 60.0}) {
    SCOPED_TRACE(sigma);
    Heightfield f;
    f.columns = 801;
    f.rows = 3;
    f.heights.assign(size_t(f.columns) * f.rows, 0.0f);
    for (int r = 0; r < f.rows; ++r) f.At(400, r) = 1.0f;
    GaussianSmooth(f, sigma);
    double total = 0, variance = 0;
    for (int c = 0; c < f.columns; ++c) {
      total += f.At(c, 1);
      variance += f.At(c, 1) * double(c - 400) * (c - 400);
    }
    EXPECT_NEAR(total, 1.0, 1e-4);
    EXPECT_NEAR(std::sqrt(variance / total), sigma, 0.05 * sigma + 0.05);
    EXPECT_NEAR(f.At(400, 0), f.At(400, 1), 1e-6);  // the rows stay alike
  }
}

TEST(Relief, TheFrameHasItsWidthAndHeight) {
  struct Case {
    bool lithophane;
    std::optional<double> borderHeight;
    double top;
  };
  for (Case c : {Case{false, std::nullopt, 4.0}, Case{false, 6.5, 6.5}, Case{true, std::nullopt, 3.0}}) {
    SCOPED_TRACE(c.top);
    ReliefSettings s = Settings(50, 0.5);
    s.mapping.border = 5;
    s.mapping.borderHeight = c.borderHeight;
    s.mapping.lithophane = c.lithophane;
    if (c.lithophane) s.mapping.base = 0.8, s.mapping.depth = 2.2;
    ReliefResult r = FromFile(MakePng(200, 100, 1, test::Grey(60)), s);
    ASSERT_EQ(test::SolidProblem(r.solid), "");
    EXPECT_NEAR(r.size[0], 60.0, 1e-4);
    EXPECT_NEAR(r.size[1], 35.0, 1e-4);
    // The outer ring of the surface is the frame's top; the picture's grey lies inside.
    std::set<float> ring, inside;
    const int columns = 121, rows = 71;
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < columns; ++col) {
        const float z = r.solid.vertices[size_t(row) * columns + col][2];
        if (col < 10 || row < 10 || col >= columns - 10 || row >= rows - 10) {
          ring.insert(z);
        } else {
          inside.insert(z);
        }
      }
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_NEAR(*ring.begin(), c.top, 1e-6);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_NEAR(*inside.begin(), HeightOf(60.0 / 255, s.mapping), 1e-5);
  }
}

// The frame is exactly --border mm on each side, however it compares with the pitch; its
// outer vertices need not lie on the grid. Border 0 is no frame at all.
TEST(Relief, TheFrameIsExactlyTheBorderWide) {
  struct Case {
    int across, down;
    double width, pitch, border;
    double x, y;  // mm
  };
  const Case kCases[] = {
      {2, 2, 10, 0.2, 3, 16, 16},
      {2, 2, 10, 0.2, 0.01, 10.02, 10.02},  // far less than a pitch
      {2, 2, 10, 0.2, 0, 10, 10},
      {320, 200, 100, 0.2, 3, 106, 68.5},
      {320, 200, 100, 7, 3, 106, 68.5},     // less than a pitch
      {320, 200, 100, 0.3, 1.05, 102.1, 64.6},  // not a whole number of pitches
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.across) + " x " + std::to_string(c.down) + " border " + std::to_string(c.border));
    ReliefSettings s = Settings(c.width, c.pitch);
    s.mapping.border = c.border;
    s.maxError = 0.01;
    ReliefResult r = FromFile(MakePng(c.across, c.down, 1, [](int x, int y) {
                                const uint8_t v = uint8_t(x * 7 + y * 3);
                                return Rgba{v, v, v, 255};
                              }),
                              s);
    ASSERT_EQ(test::SolidProblem(r.solid), "");
    EXPECT_NEAR(r.size[0], c.x, 1e-4);
    EXPECT_NEAR(r.size[1], c.y, 1e-4);
    // The frame's top is at the top of the relief, all the way out.
    if (c.border == 0) continue;
    for (const auto& v : r.solid.vertices) {
      if (v[2] > 0 && (v[0] < 1e-4 || v[1] < 1e-4)) {
        EXPECT_FLOAT_EQ(v[2], 4.0f);
      }
    }
  }
}

// A side thinner than a printer's thinnest wall is refused as a size asked for, naming the
// side; a frame can make it wide enough.
TEST(ReliefGrid, ASolidThinnerThanAWallIsRefusedNamingItsSide) {
  struct Case {
    int across, down;
    double width, pitch, border;
    const char* says;  // empty: made
  };
  const Case kCases[] = {
      {320, 2, 10, 0, 0, "0.0625 mm high (along y)"},
      {2, 320, 10, 0.2, 0, "0.0625 mm across (along x)"},
      {320, 2, 10, 0, 0.1, ""},  // 0.26 mm inside its frame
      {300, 2, 100, 5, 0, ""},   // 0.67 mm on two rows of vertices
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.across) + " x " + std::to_string(c.down));
    GridRequest request{c.width, c.pitch, 0, c.border};
    const BrightnessResult r = DecodeReliefSource(MakePng(c.across, c.down, 1, test::Grey(80)), request, false);
    if (*c.says) {
      EXPECT_TRUE(r.badSize);
      EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
      EXPECT_TRUE(r.grid.values.empty());
    } else {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.grid.rows, 2);
    }
  }
  // A model's cells are measured the same way.
  const BrightnessResult model =
      DecodeReliefSource(test::ModelFile(100, 2, [](int i, int) { return i % 7; }), GridRequest{10, 0.2, 0}, true);
  EXPECT_TRUE(model.badSize);
}

// A model.dta's cells land on vertices at their heights; between them the cubic is smooth
// and stays within the model's range.
TEST(Relief, AModelFollowsItsHeights) {
  auto h = [](int i, int j) { return (i * 13 + j * 7) % 50 - 20; };
  const std::vector<uint8_t> file = test::ModelFile(11, 6, h);  // 10 x 5 cells
  ReliefSettings s = Settings(100, 2.5);                            // 4 vertices a cell
  ReliefResult r = FromFile(file, s, true);
  ASSERT_EQ(test::SolidProblem(r.solid), "");
  EXPECT_NEAR(r.size[0], 100, 1e-4);
  EXPECT_NEAR(r.size[1], 50, 1e-4);
  const int columns = 41;
  for (int i = 0; i < 11; ++i)
    for (int j = 0; j < 6; ++j) {
      const float z = r.solid.vertices[size_t(4 * j) * columns + 4 * i][2];
      EXPECT_NEAR(z, 1.0 + 3.0 * (h(i, j) + 20) / 49.0, 1e-5) << i << ", " << j;
    }
  for (size_t k = 0; k < size_t(41) * 21; ++k) {
    EXPECT_GE(r.solid.vertices[k][2], 1.0f);
    EXPECT_LE(r.solid.vertices[k][2], 4.0f);
  }
  EXPECT_NE(DecodeReliefSource(test::ModelFile(1, 6, h), s.grid, true).error.find("at least 2 x 2"), std::string::npos);
}

// The index of a PCX is its brightness, as the modeller takes it.
TEST(Relief, APcxIndexIsItsBrightness) {
  std::vector<uint8_t> px(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) px[size_t(y) * 320 + x] = uint8_t(x < 160 ? 0 : 255);
  ReliefResult r = FromFile(test::EncodePcx(px), Settings(32, 0));
  ASSERT_EQ(test::SolidProblem(r.solid), "");
  EXPECT_NEAR(r.solid.vertices[0][2], 1.0, 1e-6);
  EXPECT_NEAR(r.solid.vertices[319][2], 4.0, 1e-6);
}

// A PCX is read at its own size and kind and gives the grid of the same picture saved as a
// PNG: an index as that grey, a bit as black or white, three planes as their colour.
TEST(ReliefPcx, EveryKindGivesTheGridOfTheSamePictureAsPng) {
  auto index = [](int x, int y, int) { return (x * 37 + y * 11) % 256; };
  auto bit = [](int x, int y, int) { return (x * x + y) % 3 == 0; };
  auto colour = [](int x, int y, int p) { return (x * 29 + y * 13 + p * 90) % 256; };
  struct Case {
    const char* name;
    std::vector<uint8_t> pcx, png;
  };
  const Case kCases[] = {
      {"8 bits, 640 x 400", test::AnyPcx(640, 400, 8, 1, index),
       MakePng(640, 400, 1, [&](int x, int y) { const uint8_t v = uint8_t(index(x, y, 0)); return Rgba{v, v, v, 255}; })},
      {"8 bits, 7 x 5, padded lines", test::AnyPcx(7, 5, 8, 1, index, 3),
       MakePng(7, 5, 1, [&](int x, int y) { const uint8_t v = uint8_t(index(x, y, 0)); return Rgba{v, v, v, 255}; })},
      {"1 bit, 13 x 6", test::AnyPcx(13, 6, 1, 1, bit, 1),
       MakePng(13, 6, 1, [&](int x, int y) { const uint8_t v = bit(x, y, 0) ? 255 : 0; return Rgba{v, v, v, 255}; })},
      {"24 bits, 9 x 4", test::AnyPcx(9, 4, 8, 3, colour, 1), MakePng(9, 4, 3, [&](int x, int y) {
         return Rgba{uint8_t(colour(x, y, 0)), uint8_t(colour(x, y, 1)), uint8_t(colour(x, y, 2)), 255};
       })},
  };
  for (const Case& c : kCases)
    for (double pitch : {0.0, 7.0}) {
      SCOPED_TRACE(std::string(c.name) + " pitch " + std::to_string(pitch));
      const GridRequest request{100, pitch, 0};
      const BrightnessResult pcx = DecodeReliefSource(c.pcx, request, false);
      const BrightnessResult png = DecodeReliefSource(c.png, request, false);
      ASSERT_EQ(pcx.error, "");
      ASSERT_EQ(pcx.grid.columns, png.grid.columns);
      ASSERT_EQ(pcx.grid.rows, png.grid.rows);
      EXPECT_DOUBLE_EQ(pcx.grid.pitchY, png.grid.pitchY);
      for (size_t k = 0; k < png.grid.values.size(); ++k)
        ASSERT_NEAR(pcx.grid.values[k], png.grid.values[k], 1e-6) << k;
    }
}

// Kinds the reader does not take, and damaged files, are refused with one line that says
// what they are; nothing is read outside the file.
TEST(ReliefPcx, OtherKindsAndDamagedFilesAreRefusedByName) {
  auto any = [](int x, int y, int) { return (x + y) % 2; };
  std::vector<uint8_t> cut = test::AnyPcx(50, 40, 8, 3, any);
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> narrow = test::AnyPcx(16, 4, 8, 1, any);
  narrow[66] = 10;  // 10 bytes a line for 16 pixels
  std::vector<uint8_t> huge = test::AnyPcx(8, 8, 8, 1, any);
  std::vector<uint8_t> bare(huge.begin(), huge.end() - 769);
  huge[8] = huge[9] = huge[10] = huge[11] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* says;
  };
  const Case kCases[] = {
      {"16 colours in 4 planes", test::AnyPcx(8, 8, 1, 4, any), "a PCX of 4 planes of 1 bit cannot be read"},
      {"4 bits", test::AnyPcx(8, 8, 4, 1, any), "a PCX of 1 plane of 4 bits cannot be read"},
      {"32 bits", test::AnyPcx(8, 8, 8, 4, any), "a PCX of 4 planes of 8 bits cannot be read"},
      {"a huge declared size", test::AnyPcx(64, 8, 8, 1, any, 0, 4000), "damaged PCX: the pixels end at line 9"},
      {"cut in half", cut, "damaged PCX: the pixels end at line 20"},
      {"lines too short", narrow, "damaged PCX: 10 bytes a line cannot hold 16 pixels"},
      {"a header only", std::vector<uint8_t>(cut.begin(), cut.begin() + 128), "damaged PCX: the pixels end at line 1"},
      {"shorter than a header", std::vector<uint8_t>(cut.begin(), cut.begin() + 60), "damaged PCX: too short"},
      {"65536 x 65536 pixels", huge, "the picture is too large (65536 x 65536 pixels)"},
      {"no palette", bare, "no 256-colour palette at its end"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BrightnessResult r = DecodeReliefSource(c.file, GridRequest{100, 0.2, 0}, false);
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
    EXPECT_TRUE(r.grid.values.empty());
  }
}

TEST(ReliefSolid, SurfacesOfEveryShapeCloseIntoSolids) {
  for (auto [columns, rows] : {std::pair{2, 2}, std::pair{2, 9}, std::pair{7, 3}, std::pair{30, 30}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    Heightfield f;
    f.columns = columns;
    f.rows = rows;
    f.pitch = 0.5;
    for (int k = 0; k < columns * rows; ++k) f.heights.push_back(1.0f + float(k % 5));
    const SurfaceMesh surface = FullGridSurface(f);
    EXPECT_EQ(surface.triangles.size(), 2u * (columns - 1) * (rows - 1));
    Solid s = BuildReliefSolid(f, surface);
    EXPECT_EQ(test::SolidProblem(s), "");
    // Counter-clockwise from above, and row 0 at the far side.
    for (size_t t = 0; t < s.surfaceTriangles; ++t) {
      const auto &a = s.vertices[s.triangles[t][0]], &b = s.vertices[s.triangles[t][1]],
                 &c = s.vertices[s.triangles[t][2]];
      EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0) << t;
    }
    EXPECT_FLOAT_EQ(s.vertices[0][1], float((rows - 1) * 0.5));
    // n border vertices: 2n for the walls and n - 2 for the base.
    const size_t border = 2 * size_t(columns - 1 + rows - 1);
    EXPECT_EQ(s.triangles.size(), surface.triangles.size() + 3 * border - 2);
  }
}

// A surface that leaves out grid vertices (as a coarser mesher does) still closes: the walls
// follow only the border vertices it uses, and the unused ones are not written.
TEST(ReliefSolid, WallsFollowTheBorderVerticesTheSurfaceUses) {
  Heightfield f;
  f.columns = 3;
  f.rows = 3;
  f.pitch = 1;
  f.heights.assign(9, 2.0f);
  SurfaceMesh two;
  two.triangles = {{0, 6, 8}, {0, 8, 2}};  // the corners only
  Solid s = BuildReliefSolid(f, two);
  EXPECT_EQ(test::SolidProblem(s), "");
  EXPECT_EQ(s.vertices.size(), 4u + 4u);
  EXPECT_EQ(s.triangles.size(), 2u + 8u + 2u);
}

// Seen from above: a flat top is evenly lit; a lithophane lets the most light through where
// the picture is white and the least through its thick frame.
// The picture drawn row by row beside the decoder is byte for byte the one drawn from the
// whole field, with and without a frame, for a relief and a lithophane, for every source; a
// file that fails half way gives its error and no picture.
TEST(ReliefPreview, ThePictureDrawnAsRowsComeIsTheWholeFieldsPicture) {
  const std::string dir = test::MakeTempDir("relief-picture");
  auto wave = [](int x, int y) {
    const uint8_t v = uint8_t(128 + 100 * std::sin(x / 7.0) * std::cos(y / 5.0));
    return Rgba{v, v, v, 255};
  };
  std::vector<uint8_t> cut = MakeJpeg(300, 200, 3, wave);
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    double border;
    bool lithophane;
  };
  const Case kCases[] = {
      {"photo.jpg", MakeJpeg(300, 200, 3, wave), 0, false},
      {"framed.jpg", MakeJpeg(300, 200, 3, wave), 3.3, false},
      {"lithophane.png", MakePng(90, 170, 1, wave), 2, true},
      {"model.dta", test::ModelFile(20, 30, [](int i, int j) { return (i * j) % 40 - 20; }), 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    test::WriteBytes(path, c.file);
    ReliefSettings s = Settings(100, 0.5);
    s.mapping.border = c.border;
    s.mapping.lithophane = c.lithophane;
    const ReliefPicture streamed = MakeReliefPicture(path, s);
    ASSERT_EQ(streamed.error, "");
    const ReliefResult whole = MakeReliefField(path, s);
    const RgbImage image = ReliefPreview(whole.field, s.mapping);
    EXPECT_EQ(streamed.width, image.width);
    EXPECT_EQ(streamed.height, image.height);
    EXPECT_TRUE(streamed.png == EncodeReliefPng(image));
  }
  test::WriteBytes(dir + "/cut.jpg", cut);
  const ReliefPicture failed = MakeReliefPicture(dir + "/cut.jpg", Settings(100, 0.5));
  EXPECT_NE(failed.error.find("bad JPEG"), std::string::npos) << failed.error;
  EXPECT_TRUE(failed.png.empty());
}

// The file's bytes from its start.
std::string FileBytes(std::FILE* file) {
  std::string bytes(static_cast<size_t>(std::ftell(file)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  return bytes;
}

// The STL and the 3MF written while the picture is read are byte for byte those written from
// the whole solid afterwards: bands streamed on threads, a flat band that ends the stream early
// (the first band) or late, a frame, every vertex kept, a grid small enough for one thread;
// lib3mf reads the 3MF's every vertex and triangle. A damaged file is refused, and a file that
// cannot be written says why.
TEST(StreamedRelief, TheFilesWrittenAsThePictureIsReadAreTheWholeSolids) {
  const std::string dir = test::MakeTempDir("relief-streamed");
  auto wave = [](int x, int y) {
    const uint8_t v = uint8_t(128 + 100 * std::sin(x / 7.0) * std::cos(y / 5.0) + (x * 7 + y * 13) % 5);
    return Rgba{v, v, v, 255};
  };
  auto flatBelow = [&](int x, int y) { return y > 300 ? Rgba{90, 90, 90, 255} : wave(x, y); };
  auto flatLeft = [&](int x, int y) { return x < 200 ? Rgba{200, 200, 200, 255} : wave(x, y); };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    double pitch, maxError, border;
  };
  const Case kCases[] = {
      {"photo.jpg", MakeJpeg(700, 500, 3, wave), 0, 0.01, 0},
      {"below.png", MakePng(700, 500, 1, flatBelow), 0, 0.02, 0},
      {"left.png", MakePng(700, 500, 1, flatLeft), 0, 0.02, 2.5},
      {"framed.jpg", MakeJpeg(600, 450, 3, wave), 0, 0.01, 3},
      {"every.png", MakePng(330, 290, 1, wave), 0, 0, 0},
      {"small.jpg", MakeJpeg(300, 200, 3, wave), 0.5, 0.01, 1},
  };
  using Writer = StreamedRelief (*)(const std::string&, const ReliefSettings&, std::FILE*,
                                    const std::function<void(double)>&);
  const std::pair<ReliefFormat, Writer> kWriters[] = {{ReliefFormat::Stl, WriteReliefStlAsRead},
                                                      {ReliefFormat::ThreeMf, WriteRelief3mfAsRead}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    test::WriteBytes(path, c.file);
    ReliefSettings s = Settings(140, c.pitch);
    s.maxError = c.maxError;
    s.mapping.border = c.border;
    GridRequest request = s.grid;
    request.border = s.mapping.border;
    ReliefResult whole = MakeReliefFromGrid(ReadReliefSource(path, request).grid, s);
    for (const auto& [format, write] : kWriters) {
      SCOPED_TRACE(format == ReliefFormat::Stl ? "stl" : "3mf");
      std::FILE* file = std::tmpfile();
      ASSERT_NE(file, nullptr);
      const StreamedRelief streamed = write(path, s, file, {});
      ASSERT_EQ(streamed.error, "");
      ASSERT_FALSE(streamed.writeFailed);
      const std::string bytes = FileBytes(file);
      std::fclose(file);
      StringSink sink;
      ASSERT_EQ(WriteSolid(whole.solid, format, sink), "");
      EXPECT_TRUE(bytes == sink.bytes);
      EXPECT_EQ(streamed.triangles, whole.triangles);
      EXPECT_EQ(streamed.size, whole.size);
      EXPECT_EQ(streamed.maxError, whole.maxError);
      if (format == ReliefFormat::ThreeMf && c.border > 0) {
        const test::Read3mf read = test::ReadWithLib3mf(bytes);
        ASSERT_EQ(read.error, "");
        EXPECT_TRUE(read.vertices == whole.solid.vertices);
        EXPECT_TRUE(read.triangles == whole.solid.triangles);
      }
    }
  }
  std::vector<uint8_t> cut = MakeJpeg(700, 500, 3, wave);
  cut.resize(cut.size() / 2);
  test::WriteBytes(dir + "/cut.jpg", cut);
  test::WriteBytes(dir + "/photo.jpg", MakeJpeg(700, 500, 3, wave));
  ReliefSettings s = Settings(140, 0);
  s.maxError = 0.01;
  for (const auto& [format, write] : kWriters) {
    SCOPED_TRACE(format == ReliefFormat::Stl ? "stl" : "3mf");
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_NE(write(dir + "/cut.jpg", s, file, {}).error.find("bad JPEG"), std::string::npos);
    std::fclose(file);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    const StreamedRelief failed = write(dir + "/photo.jpg", s, full, {});
    EXPECT_EQ(failed.error, "");
    EXPECT_TRUE(failed.writeFailed);
    EXPECT_EQ(failed.writeErrno, ENOSPC);
    std::fclose(full);
  }
}

TEST(ReliefPreview, AFlatTopIsEvenAndALithophaneShowsThePicture) {
  ReliefSettings s = Settings(20, 1);
  BrightnessResult read = DecodeReliefSource(MakePng(40, 20, 1, test::Grey(90)), s.grid, false);
  const RgbImage even = ReliefPreview(MapHeights(read.grid, s.mapping), s.mapping);
  ASSERT_EQ(even.width, 21);
  ASSERT_EQ(even.height, 11);
  EXPECT_EQ(std::set<uint8_t>(even.pixels.begin(), even.pixels.end()).size(), 3u);  // one colour

  s.mapping.lithophane = true;
  s.mapping.base = 0.8;
  s.mapping.depth = 2.2;
  s.mapping.border = 2;
  read = DecodeReliefSource(MakePng(40, 20, 1, [](int x, int) {
                              const uint8_t v = x < 20 ? 0 : 255;
                              return Rgba{v, v, v, 255};
                            }),
                            s.grid, false);
  const RgbImage lit = ReliefPreview(MapHeights(read.grid, s.mapping), s.mapping);
  ASSERT_EQ(lit.width, 25);
  auto red = [&](int x, int y) { return lit.pixels[3 * (size_t(y) * lit.width + x)]; };
  EXPECT_EQ(red(0, 0), 0);     // the frame, as thick as black
  EXPECT_EQ(red(4, 7), 0);     // black
  EXPECT_EQ(red(20, 7), 255);  // white
}

std::string Written(Solid solid, ReliefFormat format) {
  StringSink sink;
  EXPECT_EQ(WriteSolid(solid, format, sink), "");
  return sink.bytes;
}

TEST(ReliefWriters, EveryFormatHoldsEveryTriangle) {
  ReliefResult r = FromFile(MakePng(30, 20, 1, [](int x, int y) {
                              const uint8_t v = uint8_t(x * 8 + y);
                              return Rgba{v, v, v, 255};
                            }),
                            Settings(30, 1));
  const size_t n = r.solid.triangles.size();
  const std::string stl = Written(r.solid, ReliefFormat::Stl);
  ASSERT_EQ(stl.size(), 84 + 50 * n);
  uint32_t count = 0;
  for (int k = 0; k < 4; ++k) count |= uint32_t(uint8_t(stl[80 + k])) << (8 * k);  // little-endian
  EXPECT_EQ(count, n);

  const std::string ascii = Written(r.solid, ReliefFormat::AsciiStl);
  size_t facets = 0;
  for (size_t at = ascii.find("facet normal"); at != std::string::npos; at = ascii.find("facet normal", at + 1))
    ++facets;
  EXPECT_EQ(facets, n);
  EXPECT_EQ(ascii.rfind("endsolid relief\n"), ascii.size() - 16);

  const std::string obj = Written(r.solid, ReliefFormat::Obj);
  auto lines = [&](const char* start) {
    size_t count = 0;
    for (size_t at = obj.find(start); at != std::string::npos; at = obj.find(start, at + 1)) ++count;
    return count;
  };
  EXPECT_EQ(lines("\nf "), n);
  EXPECT_EQ(lines("\nv "), r.solid.vertices.size());

  const std::string threeMf = Written(r.solid, ReliefFormat::ThreeMf);
  EXPECT_EQ(threeMf.substr(0, 2), "PK");
  EXPECT_EQ(Written(r.solid, ReliefFormat::ThreeMf), threeMf) << "the same solid gives the same file";
}

// A sink that takes `room` bytes and then fails, as a full disk does, and may refuse to seek.
class FullSink : public ByteSink {
 public:
  FullSink(size_t room, bool seeks) : room_(room), seeks_(seeks) {}
  bool Put(const char*, size_t size) override {
    if (size > room_) return false;
    room_ -= size;
    return true;
  }
  bool Seek(uint64_t) override { return seeks_; }

 private:
  size_t room_;
  bool seeks_;
};

// A write that fails part way is an error of that file for every writer, 3MF included, whose
// library would otherwise end the program; never a crash.
TEST(ReliefWriters, AWriteThatFailsIsAnErrorNotACrash) {
  const ReliefResult r = FromFile(MakePng(30, 20, 1, [](int x, int y) {
                                    const uint8_t v = uint8_t(x * 8 + y);
                                    return Rgba{v, v, v, 255};
                                  }),
                                  Settings(30, 1));
  struct Case {
    ReliefFormat format;
    size_t room;
    bool seeks;
  };
  for (const Case& c : {Case{ReliefFormat::Stl, 100, true}, Case{ReliefFormat::AsciiStl, 100, true},
                        Case{ReliefFormat::Obj, 100, true}, Case{ReliefFormat::ThreeMf, 0, true},
                        Case{ReliefFormat::ThreeMf, 100, true}, Case{ReliefFormat::ThreeMf, size_t(1) << 30, false}}) {
    SCOPED_TRACE(std::to_string(int(c.format)) + ", room " + std::to_string(c.room) + (c.seeks ? "" : ", no seek"));
    Solid solid = r.solid;
    FullSink sink(c.room, c.seeks);
    EXPECT_EQ(WriteSolid(solid, c.format, sink), "cannot write");
  }
}

}  // namespace
}  // namespace relivox
