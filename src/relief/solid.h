// The closed solid of a relief: its surface, four walls down from the vertices that the
// surface uses on the grid's edges, and a flat base at z = 0, all faces turned outwards.
#pragma once

#include <functional>
#include <vector>

#include "export/solid.h"
#include "relief/heightfield.h"
#include "relief/mesher.h"
#include "relief/surface.h"

namespace relivox {

// Vertex (column c, row r) lies at x = field.X(c), y = field.Y(r), z = its height
// (above 0). Only the vertices that the surface uses are kept, in grid order; their copies at
// z = 0 around the border follow. With n border vertices the walls take 2n triangles and the
// base n - 2 (as few as a polygon of n corners can), none of them flat. The surface is taken
// over (moved in), so that a large one is not held twice.
Solid BuildReliefSolid(const Heightfield& field, SurfaceMesh surface);

// The border vertices that a surface uses (`used(column, row)`), in the order its walls and
// base follow: down column 0, along the last row, up the last column, back along row 0; seen
// from above (rows run towards smaller y) that is counter-clockwise.
std::vector<GridPoint> UsedBorder(const Heightfield& field, const std::function<bool(int, int)>& used);

// The walls and base of that border appended to the solid: the border's copies at z = 0 as
// new vertices, and 3 triangles a border vertex, where `top(k)` is the solid's vertex of
// border[k] on the surface.
void AppendClosure(Solid& solid, const Heightfield& field, const std::vector<GridPoint>& border,
                   const std::function<uint32_t(size_t)>& top);

// The solid's extent: x, y and z sizes in mm.
std::array<double, 3> SolidExtent(const Solid& solid);

}  // namespace relivox
