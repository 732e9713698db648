// The effect selector: the rows of the list are a table, drawn and tracked by the shared
// pop-up method list; only the cancel bar and what each row does are its own.
#include "deform/effect_selector.h"

#include <array>

#include "deform/effects.h"
#include "export/asc.h"
#include "ui/method_list.h"
#include "ui/mouse.h"
#include "ui/widgets.h"
#include "view/preview.h"

namespace relivox {

namespace {

using A = EffectRowAction;

constexpr EffectSelectorRow kRows[] = {
    {"ROTATE  90\xF8", A::Effect, "rotate"},  // the last character is the degree sign
    {" ADD  Z+1", A::Effect, "add"},
    {" SUB  Z-1", A::Effect, "sub"},
    {" Negative ", A::Effect, "negative"},
    {"-----------", A::None},
    {"ZOOM More ", A::Effect, "zoom+"},
    {"ZOOM Less ", A::Effect, "zoom-"},
    {"MIRROR (X)", A::Effect, "mirrorx"},
    {"MIRROR (Y)", A::Effect, "mirrory"},
    {"MIRROR Norm", A::Effect, "mirror"},
    {"Multi WAVES", A::Effect, "multiwaves"},
    {"Z  Contrast", A::Effect, "contrast"},
    {"Z  Contours", A::Effect, "contours"},
    {"PINCH Up  ", A::Effect, "pinchup"},
    {"PINCH Down", A::Effect, "pinchdown"},
    {"WATER ", A::Effect, "water"},
    {"Conic WATER", A::Effect, "conicwater"},
    {"Conic  HOLE", A::Effect, "conichole"},
    {"ZMultiConic", A::Effect, "multiconic"},
    {"Molecule ", A::Effect, "molecule"},
    {"Radius", A::Effect, "radius"},
    {"TILER  ", A::Effect, "tiler"},
    {"TILE Strong", A::Effect, "tilerstrong"},
    {"Pixelate", A::Pixelate},
    {"Z  Curve", A::Effect, "zcurve"},
    {"WAVES  (X)", A::Effect, "wavesx"},
    {"WAVES  (Y)", A::Effect, "wavesy"},
    {"Mondrian ", A::Effect, "mondrian"},
    {"D-STORSION", A::Effect, "distorsion"},
    {"Z  CHAOS", A::Effect, "chaos"},
    {"EROSION", A::Effect, "erosion"},
    {"Reset to 0", A::Effect, "reset"},
    {"Bulb XY", A::Effect, "Bulb"},
    {"SoftRad", A::Effect, "softrip"},
    {"DistorTile", A::Effect, "distile"},
    {"Buttonizer", A::Buttonizer, "buttonizer"},
    {"Inc SMOOTH", A::Smooth, "smooth"},
    {"Irregular", A::Effect, "zoomirr"},
    {"Chaotic  Z", A::Effect, "chaotic"},
    {"Random   Z", A::Effect, "randomz"},
    {"Random  XY", A::Effect, "randomxy"},
    {"", A::None},
    {"   CANCEL", A::Cancel},  // drawn by the list's decoration, white on its black bar
};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

// The list's view of the rows: the cancel label is left to the decoration, which writes it
// in another colour one pixel further left.
constexpr std::array<MethodRow, kRowCount> MethodRows() {
  std::array<MethodRow, kRowCount> rows{};
  for (int k = 0; k < kRowCount; ++k) {
    rows[k].label = kRows[k].action == A::Cancel ? std::string_view{} : kRows[k].label;
    rows[k].answers = kRows[k].action != A::None;
  }
  return rows;
}
constexpr std::array<MethodRow, kRowCount> kMethodRows = MethodRows();

constexpr int kEffectButtonX = 78, kEffectButtonY = 325;  // the effect tool button's frame
constexpr int kSelectorX0 = -70, kSelectorY0 = -245;

// Lowered before every use: 6.0, then 5.1, 4.2, 3.3, 2.4, 1.5 (each held as a Real, a
// little below its decimal value), then 6.0 again.
void LowerButtonizerScale(Store& s) {
  s.ButtonizerScale = s.ButtonizerScale - 0.9;
  if (s.ButtonizerScale < 1.0) s.ButtonizerScale = 6.0;
}

uint8_t PerformRow(Platform& p, Store& s, const EffectSelectorRow& row) {
  switch (row.action) {
    case A::Effect:
      ApplyEffect(p, s, row.effect);
      return 0;
    case A::Pixelate:
      Pixelate(p, s);
      return 0;
    case A::Buttonizer:
      LowerButtonizerScale(s);
      ApplyEffect(p, s, row.effect);
      return 0;
    case A::Smooth:
      ApplyEffect(p, s, row.effect);
      HidePointer(p);
      AscSettingsPanel(p, s.SmoothingGroup);
      ShowPointer(p);
      return kEffectClosed;
    case A::Cancel:
    case A::None:
      break;
  }
  return kEffectClosed;
}

void DrawEffectButton(Platform& p, int bottomRight, int topLeft) {
  HidePointer(p);
  ToolButtonFrame(p, kEffectButtonX, kEffectButtonY, bottomRight, topLeft);
  ShowPointer(p);
}

}  // namespace

std::span<const EffectSelectorRow> EffectSelectorRows() { return kRows; }

uint8_t OpenEffectSelector(Platform& p, Store& s, UiState& ui, int x0, int y0) {
  MethodListLook look = MethodListAt(x0, y0, kMethodRows);
  look.bottom = y0 + 683;
  look.closeX = x0 + 139;
  look.closeY = y0 + 578;
  look.pollAfterClose = false;
  look.decorate = [x0, y0](Platform& q) {
    SetFillColor(q, 0);
    Bar(q, x0 + 177, y0 + 668, x0 + 267, y0 + 681);
    SetColor(q, 15);
    OutTextXY(q, x0 + 177, y0 + 673, kRows[kRowCount - 1].label);
  };
  // A window-close request leaves the list without a row: nothing needs redrawing.
  uint8_t closed = kEffectClosed;
  RunMethodList(p, ui, look, [&](int k) { closed = PerformRow(p, s, kRows[k]); });
  return closed;
}

void EffectButtonAction(Platform& p, Store& s, UiState& ui, const ViewState& v,
                        const std::function<void()>& releaseToolButton) {
  if (releaseToolButton) releaseToolButton();
  s.ToolMode = "effect";
  DrawEffectButton(p, 15, 0);  // pressed
  SnapshotUndo(s);
  uint8_t closed = OpenEffectSelector(p, s, ui, kSelectorX0, kSelectorY0);
  DrawEffectButton(p, 0, 15);  // released
  HidePointer(p);
  if (closed != kEffectClosed) {
    ClearModelArea(p);
    DrawModel(p, s, v, DrawMode::Full);
    DrawPreview(p, s, kBitmapPreviewX, kBitmapPreviewY, "bitmap");
  }
  ShowPointer(p);
}

}  // namespace relivox
