// The mouse operations the tools use, on top of the machine layer's mouse driver.
#include "ui/mouse.h"

namespace relivox {

void ResetMouse(Platform& p) { ResetMouseDriver(p); }

void InitCursorFacility(Platform& p) {
  ResetMouse(p);
  SetMouseDriverShape(p, StartShape());
  InstallExitHandler(p, [&p] { ResetMouse(p); });
}

void DetectMouse(Platform& p) {
  if (ResetMouseDriver(p)) return;
  WriteTextLine(p, "No  mouse  detected  !", 15, 0);
  EndProgram(p, 1);
}

void PollMouse(Platform& p, MouseState& m) {
  DeviceMouse d = ReadMouseDriver(p);
  m.MouseX = static_cast<int16_t>(d.x);
  m.MouseY = static_cast<int16_t>(d.y);
  m.MouseButtons = d.buttons == 1 ? 1 : d.buttons == 2 ? 2 : 0;
}

void ShowPointer(Platform& p) { ShowMouseCursor(p); }
void HidePointer(Platform& p) { HideMouseCursor(p); }
void SetPointerPosition(Platform& p, int x, int y) { SetMouseDriverPosition(p, x, y); }

void SetPointerLimits(Platform& p, int x1, int y1, int x2, int y2) {
  // The driver is given the second corner as the minimum and the first as the maximum; it
  // sorts them, so either order spans the same rectangle.
  SetMouseDriverLimits(p, x2, x1, y2, y1);
}

int LeftReleaseCount(Platform& p) { return ReadLeftReleases(p); }

void SetCursorShape(Platform& p, const std::string& name) {
  if (const PointerShape* shape = FindCursorShape(name)) SetMouseDriverShape(p, *shape);
}

void ApplyCursorName(Platform& p, MouseState& m, const std::string& cursorName, uint32_t interval) {
  ++m.CursorCounter;
  if (m.CursorCounter < interval) return;
  m.CursorCounter = 0;
  SetCursorShape(p, cursorName);
}

}  // namespace relivox
