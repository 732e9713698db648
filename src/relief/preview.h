// A picture of the relief seen from straight above, one pixel a vertex: the surface lit from
// the upper left at a low angle, or a lithophane as it looks held against the light (the
// light it lets through, exp(-mu * t), at each vertex).
#pragma once

#include "relief/heightfield.h"
#include "relief/mapping.h"
#include "view/render.h"

#include <string>

namespace relivox {

RgbImage ReliefPreview(const Heightfield& field, const ReliefMapping& mapping);

// The picture as a PNG file image, encoded once with libpng's fast filter and compression into
// a buffer of the largest size it can take; empty when it cannot be encoded.
std::string EncodeReliefPng(const RgbImage& image);

}  // namespace relivox
