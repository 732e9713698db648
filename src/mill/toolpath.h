// Tool paths over the relief: the finishing raster, whose points sit on the drop-cutter surface
// and are merged into long moves that never pass below it, and the roughing levels of a flat
// cutter that stop the stock to leave above the relief.
#pragma once

#include <optional>
#include <vector>

#include "mill/cutter.h"
#include "mill/drop_cutter.h"

namespace relivox {

struct MillMove {
  enum class Kind { Rapid, Plunge, Feed };
  Kind kind;
  double x, y, z;  // where the move ends, mm; x, y and z on the 0.001 mm grid of the file
};

enum class Raster { X, Y, XY };

struct FinishSettings {
  Cutter cutter;
  double stepover = 0.3;    // mm between raster lines
  Raster raster = Raster::X;
  double tolerance = 0.005;  // mm a merged move may pass above the points it drops
  double safeZ = 5;
  int threads = 1;
};

struct RoughSettings {
  Cutter cutter{CutterShape::Flat, 6.0, 90.0};
  double stepDown = 1;
  double stockToLeave = 0.5;
  double safeZ = 5;
  int threads = 1;
};

// The finishing passes, from a rapid above the first point to a retract at safe Z.
std::vector<MillMove> FinishingPath(const MillSurface& surface, const FinishSettings& settings);

// Level by level from the stock's top, each level cut where the cutter fits above the relief
// raised by the stock to leave; the lowest level lies on the lowest point of that.
std::vector<MillMove> RoughingPath(const MillSurface& surface, const RoughSettings& settings);

// Rounds a length onto the file's 0.001 mm grid.
double OnGrid(double mm);

}  // namespace relivox
