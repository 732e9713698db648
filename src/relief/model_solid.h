// The modeller's grid as a solid with an adaptive surface, for convert and export to STL and
// OBJ: the same size, heights and vertex places as BuildSolid, with as few triangles as keep
// the surface within a vertical error of every grid vertex.
#pragma once

#include "export/solid.h"
#include "model/store.h"

namespace relivox {

// maxError in mm, above 0 (BuildSolid keeps every vertex); `size` must be sound.
Solid BuildAdaptiveSolid(const HeightGrid& grid, int resolutionX, int resolutionY, const SolidSize& size,
                         double maxError);

}  // namespace relivox
