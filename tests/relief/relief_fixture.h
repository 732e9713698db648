// Small inputs and checks for the print path: pictures made in memory, model files, and what
// every solid must be (closed, turned outwards, no face without area).
#pragma once

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "export/solid.h"
#include "import/pcx_fixture.h"
#include "import/photo_fixture.h"
#include "model/model_file.h"
#include "model/store.h"

namespace relivox::test {

inline PixelAt Grey(uint8_t v) {
  return [v](int, int) { return Rgba{v, v, v, 255}; };
}

// A 16-bit grey PNG whose stored values are v(x, y), as terrain and CAD tools write them.
template <typename Value>
std::vector<uint8_t> MakeGrey16Png(int w, int h, Value v) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(w);
  png.height = static_cast<png_uint_32>(h);
  png.format = PNG_FORMAT_LINEAR_Y;  // 16 bits, stored as given
  std::vector<uint16_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = v(x, y);
  return WritePng(png, pixels.data());
}

// A model file of the resolution with heights h(i, j) in its first rows and columns.
template <typename Height>
std::vector<uint8_t> ModelFile(int resX, int resY, Height h) {
  Store s = MakeStore();
  s.ResolutionX = static_cast<uint8_t>(resX);
  s.ResolutionY = static_cast<uint8_t>(resY);
  for (int i = 0; i < resX; ++i)
    for (int j = 0; j < resY; ++j) At(s.BaseGrid, i, j) = static_cast<int8_t>(h(i, j));
  const std::string text = ModelFileText(s);
  return {text.begin(), text.end()};
}

// The first way in which the solid is not a proper closed one, or empty: every directed edge
// once and its reverse once, every face with area, the volume positive.
inline std::string SolidProblem(const Solid& s) {
  std::vector<uint64_t> edges;
  edges.reserve(3 * s.triangles.size());
  double volume = 0;
  for (size_t f = 0; f < s.triangles.size(); ++f) {
    const auto& t = s.triangles[f];
    for (int k = 0; k < 3; ++k) {
      if (t[k] >= s.vertices.size()) return "face " + std::to_string(f) + " names a missing vertex";
      edges.push_back(uint64_t(t[k]) << 32 | t[(k + 1) % 3]);
    }
    const auto &a = s.vertices[t[0]], &b = s.vertices[t[1]], &c = s.vertices[t[2]];
    const double u[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    const double w[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 1e-9) return "face " + std::to_string(f) + " has no area";
    volume += (double(a[0]) * n[0] + double(a[1]) * n[1] + double(a[2]) * n[2]) / 6;
  }
  std::sort(edges.begin(), edges.end());
  auto name = [](uint64_t e) { return std::to_string(e >> 32) + "->" + std::to_string(e & 0xFFFFFFFFu); };
  for (size_t k = 0; k < edges.size(); ++k) {
    if (k > 0 && edges[k] == edges[k - 1]) return "edge " + name(edges[k]) + " used twice";
    const uint64_t reverse = (edges[k] & 0xFFFFFFFFu) << 32 | edges[k] >> 32;
    if (!std::binary_search(edges.begin(), edges.end(), reverse)) return "edge " + name(edges[k]) + " is open";
  }
  if (volume <= 0) return "the volume is not positive";
  return "";
}

// The heights of the surface vertices (those above the base) along the given row of a solid
// built from a w-column grid without a frame: surface vertices come first, in grid order.
inline std::vector<float> SurfaceRow(const Solid& s, int columns, int row) {
  std::vector<float> out;
  for (int c = 0; c < columns; ++c) out.push_back(s.vertices[size_t(row) * columns + c][2]);
  return out;
}

}  // namespace relivox::test
