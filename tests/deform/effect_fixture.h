// A model for the effect tests: heights that cover the whole byte range in an irregular
// pattern, and a partial selection that also holds mask values other than 0 and 1.
#pragma once

#include "model/numbers.h"
#include "model/store.h"

namespace relivox::test {

inline Store VariedStore(int rx = 100, int ry = 100) {
  Store s = MakeStore();
  s.ResolutionX = static_cast<uint8_t>(rx);
  s.ResolutionY = static_cast<uint8_t>(ry);
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      At(s.ModelGrid, i, j) = StoreByte(i * 37 + j * 91 + i * j * 13 + (i ^ j));
      // What an earlier commit left: read by sources past the area in use.
      At(s.BaseGrid, i, j) = StoreByte(i * 11 - j * 5 + 3);
      int m = (i * 3 + j * 7) % 4 != 0 ? 1 : 0;
      if ((i + j) % 11 == 0) m = 2;  // not selected either
      At(s.MaskGrid, i, j) = static_cast<int8_t>(m);
    }
  // A few heights at the ends of the range and zero, where several rules branch.
  At(s.ModelGrid, 3, 4) = 127;
  At(s.ModelGrid, 5, 8) = -128;
  At(s.ModelGrid, 7, 8) = 0;
  At(s.ModelGrid, 10, 11) = 0;
  s.HeightMax = 17;
  return s;
}

}  // namespace relivox::test
