// The closed solid of a relief: its surface, four walls down from the vertices that the
// surface uses on the grid's edges, and a flat base at z = 0, all faces turned outwards.
#pragma once

#include "export/solid.h"
#include "relief/heightfield.h"
#include "relief/surface.h"

namespace relivox {

// Vertex (column c, row r) lies at x = field.X(c), y = field.Y(r), z = its height
// (above 0). Only the vertices that the surface uses are kept, in grid order; their copies at
// z = 0 around the border follow. With n border vertices the walls take 2n triangles and the
// base n - 2 (as few as a polygon of n corners can), none of them flat. The surface is taken
// over (moved in), so that a large one is not held twice.
Solid BuildReliefSolid(const Heightfield& field, SurfaceMesh surface);

// The solid's extent: x, y and z sizes in mm.
std::array<double, 3> SolidExtent(const Solid& solid);

}  // namespace relivox
