// How a stack of translucent filaments looks from the front, and how far apart two colours
// are to the eye (CIELAB and CIEDE2000).
#pragma once

#include <array>
#include <span>
#include <string>

namespace relivox {

using LinearRgb = std::array<double, 3>;  // red, green, blue in linear light, 0..1
using Lab = std::array<double, 3>;        // CIELAB L*, a*, b* (D65 white)

struct Filament {
  std::string name;
  std::array<int, 3> srgb{};  // #RRGGBB
  double td = 1.0;            // transmission distance, mm: d mm pass 10^(-d / td) of the light
  LinearRgb Linear() const;
};

// A slab of filament `f` and thickness `mm` over a surface that shows `below`:
// C * (1 - T) + below * T with T = 10^(-mm / td), in linear light.
LinearRgb OverSlab(const LinearRgb& below, const Filament& f, double mm);

Lab LabOf(const LinearRgb& rgb);
std::array<int, 3> SrgbBytesOf(const LinearRgb& rgb);  // encoded and rounded to 0..255
double Ciede2000(const Lab& a, const Lab& b);

std::string HexColour(const std::array<int, 3>& srgb);  // "#RRGGBB"

}  // namespace relivox
