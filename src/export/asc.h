// The ASC writer: the committed model as a text scene of one ambient light, one triangle mesh
// named after the export file and one directional light; and the info box of its settings.
#pragma once

#include <cstdint>
#include <string>

#include "export/export_file.h"
#include "model/store.h"
#include "platform/platform.h"

namespace relivox {

// The file's bytes for the store as it is (X = ResolutionX - 1, Y = ResolutionY - 1), from
// BaseGrid and MaskGrid. The progress function, if given, is told the bar's state.
std::string AscText(const Store& s, const ProgressFn& progress = {});

// Writes SaveName + ".ASC" and sets SaveFormat to "ASC"; false (shown to the user) on failure.
bool WriteAsc(Platform& p, Store& s);

// The info box in the panel's lower left corner: smoothing value and the light the file holds.
void AscSettingsPanel(Platform& p, int16_t smooth);

}  // namespace relivox
