// The DXF writer: the committed model as a drawing of 3DFACE entities, one four-cornered face
// per grid square, keeping the model's column direction as the Y axis.
#pragma once

#include <string>

#include "export/export_file.h"
#include "model/store.h"
#include "platform/platform.h"

namespace relivox {

// The file's bytes for the store as it is (X = ResolutionX - 1, Y = ResolutionY - 1). With
// SaveSelectedOnly on, only squares whose corner (i, j) is selected are written.
std::string DxfText(const Store& s, const ProgressFn& progress = {});

// Writes SaveName + ".DXF" and sets SaveFormat to "DXF"; false (shown to the user) on failure.
bool WriteDxf(Platform& p, Store& s);

}  // namespace relivox
