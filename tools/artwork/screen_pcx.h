// The four-plane PCX writer for screen images: 640 x 480 pixels in 16 colours, one bit per
// pixel in each of four planes, the 16 colours in the header.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace relivox {

using Rgb8 = std::array<uint8_t, 3>;

// The classic 16 EGA colours; every colour role of the panel is one of these.
inline constexpr std::array<Rgb8, 16> kEgaPalette = {{
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
}};

// Encodes 640 x 480 colour indices (row-major, low four bits used) as a version 5 PCX file:
// each scan line is four plane lines of 80 bytes, each plane line run-length encoded on
// its own so that no run crosses a plane line. Fewer than 640 x 480 pixels give no bytes.
std::vector<uint8_t> EncodeScreenPcx(const std::vector<uint8_t>& pixels,
                                     const std::array<Rgb8, 16>& palette);

}  // namespace relivox
