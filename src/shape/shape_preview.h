// A picture of an arc or a cylinder seen from the front in perspective, so that the bend
// shows before printing: a lithophane glowing as it does lit from behind (or from inside),
// a relief shaded by a light from the upper left.
#pragma once

#include "relief/heightfield.h"
#include "relief/mapping.h"
#include "shape/shape.h"
#include "view/render.h"

namespace relivox {

// `width` pixels wide (64..4096), as tall as the shape needs; vertices marked in `cutAway`
// (empty, or one per vertex) are left out with the cells they touch.
RgbImage ShapePreview(const Heightfield& field, const ShapeMap& map, const ReliefMapping& mapping, int width = 800,
                      const std::vector<uint8_t>& cutAway = {});

}  // namespace relivox
