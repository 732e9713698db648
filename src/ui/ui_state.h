// The toolkit's state in one place: the polled mouse, the screen image state, the hint and
// the five screen save buffers reserved at start.
#pragma once

#include "platform/platform.h"
#include "ui/hint.h"
#include "ui/mouse.h"
#include "ui/screen.h"

namespace relivox {

struct SaveBuffers {
  ScreenRect dialog;   // save and exit dialogs, up to 288 x 201
  ScreenRect preview;  // the bitmap preview during box selection and Load Partial, 101 x 101
  ScreenRect list;     // pop-up lists, up to 96 x 435
  ScreenRect row;      // the highlighted row of a pop-up list, 91 x 11
};

struct UiState {
  MouseState mouse;
  ScreenState screen;
  HintState hint;
  SaveBuffers buffers;
};

}  // namespace relivox
