// The pop-up method list: a yellow card of 11-character rows, 10 pixels apart, whose row
// under the pointer is highlighted by inverting it. It is closed only by choosing a row. The
// small menus of the panel, the distortion menu and the effect selector are all this list,
// placed by an origin (x0, y0) and differing in a few details that the look below names.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "ui/ui_state.h"

namespace relivox {

struct MethodRow {
  std::string_view label;  // written in colour 0; "" for a row with no text
  bool answers = true;     // false: hovering keeps the old highlight and a click does nothing
  bool anyX = false;       // true: the row answers at any x within its band
};

struct MethodListLook {
  int x0 = 0, y0 = 0;  // origin: the card's top-left corner is (x0 + 175, y0 + 249)
  std::span<const MethodRow> rows;
  int firstHighlight = 0;  // the row highlighted on opening; the pointer starts beside it
  // The bottom of the saved rectangle and of the card's three bars, when the list cuts the
  // card off above its usual height (y0 + 255 + 10n for the saved rectangle).
  std::optional<int> bottom;
  // Where the pointer goes on closing; (x0 + 175, y0 + 249) when not given.
  std::optional<int> closeX, closeY;
  bool pollAfterClose = true;
  // Draws what the card shows besides its labels (the effect selector's cancel bar).
  std::function<void(Platform&)> decorate;
};

// The plain list at an origin: first row highlighted, the usual card, closing beside it.
MethodListLook MethodListAt(int x0, int y0, std::span<const MethodRow> rows);

// Row k's band: rows answer when x0 + 178 < x < x0 + 270 and y0 + 253 + 10k < y < y0 + 262 + 10k.
// Returns the answering row under (x, y), or nothing.
std::optional<int> MethodRowAt(const MethodListLook& look, int x, int y);

// Shows the list, tracks the highlight and waits for a left press on an answering row; act
// runs with that row before the screen under the list is put back. Returns the row, or
// nothing when a window-close request ended the wait (act is then not run).
std::optional<int> RunMethodList(Platform& p, UiState& ui, const MethodListLook& look,
                                 const std::function<void(int)>& act = nullptr);

}  // namespace relivox
