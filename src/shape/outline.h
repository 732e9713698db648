// Outlines other than the rectangle: the largest oval or heart inside the grid, a picture's
// own transparency, and a hanging hole in the frame. An outline is a set of rings in grid
// units (x = column, y = rows - 1 - row), inside by the even-odd rule, so that holes need
// no rule of their own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "export/solid.h"
#include "relief/heightfield.h"
#include "relief/surface.h"
#include "shape/shape.h"

namespace relivox {

using Ring = std::vector<std::array<double, 2>>;
struct Outline {
  std::vector<Ring> rings;
};

// The curve through the grid's rectangle of `columns` x `rows` vertices, its chords within
// `tolerance` grid steps of it.
Outline OvalOutline(int columns, int rows, double tolerance);
Outline HeartOutline(int columns, int rows, double tolerance);
// The rectangle of the grid itself, for a hole in a plate that keeps its rectangle.
Outline RectOutline(int columns, int rows);

// Where `level` (one value per grid vertex, row-major, row 0 at the top) crosses 0.5: the
// edge of the picture's opaque part, within one grid step. Values beyond the grid count 0.
Outline LevelOutline(const std::vector<float>& level, int columns, int rows);

// A round hole of `radius` grid steps about (x, y), its chords within `tolerance` of it.
void AddHole(Outline& outline, double x, double y, double radius, double tolerance);

// Whether (x, y) lies inside: an odd number of crossings to its right.
class InsideTest {
 public:
  explicit InsideTest(const Outline& outline);
  bool operator()(double x, double y) const;

 private:
  struct Edge {
    double x0, y0, x1, y1;
  };
  double low_ = 0;
  std::vector<std::vector<Edge>> bands_;  // the edges that span each unit band of y
};

// Every vertex within `frame` grid steps of the outline's edge (inside it) raised or
// lowered to `height`: the frame that follows the outline.
void FrameAlongOutline(Heightfield& field, const Outline& outline, double frame, float height);

// The closed solid of a flat plate or an arc in that outline: the surface over the points
// the mesher kept and as many more grid points as keep every grid vertex inside within
// `bound` mm, walls down along the outline and the back face, in strips of `cutColumns`
// columns on an arc. Empty (with `error`) when the outline leaves nothing.
Solid BuildOutlinedSolid(const Heightfield& field, const SurfaceMesh& kept, const Outline& outline,
                         const ShapeMap& map, int cutColumns, double bound, std::string* error);

}  // namespace relivox
