// The closed solid of an adaptive surface: walls down from the border vertices that the
// surface uses to a flat base at z = 0, and that base in as few triangles as its border
// allows.
#pragma once

#include "export/solid.h"
#include "relief/heightfield.h"
#include "relief/surface.h"

namespace relivox {

// Vertex (column c, row r) lies at x = c * pitch, y = (rows - 1 - r) * pitch, z = its height,
// which must be above 0 on the border. Only the vertices the surface uses are kept, in grid
// order, then their copies at z = 0 around the border. With n border vertices the walls take
// 2n triangles and the base n - 2, none of them flat.
// The surface is taken over (moved in), so that a large one is not held twice.
Solid CloseSurface(const Heightfield& field, SurfaceMesh surface);

}  // namespace relivox
