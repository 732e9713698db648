// Saving and leaving: the file name field and the save-selected switch of the panel, the save
// and exit buttons, and their modal dialogs drawn over the model area at (120, 100).
#pragma once

#include <cstdint>
#include <string>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace relivox {

// DialogResult values: 0 while a dialog runs, then accepted or cancelled.
inline constexpr uint8_t kDialogOpen = 0;
inline constexpr uint8_t kDialogAccepted = 10;
inline constexpr uint8_t kDialogCancelled = 11;

// The export file's name: SaveName + "." + SaveFormat.
std::string ExportFileName(const Store& s);

// "Save Format": choose ASC or DXF, then Save or Cancel. A format chosen stays chosen even
// when the dialog is cancelled. A window-close request cancels.
void SaveDialog(Platform& p, Store& s, UiState& ui);
// The two option marks: the chosen one in colour 12, the other in 7. Other values draw nothing.
void DrawFormatMarks(Platform& p, const std::string& format);
// "Save Confirm" for an existing export file, and "Exit Confirm": Ok or Cancel.
void OverwriteConfirm(Platform& p, Store& s, UiState& ui);
void ExitConfirm(Platform& p, Store& s, UiState& ui);

// Panel actions, run by the main loop while the left button is down over their control.
// Types SaveName; a name that is not a plain file name is refused with a beep.
void SaveNameFieldAction(Platform& p, Store& s, UiState& ui);
// Toggles SaveSelectedOnly and its lamp at (89, 362).
void SaveSelectedAction(Platform& p, Store& s, UiState& ui);
// Commits the model, asks for the format (and before overwriting), then writes the file.
void SaveButtonAction(Platform& p, Store& s, UiState& ui);
// Commits the model and asks; on Ok sets ExitRequested.
void ExitButtonAction(Platform& p, Store& s, UiState& ui);

}  // namespace relivox
