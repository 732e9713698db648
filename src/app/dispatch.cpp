/*
 * Each pass polls the mouse, lets the current tool act if the pointer is over the model area, then
 * tests the panel controls and applies the resulting cursor. Both steps are driven by tables whose
 * rows hold plain function pointers, so small wrappers adapt the subsystems' differing signatures
 * to one that takes only the Modeller. The store's ToolMode links the two: a panel button sets it,
 * and the next pass over the model area looks it up. CursorName is shared with the actions, so it
 * is written before one runs and read back afterwards.
 */
#include "app/dispatch.h"

#include <cstdint>

#include "app/panel.h"
#include "deform/brushes.h"
#include "deform/correction.h"
#include "deform/distort.h"
#include "deform/distortion_menu.h"
#include "deform/effect_selector.h"
#include "deform/effects.h"
#include "export/dialogs.h"
#include "import/browser.h"
#include "import/convert.h"
#include "select/copy.h"
#include "select/mask.h"
#include "select/menus.h"
#include "select/paste.h"
#include "select/wand.h"
#include "ui/hint.h"
#include "ui/mouse.h"
#include "view/view.h"

namespace relivox {

namespace {

// The qualified name selects the four-argument function of the outer namespace, which this wrapper
// hides from plain lookup. No button is tested here, so the call is made with none down too.
void WandOverModel(Modeller& m) { relivox::WandOverModel(m.p, m.store, m.view, m.ui.mouse); }

// CopySelected is not passed the pointer, so a press anywhere in the model area has the same
// effect as one on the "forbici" panel row.
void CutOverModel(Modeller& m) {
  if (m.ui.mouse.MouseButtons == 1) CopySelected(m.p, m.store);
}

void PasteOverModel(Modeller& m) {
  if (m.ui.mouse.MouseButtons == 1) PasteFromBuffer(m.p, m.store, m.view, m.ui);
}

void ZoomOverModel(Modeller& m) {
  // The tests are for equality: a value such as 3 matches neither and does nothing. ZoomTool
  // receives the mouse state and can tell 1 from 2.
  if (m.ui.mouse.MouseButtons == 1 || m.ui.mouse.MouseButtons == 2) ZoomTool(m.p, m.store, m.view, m.ui.mouse);
}

void RotateOverModel(Modeller& m) {
  if (m.ui.mouse.MouseButtons == 1) RotateTool(m.p, m.store, m.view, m.ui.mouse);
}

void AxisOverModel(Modeller& m) {
  if (m.ui.mouse.MouseButtons == 1) AxisTool(m.p, m.store, m.view, m.ui.mouse);
}

void DistortOverModel(Modeller& m) {
  // Any timing other than "Real_Time" falls to the region pass. Both passes are also called while
  // no button is down.
  if (m.store.DistortionTiming == "Real_Time") FreeBrushPass(m.p, m.store, m.view, m.ui.mouse);
  else RegionDistortionPass(m.p, m.store, m.view, m.ui.mouse);
}

void CorrectOverModel(Modeller& m) {
  if (m.ui.mouse.MouseButtons == 1) ZCorrectionDrag(m.p, m.store, m.view, m.ui.mouse);
}

// The names are distinct and the search stops at the first match, so row order does not matter. A
// ToolMode without a row, such as "effect", does nothing over the model and leaves the cursor at
// "mano".
constexpr ModelTool kModelTools[] = {
    {"wand", "wand", 40, WandOverModel},
    {"distort", "aperta", 39, DistortOverModel},
    {"correct", "aperta", 39, CorrectOverModel},
    {"paste", "paste", 33, PasteOverModel},
    {"axis", "aperta", 4, AxisOverModel},
    {"cut", "forbici", 32, CutOverModel},
    {"zoom", "lente", 28, ZoomOverModel},
    {"rotate", "aperta", 27, RotateOverModel},
};

// A table row cannot carry an argument for its action, so the tool name is fixed at compile time,
// giving one function per tool.
template <const char* Tool>
void SelectTool(Modeller& m) {
  ToolButtonAction(m, Tool);
}
// These are named arrays because a string literal cannot be a template argument.
constexpr char kRotate[] = "rotate", kZoom[] = "zoom", kAxis[] = "axis", kCorrect[] = "correct", kWand[] = "wand",
               kCut[] = "cut", kPaste[] = "paste", kDistort[] = "distort";

ControlLook BitmapPreviewLook(const Modeller& m) {
  if (m.store.ToolMode == "wand") return {m.store.SelectionType == "Color" ? "wand" : "croce", 40};
  return {"eye", 44};
}

void BitmapPreviewAction(Modeller& m) {
  if (m.store.ToolMode == "wand") return WandOnPreview(m.p, m.store, m.ui);
  LoadPartial(m.p, m.store, m.ui);
  RefreshPanel(m);
}

void EffectButton(Modeller& m) {
  // The callback looks up ToolMode when it is run, so it raises the button of whichever tool is
  // current at that moment.
  EffectButtonAction(m.p, m.store, m.ui, m.view, [&m] { ReleaseToolButton(m); });
}

void BrowseAction(Modeller& m) {
  BrowseButtonAction(m.p, m.store, m.ui);
  RefreshPanel(m);
}

template <MaskButton Button>
void MaskButtonRow(Modeller& m) {
  MaskButtonAction(m.p, m.store, m.view, Button);
}

// Fields run x1, x2, y1, y2, not corner by corner. The rectangles neither overlap nor reach the
// model area's x range of 105 to 529, so a pointer that stays put hits at most one row. A press at
// (85, 170), for example, fits only 79..99 by 164..184 and selects "zoom".
constexpr PanelControl kPanelControls[] = {
    {3, 97, 17, 28, 7, "indice", [](Modeller& m) { CorrectionMethodMenu(m.p, m.store, m.ui); }, nullptr},
    {4, 21, 34, 51, 11, "indice", [](Modeller& m) { ResolutionButtonAction(m, Axis::X, -1); }, nullptr},
    {81, 99, 33, 51, 11, "indice", [](Modeller& m) { ResolutionButtonAction(m, Axis::X, +1); }, nullptr},
    {3, 20, 56, 73, 12, "indice", [](Modeller& m) { ResolutionButtonAction(m, Axis::Y, -1); }, nullptr},
    {80, 98, 57, 72, 12, "indice", [](Modeller& m) { ResolutionButtonAction(m, Axis::Y, +1); }, nullptr},
    {2, 96, 82, 94, 10, "indice", [](Modeller& m) { SaveNameFieldAction(m.p, m.store, m.ui); }, nullptr},
    {7, 94, 103, 115, 13, "indice", [](Modeller& m) { SenseSliderAction(m.p, m.store, m.ui.mouse.MouseX); }, nullptr},
    {7, 94, 124, 134, 14, "indice", ColorSliderAction, nullptr},
    {79, 99, 142, 161, 27, "indice", SelectTool<kRotate>, nullptr},
    {79, 99, 164, 184, 28, "indice", SelectTool<kZoom>, nullptr},
    {79, 99, 186, 208, 29, "indice", SelectTool<kAxis>, nullptr},
    {79, 99, 211, 231, 30, "indice", SelectTool<kCorrect>, nullptr},
    {79, 99, 233, 253, 31, "indice", SelectTool<kWand>, nullptr},
    {79, 99, 255, 276, 32, "indice", SelectTool<kCut>, nullptr},
    {79, 99, 279, 298, 33, "indice", SelectTool<kPaste>, nullptr},
    {79, 99, 303, 322, 34, "indice", SelectTool<kDistort>, nullptr},
    {79, 99, 324, 343, 35, "indice", EffectButton, nullptr},
    {5, 16, 146, 152, 24, "indice", MaskButtonRow<MaskButton::InvertMask>, nullptr},
    {5, 16, 156, 162, 37, "indice", MaskButtonRow<MaskButton::ExpandMask>, nullptr},
    {5, 16, 167, 171, 26, "indice", MaskButtonRow<MaskButton::ReduceMask>, nullptr},
    {5, 16, 177, 182, 36, "indice", MaskButtonRow<MaskButton::ResetSelected>, nullptr},
    {5, 16, 187, 191, 41, "indice", MaskButtonRow<MaskButton::InvertSelected>, nullptr},
    {3, 72, 221, 233, 42, "indice", [](Modeller& m) { SelectionTypeMenu(m.p, m.store, m.ui); }, nullptr},
    {3, 72, 244, 255, 15, "indice", [](Modeller& m) { SelectionModeMenu(m.p, m.store, m.ui); }, nullptr},
    {3, 72, 268, 279, 43, "indice", [](Modeller& m) { CopyMethodMenu(m.p, m.store, m.ui); }, nullptr},
    {3, 72, 291, 302, 16, "indice", [](Modeller& m) { PasteMethodMenu(m.p, m.store, m.ui); }, nullptr},
    {3, 72, 316, 326, 18, "indice", [](Modeller& m) { DistortionMenuAction(m.p, m.store, m.ui); }, nullptr},
    {90, 100, 366, 370, 38, "indice", [](Modeller& m) { SaveSelectedAction(m.p, m.store, m.ui); }, nullptr},
    {6, 69, 382, 394, 45, "indice", [](Modeller& m) { SeedFieldAction(m.p, m.store); }, nullptr},
    {544, 627, 5, 32, 17, "indice", UndoAction, nullptr},
    {544, 627, 35, 57, 19, "indice", ColorizeAction, nullptr},
    {537, 634, 67, 164, 44, "eye", BitmapPreviewAction, BitmapPreviewLook},
    {537, 634, 174, 271, 32, "forbici", [](Modeller& m) { CopySelected(m.p, m.store); }, nullptr},
    {543, 627, 387, 410, 3, "indice", BrowseAction, nullptr},
    {543, 634, 417, 438, 5, "indice", [](Modeller& m) { SaveButtonAction(m.p, m.store, m.ui); }, nullptr},
    {544, 634, 446, 467, 6, "indice", [](Modeller& m) { ExitButtonAction(m.p, m.store, m.ui); }, nullptr},
};

// Inside the inclusive rectangle.
constexpr bool Hit(const PanelControl& c, int x, int y) { return x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2; }

}  // namespace

std::span<const ModelTool> ModelTools() { return kModelTools; }
std::span<const PanelControl> PanelControls() { return kPanelControls; }

void MainLoopPass(Modeller& m) {
  // A reference, so a pointer position changed by an action is what the later hit tests see.
  MouseState& mouse = m.ui.mouse;
  PollMouse(m.p, mouse);
  // The cursor asked for in this pass. It reaches the store before an action runs and at the
  // end of the pass, and only when it differs, which spares a string copy in most passes.
  std::string_view cursor = "mano";
  auto request = [&m, &cursor] {
    if (m.store.CursorName != cursor) m.store.CursorName = cursor;
  };
  if (InModelArea(mouse.MouseX, mouse.MouseY)) {
    for (const ModelTool& tool : kModelTools) {
      if (m.store.ToolMode != tool.toolMode) continue;
      cursor = tool.cursor;
      ShowHint(m.p, m.ui.hint, mouse, tool.hint);
      if (tool.act) {
        request();
        tool.act(m);
        // Keeps a cursor the tool chose itself from being overwritten at the end of the pass. The
        // view now points into CursorName, so it must be taken again after any action that may
        // change that string.
        cursor = m.store.CursorName;
      }
      break;
    }
  }
  // The controls in table order; an action that moves the pointer may bring a later one under it.
  for (const PanelControl& c : kPanelControls) {
    if (!Hit(c, mouse.MouseX, mouse.MouseY)) continue;
    ControlLook look = c.look ? c.look(m) : ControlLook{c.cursor, c.hint};
    cursor = look.cursor;
    ShowHint(m.p, m.ui.hint, mouse, look.hint);
    // A held button runs the action again in the next pass, which is how ResolutionButtonAction
    // keeps stepping.
    if (mouse.MouseButtons == 1 && c.act) {
      request();
      c.act(m);
      cursor = m.store.CursorName;
    }
  }
  request();
  ApplyCursorName(m.p, mouse, m.store.CursorName, 5000);
  // A closed window ends the run through the same flag that RunModeller's loop tests, so the
  // normal shutdown follows once this pass returns.
  if (m.p.closeRequested) m.store.ExitRequested = kOn;
}

}  // namespace relivox
