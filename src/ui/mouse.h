// The mouse as the tools see it: the polled pointer state, pointer show/hide that nests,
// moving and confining the pointer, left-release counting and the named pointer shapes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace relivox {

struct MouseState {
  int16_t MouseX = 0;
  int16_t MouseY = 0;
  int16_t MouseButtons = 0;  // 1 left alone, 2 right alone, 0 otherwise
  uint32_t CursorCounter = 0;
};

// Start of the program: reset the driver, the start (arrow) shape, and an exit handler that
// resets the driver again however the program ends.
void InitCursorFacility(Platform& p);
// Without a driver: "No  mouse  detected  !" on the text screen and exit code 0.
void DetectMouse(Platform& p);
void ResetMouse(Platform& p);
void PollMouse(Platform& p, MouseState& m);
void ShowPointer(Platform& p);
void HidePointer(Platform& p);
void SetPointerPosition(Platform& p, int x, int y);
// Confines the pointer to the rectangle spanned by two corners given in either order.
void SetPointerLimits(Platform& p, int x1, int y1, int x2, int y2);
int LeftReleaseCount(Platform& p);

// The fifteen shapes: the start arrow and the fourteen named ones.
const PointerShape& StartShape();
const PointerShape* FindCursorShape(const std::string& name);  // nullptr for other names
// Sets the named shape at once; a name outside the table changes nothing.
void SetCursorShape(Platform& p, const std::string& name);
// Counts passes and applies the requested shape only at every interval-th call.
void ApplyCursorName(Platform& p, MouseState& m, const std::string& cursorName, uint32_t interval);

}  // namespace relivox
