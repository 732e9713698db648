// Feeds arbitrary bytes to the PCX reader as a whole file: it must never read outside the
// file nor write outside the picture store and palette.
#include <cstddef>
#include <cstdint>

#include "import/pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static relivox::PictureMemory picture;
  static relivox::PictureColours palette;
  relivox::DecodePcx({data, size}, picture, palette);
  return 0;
}
