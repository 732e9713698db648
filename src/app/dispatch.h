// The two dispatch tables of the main loop: the tools that act over the model area, and the
// panel controls with their hit rectangles, hints and cursors, tested in this order.
#pragma once

#include <span>
#include <string_view>

#include "app/modeller.h"

namespace relivox {

using Action = void (*)(Modeller&);

// Names are string views, so that the tests of every pass compare lengths before letters.
struct ModelTool {
  std::string_view toolMode;
  std::string_view cursor;
  int hint;
  Action act;  // runs in every pass over the model area; it tests the buttons itself
};

struct ControlLook {
  std::string_view cursor;
  int hint;
};

struct PanelControl {
  int x1, x2, y1, y2;  // inclusive hit rectangle
  int hint;
  std::string_view cursor;
  Action act;                             // while the left button is down; nullptr: none yet
  ControlLook (*look)(const Modeller&);  // for the one control whose look follows the tool
};

std::span<const ModelTool> ModelTools();
std::span<const PanelControl> PanelControls();

// The model area: the pointer rectangle in which the current tool acts.
constexpr bool InModelArea(int x, int y) { return x >= 105 && x <= 529 && y >= 1 && y <= 453; }

// One pass of the main loop (poll, tool, panel controls, cursor).
void MainLoopPass(Modeller& m);

}  // namespace relivox
