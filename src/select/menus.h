// The four small menus of the selection and buffer fields: selection type, selection mode,
// copy method and paste method. Each is the shared pop-up method list.
#pragma once

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace relivox {

void SelectionTypeMenu(Platform& p, Store& s, UiState& ui);
void SelectionModeMenu(Platform& p, Store& s, UiState& ui);
void CopyMethodMenu(Platform& p, Store& s, UiState& ui);
void PasteMethodMenu(Platform& p, Store& s, UiState& ui);

}  // namespace relivox
