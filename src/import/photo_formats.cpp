/*
 * Matches a file's first bytes against a table of signature tests, the first hit winning, and
 * returns a pointer to that static row, whose functions do the decoding. A separate step turns a
 * whole decoded image upright, pulling each output pixel from its stored place and scaling it row
 * by row.
 */
#include "import/photo_formats.h"

#include <array>

namespace relivox {

namespace {

constexpr PhotoFormat kFormats[] = {
    {"TIFF", IsTiffFile, DecodeTiffRows, TiffHeader},
    {"WebP", IsWebpFile, DecodeWebpRows, WebpHeader},
    {"HEIF", IsHeifFile, DecodeHeifRows, HeifHeader},
};

// The stored index of upright pixel (x, y), as OrientedRow turns the 8-bit pictures.
size_t StoredAt(int orientation, int w, int h, int x, int y) {
  // With w = 4, h = 3 and orientation 6, upright (0, 0) reads stored (0, 2), index 2 * 4 + 0 = 8.
  auto at = [w](int sx, int sy) { return static_cast<size_t>(sy) * w + sx; };
  switch (orientation) {
    case 2: return at(w - 1 - x, y);
    case 3: return at(w - 1 - x, h - 1 - y);
    case 4: return at(x, h - 1 - y);
    case 5: return at(y, x);
    case 6: return at(y, h - 1 - x);
    case 7: return at(w - 1 - y, h - 1 - x);
    case 8: return at(w - 1 - y, x);
    default: return at(x, y);
  }
}

}  // namespace

const PhotoFormat* FurtherPhotoFormat(std::span<const uint8_t> start) {
  for (const PhotoFormat& f : kFormats)
    if (f.is(start)) return &f;
  return nullptr;
}

const PhotoFormat* FurtherPhotoFormatOf(const HeaderRead& read) {
  std::array<uint8_t, kPhotoSignatureBytes> start{};
  return read(0, start) ? FurtherPhotoFormat(start) : nullptr;
}

std::string HandOnUpright(const std::vector<uint16_t>& stored, int width, int height, int orientation,
                          bool sixteenBits, BrightnessRows& out) {
  const bool swapped = orientation >= 5 && orientation <= 8;
  const int uw = swapped ? height : width, uh = swapped ? width : height;
  // The receiver must know the upright size before any row, and its refusal ends the work here.
  if (std::string refused = out.Start(uw, uh); !refused.empty()) return refused;
  // 65535 / 257 = 255, so white stays white on either scale.
  const double scale = sixteenBits ? 1.0 : 1.0 / 257.0;
  std::vector<double> row(static_cast<size_t>(uw));
  for (int y = 0; y < uh; ++y) {
    for (int x = 0; x < uw; ++x) row[x] = stored[StoredAt(orientation, width, height, x, y)] * scale;
    out.AddRow(row.data());
  }
  return "";
}

}  // namespace relivox
