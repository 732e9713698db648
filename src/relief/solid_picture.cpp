/*
 * Draws a solid in software: the camera is placed from the bounding box, each vertex is projected
 * once, and the projected outline is then scaled to fit the picture. Triangles are filled into a
 * depth and a shade buffer that share one sample grid, so their order matters only where depths
 * tie. The last pass averages the samples into pixels, putting the background where no triangle
 * landed.
 */
#include "relief/solid_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace relivox {

namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec Normalized(const Vec& v) {
  const double n = std::sqrt(Dot(v, v));
  // A zero-length vector gives straight up instead of a division by zero, so a triangle without
  // area still has a finite normal.
  return n > 0 ? Vec{v[0] / n, v[1] / n, v[2] / n} : Vec{0, 0, 1};
}

// The light, the ambient share and the background of the modeller's rendered pictures.
const Vec kLight = Normalized({23.410309, 23.387123, 200.0});
constexpr double kAmbient = 0.2;
constexpr uint8_t kBackground[3] = {32, 34, 40};
constexpr double kGrey = 225;
// Small pictures are drawn at twice the size and averaged down.
constexpr long kSupersampledPixels = 2048L * 2048;

}  // namespace

RgbImage RenderSolid(const Solid& solid, int width, int height) {
  Vec lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const auto& v : solid.vertices)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], double(v[a])), hi[a] = std::max(hi[a], double(v[a]));
  const Vec centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  // Half the box's diagonal. With the eye three of these from the centre, each vertex lies two to
  // four radii ahead of it, so the divisions by z below stay positive.
  const double radius = std::max(1e-9, std::sqrt(Dot(Sub(hi, lo), Sub(hi, lo))) / 2);
  const double azimuth = 25.0 * M_PI / 180, elevation = 40.0 * M_PI / 180;
  const Vec eye{centre[0] + 3 * radius * std::sin(azimuth) * std::cos(elevation),
                centre[1] - 3 * radius * std::cos(azimuth) * std::cos(elevation),
                centre[2] + 3 * radius * std::sin(elevation)};
  // The view is tilted 40 degrees, so forward is never parallel to the z axis and this cross
  // product doesn't vanish.
  const Vec forward = Normalized(Sub(centre, eye)), right = Normalized(Cross(forward, {0, 0, 1}));
  const Vec up = Cross(right, forward);

  struct Point {
    double x, y, near;
  };
  std::vector<Point> points(solid.vertices.size());
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (size_t k = 0; k < points.size(); ++k) {
    const auto& v = solid.vertices[k];
    const Vec d = Sub({v[0], v[1], v[2]}, eye);
    const double z = Dot(d, forward);
    // y is negated because picture rows run downwards. 1/z is kept because it, unlike z, varies
    // linearly across a projected triangle.
    points[k] = {Dot(d, right) / z, -Dot(d, up) / z, 1 / z};
    minX = std::min(minX, points[k].x), maxX = std::max(maxX, points[k].x);
    minY = std::min(minY, points[k].y), maxY = std::max(maxY, points[k].y);
  }
  // Doubling 2048 x 2048 gives 4096 x 4096 samples, as many as the largest picture allowed takes
  // undoubled.
  const int ss = static_cast<long>(width) * height <= kSupersampledPixels ? 2 : 1;
  const int w = width * ss, h = height * ss;
  const double margin = 0.05;
  // One scale for both axes keeps the proportions; the tighter axis decides. For 2000 x 1000
  // samples and an outline of 0.6 x 0.4, min(1800 / 0.6, 900 / 0.4) is 2250.
  const double scale = std::min(w * (1 - 2 * margin) / std::max(maxX - minX, 1e-12),
                                h * (1 - 2 * margin) / std::max(maxY - minY, 1e-12));
  const double offX = (w - scale * (maxX - minX)) / 2 - scale * minX;
  const double offY = (h - scale * (maxY - minY)) / 2 - scale * minY;
  for (Point& p : points) p = {offX + scale * p.x, offY + scale * p.y, p.near};

  std::vector<float> depth(static_cast<size_t>(w) * h, -std::numeric_limits<float>::infinity());
  std::vector<float> shade(depth.size(), -1);  // -1: background
  for (const auto& t : solid.triangles) {
    const auto& a = solid.vertices[t[0]];
    const auto& b = solid.vertices[t[1]];
    const auto& c = solid.vertices[t[2]];
    const Vec normal = Normalized(Cross(Sub({b[0], b[1], b[2]}, {a[0], a[1], a[2]}), Sub({c[0], c[1], c[2]}, {a[0], a[1], a[2]})));
    // Runs from 45 (facing away from the light) to 225, so it never collides with the -1 of the
    // background.
    const float light = static_cast<float>(kGrey * (kAmbient + (1 - kAmbient) * std::max(0.0, Dot(normal, kLight))));
    const Point& p0 = points[t[0]];
    const Point& p1 = points[t[1]];
    const Point& p2 = points[t[2]];
    const double area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    // Seen edge-on: it covers nothing, and the weights below divide by this area.
    if (std::abs(area) < 1e-12) continue;
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p0.x, p1.x, p2.x}))));
    const int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({p0.x, p1.x, p2.x}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p0.y, p1.y, p2.y}))));
    const int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({p0.y, p1.y, p2.y}))));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Dividing by the signed area makes the weights positive inside for either winding.
        const double w0 = ((p1.x - px) * (p2.y - py) - (p2.x - px) * (p1.y - py)) / area;
        const double w1 = ((p2.x - px) * (p0.y - py) - (p0.x - px) * (p2.y - py)) / area;
        const double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float near = static_cast<float>(w0 * p0.near + w1 * p1.near + w2 * p2.near);
        const size_t at = static_cast<size_t>(y) * w + x;
        // Larger 1/z is nearer; on a tie the earlier triangle stays.
        if (near <= depth[at]) continue;
        depth[at] = near;
        shade[at] = light;
      }
  }

  RgbImage out{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int dy = 0; dy < ss; ++dy)
          for (int dx = 0; dx < ss; ++dx) {
            const float s = shade[(static_cast<size_t>(y) * ss + dy) * w + x * ss + dx];
            // Background samples join the average, which softens the outline: one sample of 225
            // and three of 32 give 80.
            sum += s < 0 ? kBackground[c] : s;
          }
        out.pixels[3 * (static_cast<size_t>(y) * width + x) + c] =
            static_cast<uint8_t>(std::clamp(std::lround(sum / (ss * ss)), 0L, 255L));
      }
  return out;
}

}  // namespace relivox
