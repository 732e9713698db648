// Wavefront OBJ of a solid: one vertex line per corner and one face line per triangle.
#pragma once

#include <string>

#include "export/solid.h"

namespace relivox {

std::string ObjText(const Solid& solid);

}  // namespace relivox
