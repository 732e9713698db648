// Binary STL of a solid: an 80-byte header, the face count and 50 bytes per face, all
// little-endian whatever the machine.
#pragma once

#include <string>

#include "export/solid.h"

namespace relivox {

std::string StlBytes(const Solid& solid);

}  // namespace relivox
