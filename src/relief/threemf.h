// The solid as a 3MF package: the model's XML made in pieces on several threads, each piece
// deflated apart, and the whole written as a plain zip (relief/zip.h) in millimetres.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "relief/writers.h"

namespace relivox {

class WorkPool;

// The reason it failed, or empty. `progress` (may be empty) hears the share written, 0..1.
// The pieces are made on threads of `pool` (the run's, so that a batch keeps to its threads),
// or on threads of its own when it is null: `threads` of them, 0 for the pool's count or one
// per hardware thread. The bytes are the same on any count.
std::string Write3mfPackage(const Solid& solid, ByteSink& sink, const std::vector<PackageEntry>& extra,
                            const std::function<void(double)>& progress, WorkPool* pool = nullptr,
                            int threads = 0);

}  // namespace relivox
