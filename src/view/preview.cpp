// The one-pixel-per-cell top views of the model, the mask and the buffer, and the stretched
// top view shown in the save and exit dialogs.
#include "view/preview.h"

#include <utility>

#include "ui/mouse.h"
#include "ui/widgets.h"
#include "view/area.h"
#include "view/view.h"

namespace relivox {

namespace {

// Heights show in their colour; anything past the palette's top shows white, anything at or
// below 0 black.
int PreviewColor(const Store& s, int height) {
  const int c = HeightColor(s, height);
  if (c > 14) return 15;
  if (c <= 0) return 0;
  return c;
}

}  // namespace

void DrawPreview(Platform& p, const Store& s, int x0, int y0, const std::string& kind) {
  const HeightGrid* layer = nullptr;
  if (kind == "bitmap") layer = &s.ModelGrid;
  else if (kind == "cutted") layer = &s.BufferGrid;
  else if (kind != "mask") return;
  HidePointer(p);
  // Rows run to the right and columns downwards.
  for (int i = 0; i <= LastRowInUse(s); ++i) {
    for (int j = 0; j <= LastColumnInUse(s); ++j) {
      const int cell = CellIndex(i, j);
      // Only 1 marks a selected cell; any other mask value is shown unselected.
      const int c = layer ? PreviewColor(s, (*layer)[cell]) : (s.MaskGrid[cell] == 1 ? 15 : 0);
      PutPixel(p, x0 + i, y0 + j, c);
    }
  }
  ShowPointer(p);
}

void DrawTopPreview(Platform& p, const Store& s, int ox, int oy) {
  HidePointer(p);
  // Whatever the resolution, the area in use is stretched onto 70 x 77 pixels.
  for (int x = 0; x <= 69; ++x) {
    for (int y = 0; y <= 76; ++y) {
      const int column = static_cast<int>(Round(y * static_cast<double>(LastColumnInUse(s)) / 76));
      const int row = static_cast<int>(Round(x * static_cast<double>(LastRowInUse(s)) / 69));
      PutPixel(p, ox + 211 + x, oy + 9 + y, PreviewColor(s, At(s.BaseGrid, row, column)));
    }
  }
  ShowPointer(p);
}

std::optional<PreviewBand> DragBitmapPreviewBand(Platform& p, const Store& s, UiState& ui) {
  PreviewBand band{ui.mouse.MouseX, ui.mouse.MouseY, 0, 0};
  const int right = kBitmapPreviewX + s.ResolutionX, bottom = kBitmapPreviewY + s.ResolutionY;

  HidePointer(p);
  SetColor(p, 15);
  GetImage(p, kBitmapPreviewX, kBitmapPreviewY, right, bottom, ui.buffers.preview);
  SetPointerLimits(p, kBitmapPreviewX, kBitmapPreviewY, right, bottom);
  ShowPointer(p);

  // The band stays on the screen while the mouse is read, so that the display shows it; the
  // preview under it is put back before each new band and once at the end.
  while (ui.mouse.MouseButtons == 1 && !p.closeRequested) {
    PollMouse(p, ui.mouse);
    HidePointer(p);
    PutImage(p, kBitmapPreviewX, kBitmapPreviewY, ui.buffers.preview);
    DrawOutline(p, band.x1, band.y1, ui.mouse.MouseX, ui.mouse.MouseY);
    ShowPointer(p);
  }
  HidePointer(p);
  PutImage(p, kBitmapPreviewX, kBitmapPreviewY, ui.buffers.preview);
  ShowPointer(p);
  SetPointerLimits(p, 0, 0, 640, 480);
  if (p.closeRequested) return std::nullopt;

  band.x2 = ui.mouse.MouseX;
  band.y2 = ui.mouse.MouseY;
  if (band.x1 > band.x2) std::swap(band.x1, band.x2);
  if (band.y1 > band.y2) std::swap(band.y1, band.y2);
  return band;
}

}  // namespace relivox
