// The copy buffer: lifting the selected heights into BufferGrid, and the buffer commands of
// the copy-method menu.
#pragma once

#include "model/store.h"
#include "platform/platform.h"

namespace relivox {

// With CopyMethod "Normal" the buffer is emptied first; with "ADD" earlier copies stay
// where this one does not reach. Redraws the buffer preview.
void CopySelected(Platform& p, Store& s);

// BufferGrid := ModelGrid over the whole area in use, selected or not.
void CopyAllToBuffer(Store& s);
// Turns the buffer a quarter turn through BaseGrid, which is scratch afterwards.
void RotateBuffer(Store& s);

}  // namespace relivox
