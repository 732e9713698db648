// Arcs, cylinders and upright plates against answers known beforehand: radii, thicknesses
// along the curve, rims, floors and holes, and every solid closed and turned outwards.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

#include "relief/relief_fixture.h"
#include "shape/shape_preview.h"
#include "shape/shaped_relief.h"

namespace relivox {
namespace {

constexpr double kPi = std::numbers::pi;

// A grid of `columns` x `rows` vertices over `width` mm, brightness b(column, row).
template <typename Brightness>
BrightnessGrid Grid(int columns, int rows, double width, Brightness b) {
  BrightnessGrid g;
  g.columns = columns;
  g.rows = rows;
  g.pitch = width / (columns - 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) g.values.push_back(float(b(c, r)));
  return g;
}

// A picture with detail everywhere, so that the mesher keeps points all over it.
BrightnessGrid Busy(int columns = 81, int rows = 41, double width = 80) {
  return Grid(columns, rows, width, [](int c, int r) { return 0.5 + 0.5 * std::sin(c * 0.37) * std::cos(r * 0.29); });
}

double Radius(const std::array<float, 3>& v) { return std::hypot(double(v[0]), double(v[1])); }

ReliefSettings Settings(double maxError = 0.01) {
  ReliefSettings s;
  s.maxError = maxError;
  s.meshThreads = 2;
  return s;
}

TEST(Shape, EveryShapeIsAClosedOutwardSolid) {
  struct Case {
    const char* name;
    ShapeKind kind;
    ReliefSide side;
    double rim, floor, hole, border, maxError;
    bool upright;
  };
  constexpr Case kCases[] = {
      {"arc", ShapeKind::Arc, ReliefSide::Outside, 0, 0, 0, 0, 0.01, false},
      {"arc inside, framed", ShapeKind::Arc, ReliefSide::Inside, 0, 0, 0, 3, 0.01, false},
      {"arc upright, every vertex", ShapeKind::Arc, ReliefSide::Outside, 0, 0, 0, 0, 0, true},
      {"flat upright", ShapeKind::Flat, ReliefSide::Outside, 0, 0, 0, 2, 0.01, true},
      {"cylinder", ShapeKind::Cylinder, ReliefSide::Outside, 0, 0, 0, 0, 0.01, false},
      {"cylinder, every vertex", ShapeKind::Cylinder, ReliefSide::Outside, 0, 0, 0, 0, 0, false},
      {"lamp shade", ShapeKind::Cylinder, ReliefSide::Outside, 3, 2, 10, 0, 0.01, false},
      {"lamp shade inside", ShapeKind::Cylinder, ReliefSide::Inside, 3, 2, 10, 0, 0.01, false},
      {"cup inside, no hole", ShapeKind::Cylinder, ReliefSide::Inside, 0, 1.5, 0, 0, 0.05, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShapeSettings shape;
    shape.kind = c.kind;
    shape.side = c.side;
    shape.upright = c.upright;
    if (c.rim > 0) shape.rim = c.rim;
    if (c.floor > 0) shape.floor = c.floor;
    if (c.hole > 0) shape.floorHole = c.hole;
    ReliefSettings settings = Settings(c.maxError);
    settings.mapping.border = c.border;
    const ShapedRelief made = ShapeFromGrid(Busy(), settings, shape);
    ASSERT_EQ(made.relief.error, "");
    EXPECT_EQ(test::SolidProblem(made.relief.solid), "");
    // One vertex for each place: the seam and the walls share theirs.
    std::set<std::array<float, 3>> places(made.relief.solid.vertices.begin(), made.relief.solid.vertices.end());
    EXPECT_EQ(places.size(), made.relief.solid.vertices.size());
    float low = 1e9f;
    for (const auto& v : made.relief.solid.vertices) low = std::min(low, v[2]);
    EXPECT_FLOAT_EQ(low, 0.0f);
  }
}

// A grey ramp across the picture: the arc's thickness off its back face at each picture
// position is the flat plate's height there, at the grid vertices and inside the triangles.
TEST(Shape, AnArcOf180DegreesKeepsTheRadiusAndTheFlatPlatesThickness) {
  const BrightnessGrid ramp = Grid(101, 31, 100, [](int c, int) { return c / 100.0; });
  ShapeSettings shape;
  shape.kind = ShapeKind::Arc;
  shape.angle = 180;
  shape.upright = true;
  const ReliefSettings settings = Settings(0.01);
  const ShapedRelief arc = ShapeFromGrid(ramp, settings, shape);
  ASSERT_EQ(arc.relief.error, "");
  const Solid& s = arc.relief.solid;
  const double radius = 100 / kPi;
  EXPECT_NEAR(arc.map.radius, radius, 1e-9);
  // u along the back face from the picture's left edge, from the angle about the axis.
  auto thickness = [&](const std::array<double, 3>& p, double* u) {
    *u = (std::atan2(p[0], -p[1]) + kPi / 2) * radius;
    return std::hypot(p[0], p[1]) - radius;
  };
  auto flat = [&](double u) { return HeightOf(u / 100, settings.mapping); };
  size_t backs = 0;
  for (size_t k = 0; k < s.vertices.size(); ++k) {
    const std::array<double, 3> p{s.vertices[k][0], s.vertices[k][1], s.vertices[k][2]};
    double u = 0;
    const double t = thickness(p, &u);
    if (std::abs(t) < 1e-3) {
      ++backs;
    } else {
      EXPECT_NEAR(t, flat(u), 1e-4);
    }
  }
  EXPECT_GT(backs, 0u);
  for (size_t f = 0; f < s.surfaceTriangles; ++f) {
    std::array<double, 3> mid{};
    for (uint32_t v : s.triangles[f])
      for (int k = 0; k < 3; ++k) mid[k] += s.vertices[v][k] / 3.0;
    double u = 0;
    const double t = thickness(mid, &u);
    ASSERT_NEAR(t, flat(u), settings.maxError) << "triangle " << f;
  }
  // Standing on the bed, its back face a half circle of that radius.
  // Black at the left edge is base thick, white at the right base + depth (the ramp rising
  // from the left edge reaches a little further out just past it).
  EXPECT_NEAR(arc.relief.size[0], 2 * (radius + settings.mapping.base) + settings.mapping.depth, 0.05);
  EXPECT_NEAR(arc.relief.size[2], 30, 1e-4);
}

TEST(Shape, TheLampShadeHasItsRimsFloorAndHole) {
  ShapeSettings shape;
  shape.kind = ShapeKind::Cylinder;
  shape.rim = 3;
  shape.floor = 2;
  shape.floorHole = 12;
  const ReliefSettings settings = Settings(0.01);
  const ShapedRelief lamp = ShapeFromGrid(Busy(201, 81, 100), settings, shape);
  ASSERT_EQ(lamp.relief.error, "");
  const Solid& s = lamp.relief.solid;
  const double radius = 100 / (2 * kPi), full = settings.mapping.base + settings.mapping.depth;
  EXPECT_NEAR(lamp.map.radius, radius, 1e-9);
  const double top = lamp.relief.size[2];
  EXPECT_NEAR(top, 2 + 40 + 2 * 3, 1e-3);
  double hole = 1e9;
  for (const auto& v : s.vertices) {
    const double r = Radius(v), z = v[2];
    if (z < 1e-4) hole = std::min(hole, r);
    // In the rims every point of the outside is at the full thickness.
    const bool rim = (z > 2 + 1e-3 && z < 2 + 3 - 1e-3) || (z > top - 3 + 1e-3 && z < top - 1e-3);
    if (rim && r > radius + 0.1) {
      EXPECT_NEAR(r, radius + full, 1e-4) << z;
    }
    // Between the floor's top and the bed only the outside and the hole's wall.
    if (z > 1e-4 && z < 2 - 1e-4) {
      EXPECT_TRUE(std::abs(r - 6) < 1e-3 || r > radius + 0.5) << r << " at " << z;
    }
  }
  // The hole's corners lie on the circle, its sides within the error bound inside it.
  EXPECT_NEAR(hole, 6, 1e-4);
}

TEST(Shape, AnUprightPlateStandsOnItsBottomEdgeFacingFront) {
  ShapeSettings shape;
  shape.upright = true;
  const ShapedRelief plate = ShapeFromGrid(Busy(81, 41, 80), Settings(), shape);
  ASSERT_EQ(plate.relief.error, "");
  const auto size = plate.relief.size;
  EXPECT_NEAR(size[0], 80, 1e-4);
  EXPECT_NEAR(size[1], 4, 0.01);  // base and depth, nearly all of it reached
  EXPECT_NEAR(size[2], 40, 1e-4);
  // The relief faces -y: the surface's vertices lie in front of the back at y = 0.
  const Solid& s = plate.relief.solid;
  for (size_t f = 0; f < s.surfaceTriangles; ++f)
    for (uint32_t v : s.triangles[f]) ASSERT_LE(s.vertices[v][1], -0.99f);
  float low = 1e9f;
  for (const auto& v : s.vertices) low = std::min(low, v[2]);
  EXPECT_FLOAT_EQ(low, 0.0f);
}

TEST(Shape, SizesFollowTheSideAskedFor) {
  struct Case {
    const char* name;
    double across, down;
    ShapeKind kind;
    std::optional<double> height, diameter;
    std::optional<std::array<double, 2>> fit;
    double longSide;
  };
  const Case kCases[] = {
      {"flat keeps the longer side", 300, 400, ShapeKind::Flat, {}, {}, {}, 100},
      {"an arc's width is across", 300, 400, ShapeKind::Arc, {}, {}, {}, 400.0 / 3},
      {"height", 300, 200, ShapeKind::Flat, 50.0, {}, {}, 75},
      {"a cylinder's diameter", 200, 100, ShapeKind::Cylinder, {}, 40.0, {}, 40 * kPi},
      {"fit crops the wider side", 300, 200, ShapeKind::Flat, {}, {}, std::array<double, 2>{100, 100}, 150},
      {"fit crops the taller side", 300, 200, ShapeKind::Flat, {}, {}, std::array<double, 2>{100, 20}, 100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShapeSettings shape;
    shape.kind = c.kind;
    shape.height = c.height;
    shape.diameter = c.diameter;
    shape.fit = c.fit;
    EXPECT_NEAR(LongSideFor(c.across, c.down, Settings(), shape), c.longSide, 1e-9);
  }
  // A 3:2 picture read at that long side and cropped to 100 x 100.
  ShapeSettings shape;
  shape.fit = std::array<double, 2>{100, 100};
  const ShapedRelief square = ShapeFromGrid(Busy(151, 101, 150), Settings(), shape);
  EXPECT_NEAR(square.relief.size[0], 100, 1e-4);
  EXPECT_NEAR(square.relief.size[1], 100, 1e-4);
}

TEST(Shape, MirrorTurnsThePictureLeftToRight) {
  BrightnessGrid g = Grid(4, 2, 3, [](int c, int r) { return c + 10 * r; });
  MirrorGrid(g);
  EXPECT_EQ(g.values, (std::vector<float>{3, 2, 1, 0, 13, 12, 11, 10}));
}

TEST(Shape, SettingsThatMakeNoSenseAreRefused) {
  struct Case {
    const char* name;
    ShapeSettings shape;
    const char* says;
  };
  auto with = [](ShapeKind kind, auto set) {
    ShapeSettings s;
    s.kind = kind;
    set(s);
    return s;
  };
  const Case kCases[] = {
      {"angle on flat", with(ShapeKind::Flat, [](ShapeSettings& s) { s.angle = 90; }), "--angle needs --shape arc"},
      {"floor on arc", with(ShapeKind::Arc, [](ShapeSettings& s) { s.floor = 2; }), "--floor needs --shape cylinder"},
      {"upright cylinder", with(ShapeKind::Cylinder, [](ShapeSettings& s) { s.upright = true; }), "--upright"},
      {"angle 5", with(ShapeKind::Arc, [](ShapeSettings& s) { s.angle = 5; }), "from 10 to 350"},
      {"hole without floor", with(ShapeKind::Cylinder, [](ShapeSettings& s) { s.floorHole = 5; }), "needs --floor"},
      {"hole too wide", with(ShapeKind::Cylinder, [](ShapeSettings& s) { s.floor = 2, s.floorHole = 31; }),
       "narrower"},
      {"arc past 350", with(ShapeKind::Arc, [](ShapeSettings& s) { s.diameter = 30; }), "350 degrees"},
      {"height and width", with(ShapeKind::Flat, [](ShapeSettings& s) { s.height = 30, s.widthGiven = true; }),
       "not both"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(ShapeProblem(c.shape, 100, 0).find(c.says), std::string::npos) << ShapeProblem(c.shape, 100, 0);
  }
  EXPECT_EQ(ShapeProblem(with(ShapeKind::Cylinder, [](ShapeSettings& s) { s.floor = 2, s.floorHole = 29; }), 100, 0),
            "");
}

TEST(Shape, ThePerspectivePictureShowsTheLithophaneLitFromBehind) {
  ShapeSettings shape;
  shape.kind = ShapeKind::Cylinder;
  ReliefSettings settings = Settings();
  settings.mapping.lithophane = true;
  // Black on the left half of the picture, white on the right: seen from the front, the
  // thick half lets less light through than the thin one.
  const ShapedRelief made = ShapeFromGrid(Grid(121, 41, 100, [](int c, int) { return c < 60 ? 0.0 : 1.0; }), settings,
                                          shape, true);
  const RgbImage image = ShapePreview(made.relief.field, made.map, settings.mapping, 200);
  ASSERT_EQ(image.width, 200);
  auto red = [&](int x, int y) { return image.pixels[3 * (size_t(y) * image.width + x)]; };
  const int y = image.height / 2;
  EXPECT_LT(red(image.width / 2 - 12, y) + 40, red(image.width / 2 + 12, y));
  EXPECT_LT(red(2, y), 60);  // the background beside it
}

}  // namespace
}  // namespace relivox

namespace relivox {
namespace {

TEST(ShapeOutline, EveryOutlineIsAClosedOutwardSolid) {
  struct Case {
    const char* name;
    ShapeKind kind;
    OutlineShape outline;
    double border, hole;
  };
  constexpr Case kCases[] = {
      {"oval", ShapeKind::Flat, OutlineShape::Oval, 0, 0},
      {"heart framed", ShapeKind::Flat, OutlineShape::Heart, 3, 0},
      {"rect with a hole", ShapeKind::Flat, OutlineShape::Rect, 6, 3},
      {"oval arc with a hole", ShapeKind::Arc, OutlineShape::Oval, 6, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ShapeSettings shape;
    shape.kind = c.kind;
    shape.outline = c.outline;
    if (c.hole > 0) shape.hole = c.hole;
    ReliefSettings settings = Settings(0.01);
    settings.mapping.border = c.border;
    const ShapedRelief made = ShapeFromGrid(Busy(), settings, shape);
    ASSERT_EQ(made.relief.error, "");
    EXPECT_EQ(test::SolidProblem(made.relief.solid), "");
  }
  // A heart's top middle is its notch: a hole there would float free of the plate.
  ShapeSettings heart;
  heart.outline = OutlineShape::Heart;
  heart.hole = 3;
  ReliefSettings framed = Settings(0.01);
  framed.mapping.border = 6;
  EXPECT_NE(ShapeFromGrid(Busy(), framed, heart).relief.error.find("--hole"), std::string::npos);
}

}  // namespace
}  // namespace relivox

namespace relivox {
namespace {

// The solid's vertices on the bed: a flat plate's base, which follows its outline.
std::vector<std::array<double, 2>> BaseOutline(const Solid& s) {
  std::vector<std::array<double, 2>> out;
  for (const auto& v : s.vertices)
    if (v[2] == 0) out.push_back({v[0], v[1]});
  return out;
}

TEST(ShapeOutline, AnOvalIsTheEllipseAndAHoleHasItsDiameter) {
  ShapeSettings shape;
  shape.outline = OutlineShape::Oval;
  shape.hole = 3;
  ReliefSettings settings = Settings(0.01);
  settings.mapping.border = 6;
  // 40 x 20 mm at a pitch of 0.25 mm, framed by 6 mm: the ellipse of semi-axes 26 and 16.
  const ShapedRelief made = ShapeFromGrid(Busy(161, 81, 40), settings, shape);
  ASSERT_EQ(made.relief.error, "");
  const double a = 26, b = 16, cx = 26, cy = 16;
  // The hole's centre: across the middle, halfway down the top band of the frame.
  const double hx = cx, hy = 2 * cy - 3;
  size_t onEllipse = 0, onHole = 0;
  for (const auto& p : BaseOutline(made.relief.solid)) {
    const double x = p[0] - cx, y = p[1] - cy;
    if (std::hypot(p[0] - hx, p[1] - hy) < 2.5) {
      EXPECT_NEAR(std::hypot(p[0] - hx, p[1] - hy), 1.5, settings.maxError);
      ++onHole;
      continue;
    }
    // The distance to the ellipse, to first order: F / |grad F| for F = x^2/a^2 + y^2/b^2 - 1.
    const double F = x * x / (a * a) + y * y / (b * b) - 1;
    const double g = 2 * std::hypot(x / (a * a), y / (b * b));
    EXPECT_LT(std::abs(F / g), settings.maxError) << x << ", " << y;
    ++onEllipse;
  }
  EXPECT_GT(onEllipse, 100u);
  EXPECT_GT(onHole, 12u);
  EXPECT_EQ(test::SolidProblem(made.relief.solid), "");
}

TEST(ShapeOutline, ALogosOutlineFollowsItsOpacity) {
  // An opaque disc of radius 20 pixels on a transparent 81 x 61 picture, a vertex a pixel.
  const std::string dir = test::MakeTempDir("shape-alpha");
  const std::string logo = dir + "/logo.png";
  test::WriteBytes(logo, test::MakePng(81, 61, 4, [](int x, int y) {
    const bool in = std::hypot(x - 40, y - 30) <= 20;
    return test::Rgba{90, 90, 90, uint8_t(in ? 255 : 0)};
  }));
  ReliefSettings settings = Settings(0.01);
  settings.grid.width = 80;
  settings.grid.pitch = 1;
  ShapeSettings shape;
  shape.outline = OutlineShape::Alpha;
  const ShapedRelief made = MakeShapedRelief(logo, settings, shape);
  ASSERT_EQ(made.relief.error, "");
  EXPECT_EQ(test::SolidProblem(made.relief.solid), "");
  const double pitch = 80.0 / 80;
  size_t n = 0;
  for (const auto& p : BaseOutline(made.relief.solid)) {
    // The picture's centre pixel sits on vertex (40, 30); y runs up from the bottom row.
    EXPECT_NEAR(std::hypot(p[0] - 40 * pitch, p[1] - 30 * pitch), 20 * pitch, pitch);
    ++n;
  }
  EXPECT_GT(n, 60u);
  // Without transparency there is no outline to follow.
  test::WriteBytes(dir + "/grey.png", test::MakePng(81, 61, 3, test::Grey(128)));
  EXPECT_NE(MakeShapedRelief(dir + "/grey.png", settings, shape).relief.error.find("transparency"), std::string::npos);
}

}  // namespace
}  // namespace relivox
