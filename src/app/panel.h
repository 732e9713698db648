// The control panel: the live parts drawn over the main screen image (setting values,
// slider bars, tool-button frames) and the actions of the panel's own controls, which the
// main loop runs while the left button is down over them.
#pragma once

#include <array>
#include <string_view>

#include "app/modeller.h"

namespace relivox {

// The nine tool buttons: 23 x 22 frames in one column at x = 78.
struct ToolButton {
  std::string_view tool;  // the ToolMode it selects
  int y;                  // top of its frame
  int hint;               // its hint label
};
inline constexpr int kToolButtonX = 78;
inline constexpr std::array<ToolButton, 9> kToolButtons{{
    {"rotate", 141, 27},
    {"zoom", 164, 28},
    {"axis", 187, 29},
    {"correct", 210, 30},
    {"wand", 233, 31},
    {"cut", 256, 32},
    {"paste", 279, 33},
    {"distort", 302, 34},
    {"effect", 325, 35},
}};
// The button of a tool, or nullptr for a name that has none.
const ToolButton* FindToolButton(std::string_view tool);

// Redraws the info box, every setting, the three previews and then the whole model; the
// model area is not cleared first.
void RefreshPanel(Modeller& m);
// Writes every setting value and slider bar and presses the current tool's button.
void DrawPanelSettings(Modeller& m);
void ShowSeed(Modeller& m);

// The two looks of a tool-button frame with its top-left corner at (x, y).
void DrawButtonPressed(Platform& p, int x, int y);  // sunk: dark top and left edges
void DrawButtonReleased(Platform& p, int x, int y);  // raised: light top and left edges
// Raises the current tool's button, then waits 10 ms.
void ReleaseToolButton(Modeller& m);

// Control actions, run in every pass while the left button is down over the control.
// Selects a tool: its button is pressed, the old one released; an unknown name does nothing.
void ToolButtonAction(Modeller& m, const char* tool);
enum class Axis { X, Y };
// Steps ResolutionX or ResolutionY by step (-1 or +1) within 1..100, beeping at the ends.
void ResolutionButtonAction(Modeller& m, Axis axis, int step);
// Sets ColorSets from the pointer's x on the colour slider.
void ColorSliderAction(Modeller& m);
void UndoAction(Modeller& m);
void ColorizeAction(Modeller& m);

}  // namespace relivox
