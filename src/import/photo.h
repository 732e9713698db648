// Photographs as pictures for the modeller: a PNG or JPEG of any size becomes 320 x 200
// grey indices. The image is scaled to cover 320 x 200 by area averages, its middle is kept,
// and the Rec. 601 luma of each pixel becomes the index, so that an index is a brightness.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "import/pcx.h"

namespace relivox {

// Larger photographs are refused, so that a hostile header cannot make us allocate or work
// without bound.
inline constexpr uint64_t kMaxPhotoPixels = 64ull * 1024 * 1024;

struct PhotoResult {
  bool ok = false;
  std::string error;      // why the file could not be used, when not ok
  PictureMemory picture{};  // the 320 x 200 indices in the first 64,000 bytes, the rest 0
};

bool IsPngFile(std::span<const uint8_t> file);
bool IsJpegFile(std::span<const uint8_t> file);

// Receives a picture's brightness row by row, top to bottom, as it is to be seen.
class BrightnessRows {
 public:
  virtual ~BrightnessRows() = default;
  // The upright size, before any row; a reason to refuse the picture, or empty to go on.
  virtual std::string Start(int width, int height) = 0;
  virtual void AddRow(const double* brightness) = 0;  // `width` values
  // The same row as bytes (0..255), which a receiver may sum in integers; by default each
  // byte goes on as the double it converts to.
  virtual void AddBytes(const uint8_t* brightness, int width) {
    asDoubles_.assign(brightness, brightness + width);
    AddRow(asDoubles_.data());
  }
  // And as 16-bit values (0..65535).
  virtual void AddWords(const uint16_t* brightness, int width) {
    asDoubles_.assign(brightness, brightness + width);
    AddRow(asDoubles_.data());
  }
  // A receiver that wants the colour as well gets each row's red, green and blue (3 * width
  // values, sRGB-encoded on the brightness's scale, transparent parts white) just before its
  // brightness; the brightness of a colour JPEG then comes from those channels.
  virtual bool WantsColour() const { return false; }
  virtual void AddColourRow(const double* /*rgb*/) {}

 private:
  std::vector<double> asDoubles_;
};

// Decode a PNG or JPEG file image (as DecodePng and DecodeJpeg below) into `out`; the reason
// it failed, or empty. Brightness runs 0..255, or 0..65535 for a PNG read with `sixteenBits`
// (which keeps the 16 bits of a 16-bit file; an 8-bit one reads as value * 257).
std::string DecodePngRows(std::span<const uint8_t> file, bool sixteenBits, BrightnessRows& out);
std::string DecodeJpegRows(std::span<const uint8_t> file, BrightnessRows& out);

// Decodes a whole PNG (grey, palette or colour, 1 to 16 bits, with or without alpha;
// transparent parts count as white) or JPEG (grey or colour, turned upright as its EXIF
// orientation says, as cameras and phones store it) file image.
PhotoResult DecodePng(std::span<const uint8_t> file);
PhotoResult DecodeJpeg(std::span<const uint8_t> file);
// The same from another format's row decoder (import/photo_formats.h), given the rows to fill.
PhotoResult DecodePhotoRows(const std::function<std::string(BrightnessRows&)>& decode);

// The EXIF orientation (1 to 8) in the payload of a JPEG APP1 marker, or 1 (as stored) when
// the payload is no EXIF block, has no orientation or holds a value outside 1..8.
int ExifOrientation(std::span<const uint8_t> app1);

// Row y of an 8-bit image of width x height stored pixels, turned the way EXIF `orientation`
// says it is to be seen. Orientations 5 to 8 swap the sides: out holds `height` values then,
// and y runs to `width`; otherwise out holds `width` values.
void OrientedRow(const uint8_t* stored, int width, int height, int orientation, int y, uint8_t* out);
// The same for pixels of three bytes (red, green, blue); out holds three bytes a pixel.
void OrientedColourRow(const uint8_t* stored, int width, int height, int orientation, int y, uint8_t* out);

// Collects source rows of brightness and averages them onto the 320 x 200 picture: each
// picture pixel is the area-weighted mean of the source pixels under it. The source scale is
// the same on both axes, chosen so that the picture is covered; the longer side is cropped
// evenly on both ends. Rows are given one at a time, top to bottom, so that a decoder never
// holds more than one row of a large photograph.
class AreaAverager {
 public:
  AreaAverager(int width, int height);
  void AddRow(const double* brightness);  // `width` values
  void AddRow(const uint8_t* brightness);
  PictureMemory Result() const;

 private:
  // The horizontal filter of picture column k: weights tapWeights_[tapStart_[k] ..
  // tapStart_[k + 1]) for the source columns from tapFirst_[k] on, kept flat.
  template <class Value>
  void AddWeighted(const Value* row);

  // Picture row r's sums as its index: sum / weight, rounded. Rows finish in order (a source
  // row never reaches above the rows of the one before), so only the rows still gathering are
  // kept, in a ring of window_ rows, and each is written to picture_ when the next source
  // rows have passed it.
  void FinishRow(int r, PictureMemory& out) const;

  int height_, y_ = 0;
  double step_, y0_;
  std::vector<int> tapFirst_, tapStart_;
  std::vector<double> tapWeights_;
  std::vector<double> rowValues_;  // the current row, averaged across
  int window_ = 0;                 // rows one source row can reach, and one more
  int unfinished_ = 0;             // the first picture row not yet written to picture_
  int entered_ = -1;               // the last picture row given its place in the ring
  std::vector<double> sums_;       // window_ rows of 320 sums
  std::vector<double> weights_;    // 200 row weights
  PictureMemory picture_{};
};

// std::lround of an average of bytes, clamped to 0..255, without the library call: for v in
// (0, 255) the whole part plus one when the fraction (exact in doubles) is at least a half.
inline uint8_t RoundToByte(double v) {
  if (!(v > 0)) return 0;  // NaN too
  if (v >= 255) return 255;
  const int whole = static_cast<int>(v);
  return static_cast<uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// Rec. 601 luma of 8-bit gamma-encoded channels.
inline double Luma601(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }

}  // namespace relivox
