// A model for the effect tests: heights that cover the whole byte range in an irregular
// pattern, and a partial selection that also holds mask values other than 0 and 1; and the
// rows of the effect list as the user reads them.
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

// The rows as the user reads them, and what each one runs ("" for none).
struct EffectRowText {
  const char* label;
  const char* runs;
};
inline constexpr EffectRowText kEffectRows[] = {
    {"ROTATE  90\xF8", "rotate"}, {" ADD  Z+1", "add"},         {" SUB  Z-1", "sub"},          {" Negative ", "negative"},
    {"-----------", ""},          {"ZOOM More ", "zoom+"},      {"ZOOM Less ", "zoom-"},       {"MIRROR (X)", "mirrorx"},
    {"MIRROR (Y)", "mirrory"},    {"MIRROR Norm", "mirror"},    {"Multi WAVES", "multiwaves"}, {"Z  Contrast", "contrast"},
    {"Z  Contours", "contours"},  {"PINCH Up  ", "pinchup"},    {"PINCH Down", "pinchdown"},   {"WATER ", "water"},
    {"Conic WATER", "conicwater"}, {"Conic  HOLE", "conichole"}, {"ZMultiConic", "multiconic"}, {"Molecule ", "molecule"},
    {"Radius", "radius"},         {"TILER  ", "tiler"},         {"TILE Strong", "tilerstrong"}, {"Pixelate", "Pixelate"},
    {"Z  Curve", "zcurve"},       {"WAVES  (X)", "wavesx"},     {"WAVES  (Y)", "wavesy"},      {"Mondrian ", "mondrian"},
    {"D-STORSION", "distorsion"}, {"Z  CHAOS", "chaos"},        {"EROSION", "erosion"},        {"Reset to 0", "reset"},
    {"Bulb XY", "Bulb"},          {"SoftRad", "softrip"},       {"DistorTile", "distile"},     {"Buttonizer", "buttonizer"},
    {"Inc SMOOTH", "smooth"},     {"Irregular", "zoomirr"},     {"Chaotic  Z", "chaotic"},     {"Random   Z", "randomz"},
    {"Random  XY", "randomxy"},   {"", ""},                     {"   CANCEL", ""},
};

}  // namespace relivox::test
