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

// A PCX of w x h pixels, `bits` a pixel in each of `planes` planes, each plane's line `pad`
// bytes longer than it needs (and `lines` the declared height when not 0): plane p of pixel
// (x, y) is value(x, y, p), 0 or 1 for one bit. Run-length encoded as one stream, so that
// runs go on from one line into the next; an 8-bit picture of one plane ends in a palette
// that is not grey (its index is its brightness).
template <typename Value>
std::vector<uint8_t> AnyPcx(int w, int h, int bits, int planes, Value value, int pad = 0, int lines = 0) {
  const int bytesPerLine = (w * bits + 7) / 8 + pad;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int p = 0; p < planes; ++p) {
      std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine), 0);
      for (int x = 0; x < w; ++x) {
        if (bits == 8) {
          line[x] = static_cast<uint8_t>(value(x, y, p));
        } else if (bits == 1) {
          line[x / 8] |= static_cast<uint8_t>((value(x, y, p) & 1) << (7 - x % 8));
        }
      }
      pixels.insert(pixels.end(), line.begin(), line.end());
    }
  std::vector<uint8_t> file(128, 0);
  file[0] = 10, file[1] = 5, file[2] = 1, file[3] = static_cast<uint8_t>(bits);
  const int bottom = (lines ? lines : h) - 1;
  file[8] = static_cast<uint8_t>((w - 1) & 0xFF), file[9] = static_cast<uint8_t>((w - 1) >> 8);
  file[10] = static_cast<uint8_t>(bottom & 0xFF), file[11] = static_cast<uint8_t>(bottom >> 8);
  file[65] = static_cast<uint8_t>(planes);
  file[66] = static_cast<uint8_t>(bytesPerLine & 0xFF), file[67] = static_cast<uint8_t>(bytesPerLine >> 8);
  const std::vector<uint8_t> data = RunLengthEncode(pixels);
  file.insert(file.end(), data.begin(), data.end());
  if (bits == 8 && planes == 1) {
    file.push_back(12);
    for (int e = 0; e < 256; ++e) file.insert(file.end(), {uint8_t(255 - e), uint8_t(e), uint8_t(e / 3)});
  }
  return file;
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
