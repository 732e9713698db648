// The closed solid of a relief: its surface, four walls down from the vertices that the
// surface uses on the grid's edges, and a flat base at z = 0, all faces turned outwards.
#pragma once

#include "export/solid.h"
#include "relief/heightfield.h"
#include "relief/surface.h"

namespace relivox {

// Vertex (column c, row r) lies at x = c * pitch, y = (rows - 1 - r) * pitch, z = its height
// (above 0). Only the vertices that the surface uses are kept, in grid order; the base's
// border follows; the last vertex is the centre of the base, which it is fanned around so
// that no base triangle has its three corners on one side.
Solid BuildReliefSolid(const Heightfield& field, const SurfaceMesh& surface);

// The solid's extent: x, y and z sizes in mm.
std::array<double, 3> SolidExtent(const Solid& solid);

}  // namespace relivox
