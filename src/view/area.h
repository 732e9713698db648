// The last row and column in use, bounded by the grid so that a resolution that escaped the
// checks can never make a drawing read outside the layers.
#pragma once

#include <algorithm>

#include "model/store.h"

namespace relivox {

inline int LastRowInUse(const Store& s) { return std::min<int>(s.ResolutionX, kGridSide - 1); }
inline int LastColumnInUse(const Store& s) { return std::min<int>(s.ResolutionY, kGridSide - 1); }

}  // namespace relivox
