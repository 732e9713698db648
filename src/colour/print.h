// A colour print made whole: the photograph's colours on the grid, the fit, the solid of its
// heights, and what goes with the solid (the slicer's entries of a 3MF, the swap list beside
// an STL or OBJ). The command line and the studio both make their prints here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour/paint.h"
#include "relief/relief.h"

namespace relivox {

struct ColourPrint {
  PaintedRelief painted;  // the fit; its field has gone into the solid when one was made
  ReliefResult relief;    // the closed solid, when asked for
  std::string summary;    // the filament order, the swaps and the mean CIEDE2000
  std::string error;
};

// The grid of `settings` for a colour print, with each vertex's colour.
BrightnessResult ReadColourGrid(const std::string& path, const ReliefSettings& settings);

// The fit on the grid and, when `solid`, the closed solid of its heights. The fit takes its
// threads as the mesher does (settings.meshThreads, settings.pool). `fitted` (may be empty)
// hears when the fit is done.
ColourPrint MakeColourPrint(const BrightnessGrid& grid, const ReliefSettings& settings, const PaintSettings& paint,
                            bool solid, const std::function<void()>& fitted = {});

// What goes beside the solid in `format`: the 3MF's slicer entries, or for an STL or OBJ the
// swap list's text (written to SwapListNameFor of the solid's name).
struct ColourPrintFiles {
  std::vector<PackageEntry> entries;
  std::string swapList;
};
ColourPrintFiles FilesOfColourPrint(const ColourPrint& print, const PaintSettings& paint, ReliefFormat format);

// The predicted colour (sRGB bytes, three a vertex) of each vertex of the solid: that of the
// stack whose top is the layer nearest the vertex's height, so the look of the print seen
// from above is the look the fit predicts.
std::vector<uint8_t> ColourOfVertices(const Solid& solid, const PaintPlan& plan, const PaintSettings& paint);

}  // namespace relivox
