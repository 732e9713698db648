// A picture of the relief seen from straight above, one pixel a vertex: the surface lit from
// the upper left at a low angle, or a lithophane as it looks held against the light (the
// light it lets through, exp(-mu * t), at each vertex).
#pragma once

#include "relief/heightfield.h"
#include "relief/mapping.h"
#include "view/render.h"

namespace relivox {

RgbImage ReliefPreview(const Heightfield& field, const ReliefMapping& mapping);

}  // namespace relivox
