// The G-code file: millimetres, absolute, the XY plane, rapids at safe Z and feed moves with
// only the words that change, for grbl or LinuxCNC.
#pragma once

#include <string>
#include <vector>

#include "mill/cutter.h"
#include "mill/toolpath.h"

namespace relivox {

enum class Dialect { Grbl, LinuxCnc };

struct MillFeeds {
  double feed = 1000;    // mm/min
  double plunge = 300;   // mm/min
  double rapid = 3000;   // mm/min, for the time estimate
  double spindle = 18000;  // rpm
};

// One tool's moves in the file.
struct MillOperation {
  std::string name;  // "roughing", "finishing"
  Cutter cutter;
  std::vector<MillMove> moves;
};

struct GcodeJob {
  Dialect dialect = Dialect::Grbl;
  MillFeeds feeds;
  double safeZ = 5;
  double originX = 0, originY = 0;  // subtracted from every x and y written
  std::vector<std::string> header;  // comment lines before the first word
  std::vector<MillOperation> operations;
};

// Minutes the moves take at those feeds, each move at its full speed.
double MachiningMinutes(const std::vector<MillMove>& moves, const MillFeeds& feeds, double startZ);

std::string WriteGcode(const GcodeJob& job);

}  // namespace relivox
