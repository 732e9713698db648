// What the two writers share: the mesh extent taken from the resolutions, which are lowered by
// one while a writer runs, and the safe write of the finished file with a visible failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/store.h"
#include "platform/platform.h"

namespace relivox {

// Told the progress bar's total and done every 100 vertices or squares.
using ProgressFn = std::function<void(int16_t total, int16_t done)>;

// The last exported index from a resolution: one less, and always inside the grid, so that a
// resolution of 0 gives an empty mesh and nothing can index outside the 101 x 101 cells.
constexpr int ExportExtent(int resolution) {
  int lowered = resolution - 1;
  return lowered < 0 ? 0 : lowered > kGridSide - 1 ? kGridSide - 1 : lowered;
}

// Lowers both resolutions by one for the life of a write and puts the old values back after.
// Signals that would end the program wait meanwhile, so that the model saved on such a
// signal keeps the session's resolutions.
struct LoweredResolutions {
  explicit LoweredResolutions(Store& s);
  ~LoweredResolutions();
  LoweredResolutions(const LoweredResolutions&) = delete;
  LoweredResolutions& operator=(const LoweredResolutions&) = delete;

  SignalHold hold;
  Store& store;
  uint8_t keptX, keptY;
  int x, y;  // the lowered values, as extents
};

// The progress bar as the writers draw it.
ProgressFn ScreenProgress(Platform& p);

// Writes the bytes through a temporary file renamed over `name`, then clears the progress bar.
// A failure beeps and leaves a short message in the progress-bar strip; the old file stays.
bool SaveExportFile(Platform& p, const std::string& name, const std::string& bytes);

// A file name typed by the user must stay a plain name in the working directory: no path
// separators, no control characters, and not "." or ".."; dots inside a name are fine. The
// empty name is allowed (it gives ".ASC").
bool IsPlainFileName(const std::string& name);

}  // namespace relivox
