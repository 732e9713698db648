// Copying into the buffer. The buffer preview shows BufferGrid after every change.
#include "select/copy.h"

#include "view/area.h"
#include "view/preview.h"

namespace relivox {

void CopySelected(Platform& p, Store& s) {
  if (s.CopyMethod == "Normal") ClearBuffer(s);
  const int lastRow = LastRowInUse(s), lastColumn = LastColumnInUse(s);
  for (int i = 0; i <= lastRow; ++i)
    for (int j = 0; j <= lastColumn; ++j)
      if (At(s.MaskGrid, i, j) == 1) At(s.BufferGrid, i, j) = At(s.ModelGrid, i, j);
  DrawPreview(p, s, kBufferPreviewX, kBufferPreviewY, "cutted");
}

void CopyAllToBuffer(Store& s) {
  const int lastRow = LastRowInUse(s), lastColumn = LastColumnInUse(s);
  for (int i = 0; i <= lastRow; ++i)
    for (int j = 0; j <= lastColumn; ++j) At(s.BufferGrid, i, j) = At(s.ModelGrid, i, j);
}

void RotateBuffer(Store& s) {
  const int rx = LastRowInUse(s), ry = LastColumnInUse(s);
  for (int i = 0; i <= rx; ++i)
    for (int j = 0; j <= ry; ++j) At(s.BaseGrid, i, j) = At(s.BufferGrid, i, j);
  // Cell (i, j) takes (j, rx - i). With unequal resolutions some of those lie outside the
  // copied area; the buffer is empty there.
  for (int i = 0; i <= rx; ++i) {
    for (int j = 0; j <= ry; ++j) {
      const int row = j, column = rx - i;
      At(s.BufferGrid, i, j) = row <= rx && column <= ry ? At(s.BaseGrid, row, column) : 0;
    }
  }
}

}  // namespace relivox
