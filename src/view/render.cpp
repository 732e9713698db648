// A small rasteriser: the surface, two triangles per cell, and walls down to a floor below the
// lowest point, drawn at twice the size with a depth buffer and averaged down. The surface is
// shaded per corner from the slope of the heights around it, the walls per face.
#include "view/render.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "view/view.h"

namespace relivox {

namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec Normalized(const Vec& v) {
  const double l = std::sqrt(Dot(v, v));
  return l > 0 ? Vec{v[0] / l, v[1] / l, v[2] / l} : Vec{0, 0, 1};
}

// The directional light of the ASC scene: its position seen from the origin.
const Vec kLight = Normalized({23.410309, 23.387123, 200.0});
constexpr double kAmbient = 0.2;
constexpr double kReliefShare = 1.0 / 6;
// Pictures up to 2048 x 2048 are drawn at twice the size and averaged down; larger ones are
// fine enough as they are, and would need too much memory.
constexpr int kSupersample = 2;
constexpr long kSupersampledPixels = 2048L * 2048;
constexpr uint8_t kBackground[3] = {32, 34, 40};

// The 16 colours of the main screen's palette.
constexpr uint8_t kScreenColours[16][3] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
    {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

struct Corner {
  Vec world;
  Vec colour;  // already lit
};

struct Projected {
  double x, y, near;  // screen position; a larger `near` is closer to the eye
};

class Camera {
 public:
  Camera(RenderView view, const Vec& centre, double radius) : view_(view) {
    if (view == RenderView::Top) return;
    // From the side of the picture's bottom edge, raised and turned a little.
    const double azimuth = 25.0 / kDegreesPerRadian, elevation = 40.0 / kDegreesPerRadian;
    eye_ = {centre[0] + 3 * radius * std::sin(azimuth) * std::cos(elevation),
            centre[1] - 3 * radius * std::cos(azimuth) * std::cos(elevation),
            centre[2] + 3 * radius * std::sin(elevation)};
    forward_ = Normalized(Sub(centre, eye_));
    right_ = Normalized(Cross(forward_, {0, 0, 1}));
    up_ = Cross(right_, forward_);
  }
  Projected Project(const Vec& p) const {
    if (view_ == RenderView::Top) return {p[0], -p[1], p[2]};
    const Vec d = Sub(p, eye_);
    const double z = Dot(d, forward_);
    return {Dot(d, right_) / z, -Dot(d, up_) / z, 1.0 / z};
  }

 private:
  RenderView view_;
  Vec eye_{}, forward_{}, right_{}, up_{};
};

struct Target {
  int width, height;
  std::vector<float> depth;
  std::vector<float> colour;  // r, g, b
};

// Fills a triangle, its colours interpolated across the screen.
void Fill(Target& t, const Projected (&p)[3], const Vec (&c)[3]) {
  const double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (std::abs(area) < 1e-12) return;
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
  const int x1 = std::min(t.width - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
  const int y1 = std::min(t.height - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
  for (int y = y0; y <= y1; ++y) {
    const double py = y + 0.5;
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5;
      const double w0 = ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / area;
      const double w1 = ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / area;
      const double w2 = 1 - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      const double near = w0 * p[0].near + w1 * p[1].near + w2 * p[2].near;
      const size_t at = static_cast<size_t>(y) * t.width + x;
      if (near <= t.depth[at]) continue;
      t.depth[at] = static_cast<float>(near);
      for (int k = 0; k < 3; ++k) t.colour[3 * at + k] = static_cast<float>(w0 * c[0][k] + w1 * c[1][k] + w2 * c[2][k]);
    }
  }
}

double Lit(const Vec& normal) { return kAmbient + (1 - kAmbient) * std::max(0.0, Dot(normal, kLight)); }

// The picture from its target, each pixel the average of its ss x ss samples.
RgbImage Resolved(const Target& t, int ss, const RenderOptions& options) {
  RgbImage out;
  out.width = options.width;
  out.height = options.height;
  out.pixels.resize(3 * static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int dy = 0; dy < ss; ++dy)
          for (int dx = 0; dx < ss; ++dx)
            sum += t.colour[3 * ((static_cast<size_t>(y) * ss + dy) * t.width + x * ss + dx) + c];
        out.pixels[3 * (static_cast<size_t>(y) * out.width + x) + c] =
            static_cast<uint8_t>(std::clamp(std::lround(sum / (ss * ss)), 0L, 255L));
      }
  return out;
}

// A target of the picture's size (times ss) filled with the background.
Target EmptyTarget(int ss, const RenderOptions& options) {
  Target t{options.width * ss, options.height * ss, {}, {}};
  t.depth.assign(static_cast<size_t>(t.width) * t.height, -std::numeric_limits<float>::infinity());
  t.colour.resize(3 * t.depth.size());
  for (size_t k = 0; k < t.depth.size(); ++k)
    for (int c = 0; c < 3; ++c) t.colour[3 * k + c] = kBackground[c];
  return t;
}

int SamplesOf(const RenderOptions& options) {
  return static_cast<long>(options.width) * options.height <= kSupersampledPixels ? kSupersample : 1;
}

// Scale and offset that fit a projected box into the target with a 5 % margin.
struct Fit {
  double scale, offX, offY;
};
Fit FitOf(const Target& t, double minX, double maxX, double minY, double maxY) {
  const double margin = 0.05;
  const double scale = std::min(t.width * (1 - 2 * margin) / std::max(maxX - minX, 1e-9),
                                t.height * (1 - 2 * margin) / std::max(maxY - minY, 1e-9));
  return {scale, (t.width - scale * (maxX - minX)) / 2 - scale * minX,
          (t.height - scale * (maxY - minY)) / 2 - scale * minY};
}

}  // namespace

uint64_t RenderMemoryBytes(const RenderOptions& options) {
  const uint64_t pixels = static_cast<uint64_t>(options.width) * options.height;
  const uint64_t ss = pixels <= static_cast<uint64_t>(kSupersampledPixels) ? kSupersample : 1;
  // 4 bytes of depth and 12 of colour a target pixel; 3 a picture pixel, and as much again
  // for the PNG encoder's rows and the file.
  return pixels * ss * ss * 16 + pixels * 3 * 2 + (1u << 20);
}

RgbImage RenderRelief(const Store& s, const RenderOptions& options) {
  // The cells that DXF writes: the last row and column of the grid hold no picture. An axis
  // of resolution 1 keeps the one cell it has.
  const int resX = std::max(1, std::clamp<int>(s.ResolutionX, 1, kGridSide - 1) - 1);
  const int resY = std::max(1, std::clamp<int>(s.ResolutionY, 1, kGridSide - 1) - 1);
  auto raw = [&](int i, int j) { return At(s.BaseGrid, std::clamp(i, 0, resX), std::clamp(j, 0, resY)); };
  int rawLo = 127, rawHi = -128;
  for (int i = 0; i <= resX; ++i)
    for (int j = 0; j <= resY; ++j) rawLo = std::min<int>(rawLo, raw(i, j)), rawHi = std::max<int>(rawHi, raw(i, j));
  // The relief is drawn as high as a sixth of its longer side, whatever its height range.
  const double perHeight = rawHi > rawLo ? kReliefShare * std::max(resX, resY) / (rawHi - rawLo) : 0.0;
  auto h = [&](int i, int j) { return perHeight * raw(i, j); };
  const double lo = perHeight * rawLo, hi = perHeight * rawHi;
  const double floor = lo - 0.04 * std::max(resX, resY) - 0.5;

  // World: x along the rows, y against the columns (the picture's top is far), z the height.
  auto world = [&](int i, int j, double z) { return Vec{double(i), double(resY - j), z}; };
  auto surfaceColour = [&](int i, int j) -> Vec {
    if (!options.heightColours) return {225, 225, 225};
    int c = HeightColor(s, raw(i, j));
    c = c > 14 ? 15 : c <= 0 ? 0 : c;
    return {double(kScreenColours[c][0]), double(kScreenColours[c][1]), double(kScreenColours[c][2])};
  };
  auto scaled = [](const Vec& colour, double light) { return Vec{colour[0] * light, colour[1] * light, colour[2] * light}; };

  std::vector<Corner> corners(static_cast<size_t>(resX + 1) * (resY + 1));
  for (int i = 0; i <= resX; ++i)
    for (int j = 0; j <= resY; ++j) {
      // The slope from the neighbours; y runs against j.
      const Vec normal = Normalized({-(h(i + 1, j) - h(i - 1, j)) / 2, (h(i, j + 1) - h(i, j - 1)) / 2, 1});
      corners[i * (resY + 1) + j] = {world(i, j, h(i, j)), scaled(surfaceColour(i, j), Lit(normal))};
    }
  auto corner = [&](int i, int j) -> const Corner& { return corners[i * (resY + 1) + j]; };

  struct Face {
    Vec world[3];
    Vec colour[3];
  };
  std::vector<Face> faces;
  faces.reserve(2 * static_cast<size_t>(resX) * resY + 4 * (resX + resY));
  auto surface = [&](const Corner& a, const Corner& b, const Corner& c) {
    faces.push_back({{a.world, b.world, c.world}, {a.colour, b.colour, c.colour}});
  };
  for (int i = 0; i < resX; ++i)
    for (int j = 0; j < resY; ++j) {
      surface(corner(i, j), corner(i + 1, j), corner(i + 1, j + 1));
      surface(corner(i, j), corner(i + 1, j + 1), corner(i, j + 1));
    }
  // Walls from each border step down to the floor, shaded by their own face.
  auto wall = [&](const Corner& a, const Corner& b, const Vec& outwards) {
    const Vec colour = scaled({150, 150, 150}, Lit(outwards));
    Vec a0 = a.world, b0 = b.world;
    a0[2] = b0[2] = floor;
    faces.push_back({{a.world, b.world, b0}, {colour, colour, colour}});
    faces.push_back({{a.world, b0, a0}, {colour, colour, colour}});
  };
  for (int i = 0; i < resX; ++i) {
    wall(corner(i, resY), corner(i + 1, resY), {0, -1, 0});
    wall(corner(i, 0), corner(i + 1, 0), {0, 1, 0});
  }
  for (int j = 0; j < resY; ++j) {
    wall(corner(0, j), corner(0, j + 1), {-1, 0, 0});
    wall(corner(resX, j), corner(resX, j + 1), {1, 0, 0});
  }

  const Vec centre{resX / 2.0, resY / 2.0, (lo + hi) / 2};
  const double radius = std::sqrt(resX * resX + resY * resY + (hi - floor) * (hi - floor)) / 2;
  const Camera camera(options.view, centre, radius);

  // Fit what the camera sees into the picture, with a margin.
  std::vector<std::array<Projected, 3>> projected(faces.size());
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (size_t f = 0; f < faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      Projected p = camera.Project(faces[f].world[k]);
      projected[f][k] = p;
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
  const int ss = SamplesOf(options);
  Target t = EmptyTarget(ss, options);
  const auto [scale, offX, offY] = FitOf(t, minX, maxX, minY, maxY);
  for (size_t f = 0; f < faces.size(); ++f) {
    Projected p[3];
    for (int k = 0; k < 3; ++k)
      p[k] = {offX + scale * projected[f][k].x, offY + scale * projected[f][k].y, projected[f][k].near};
    Fill(t, p, faces[f].colour);
  }

  return Resolved(t, ss, options);
}

RgbImage RenderMesh(const std::vector<std::array<float, 3>>& vertices,
                    const std::vector<std::array<uint32_t, 3>>& triangles, const RenderOptions& options) {
  Vec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const auto& v : vertices)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], double(v[k])), hi[k] = std::max(hi[k], double(v[k]));
  const Vec centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const Vec extent = Sub(hi, lo);
  const Camera camera(options.view, centre, std::max(std::sqrt(Dot(extent, extent)) / 2, 1e-9));
  // Each vertex projected once; the solid is drawn in its own units, as it is.
  std::vector<Projected> projected(vertices.size());
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Projected p = camera.Project({vertices[i][0], vertices[i][1], vertices[i][2]});
    projected[i] = p;
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  const int ss = SamplesOf(options);
  Target t = EmptyTarget(ss, options);
  const auto [scale, offX, offY] = FitOf(t, minX, maxX, minY, maxY);
  for (const auto& tri : triangles) {
    Projected p[3];
    Vec w[3];
    for (int k = 0; k < 3; ++k) {
      const auto& v = vertices[tri[k]];
      w[k] = {v[0], v[1], v[2]};
      const Projected& q = projected[tri[k]];
      p[k] = {offX + scale * q.x, offY + scale * q.y, q.near};
    }
    // Each face lit by its own normal, as the walls of a model are.
    const double light = Lit(Normalized(Cross(Sub(w[1], w[0]), Sub(w[2], w[0]))));
    const Vec colour{225 * light, 225 * light, 225 * light};
    const Vec colours[3] = {colour, colour, colour};
    Fill(t, p, colours);
  }
  return Resolved(t, ss, options);
}

std::string EncodeRgbPng(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != 3 * static_cast<size_t>(image.width) * image.height)
    return "";
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) return "";
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) return "";
  out.resize(size);
  return out;
}

}  // namespace relivox
