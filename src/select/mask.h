// The selection mask: the mode rule that combines a new selection with the old one, and
// the operations of the mask buttons and the selection-mode menu.
#pragma once

#include <string>

#include "model/store.h"
#include "platform/platform.h"
#include "view/view.h"

namespace relivox {

// Applies SelectionMode to mask cell (i, j); a cell outside the grid is left alone.
void ApplyModeToCell(Store& s, int i, int j);

// The mode rule resolved once, for loops that apply it to many cells.
enum class ModeRule { Set, Clear, Flip, None };
ModeRule ModeRuleOf(const std::string& selectionMode);
inline void ApplyModeRule(ModeRule rule, int8_t& cell) {
  if (rule == ModeRule::Set) cell = 1;
  else if (rule == ModeRule::Clear && cell == 1) cell = 0;
  else if (rule == ModeRule::Flip) cell = cell == 0 ? 1 : 0;
}
// In "Normal" mode clears the mask over the area in use, so that a selection replaces it.
void PrepareSelection(Store& s);

// Mask operations over the area in use; they leave every cell they write 0 or 1.
void InvertMask(Store& s);
void ExpandMask(Store& s);  // BaseGrid is scratch afterwards
void ReduceMask(Store& s);  // BaseGrid is scratch afterwards
void SelectAll(Store& s);
void ClearMask(Store& s);
void RotateMask(Store& s);  // BaseGrid is scratch afterwards

// Height operations on the selected cells, each after an undo snapshot.
void ResetSelected(Store& s);   // selected heights to 0
void InvertSelected(Store& s);  // selected heights negated; -128 stays -128

// The five small buttons beside the sense slider, top to bottom.
enum class MaskButton { InvertMask, ExpandMask, ReduceMask, ResetSelected, InvertSelected };
// Lights the button's lamp, runs its operation and redraws what it changed.
void MaskButtonAction(Platform& p, Store& s, const ViewState& v, MaskButton button);

}  // namespace relivox
