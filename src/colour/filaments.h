// The filament list of a colour print: NAME=#RRGGBB/TD entries separated by commas, or
// @FILE with one entry a line.
#pragma once

#include <string>
#include <vector>

#include "colour/look.h"

namespace relivox {

inline constexpr int kFewestFilaments = 2, kMostFilaments = 8;
inline constexpr double kLeastTd = 0.05, kMostTd = 50;  // mm

struct FilamentList {
  std::vector<Filament> filaments;
  std::string error;  // one line naming what is wrong, when not empty
};

FilamentList ParseFilaments(const std::string& list);

}  // namespace relivox
