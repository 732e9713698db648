// Wavefront OBJ of a solid: one vertex line per corner and one face line per triangle.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/solid.h"

namespace relivox {

std::string ObjText(const Solid& solid);

// The pieces ObjText is made of, for writers that stream a large solid.
inline constexpr char kObjHead[] = "# relivox relief solid, millimetres\no relief\n";
inline constexpr size_t kObjLineBytes = 128;  // room enough for any one line
// "v x y z" in the shortest round-trip form, so that a reader gets back exactly the shared
// corners; returns the end of the line.
char* PutObjVertex(char* at, const std::array<float, 3>& v);
// "f a b c", counting the vertices from 1; returns the end of the line.
char* PutObjFace(char* at, const std::array<uint32_t, 3>& t);

}  // namespace relivox
