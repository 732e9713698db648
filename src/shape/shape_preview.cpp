/*
 * Samples the heightfield's vertices, places them with the shape's map and draws two shaded or
 * backlit triangles per cell into an RGB image with a depth buffer. The passes depend on each
 * other: the mapped positions give the bounds, the bounds place the camera, and the projected
 * extent sets the scale and the picture's height before a triangle can be filled. Position, tint
 * and screen point of a vertex share one index, row times sampled columns plus column.
 */
#include "shape/shape_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace relivox {

namespace {

using Point = std::array<double, 3>;

constexpr double kBackground[3] = {34, 36, 40};
constexpr double kMaterial[3] = {236, 230, 218};   // a light filament
constexpr double kBacklight[3] = {255, 236, 200};  // a warm lamp behind or inside
// Its length is within a fraction of a percent of 1, so the dot product with a unit normal needs
// no further scaling.
constexpr double kLight[3] = {-0.45, -0.65, 0.61};  // from the upper left, in front
constexpr double kAmbient = 0.15;

uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

RgbImage ShapePreview(const Heightfield& f, const ShapeMap& shapeMap, const ReliefMapping& mapping, int width,
                      const std::vector<uint8_t>& cutAway) {
  // A mask whose size is not one entry per vertex of the full field is ignored as a whole, so its
  // lookups below stay in bounds.
  const bool masked = cutAway.size() == size_t(f.columns) * f.rows;
  RgbImage image;
  // Without two vertices each way there is no cell to draw, and the lists below would have no last
  // entry to look at.
  if (f.columns < 2 || f.rows < 2) return image;
  width = std::clamp(width, 64, 4096);
  ShapeMap map = shapeMap;
  map.upright = true;  // seen standing, whatever way it is printed
  // At most about a vertex for every pixel across: a finer grid adds nothing to the picture.
  const int step = std::max(1, std::max(f.columns, f.rows) / width);
  std::vector<int> cs, rs;
  for (int c = 0; c < f.columns; c += step) cs.push_back(c);
  // The last column is added when the step misses it, or the shape would lose its edge: 1001
  // columns at a step of 3 end with 996, 999, 1000.
  if (cs.back() != f.columns - 1) cs.push_back(f.columns - 1);
  for (int r = 0; r < f.rows; r += step) rs.push_back(r);
  if (rs.back() != f.rows - 1) rs.push_back(f.rows - 1);

  const size_t n = cs.size() * rs.size();
  std::vector<Point> at(n);
  std::vector<double> tint(n);
  Point lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  // Transmission is the percentage that 1 mm lets through, so exp(-mu * h) is the share left after
  // h mm: at 50, mu is 0.693 and 2 mm pass 0.25.
  const double mu = -std::log(mapping.transmission / 100.0);
  const double thickest = std::max(double(mapping.base + mapping.depth), mapping.borderHeight.value_or(0.0));
  const double darkest = std::exp(-mu * thickest), brightest = std::exp(-mu * mapping.base);
  for (size_t j = 0; j < rs.size(); ++j)
    for (size_t i = 0; i < cs.size(); ++i) {
      const double h = f.At(cs[i], rs[j]);
      // Row 0 is the picture's top while the map's second coordinate grows upwards, hence the
      // flipped row.
      const Point p = MapPoint(map, cs[i] * f.pitch, (f.rows - 1 - rs[j]) * f.pitch, h);
      at[j * cs.size() + i] = p;
      tint[j * cs.size() + i] = std::clamp((std::exp(-mu * h) - darkest) / (brightest - darkest), 0.0, 1.0);
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }

  // The camera in front (-y) and a little above, looking at the middle, its view 30 degrees
  // across the larger of the shape's width and height.
  const Point middle{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  const double extent = std::max(hi[0] - lo[0], hi[2] - lo[2]);
  // Half the shape's depth is added so that the distance counts roughly from its front, not from
  // its middle.
  const double distance = 2.2 * extent + (hi[1] - lo[1]) / 2;
  const double elevation = 0.25;  // radians above the horizon
  const Point eye{middle[0], middle[1] - distance * std::cos(elevation), middle[2] + distance * std::sin(elevation)};
  // The three directions are perpendicular and of unit length, so plain dot products give the
  // camera coordinates below.
  const Point forward{0, std::cos(elevation), -std::sin(elevation)}, right{1, 0, 0};
  const Point up{0, std::sin(elevation), std::cos(elevation)};
  struct Screen {
    double x, y, depth;
  };
  std::vector<Screen> screen(n);
  double left = 1e300, rightmost = -1e300, low = 1e300, high = -1e300;
  for (size_t k = 0; k < n; ++k) {
    const Point d{at[k][0] - eye[0], at[k][1] - eye[1], at[k][2] - eye[2]};
    const double depth = d[0] * forward[0] + d[1] * forward[1] + d[2] * forward[2];
    const double x = (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) / depth;
    const double y = (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / depth;
    screen[k] = {x, y, depth};
    left = std::min(left, x), rightmost = std::max(rightmost, x), low = std::min(low, y), high = std::max(high, y);
  }
  // The shape fills the picture's width but for a margin; the picture is as tall as it needs.
  const double margin = 0.08;
  const double scale = width * (1 - 2 * margin) / std::max(rightmost - left, 1e-9);
  image.width = width;
  // The scale follows the width alone; a shape too tall for 4096 rows is therefore cropped,
  // equally at top and bottom because it is centred.
  image.height = std::clamp(int(std::lround((high - low) * scale + 2 * margin * width)), 16, 4096);
  for (Screen& p : screen) {
    p.x = margin * width + (p.x - left) * scale;
    p.y = image.height / 2.0 - (p.y - (low + high) / 2) * scale;
  }

  image.pixels.resize(3 * size_t(image.width) * image.height);
  for (size_t k = 0; k < image.pixels.size(); ++k) image.pixels[k] = Channel(kBackground[k % 3]);
  std::vector<double> nearest(size_t(image.width) * image.height, std::numeric_limits<double>::infinity());
  auto triangle = [&](size_t a, size_t b, size_t c) {
    const Screen &p = screen[a], &q = screen[b], &s = screen[c];
    // Twice the signed area. The sign stays in, so that dividing by it makes the weights positive
    // inside the triangle for either winding.
    const double area = (q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x);
    if (std::abs(area) < 1e-12) return;
    // The face's light, both sides lit alike.
    const Point u{at[b][0] - at[a][0], at[b][1] - at[a][1], at[b][2] - at[a][2]};
    const Point w{at[c][0] - at[a][0], at[c][1] - at[a][1], at[c][2] - at[a][2]};
    const Point nrm{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    const double lit = len > 0 ? std::abs(nrm[0] * kLight[0] + nrm[1] * kLight[1] + nrm[2] * kLight[2]) / len : 0;
    const double shade = kAmbient + (1 - kAmbient) * lit;
    const int x0 = std::max(0, int(std::floor(std::min({p.x, q.x, s.x})))),
              x1 = std::min(image.width - 1, int(std::ceil(std::max({p.x, q.x, s.x}))));
    const int y0 = std::max(0, int(std::floor(std::min({p.y, q.y, s.y})))),
              y1 = std::min(image.height - 1, int(std::ceil(std::max({p.y, q.y, s.y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        const double l1 = ((s.x - q.x) * (py - q.y) - (s.y - q.y) * (px - q.x)) / area;
        const double l2 = ((p.x - s.x) * (py - s.y) - (p.y - s.y) * (px - s.x)) / area;
        const double l3 = 1 - l1 - l2;
        if (l1 < 0 || l2 < 0 || l3 < 0) continue;
        const double depth = l1 * p.depth + l2 * q.depth + l3 * s.depth;
        double& z = nearest[size_t(y) * image.width + x];
        // At equal depth the triangle drawn first keeps the pixel.
        if (depth >= z) continue;
        z = depth;
        uint8_t* px3 = &image.pixels[3 * (size_t(y) * image.width + x)];
        if (mapping.lithophane) {
          const double passes = l1 * tint[a] + l2 * tint[b] + l3 * tint[c];
          // The thickest part keeps 6% of the lamp, so its red is 15 and not 0; full passage gives
          // 255.
          for (int k = 0; k < 3; ++k) px3[k] = Channel(kBacklight[k] * (0.06 + 0.94 * passes));
        } else {
          for (int k = 0; k < 3; ++k) px3[k] = Channel(kMaterial[k] * shade);
        }
      }
  };
  const size_t w = cs.size();
  // The mask covers the full field, so the sampled indices are turned back into field columns and
  // rows.
  auto cut = [&](size_t i, size_t j) { return masked && cutAway[size_t(rs[j]) * f.columns + cs[i]]; };
  for (size_t j = 0; j + 1 < rs.size(); ++j)
    for (size_t i = 0; i + 1 < w; ++i) {
      if (cut(i, j) || cut(i + 1, j) || cut(i, j + 1) || cut(i + 1, j + 1)) continue;
      const size_t a = j * w + i;
      triangle(a, a + w, a + w + 1);
      triangle(a, a + w + 1, a + 1);
    }
  return image;
}

}  // namespace relivox
