// Binary STL of a solid: an 80-byte header, the face count and 50 bytes per face, all
// little-endian whatever the machine.
#pragma once

#include <cstddef>
#include <string>

#include "export/solid.h"

namespace relivox {

std::string StlBytes(const Solid& solid);

// The pieces StlBytes is made of, for writers that stream a large solid in blocks.
inline constexpr size_t kStlHeaderBytes = 84, kStlFacetBytes = 50, kStlBlock = 256;
// The 80-byte header text and the face count, at `at`.
void PutStlHeader(char* at, size_t faces);
// The unit normals of faces [from, from + count), count at most kStlBlock, as STL holds them.
struct StlNormals {
  float x[kStlBlock], y[kStlBlock], z[kStlBlock];
};
void NormalsOf(const Solid& solid, size_t from, size_t count, StlNormals& out);
// The records of faces [from, from + count), count at most kStlBlock, at `at`; returns their end.
char* PutStlFacets(const Solid& solid, size_t from, size_t count, char* at);

}  // namespace relivox
