#include "export/stl.h"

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

std::string StlBytes(const Solid& solid) {
  std::string out(84 + 50 * solid.triangles.size(), '\0');
  static constexpr char kHeader[] = "relivox relief solid, millimetres";
  std::memcpy(out.data(), kHeader, sizeof kHeader - 1);
  char* at = PutLe32(out.data() + 80, static_cast<uint32_t>(solid.triangles.size()));
  for (const auto& t : solid.triangles) {
    const auto& a = solid.vertices[t[0]];
    const auto& b = solid.vertices[t[1]];
    const auto& c = solid.vertices[t[2]];
    double u[3], w[3];
    for (int k = 0; k < 3; ++k) {
      u[k] = double(b[k]) - a[k];
      w[k] = double(c[k]) - a[k];
    }
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& v : n) at = PutFloat(at, static_cast<float>(length > 0 ? v / length : 0.0));
    for (const auto* v : {&a, &b, &c})
      for (float coordinate : *v) at = PutFloat(at, coordinate);
    at += 2;  // attribute byte count: 0
  }
  return out;
}

}  // namespace relivox
