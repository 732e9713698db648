// Feeds arbitrary bytes to the print path's reader (PNG at 16 bits, JPEG, PCX of any size and
// kind, model.dta): each must become a grid or a reason, within the vertex bound.
// The first byte chooses whether the rest is read as a model, how fine the grid is and
// whether its colour is read too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "relief/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool model = data[0] & 1;
  const double pitch = (data[0] >> 1) % 4 == 0 ? 0.0 : 0.5 * ((data[0] >> 1) % 4);
  const bool colour = data[0] & 8;
  const std::vector<uint8_t> file(data + 1, data + size);
  relivox::BrightnessResult r = relivox::DecodeReliefSource(file, {100.0, pitch, 1u << 20, 0.0, colour}, model);
  if (r.error.empty() && r.grid.values.size() != size_t(r.grid.columns) * r.grid.rows) __builtin_trap();
  if (r.error.empty() && r.grid.linearRgb.size() != (colour ? 3 * r.grid.values.size() : 0)) __builtin_trap();
  return 0;
}
