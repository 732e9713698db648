// Feeds arbitrary bytes to the TIFF, WebP and HEIF decoders and to their header readers: each
// must give a picture or a reason, without reading outside the input or working without bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "import/photo_formats.h"

namespace {

struct Discard : relivox::BrightnessRows {
  std::string Start(int, int) override { return ""; }
  void AddRow(const double*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const relivox::HeaderRead read = [&](uint64_t offset, std::span<uint8_t> out) {
    if (offset > size || out.size() > size - offset) return false;
    std::copy_n(data + offset, out.size(), out.begin());
    return true;
  };
  Discard rows;
  relivox::PhotoHeader header;
  relivox::DecodeTiffRows(file, true, rows);
  relivox::TiffHeader(read, header);
  relivox::DecodeWebpRows(file, false, rows);
  relivox::WebpHeader(read, header);
  relivox::DecodeHeifRows(file, true, rows);
  relivox::HeifHeader(read, header);
  return 0;
}
