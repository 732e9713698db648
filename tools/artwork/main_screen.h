// The drawing of the main screen image: every static part of the panel that the program
// draws its live values over, at the places where it draws them.
#pragma once

#include "platform/platform.h"

namespace relivox {

// Enters the 640 x 480 mode and draws the whole main screen.
void DrawMainScreen(Platform& p);

}  // namespace relivox
