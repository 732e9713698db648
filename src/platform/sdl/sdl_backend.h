// The real window: SDL2 shows the Display, reads the mouse and keyboard and plays the tone.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace relivox {

// Opens the window; returns nullptr with a reason in error when no display is available.
std::unique_ptr<Backend> MakeSdlBackend(std::string& error);

}  // namespace relivox
