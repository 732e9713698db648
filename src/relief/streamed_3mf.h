// A flat relief written as 3MF while its picture is still being read: as soon as a band of
// tiles is meshed its used vertices are numbered (in grid order, as the solid numbers them),
// its vertex and triangle lines are formatted and deflated on the run's pool, and its vertex
// pieces go to the file; the triangle pieces wait, deflated, until the last vertex is out.
// The pieces are cut where Write3mfPackage cuts them, so the package is byte for byte the one
// that MakeRelief and Write3mfPackage give.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "relief/relief.h"
#include "relief/streamed_relief.h"

namespace relivox {

// Where HeightsFollowEachVertex: reads the picture and writes its solid's 3MF package to
// `file` (from its start) as it goes. `progress` (may be empty) hears the share of the
// picture read, 0..1.
StreamedRelief WriteRelief3mfAsRead(const std::string& path, const ReliefSettings& settings, std::FILE* file,
                                    const std::function<void(double)>& progress = {});

}  // namespace relivox
