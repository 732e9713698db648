// A shaded picture of a closed solid in perspective: seen from in front of its lower edge,
// raised and turned a little, lit from the direction of the ASC scene's light, each face by
// its own normal, on the background of the modeller's rendered pictures.
#pragma once

#include "export/solid.h"
#include "view/render.h"

namespace relivox {

// width and height: 1..4096; the solid fills the picture with a margin.
RgbImage RenderSolid(const Solid& solid, int width, int height);

}  // namespace relivox
