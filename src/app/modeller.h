// The application: owns the store and every subsystem's state, starts up, runs the main
// loop and shuts down.
#pragma once

#include "model/store.h"
#include "platform/platform.h"

namespace relivox {

// Runs the modeller on the given platform and returns the exit code.
int RunModeller(Platform& p);

}  // namespace relivox
