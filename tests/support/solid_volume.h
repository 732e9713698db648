// The volume a closed solid encloses, positive when its faces turn outwards: the sum of the
// signed tetrahedra from the origin to each face.
#pragma once

#include "export/solid.h"

namespace relivox::test {

inline double SignedVolume(const Solid& s) {
  double v = 0;
  for (const auto& t : s.triangles) {
    const auto &a = s.vertices[t[0]], &b = s.vertices[t[1]], &c = s.vertices[t[2]];
    v += (a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) - a[1] * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
          a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0])) / 6;
  }
  return v;
}

}  // namespace relivox::test
