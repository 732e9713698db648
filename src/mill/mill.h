// The whole milling job for one input: read and map it as the print path does, rough it if asked,
// finish it, and write the G-code or a picture of the simulated cut.
#pragma once

#include <optional>
#include <string>

#include "mill/gcode.h"
#include "mill/toolpath.h"
#include "relief/mapping.h"
#include "relief/picture.h"

namespace relivox {

struct MillSettings {
  GridRequest grid{100.0, 0.2, 16'000'000};
  ReliefMapping mapping;
  double top = 0;         // mm from the stock's top down to the relief's white
  bool centred = false;   // the origin at the part's centre instead of its lower left corner
  Cutter finish;
  double stepover = 0;    // mm; 0 for a tenth of the finishing cutter's diameter
  Raster raster = Raster::X;
  std::optional<Cutter> rough;
  double stepDown = 1, stockToLeave = 0.5;
  double tolerance = 0.005;
  double safeZ = 5;
  MillFeeds feeds;
  Dialect dialect = Dialect::Grbl;
  int threads = 0;        // 0 for every core
};

// Whether a name's extension is one of the G-code files (.nc, .ngc, .gcode, .tap) or .png.
bool IsGcodeName(const std::string& name);
bool IsMillPictureName(const std::string& name);

struct MillResult {
  std::string bytes;  // the file
  std::string what;   // for the "wrote" line
  std::string error;
};

MillResult MakeMill(const std::string& input, const MillSettings& settings, bool picture);
// The same from a brightness grid already read.
MillResult MillFromGrid(BrightnessGrid grid, const MillSettings& settings, bool picture);

}  // namespace relivox
