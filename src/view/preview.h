// One-pixel-per-cell top views of the layers in the right strip, and the stretched top
// preview of the save and exit dialogs.
#pragma once

#include <optional>
#include <string>

#include "model/store.h"
#include "platform/platform.h"
#include "ui/ui_state.h"

namespace relivox {

inline constexpr int kBitmapPreviewX = 536, kBitmapPreviewY = 66;
inline constexpr int kMaskPreviewX = 536, kMaskPreviewY = 173;
inline constexpr int kBufferPreviewX = 536, kBufferPreviewY = 280;

// kind: "bitmap" (ModelGrid), "mask" (MaskGrid) or "cutted" (BufferGrid).
void DrawPreview(Platform& p, const Store& s, int x0, int y0, const std::string& kind);
// BaseGrid stretched to 70 x 77 pixels at (ox + 211, oy + 9).
void DrawTopPreview(Platform& p, const Store& s, int ox, int oy);

// The rubber band on the bitmap preview: from the pointer at the press until the release,
// with the pointer held to the preview of the area in use. Returns the corners ordered so
// that x1 <= x2 and y1 <= y2, or nothing when a window-close request ended the drag.
struct PreviewBand {
  int x1, y1, x2, y2;
};
std::optional<PreviewBand> DragBitmapPreviewBand(Platform& p, const Store& s, UiState& ui);

}  // namespace relivox
