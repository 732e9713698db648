// The control panel's live parts and its own controls. The artwork around them comes from
// the main screen image; everything here draws on top of it at fixed spots.
#include "app/panel.h"

#include <algorithm>
#include <string>

#include "export/asc.h"
#include "ui/mouse.h"
#include "ui/widgets.h"
#include "view/preview.h"
#include "view/view.h"

namespace relivox {

namespace {

// A value box of a resolution row and where its number goes.
struct ValueBox {
  int x1, y1, x2, y2;
  int textX, textY;
};
constexpr ValueBox kResolutionXBox{30, 33, 70, 42, 40, 35};
constexpr ValueBox kResolutionYBox{30, 55, 70, 64, 40, 57};

// The colour slider's bar; its red part ends at the pointer.
constexpr int kColorBarLeft = 6, kColorBarTop = 120, kColorBarRight = 95, kColorBarBottom = 128;
constexpr int kColorSliderMinX = 7, kColorSliderMaxX = 94;

constexpr int kResolutionMin = 1, kResolutionMax = 100;
constexpr int kResolutionStepWaitMs = 60;
constexpr int kToolButtonReleaseWaitMs = 10;

void FillValueBox(Platform& p, const ValueBox& box, const std::string& text) {
  SetFillColor(p, 15);
  Bar(p, box.x1, box.y1, box.x2, box.y2);
  SetColor(p, 0);
  OutTextXY(p, box.textX, box.textY, text);
}

void PressCurrentTool(Modeller& m) {
  if (const ToolButton* b = FindToolButton(m.store.ToolMode)) DrawButtonPressed(m.p, kToolButtonX, b->y);
}

void DrawButtonFrame(Platform& p, int x, int y, int bottomRight, int topLeft) {
  HidePointer(p);
  ToolButtonFrame(p, x, y, bottomRight, topLeft);
  ShowPointer(p);
}

}  // namespace

const ToolButton* FindToolButton(std::string_view tool) {
  for (const ToolButton& b : kToolButtons)
    if (b.tool == tool) return &b;
  return nullptr;
}

void RefreshPanel(Modeller& m) {
  Platform& p = m.p;
  HidePointer(p);
  AscSettingsPanel(p, m.store.SmoothingGroup);
  DrawPanelSettings(m);
  DrawPreview(p, m.store, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  DrawPreview(p, m.store, kMaskPreviewX, kMaskPreviewY, "mask");
  DrawPreview(p, m.store, kBufferPreviewX, kBufferPreviewY, "cutted");
  ShowPointer(p);
  DrawModel(p, m.store, m.view, DrawMode::Full);
}

void DrawPanelSettings(Modeller& m) {
  Platform& p = m.p;
  const Store& s = m.store;
  // The method fields are blank in the screen image, so they are written without clearing.
  SetColor(p, 0);
  OutTextXY(p, 7, 14, s.CorrectionMethod);
  OutTextXY(p, 7, 220, s.SelectionType);
  OutTextXY(p, 7, 243, s.SelectionMode);
  OutTextXY(p, 7, 266, s.CopyMethod);
  OutTextXY(p, 7, 289, s.PasteMethod);
  OutTextXY(p, 7, 313, s.DistortionMethod);

  SetFillColor(p, 15);
  Bar(p, 5, 79, 95, 86);
  OutTextXY(p, 8, 79, s.SaveName);

  FillValueBox(p, kResolutionXBox, std::to_string(s.ResolutionX));
  ShowSeed(m);
  FillValueBox(p, kResolutionYBox, std::to_string(s.ResolutionY));

  // Only the red part of each slider is drawn; the rest of the bar is the screen image's.
  SetFillColor(p, 12);
  Bar(p, 6, 100, static_cast<int>(Round(s.SelectionSense * 0.65 + 6)), 108);
  Bar(p, kColorBarLeft, kColorBarTop, static_cast<int>(Round(s.ColorSets * 39 + 6)), kColorBarBottom);

  PressCurrentTool(m);
}

void ShowSeed(Modeller& m) {
  Platform& p = m.p;
  HidePointer(p);
  SetFillColor(p, 15);
  Bar(p, 5, 381, 70, 390);
  SetColor(p, 0);
  OutTextXY(p, 10, 383, std::to_string(m.store.FxSeed));
  ShowPointer(p);
}

void DrawButtonPressed(Platform& p, int x, int y) { DrawButtonFrame(p, x, y, 15, 0); }
void DrawButtonReleased(Platform& p, int x, int y) { DrawButtonFrame(p, x, y, 0, 15); }

void ReleaseToolButton(Modeller& m) {
  if (const ToolButton* b = FindToolButton(m.store.ToolMode)) DrawButtonReleased(m.p, kToolButtonX, b->y);
  Delay(m.p, kToolButtonReleaseWaitMs);
}

void ToolButtonAction(Modeller& m, const char* tool) {
  const ToolButton* b = tool ? FindToolButton(tool) : nullptr;
  if (!b) return;
  ReleaseToolButton(m);
  m.store.ToolMode = std::string(b->tool);
  DrawButtonPressed(m.p, kToolButtonX, b->y);
}

void ResolutionButtonAction(Modeller& m, Axis axis, int step) {
  Platform& p = m.p;
  uint8_t& resolution = axis == Axis::X ? m.store.ResolutionX : m.store.ResolutionY;
  const ValueBox& box = axis == Axis::X ? kResolutionXBox : kResolutionYBox;

  int value = resolution + step;
  if (value < kResolutionMin) {
    value = kResolutionMin;
    Beep(p);
  } else if (value >= kResolutionMax) {
    // Reaching 100 beeps too; a minus step from a value above 100 only clamps.
    if (step > 0) Beep(p);
    value = kResolutionMax;
  }
  resolution = static_cast<uint8_t>(value);

  HidePointer(p);
  FillValueBox(p, box, std::to_string(value));
  // A release since the last step means this is the first step of a new press: show the
  // model at the new resolution once. While the button is held only the number changes,
  // which spares a full wireframe per step.
  if (LeftReleaseCount(p) >= 1) {
    ClearModelArea(p);
    SetFillColor(p, 0);
    Bar(p, kBitmapPreviewX, kBitmapPreviewY, kBitmapPreviewX + 100, kBitmapPreviewY + 100);
    DrawModel(p, m.store, m.view, DrawMode::Full);
    DrawPreview(p, m.store, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  } else {
    Delay(p, kResolutionStepWaitMs);
  }
  ShowPointer(p);
}

void ColorSliderAction(Modeller& m) {
  Platform& p = m.p;
  int x = std::clamp<int>(m.ui.mouse.MouseX, kColorSliderMinX, kColorSliderMaxX);
  HidePointer(p);
  SetFillColor(p, 12);
  Bar(p, kColorBarLeft, kColorBarTop, x, kColorBarBottom);
  SetFillColor(p, 15);
  Bar(p, x, kColorBarTop, kColorBarRight, kColorBarBottom);
  m.store.ColorSets = (x - 6) * 0.02564102564102564;  // (x - 6) / 39
  // The previews follow at once; the wireframe keeps its colours until its next redraw.
  DrawPreview(p, m.store, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  DrawPreview(p, m.store, kBufferPreviewX, kBufferPreviewY, "cutted");
  ShowPointer(p);
}

void UndoAction(Modeller& m) {
  Platform& p = m.p;
  HidePointer(p);
  ClearModelArea(p);
  RestoreUndo(m.store);
  DrawPreview(p, m.store, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  DrawModel(p, m.store, m.view, DrawMode::Full);
  ShowPointer(p);
}

void ColorizeAction(Modeller& m) {
  m.store.ColorizeModel = m.store.ColorizeModel != kOff ? kOff : kOn;
  // Drawn over the current picture: the same lines again, in their new colours.
  DrawModel(m.p, m.store, m.view, DrawMode::Full);
}

}  // namespace relivox
