// The solid as a 3MF package: the model's XML made in pieces on several threads, each piece
// deflated apart, and the whole written as a plain zip (relief/zip.h) in millimetres.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "relief/writers.h"

namespace relivox {

// The reason it failed, or empty. `progress` (may be empty) hears the share written, 0..1;
// `threads` 0 means one per hardware thread (the bytes are the same on any count).
std::string Write3mfPackage(const Solid& solid, ByteSink& sink, const std::vector<PackageEntry>& extra,
                            const std::function<void(double)>& progress, int threads = 0);

}  // namespace relivox
