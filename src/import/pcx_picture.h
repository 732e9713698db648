// PCX pictures at their own size and kind, row by row, for readers that take any size (the
// print path); the modeller's own 320 x 200 reading is in pcx.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "import/photo.h"

namespace relivox {

// Decodes a PCX file image into `out` with brightness 0..255: an 8-bit picture of one plane
// gives its index (as the modeller takes it; the file needs its 256-colour palette), a 1-bit
// picture of one plane black and white, a 24-bit picture of three 8-bit planes the Rec. 601
// luma. The reason it cannot be read, or empty; other kinds are refused by name.
std::string DecodePcxRows(std::span<const uint8_t> file, BrightnessRows& out);

// The size that a PCX header declares, in pixels; false when `header` is no PCX header.
bool PcxExtent(std::span<const uint8_t> header, uint64_t& across, uint64_t& down);

}  // namespace relivox
