#include "export/stl.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace relivox {

namespace {

char* PutLe32(char* at, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &v, 4);
    return at + 4;
  }
  for (int k = 0; k < 4; ++k) *at++ = static_cast<char>((v >> (8 * k)) & 0xFF);
  return at;
}
char* PutFloat(char* at, float v) { return PutLe32(at, std::bit_cast<uint32_t>(v)); }

// The unit normal of every face, as floats. Worked out for all faces first, one component
// per array, in loops the compiler turns into vector instructions: the same operations in the
// same order as one face at a time, so the same bits, but the square roots and divisions of
// neighbouring faces no longer wait for each other.
struct FaceNormals {
  std::vector<float> x, y, z;
};

FaceNormals NormalsOf(const Solid& solid) {
  const size_t count = solid.triangles.size();
  std::vector<double> nx(count), ny(count), nz(count);
  for (size_t f = 0; f < count; ++f) {
    const auto& t = solid.triangles[f];
    const auto& a = solid.vertices[t[0]];
    const auto& b = solid.vertices[t[1]];
    const auto& c = solid.vertices[t[2]];
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = double(b[k]) - a[k];
      w[k] = double(c[k]) - a[k];
    }
    nx[f] = u[1] * w[2] - u[2] * w[1];
    ny[f] = u[2] * w[0] - u[0] * w[2];
    nz[f] = u[0] * w[1] - u[1] * w[0];
  }
  FaceNormals n{std::vector<float>(count), std::vector<float>(count), std::vector<float>(count)};
  for (size_t f = 0; f < count; ++f) {
    const double length = std::sqrt(nx[f] * nx[f] + ny[f] * ny[f] + nz[f] * nz[f]);
    n.x[f] = static_cast<float>(length > 0 ? nx[f] / length : 0.0);
    n.y[f] = static_cast<float>(length > 0 ? ny[f] / length : 0.0);
    n.z[f] = static_cast<float>(length > 0 ? nz[f] / length : 0.0);
  }
  return n;
}

}  // namespace

std::string StlBytes(const Solid& solid) {
  const FaceNormals normals = NormalsOf(solid);
  std::string out(84 + 50 * solid.triangles.size(), '\0');
  static constexpr char kHeader[] = "relivox relief solid, millimetres";
  std::memcpy(out.data(), kHeader, sizeof kHeader - 1);
  char* at = PutLe32(out.data() + 80, static_cast<uint32_t>(solid.triangles.size()));
  for (size_t f = 0; f < solid.triangles.size(); ++f) {
    const auto& t = solid.triangles[f];
    at = PutFloat(at, normals.x[f]);
    at = PutFloat(at, normals.y[f]);
    at = PutFloat(at, normals.z[f]);
    for (uint32_t corner : t)
      for (float coordinate : solid.vertices[corner]) at = PutFloat(at, coordinate);
    at += 2;  // attribute byte count: 0
  }
  return out;
}

}  // namespace relivox
