// Feeds arbitrary bytes to the solid reader of `render` as an STL, an OBJ and a 3MF: each must
// give a solid whose every index is in range, or a reason, without reading outside the input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "relief/solid_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char name[] = "/tmp/relivox-solid-fuzz-XXXXXX";
    return std::string(mkdtemp(name) ? name : "/tmp");
  }();
  for (const char* extension : {".stl", ".obj", ".3mf"}) {
    const std::string path = dir + "/input" + extension;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const relivox::SolidRead read = relivox::ReadSolidFile(path);
    for (const auto& t : read.solid.triangles)
      for (uint32_t k : t)
        if (k >= read.solid.vertices.size()) std::abort();
  }
  return 0;
}
