// Reads a solid from a file of another program or of ours: STL (binary or ASCII), Wavefront
// OBJ or 3MF, as triangles over vertices, for drawing it.
#pragma once

#include <cstdint>
#include <string>

#include "export/solid.h"

namespace relivox {

// More triangles than any relief of ours has: a file that claims more is refused before
// anything is held for it.
inline constexpr uint64_t kMaxReadTriangles = uint64_t(1) << 25;
// The same for the shared vertices of an OBJ or 3MF (a closed mesh has about half as many).
inline constexpr uint64_t kMaxReadVertices = kMaxReadTriangles;

struct SolidRead {
  Solid solid;
  std::string error;  // one line; empty when the solid was read
};

// Whether the name is of a solid file (.stl, .obj, .3mf in any case).
bool IsSolidFileName(const std::string& name);
SolidRead ReadSolidFile(const std::string& name);

}  // namespace relivox
