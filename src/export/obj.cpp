/*
 * Turns an indexed mesh into OBJ text, formatting each vertex and then each face into one reused
 * line buffer that is appended to the result.
 */
#include "export/obj.h"

#include <charconv>

namespace relivox {

char* PutObjVertex(char* at, const std::array<float, 3>& v) {
  *at++ = 'v';
  for (float c : v) {
    *at++ = ' ';
    at = std::to_chars(at, at + 32, c).ptr;
  }
  *at++ = '\n';
  return at;
}

char* PutObjFace(char* at, const std::array<uint32_t, 3>& t) {
  *at++ = 'f';
  for (uint32_t k : t) {
    *at++ = ' ';
    at = std::to_chars(at, at + 16, k + 1).ptr;
  }
  *at++ = '\n';
  return at;
}

std::string ObjText(const Solid& solid) {
  std::string out = kObjHead;
  // The per-line sizes are only estimates to spare regrowth; append still enlarges the string when
  // lines run longer.
  out.reserve(out.size() + 40 * solid.vertices.size() + 30 * solid.triangles.size());
  char line[kObjLineBytes];
  for (const auto& v : solid.vertices) out.append(line, PutObjVertex(line, v));
  for (const auto& t : solid.triangles) out.append(line, PutObjFace(line, t));
  return out;
}

}  // namespace relivox
