// The three view tools: the rotation and axis drags and the zoom step. The drags redraw the
// fast "partial" picture while the pointer moves and leave the "full" one on top at the end.
#include "ui/widgets.h"
#include "view/view.h"

namespace relivox {

namespace {

// Polls until every button is up (or the window is closed), calling redraw whenever the
// pointer has moved since the last recompute of any drag.
template <typename Redraw>
void DragLoop(Platform& p, Store& s, MouseState& m, Redraw redraw) {
  do {
    PollMouse(p, m);
    if (m.MouseX != s.LastMouseX || m.MouseY != s.LastMouseY) {
      redraw();
      s.LastMouseX = m.MouseX;
      s.LastMouseY = m.MouseY;
    }
    // The raw driver state: the drag lasts while any button, or both, are held.
  } while (p.mouse.buttons != 0 && !p.closeRequested);
}

// Drags start from the centre of the screen, so that the angles and offsets they set are
// measured from there.
void StartDrag(Platform& p) {
  SetCursorShape(p, "chiusa");
  SetFillColor(p, 0);
  SetPointerPosition(p, 320, 240);
}

}  // namespace

void RotateTool(Platform& p, Store& s, ViewState& v, MouseState& m) {
  if (m.MouseButtons != 1) return;
  StartDrag(p);
  SetColor(p, 15);
  DragLoop(p, s, m, [&] {
    ClearModelArea(p);
    SetView(v, (320 - m.MouseX) / kDegreesPerRadian + 0.0, (240 - m.MouseY) / kDegreesPerRadian + 45.0, s.Zoom);
    ComputeViewMatrix(v);
    DrawModel(p, s, v, DrawMode::Partial);
  });
  // Not cleared: the diagonals of the last partial picture stay beneath the grid.
  DrawModel(p, s, v, DrawMode::Full);
}

void ZoomTool(Platform& p, Store& s, ViewState& v, MouseState& m) {
  if (m.MouseButtons == 0) return;
  if (m.MouseButtons == 2) {
    int zoom = s.Zoom + 1;
    if (zoom >= 60) {
      zoom = 60;
      Beep(p);
    }
    s.Zoom = static_cast<uint8_t>(zoom);
  }
  if (m.MouseButtons == 1) {
    int zoom = s.Zoom - 1;
    if (zoom <= 10) {
      zoom = 10;
      Beep(p);
    }
    s.Zoom = static_cast<uint8_t>(zoom);
  }
  ClearModelArea(p);
  v.ViewDistance = s.Zoom;
  DrawModel(p, s, v, DrawMode::Partial);
}

void AxisTool(Platform& p, Store& s, ViewState& v, MouseState& m) {
  if (m.MouseButtons != 1) return;
  StartDrag(p);
  DragLoop(p, s, m, [&] {
    s.ScreenOffsetX = static_cast<int16_t>(m.MouseX - 320);
    s.ScreenOffsetY = static_cast<int16_t>(m.MouseY - 240);
    ClearModelArea(p);
    DrawModel(p, s, v, DrawMode::Partial);
  });
  DrawModel(p, s, v, DrawMode::Full);
}

}  // namespace relivox
