// The effect selector: the tall pop-up list of forty effects and a cancel row that the
// effect tool button opens, and the button itself.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"
#include "view/view.h"

namespace relivox {

// What a row of the list does when it is clicked.
enum class EffectRowAction { None, Effect, Pixelate, Buttonizer, Smooth, Cancel };

struct EffectSelectorRow {
  std::string_view label;
  EffectRowAction action;
  std::string_view effect = "";  // the ApplyEffect name, for rows that run the engine
};

// The 43 rows as the list shows them, top to bottom.
std::span<const EffectSelectorRow> EffectSelectorRows();

// Set by the selector when the model needs no redraw ("Inc SMOOTH" and "   CANCEL").
inline constexpr uint8_t kEffectClosed = 123;

// Shows the list at origin (x0, y0), waits for a row with an action, performs it and puts the
// screen back; the pointer is then parked at (x0 + 139, y0 + 578). Returns the effect-closed
// flag: kEffectClosed when the model needs no redraw, 0 otherwise.
uint8_t OpenEffectSelector(Platform& p, Store& s, UiState& ui, int x0, int y0);

// The effect tool button: the previous tool's button is raised by releaseToolButton (the
// panel knows which one it is), the effect button is pressed, the undo snapshot taken, the
// selector opened at (-70, -245), the button raised again and the model redrawn after an
// effect. ToolMode stays "effect".
void EffectButtonAction(Platform& p, Store& s, UiState& ui, const ViewState& v,
                        const std::function<void()>& releaseToolButton);

}  // namespace relivox
