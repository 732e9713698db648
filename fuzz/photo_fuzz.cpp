// Feeds arbitrary bytes to both photograph decoders: each must turn them into a picture or a
// reason, without reading outside the input, leaking, or working without bound.
#include <cstddef>
#include <cstdint>

#include "import/photo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  relivox::DecodePng({data, size});
  relivox::DecodeJpeg({data, size});
  return 0;
}
