// A flat relief written as binary STL while its picture is still being read: each band of
// tiles goes to the file as soon as it is meshed, and on to the disk, so that decoding,
// meshing and writing overlap. The bytes are those that MakeRelief and WriteSolid give.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "relief/relief.h"

namespace relivox {

struct StreamedStl {
  std::array<double, 3> size{};  // mm along x, y, z
  size_t triangles = 0;
  double maxError = 0;
  std::string error;         // why the picture could not be used
  bool badSize = false;      // the error is the size asked for, not the file
  bool writeFailed = false;  // the file could not be written
  int writeErrno = 0;        // and the system's reason, when it gave one
};

// Where HeightsFollowEachVertex: reads the picture and writes its solid to `file` (from its start, ending at its end) as it
// goes. `progress`
// (may be empty) hears the share of the picture read, 0..1.
StreamedStl WriteReliefStlAsRead(const std::string& path, const ReliefSettings& settings, std::FILE* file,
                                 const std::function<void(double)>& progress = {});

}  // namespace relivox
