// Photographs beyond PNG and JPEG: TIFF (tiff.cpp), WebP (webp.cpp) and HEIC/HEIF (heif.cpp),
// each behind one row of a table that the picture readers and the memory estimate consult.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "import/decode_cost.h"
#include "import/photo.h"

namespace relivox {

// What a file's header tells before it is decoded: its size as it is to be seen, and the
// memory its decode takes beside the file's bytes.
struct PhotoHeader {
  uint64_t across = 0, down = 0;
  uint64_t decodeBytes = 0;
};

struct PhotoFormat {
  const char* name;
  bool (*is)(std::span<const uint8_t> start);  // from the first kPhotoSignatureBytes
  // The rows, upright, as DecodePngRows gives them: 0..255, or 0..65535 with `sixteenBits`
  // (an 8-bit file as value * 257, a 16-bit one as it is).
  std::string (*rows)(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out);
  bool (*header)(const HeaderRead& read, PhotoHeader& header);  // false: not readable
};

inline constexpr size_t kPhotoSignatureBytes = 12;

// The format of a file from its first bytes, or nullptr for none of these.
const PhotoFormat* FurtherPhotoFormat(std::span<const uint8_t> start);
// The same from a file read through `read`.
const PhotoFormat* FurtherPhotoFormatOf(const HeaderRead& read);

// Upright rows from a whole decoded image of 16-bit brightness (0..65535) stored as the file
// holds it, turned the way EXIF `orientation` (1..8) says it is to be seen.
std::string HandOnUpright(const std::vector<uint16_t>& stored, int width, int height, int orientation,
                          bool sixteenBits, BrightnessRows& out);

// The Rec. 601 luma of 8-bit RGBA over white, as the PNG reader makes it, on 0..65535.
inline uint16_t Rgba8Brightness(const uint8_t* px) {
  const double a = px[3] / 255.0;
  const double v = (a * Luma601(px[0], px[1], px[2]) + (1 - a) * 255.0) * 257.0;
  return static_cast<uint16_t>(v + 0.5);
}

// The decoders, each in its own file.
bool IsTiffFile(std::span<const uint8_t> start);
std::string DecodeTiffRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out);
bool TiffHeader(const HeaderRead& read, PhotoHeader& header);
bool IsWebpFile(std::span<const uint8_t> start);
std::string DecodeWebpRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out);
bool WebpHeader(const HeaderRead& read, PhotoHeader& header);
bool IsHeifFile(std::span<const uint8_t> start);
std::string DecodeHeifRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out);
bool HeifHeader(const HeaderRead& read, PhotoHeader& header);

}  // namespace relivox
