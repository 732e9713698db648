#include "export/obj.h"

#include <charconv>

namespace relivox {

std::string ObjText(const Solid& solid) {
  std::string out = "# relivox relief solid, millimetres\no relief\n";
  out.reserve(out.size() + 40 * solid.vertices.size() + 30 * solid.triangles.size());
  char buffer[32];
  // Shortest round-trip form, so that a reader gets back exactly the shared corners.
  auto number = [&](float v) {
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end);
  };
  for (const auto& v : solid.vertices) {
    out += "v ";
    number(v[0]);
    out += ' ';
    number(v[1]);
    out += ' ';
    number(v[2]);
    out += '\n';
  }
  for (const auto& t : solid.triangles) {
    out += "f ";
    for (int k = 0; k < 3; ++k) {
      auto end = std::to_chars(buffer, buffer + sizeof buffer, t[k] + 1).ptr;  // OBJ counts from 1
      out.append(buffer, end);
      out += k < 2 ? ' ' : '\n';
    }
  }
  return out;
}

}  // namespace relivox
