// From brightness to heights: the curve (level, invert, gamma), the lithophane's light model,
// a Gaussian smoothing and the flat frame around the picture.
#pragma once

#include <optional>

#include "relief/heightfield.h"
#include "relief/picture.h"

namespace relivox {

struct ReliefMapping {
  bool level = false;       // stretch the picture's own darkest..brightest to 0..1 first
  bool invert = false;      // darker is higher (for a lithophane: lighter is thicker)
  double gamma = 1.0;       // height follows brightness^gamma
  double depth = 3.0;       // mm from the lowest to the highest surface
  double base = 1.0;        // mm of solid under the lowest surface
  bool lithophane = false;  // darker is thicker, through the light model below
  double transmission = 50.0;  // percent of the light that 1 mm of the material lets through
  double smooth = 0.0;      // mm, the sigma of a Gaussian blur of the heights
  double border = 0.0;      // mm of flat frame around the picture
  std::optional<double> borderHeight;  // mm, the frame's top above the bottom; base + depth if not given
};

// The height of one vertex of brightness b (0..1, after levelling). A relief rises linearly
// in b^gamma from base to base + depth; a lithophane is base + depth thick at black and base
// at white, with the light it lets through, exp(-mu * t), linear in b^gamma between those.
double HeightOf(double b, const ReliefMapping& m);

// A heightfield of the grid's shape, its vertices where the grid's pitches put them, without
// heights yet.
Heightfield FieldOfGrid(const BrightnessGrid& grid);

// Heights for the whole grid, smoothed and framed.
Heightfield MapHeights(BrightnessGrid grid, const ReliefMapping& m);

// The heightfield that MapHeights makes of a grid of this shape, with its frame, but the
// picture's own heights still 0: for rows to be mapped into as the decoder finishes them.
// Only where every height follows from its own vertex (no level, no smoothing).
Heightfield FieldForRows(const BrightnessGrid& shape, const ReliefMapping& m);
// Maps row `row` of a grid `columns` wide (its values 0..1) into its place in such a field.
void MapRow(const float* values, int columns, int row, const ReliefMapping& m, Heightfield& field);

// A separable Gaussian blur of sigma `sigmaVertices` (in vertex steps), the edges held. A
// sigma of more than 20 steps is made of three box blurs, whose cost does not grow with it.
void GaussianSmooth(Heightfield& field, double sigmaVertices);

// The heightfield inside a flat frame at `height`, exactly `border` mm wide on every side,
// of `frame` vertices (at least 1) spread evenly over that width.
Heightfield Framed(const Heightfield& field, int frame, double border, float height);

}  // namespace relivox
