#include "export/stl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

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

}  // namespace

// Worked out a block of faces at a time, one component per array, in loops the compiler
// turns into vector instructions: the same operations in the same order as one face at a
// time, so the same bits, but the square roots and divisions of neighbouring faces no longer
// wait for each other. A block fits the cache and needs no memory of its own.
void NormalsOf(const Solid& solid, size_t from, size_t count, StlNormals& out) {
  double nx[kStlBlock], ny[kStlBlock], nz[kStlBlock];
  for (size_t f = 0; f < count; ++f) {
    const auto& t = solid.triangles[from + f];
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
  for (size_t f = 0; f < count; ++f) {
    const double length = std::sqrt(nx[f] * nx[f] + ny[f] * ny[f] + nz[f] * nz[f]);
    out.x[f] = static_cast<float>(length > 0 ? nx[f] / length : 0.0);
    out.y[f] = static_cast<float>(length > 0 ? ny[f] / length : 0.0);
    out.z[f] = static_cast<float>(length > 0 ? nz[f] / length : 0.0);
  }
}

void PutStlHeader(char* at, size_t faces) {
  static constexpr char kHeader[] = "relivox relief solid, millimetres";
  std::memset(at, 0, 80);
  std::memcpy(at, kHeader, sizeof kHeader - 1);
  PutLe32(at + 80, static_cast<uint32_t>(faces));
}

char* PutStlFacets(const Solid& solid, size_t from, size_t count, char* at) {
  StlNormals normals;
  NormalsOf(solid, from, count, normals);
  for (size_t f = 0; f < count; ++f) {
    at = PutFloat(at, normals.x[f]);
    at = PutFloat(at, normals.y[f]);
    at = PutFloat(at, normals.z[f]);
    for (uint32_t corner : solid.triangles[from + f])
      for (float coordinate : solid.vertices[corner]) at = PutFloat(at, coordinate);
    *at++ = 0;  // attribute byte count: 0
    *at++ = 0;
  }
  return at;
}

std::string StlBytes(const Solid& solid) {
  std::string out(kStlHeaderBytes + kStlFacetBytes * solid.triangles.size(), '\0');
  PutStlHeader(out.data(), solid.triangles.size());
  char* at = out.data() + kStlHeaderBytes;
  for (size_t from = 0; from < solid.triangles.size(); from += kStlBlock)
    at = PutStlFacets(solid, from, std::min(kStlBlock, solid.triangles.size() - from), at);
  return out;
}

}  // namespace relivox
