#include "relief/surface.h"

#include "relief/heightfield.h"

namespace relivox {

SurfaceMesh FullGridSurface(const Heightfield& field) {
  SurfaceMesh mesh;
  if (field.columns < 2 || field.rows < 2) return mesh;
  // With room for the walls and base that BuildReliefSolid appends in place.
  mesh.triangles.reserve(2 * size_t(field.columns - 1) * (field.rows - 1) + 6 * size_t(field.columns + field.rows));
  const uint32_t w = uint32_t(field.columns);
  for (uint32_t r = 0; r + 1 < uint32_t(field.rows); ++r)
    for (uint32_t c = 0; c + 1 < w; ++c) {
      // a at (c, r) is the cell's top left seen from above; rows grow towards smaller y.
      const uint32_t a = r * w + c, b = a + 1, d = a + w, e = d + 1;
      mesh.triangles.push_back({a, d, e});
      mesh.triangles.push_back({a, e, b});
    }
  return mesh;
}

}  // namespace relivox
