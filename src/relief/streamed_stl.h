// A flat relief written as binary STL while its picture is still being read: each band of
// tiles goes to the file as soon as it is meshed, and on to the disk, so that decoding,
// meshing and writing overlap. The bytes are those that MakeRelief and WriteSolid give.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "relief/relief.h"
#include "relief/streamed_relief.h"

namespace relivox {

// Where HeightsFollowEachVertex: reads the picture and writes its solid to `file` (from its
// start, ending at its end) as it goes. `progress` (may be empty) hears the share of the
// picture read, 0..1.
StreamedRelief WriteReliefStlAsRead(const std::string& path, const ReliefSettings& settings, std::FILE* file,
                                    const std::function<void(double)>& progress = {});

}  // namespace relivox
